#pragma once
// Functions over a note's content map {"document": root block} (or {"markdown": text}):
// statistics, the two stored flags, the search text and template placeholders.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <stdexcept>

#include "engine/infra/json.h"

// A document whose blocks, data or operations are not maps.
class NoteContentError : public std::runtime_error {
 public:
  explicit NoteContentError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct NoteStats {
  int chars = 0;  // UTF-16 code units that are not white space
  int sentences = 0;
  int words = 0;
  bool operator==(const NoteStats &) const = default;
};

struct NoteAttachmentStats {
  int count = 0;      // attachment and image blocks
  int64_t bytes = 0;  // the sum of their sizes
  bool operator==(const NoteAttachmentStats &) const = default;
};

NoteStats noteStats(const Json &content);
NoteAttachmentStats noteAttachmentStats(const Json &content);
bool hasAttachments(const Json &content);
bool hasOpenTodos(const Json &content);

// Turns a Markdown note's content into its rich form; supplied by the document conversion.
using DocumentJsonOf = std::function<Json(const Json &content)>;
// The plain text the local search looks in: every block's text inserts, one line per block,
// trimmed. A Markdown note goes through `documentJsonOf` when given, else its text is used as is.
QString noteSearchText(const Json &content, const DocumentJsonOf &documentJsonOf = {});

// A deep copy with {{datetime}}, {{date}} and {{time}} filled in every text insert.
Json applyTemplatePlaceholders(const Json &content, const QDateTime &time);
// "{{date}}" -> 05-03-2025, "{{time}}" -> 09:07, "{{datetime}}" -> both; fields of `time` as they are.
QString fillPlaceholders(const QString &text, const QDateTime &time);
