#pragma once
// An ENML note body as the top-level blocks of a note (JSON nodes): headings, paragraphs, lists,
// to-dos, quotes, code, formulas, callouts, tasks, tables, pictures and attachment placeholders
// ("enex_attachment", replaced when the note is stored). Pure; one context per note.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

// One resource of a note (or an image embedded as a data address).
struct EnmlResource {
  QString mime;
  QString fileName;
  QByteArray bytes;
  std::optional<double> width;
};

struct EnmlTask {
  QString title;
  bool checked = false;
  std::optional<UtcTime> due;
  bool withTime = false;
};

using EncryptedLabel = std::function<std::optional<QString>(const std::optional<QString> &hint)>;
using FormatDueDate = std::function<std::optional<QString>(UtcTime due, bool withTime)>;

struct EnmlContext {
  QHash<QString, EnmlResource> resources;        // by MD5 hash
  QHash<QString, QList<EnmlTask>> tasks;         // by task group
  EncryptedLabel encryptedLabel;
  FormatDueDate formatDueDate;
  QStringList usedHashes;                        // distinct, in the order the body shows them

  void markUsed(const QString &hash) {
    if (!hash.isEmpty() && !usedHashes.contains(hash)) usedHashes.append(hash);
  }
};

// Tables larger than this many cells, or wider than the table block allows, keep their text as
// paragraphs; spans beyond this are read as this.
inline constexpr int kMaxEnmlTableCells = 10000;
inline constexpr int kMaxEnmlSpan = 1000;

// The body's top-level nodes; never empty.
Json enmlToNodes(const QString &body, EnmlContext &context);

// "2024-01-31 09:05" from the UTC date (the time only with `withTime`).
QString enmlIsoDue(UtcTime due, bool withTime);
