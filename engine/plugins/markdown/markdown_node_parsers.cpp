/*
 * Turns document blocks into Markdown text, one parser class per block type, and decides which
 * neighbouring blocks need a blank line between them. A transform writes the block's own text, and
 * those of paragraphs, list items and quotes then pass the children to the encoder they were
 * given. markdownBlocksJoin predicts how the written lines read back, so a change to what a parser
 * writes must be matched there. Blocks that cannot be written throw MarkdownEncodeError.
 */
#include "engine/plugins/markdown/markdown_node_parsers.h"

#include <QHash>
#include <algorithm>

#include "engine/core/document/node.h"
#include "engine/plugins/json_value_text.h"
#include "engine/plugins/markdown/delta_markdown_encoder.h"

namespace detail_markdown_node_parsers {

// A block without a delta gives an empty string, so its markers are still written.
QString textOf(const Node &node, bool hardLineBreaks = false) {
  const std::optional<Delta> delta = node.delta();
  return delta ? DeltaMarkdownEncoder(hardLineBreaks).convert(*delta) : QString();
}

QString childrenOf(const Node &node, const DocumentMarkdownEncoder &encoder) {
  return node.hasChildren() ? encoder.convertNodes(node.children()) : QString();
}

bool followed(const Node &node) { return node.nextSibling() != nullptr; }

// Starts at the node itself and climbs the parents, so any depth below a table counts.
bool insideTable(const Node &node) {
  for (const Node *n = &node; n; n = n->parent())
    if (n->type() == QLatin1String("table")) return true;
  return false;
}

// Empty for a missing key and for any other JSON type: a stored 2 is read, "2" or 2.0 is not.
std::optional<int64_t> integerAttribute(const Node &node, const char *key) {
  auto it = node.attributes().find(key);
  if (it == node.attributes().end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}

bool isItem(const QString &type) {
  return type == QLatin1String("bulleted_list") || type == QLatin1String("numbered_list") ||
         type == QLatin1String("todo_list");
}

bool hasText(const Node &node) {
  const std::optional<Delta> delta = node.delta();
  return delta && !delta->toPlainText().trimmed().isEmpty();
}

// The block whose text the written form ends with: children are written after their parent.
const Node &lastWritten(const Node &node) {
  const Node *last = &node;
  while (last->hasChildren()) last = last->children().constLast().get();
  return *last;
}

// Whether the block's last line is a paragraph that the next line may continue.
bool endsInOpenText(const Node &node) {
  const Node &last = lastWritten(node);
  // An image is written as inline text, so the next line may continue its paragraph whatever
  // hasText says.
  if (last.type() == QLatin1String("image")) return true;
  return (last.type() == QLatin1String("paragraph") || isItem(last.type()) || last.type() == QLatin1String("quote")) &&
         hasText(last);
}

// A list item that cannot start a list right under a paragraph.
bool cannotInterruptText(const Node &item) {
  if (!isItem(item.type())) return false;
  // Its "[ ]" follows the list marker, so the item is never empty.
  if (item.type() == QLatin1String("todo_list")) return false;
  if (!hasText(item)) return true;
  if (item.type() != QLatin1String("numbered_list")) return false;
  auto number = item.attributes().find("number");
  // A missing or null number counts as 1, as NumberedListNodeParser writes it; the two defaults
  // must agree.
  return number != item.attributes().end() && !number->is_null() && jsonValueText(*number) != QLatin1String("1");
}

}  // namespace detail_markdown_node_parsers

namespace mdnp = detail_markdown_node_parsers;

QString TextNodeParser::id() const { return QStringLiteral("paragraph"); }
QString TextNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &encoder) const {
  // A table row has to stay on one line, so inside a table neither hard line breaks nor the
  // closing line feed are asked for.
  const bool inTable = mdnp::insideTable(node);
  QString out = mdnp::textOf(node, encoder.options().hardLineBreaks && !inTable);
  if (!inTable) out += QLatin1Char('\n');
  return out + mdnp::childrenOf(node, encoder);
}

QString BulletedListNodeParser::id() const { return QStringLiteral("bulleted_list"); }
QString BulletedListNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &encoder) const {
  return QLatin1String("* ") + mdnp::textOf(node) + QLatin1Char('\n') + mdnp::childrenOf(node, encoder);
}

QString NumberedListNodeParser::id() const { return QStringLiteral("numbered_list"); }
QString NumberedListNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &encoder) const {
  auto it = node.attributes().find("number");
  const QString number =
      it == node.attributes().end() || it->is_null() ? QStringLiteral("1") : jsonValueText(*it);
  return number + QLatin1String(". ") + mdnp::textOf(node) + QLatin1Char('\n') + mdnp::childrenOf(node, encoder);
}

QString TodoListNodeParser::id() const { return QStringLiteral("todo_list"); }
QString TodoListNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &encoder) const {
  auto it = node.attributes().find("checked");
  // Only a JSON true ticks the box; the type is tested first because reading a bool from another
  // type throws.
  const bool checked = it != node.attributes().end() && it->is_boolean() && it->get<bool>();
  return (checked ? QLatin1String("- [x] ") : QLatin1String("- [ ] ")) + mdnp::textOf(node) + QLatin1Char('\n') +
         mdnp::childrenOf(node, encoder);
}

QString QuoteNodeParser::id() const { return QStringLiteral("quote"); }
QString QuoteNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &encoder) const {
  return QLatin1String("> ") + mdnp::textOf(node) + QLatin1Char('\n') + mdnp::childrenOf(node, encoder);
}

QString CodeBlockNodeParser::id() const { return QStringLiteral("code"); }
QString CodeBlockNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &) const {
  const std::optional<Delta> delta = node.delta();
  if (!delta) throw MarkdownEncodeError("Delta is null");
  auto language = node.attributes().find("language");
  QString out = QStringLiteral("```");
  if (language != node.attributes().end() && !language->is_null()) out += jsonValueText(*language);
  // Code is written as it is typed: no marks, nothing escaped.
  out += QLatin1Char('\n') + delta->toPlainText() + QLatin1String("\n```");
  if (mdnp::followed(node)) out += QLatin1Char('\n');
  return out;
}

QString HeadingNodeParser::id() const { return QStringLiteral("heading"); }
QString HeadingNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &) const {
  // A level beyond six is no Markdown heading; bounding it keeps a crafted level from asking for
  // gigabytes of "#".
  const int level = int(std::clamp<int64_t>(mdnp::integerAttribute(node, "level").value_or(1), 0, 6));
  // A stored 9 arrives here as 6 and a missing level as 1. The clamp runs on 64 bits before the
  // narrowing to int, so a huge value cannot wrap.
  QString out = QString(level, QLatin1Char('#')) + QLatin1Char(' ') + mdnp::textOf(node);
  if (mdnp::followed(node)) out += QLatin1Char('\n');
  return out;
}

QString ImageNodeParser::id() const { return QStringLiteral("image"); }
QString ImageNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &) const {
  auto url = node.attributes().find("url");
  QString out = QStringLiteral("![](");
  // A missing or null url leaves the target empty: "![]()".
  if (url != node.attributes().end() && !url->is_null()) out += jsonValueText(*url);
  out += QLatin1Char(')');
  if (mdnp::followed(node)) out += QLatin1Char('\n');
  return out;
}

QString TableNodeParser::id() const { return QStringLiteral("table"); }
QString TableNodeParser::transform(const Node &node, const DocumentMarkdownEncoder &) const {
  const std::optional<int64_t> rows = mdnp::integerAttribute(node, "rowsLen");
  const std::optional<int64_t> cols = mdnp::integerAttribute(node, "colsLen");
  if (!rows || !cols) throw MarkdownEncodeError("table: rowsLen or colsLen is not an integer");
  // Past this point there is at least one row and one column, which the chop and the separator
  // below rely on.
  if (*rows <= 0 || *cols <= 0) return {};
  // The first cell at each position, found once instead of per position.
  QHash<QPair<int64_t, int64_t>, const Node *> cells;
  for (const NodePtr &child : node.children()) {
    if (child->type() != QLatin1String("table/cell")) continue;
    const std::optional<int64_t> col = mdnp::integerAttribute(*child, "colPosition");
    const std::optional<int64_t> row = mdnp::integerAttribute(*child, "rowPosition");
    if (col && row && !cells.contains({*col, *row})) cells.insert({*col, *row}, child.get());
  }
  // Cells are written with the standard parsers, whatever parsers the caller's encoder holds.
  const DocumentMarkdownEncoder cellEncoder(standardNodeParsers());
  QString out;
  for (int64_t r = 0; r < *rows; ++r) {
    for (int64_t c = 0; c < *cols; ++c) {
      const Node *cell = cells.value({c, r});
      // Throws at the first gap, so a rowsLen far beyond the stored cells ends here instead of
      // looping on.
      if (!cell) throw MarkdownEncodeError("table: a cell is missing");
      const QString markdown = cellEncoder.convertSequence(cell->children());
      // An empty cell keeps a blank, so that its bar does not touch the next one.
      out += markdown.isEmpty() ? QStringLiteral("| ") : QLatin1Char('|') + markdown;
    }
    out += QLatin1String("|\n");
  }
  out.chop(1);
  QString separator;
  // For three columns the loop gives "|-|-" and the tail "|-|" completes "|-|-|-|".
  for (int64_t c = 0; c + 1 < *cols; ++c) separator += QLatin1String("|-");
  separator += QLatin1String("|-|");
  const qsizetype firstLineEnd = out.indexOf(QLatin1Char('\n'));
  // Without a line feed the header is the only row and the separator goes last; otherwise it goes
  // between the first two rows: "|a|b|", "|-|-|", "|c|d|".
  if (firstLineEnd < 0) out += QLatin1Char('\n') + separator;
  else out.insert(firstLineEnd + 1, separator + QLatin1Char('\n'));
  if (mdnp::followed(node)) out += QLatin1Char('\n');
  return out;
}

QString DividerNodeParser::id() const { return QStringLiteral("divider"); }
// The line feed is written even when no sibling follows, unlike after a heading or an image.
QString DividerNodeParser::transform(const Node &, const DocumentMarkdownEncoder &) const {
  return QStringLiteral("---\n");
}

bool markdownBlocksJoin(const Node &previous, const Node &next) {
  const QString &before = previous.type();
  const QString &after = next.type();
  if (before == QLatin1String("table"))
    return after == QLatin1String("table") || (after == QLatin1String("paragraph") && mdnp::hasText(next));
  // Tested before the open-text check, so quotes without text join too.
  if (before == QLatin1String("quote") && after == QLatin1String("quote")) return true;
  if (!mdnp::endsInOpenText(previous)) return false;
  // An empty paragraph writes an empty line, which keeps the blocks apart already.
  if (after == QLatin1String("paragraph")) return before != QLatin1String("paragraph") && mdnp::hasText(next);
  // The last written block decides, not previous itself: a paragraph whose last child is a list
  // item with text counts as an item here.
  if (mdnp::isItem(mdnp::lastWritten(previous).type()) || mdnp::lastWritten(previous).type() == QLatin1String("quote"))
    return after == QLatin1String("table");
  // What is left ends in a paragraph or an image. A "---" below the text "a" would make it a
  // heading; an item numbered 3 joins it, one numbered 1 with text does not.
  return after == QLatin1String("divider") || mdnp::cannotInterruptText(next);
}

const NodeParsers &standardNodeParsers() {
  // Built once, on the first call, and alive until the program exits, since the list holds bare
  // pointers to them. Declared before the list, they are destroyed after it.
  static const TextNodeParser text;
  static const BulletedListNodeParser bulleted;
  static const NumberedListNodeParser numbered;
  static const TodoListNodeParser todo;
  static const QuoteNodeParser quote;
  static const CodeBlockNodeParser code;
  static const HeadingNodeParser heading;
  static const ImageNodeParser image;
  static const TableNodeParser table;
  static const DividerNodeParser divider;
  static const NodeParsers list{&text, &bulleted, &numbered, &todo, &quote, &code, &heading, &image, &table, &divider};
  return list;
}
