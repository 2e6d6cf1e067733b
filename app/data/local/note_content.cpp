/*
 * Reads a note's JSON block tree for statistics, flags and search text, and fills placeholders in
 * a copy of it. Statistics, flags and placeholders hand a visitor to walkDocument, which finds the
 * root under "document" and lets walkBlocks visit the blocks below it, never the root itself.
 * Content without a document object yields zero counts, false flags or an unchanged copy, while
 * malformed blocks raise NoteContentError. The search text has its own recursive walk, which
 * passes over children that are not maps.
 */
#include "app/data/local/note_content.h"

#include <QRegularExpression>
#include <limits>

#include "engine/infra/json_number.h"

namespace {

[[noreturn]] void shapeError(const char *what, const Json &got) {
  throw NoteContentError(QStringLiteral("%1 must be a map, not %2").arg(QLatin1String(what), QLatin1String(got.type_name())));
}

// Missing and null data both give null, any other non-map throws. The pointer leads into the block
// and must not outlive it.
const Json *dataOf(const Json &block) {
  auto it = block.find("data");
  if (it == block.end() || it->is_null()) return nullptr;
  if (!it->is_object()) shapeError("block data", *it);
  return &*it;
}

// Depth first below the root, each block before its children. Blocks must be maps.
template <class Block, class F>
void walkBlocks(Block &block, F &visit) {
  auto it = block.find("children");
  // Below the root, children that are not an array count as none; only the root's are checked
  // strictly, in walkDocument.
  if (it == block.end() || !it->is_array()) return;
  for (auto &child : *it) {
    if (!child.is_object()) shapeError("block", child);
    visit(child);
    walkBlocks(child, visit);
  }
}

template <class Content, class F>
void walkDocument(Content &content, F &&visit) {
  if (!content.is_object()) return;
  auto doc = content.find("document");
  if (doc == content.end() || !doc->is_object()) return;
  auto children = doc->find("children");
  if (children != doc->end() && !children->is_null() && !children->is_array()) shapeError("document children", *children);
  walkBlocks(*doc, visit);
}

QString blockTexts(const Json &content) {
  QString text;
  walkDocument(content, [&](const Json &block) {
    const Json *data = dataOf(block);
    if (!data) return;
    auto delta = data->find("delta");
    if (delta == data->end() || !delta->is_array()) return;
    for (const Json &op : *delta) {
      if (!op.is_object()) shapeError("delta operation", op);
      auto insert = op.find("insert");
      if (insert != op.end() && insert->is_string() && !insert->get_ref<const std::string &>().empty())
        text += fromStd(insert->get_ref<const std::string &>());
    }
    // The line break keeps neighbouring blocks apart: "foo" and "bar" count as two words, not as
    // "foobar". A block with an empty delta adds one too, but one without a delta array returns
    // earlier.
    text += QLatin1Char('\n');
  });
  return text;
}

// The lenient walk of the search text: stray values are skipped instead of failing.
void searchTexts(const Json &block, QString &out) {
  auto children = block.find("children");
  if (children == block.end() || !children->is_array()) return;
  for (const Json &child : *children) {
    if (!child.is_object()) continue;
    // Data that is not a map still throws here, as does a non-null operation that is not a map
    // below.
    const Json *data = dataOf(child);
    if (data) {
      auto delta = data->find("delta");
      if (delta != data->end() && delta->is_array()) {
        for (const Json &op : *delta) {
          if (op.is_null()) continue;
          if (!op.is_object()) shapeError("delta operation", op);
          auto insert = op.find("insert");
          if (insert != op.end() && insert->is_string()) out += fromStd(insert->get_ref<const std::string &>());
        }
        out += QLatin1Char('\n');
      }
    }
    searchTexts(child, out);
  }
}

int countMatches(const QRegularExpression &re, const QString &text) {
  int n = 0;
  for (auto it = re.globalMatch(text); it.hasNext(); it.next()) ++n;
  return n;
}

}  // namespace

NoteStats noteStats(const Json &content) {
  static const QRegularExpression space(QStringLiteral("\\s"));
  // Without Unicode properties \w covers ASCII only, so the range adds accented Latin letters. The
  // apostrophe keeps "don't" one word, while "well-known" counts as two.
  static const QRegularExpression word(QStringLiteral("[\\w\\x{00C0}-\\x{024F}']+"));
  // A run of marks counts once, so "Wait... what?!" has 2 sentences and text without a mark has 0.
  static const QRegularExpression sentence(QStringLiteral("[.!?]+"));
  const QString text = blockTexts(content);
  NoteStats s;
  // White space is removed from a copy because the word and sentence counts still need the full
  // text.
  s.chars = int(QString(text).remove(space).size());
  s.words = countMatches(word, text);
  s.sentences = countMatches(sentence, text);
  return s;
}

NoteAttachmentStats noteAttachmentStats(const Json &content) {
  NoteAttachmentStats s;
  walkDocument(content, [&](const Json &block) {
    const QString type = jsonString(block, "type");
    if (type != QLatin1String("attachment") && type != QLatin1String("image")) return;
    // Counted before the data is looked at, so an attachment without data or size still counts,
    // with 0 bytes.
    ++s.count;
    const Json *data = dataOf(block);
    if (!data) return;
    auto size = data->find("size_bytes");
    if (size == data->end()) return;
    // A byte count of any size a note claims, and the sum stops at the largest one there is.
    const int64_t bytes = jsonWholeNumber(*size, 0).value_or(0);
    // The room left is compared instead of the sum, which would overflow before the test. With
    // s.bytes 5 below the maximum, a size of 10 exceeds 5 and the result is the maximum.
    s.bytes = bytes > std::numeric_limits<int64_t>::max() - s.bytes ? std::numeric_limits<int64_t>::max() : s.bytes + bytes;
  });
  return s;
}

bool hasAttachments(const Json &content) { return noteAttachmentStats(content).count > 0; }

bool hasOpenTodos(const Json &content) {
  bool open = false;
  walkDocument(content, [&](const Json &block) {
    // Once an open item is found the visitor does nothing more, but the walk goes on and a later
    // child that is not a map still throws.
    if (open || jsonString(block, "type") != QLatin1String("todo_list")) return;
    const Json *data = dataOf(block);
    // Only a JSON true closes an item; missing data, a missing key, 1 or "true" leave it open. The
    // contains test must come first, as reading a missing key from a const object is undefined.
    const bool checked = data && data->contains("checked") && (*data)["checked"] == Json(true);
    if (!checked) open = true;
  });
  return open;
}

QString noteSearchText(const Json &content, const DocumentJsonOf &documentJsonOf) {
  if (!content.is_object()) return {};
  // The document wins when both keys are present, even if it turns out not to be a map.
  const bool markdown = !content.contains("document") && content.contains("markdown");
  // Without a converter the Markdown marks stay in the search text.
  if (markdown && !documentJsonOf) return jsonString(content, "markdown").trimmed();
  const Json rich = markdown ? documentJsonOf(content) : content;
  auto doc = rich.find("document");
  if (doc == rich.end() || !doc->is_object()) return {};
  QString out;
  searchTexts(*doc, out);
  return out.trimmed();
}

Json applyTemplatePlaceholders(const Json &content, const QDateTime &time) {
  Json copy = content;
  // The copy is not const, so the visitor receives blocks it can edit in place while the caller's
  // content stays as it was.
  walkDocument(copy, [&](Json &block) {
    auto data = block.find("data");
    if (data == block.end() || data->is_null()) return;
    if (!data->is_object()) shapeError("block data", *data);
    auto delta = data->find("delta");
    if (delta == data->end() || !delta->is_array()) return;
    for (Json &op : *delta) {
      if (!op.is_object()) shapeError("delta operation", op);
      // Each insert is filled separately, so a placeholder split over two operations stays as it
      // is.
      auto insert = op.find("insert");
      if (insert != op.end() && insert->is_string())
        *insert = toStd(fillPlaceholders(fromStd(insert->get_ref<const std::string &>()), time));
    }
  });
  return copy;
}

QString fillPlaceholders(const QString &text, const QDateTime &time) {
  const QDate d = time.date();
  const QTime t = time.time();
  const QString date = QStringLiteral("%1-%2-%3")
                           .arg(d.day(), 2, 10, QLatin1Char('0'))
                           .arg(d.month(), 2, 10, QLatin1Char('0'))
                           .arg(d.year());
  const QString clock =
      QStringLiteral("%1:%2").arg(t.hour(), 2, 10, QLatin1Char('0')).arg(t.minute(), 2, 10, QLatin1Char('0'));
  QString out = text;
  // The closing braces keep {{date}} from matching inside {{datetime}}, so these three
  // replacements do not depend on their order.
  out.replace(QStringLiteral("{{datetime}}"), date + QLatin1Char(' ') + clock);
  out.replace(QStringLiteral("{{date}}"), date);
  out.replace(QStringLiteral("{{time}}"), clock);
  return out;
}
