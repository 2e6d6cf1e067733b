#pragma once
// One row of the local table attachments, the partial row with which it is inserted and updated, and
// the one list of their fields from which the table's columns are made.
#include <QString>
#include <cstdint>
#include <optional>

#include "app/data/local/local_table.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct AttachmentRow {
  QString id;
  QString noteId;
  QString storagePath;
  QString fileName;
  QString mime;
  int64_t sizeBytes = 0;
  std::optional<QString> hash;
  std::optional<QString> localPath;
  bool uploadPending = false;
  bool downloadPending = false;
  std::optional<UtcTime> deletedAt;
  std::optional<UtcTime> syncedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f);
  bool operator==(const AttachmentRow &) const = default;
  // "AttachmentRow(id: ..., ...)", for diagnostics only.
  QString toString() const;
  // Field names as keys; times as milliseconds since the epoch.
  Json toJson() const;
};
size_t qHash(const AttachmentRow &row, size_t seed = 0);

struct AttachmentsCompanion {
  Slot<QString> id;
  Slot<QString> noteId;
  Slot<QString> storagePath;
  Slot<QString> fileName;
  Slot<QString> mime;
  Slot<int64_t> sizeBytes;
  Slot<std::optional<QString>> hash;
  Slot<std::optional<QString>> localPath;
  Slot<bool> uploadPending;
  Slot<bool> downloadPending;
  Slot<std::optional<UtcTime>> deletedAt;
  Slot<std::optional<UtcTime>> syncedAt;

  template <class Self, class F>
  static void fields(Self &self, F &&f);
};

// Every field, in the order of the table's columns.
inline constexpr std::tuple attachmentFields{
    RecordField{"id", &AttachmentRow::id, &AttachmentsCompanion::id, ColumnKind::text, "", true},
    RecordField{"noteId", &AttachmentRow::noteId, &AttachmentsCompanion::noteId, ColumnKind::text, "", true},
    RecordField{"storagePath", &AttachmentRow::storagePath, &AttachmentsCompanion::storagePath, ColumnKind::text, "", true},
    RecordField{"fileName", &AttachmentRow::fileName, &AttachmentsCompanion::fileName, ColumnKind::text, "''"},
    RecordField{"mime", &AttachmentRow::mime, &AttachmentsCompanion::mime, ColumnKind::text, "''"},
    RecordField{"sizeBytes", &AttachmentRow::sizeBytes, &AttachmentsCompanion::sizeBytes, ColumnKind::integer, "0"},
    RecordField{"hash", &AttachmentRow::hash, &AttachmentsCompanion::hash, ColumnKind::text},
    RecordField{"localPath", &AttachmentRow::localPath, &AttachmentsCompanion::localPath, ColumnKind::text},
    RecordField{"uploadPending", &AttachmentRow::uploadPending, &AttachmentsCompanion::uploadPending, ColumnKind::flag, "0"},
    RecordField{"downloadPending", &AttachmentRow::downloadPending, &AttachmentsCompanion::downloadPending, ColumnKind::flag, "0"},
    RecordField{"deletedAt", &AttachmentRow::deletedAt, &AttachmentsCompanion::deletedAt, ColumnKind::dateTime},
    RecordField{"syncedAt", &AttachmentRow::syncedAt, &AttachmentsCompanion::syncedAt, ColumnKind::dateTime},
};

template <class Self, class F>
void AttachmentRow::fields(Self &self, F &&f) {
  forEachRowValue(attachmentFields, self, f);
}
template <class Self, class F>
void AttachmentsCompanion::fields(Self &self, F &&f) {
  forEachSlot(attachmentFields, self, f);
}

using AttachmentsTable = LocalTable<AttachmentRow, AttachmentsCompanion>;
// The description of attachments: the columns of attachmentFields and the key.
const TableSpec &attachmentsTableSpec();
