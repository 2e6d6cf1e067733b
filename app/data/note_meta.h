#pragma once
// One note as a list shows it; its content is fetched separately.
#include <QString>
#include <QStringList>
#include <QTypeInfo>
#include <optional>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

// What NoteMeta::copyWith replaces. A slot left empty keeps the old value; folderId holding an
// empty inner value moves the copy to the root.
struct NoteMetaChanges {
  std::optional<std::optional<QString>> folderId = {};
  std::optional<QString> title = {};
  std::optional<QStringList> tags = {};
  std::optional<bool> locked = {};
  std::optional<QString> lockPinHash = {};
};

struct NoteMeta {
  QString id;
  std::optional<QString> folderId;  // none: the note lies at the root
  QString title;
  UtcTime createdAt;
  UtcTime updatedAt;
  std::optional<UtcTime> deletedAt;    // set while the note is in the trash
  std::optional<UtcTime> aiTouchedAt;  // when an AI client last changed the note
  bool hasAttachments = false;
  QString snippet;
  QStringList tags;
  bool locked = false;
  std::optional<QString> lockPinHash;

  // A backend row with snake-case keys; throws RecordError when a key has the wrong shape.
  static NoteMeta fromJson(const Json &row);

  // The copy never carries a deletion time.
  NoteMeta copyWith(const NoteMetaChanges &changes) const;

  bool operator==(const NoteMeta &) const = default;
};

// Lists of thousands grow by moving their bytes, without constructing each record anew.
Q_DECLARE_TYPEINFO(NoteMeta, Q_RELOCATABLE_TYPE);

// The list snippet of a search text: cut to 140 UTF-16 code units plus "…" when longer, then trimmed.
QString noteSnippet(QString searchText);
