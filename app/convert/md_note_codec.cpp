/*
 * Turns Markdown note text into document JSON and back. Reading runs in passes whose order
 * matters: front matter is split off, column width markers are taken out, thematic breaks get a
 * blank line above them, and only then is the text cut into segments and parsed. Two walks over
 * the JSON follow, one emptying the paragraphs that stand for blank lines and one setting the
 * widths of table cells. Writing renders block by block, puts a width marker above a table and
 * tidies the lines last. The line passes track code fences, so that code is not taken for a
 * marker, break or quote.
 */
#include "app/convert/md_note_codec.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

#include "app/table/marl_table_model.h"
#include "app/convert/block_shapes.h"
#include "app/convert/md_note_parsers.h"
#include "engine/core/document/document.h"
#include "engine/core/document/type_error.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/infra/number_text.h"
#include "engine/plugins/markdown/document_markdown.h"

namespace detail_md_note_codec {

// Nesting deeper than any editor makes; the walks below stop there instead of recursing on.
constexpr int kMaxWalkDepth = 1000;

// The callers flip an in-fence flag on such a line, so one test serves both the opening line, with
// or without a language, and the closing one.
bool isFenceLine(const QString &line) {
  static const QRegularExpression fence(QStringLiteral("^\\s*(```|~~~)"));
  return fence.match(line).hasMatch();
}

// The passes split at line feeds and test line ends. A carriage return left there would keep "---"
// from matching as a break.
QString withLineFeeds(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return text;
}

// Reads line by line, without nesting. "tags: [a, b]" gives a list of two texts, and plain values
// stay texts, numbers included. A later line with the same key replaces the earlier value.
Json parseSimpleYaml(const QString &block) {
  Json out = Json::object();
  for (const QString &raw : block.split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    // The first colon splits the line, so "time: 10:30" keeps "10:30" as its value. A line with no
    // colon, or with nothing before it, is skipped.
    if (colon <= 0) continue;
    const QString key = line.left(colon).trimmed();
    const QString value = line.mid(colon + 1).trimmed();
    if (value.size() >= 2 && value.startsWith(QLatin1Char('[')) && value.endsWith(QLatin1Char(']'))) {
      Json list = Json::array();
      for (const QString &piece : value.mid(1, value.size() - 2).split(QLatin1Char(','))) {
        const QString item = piece.trimmed();
        // Empty pieces are dropped, so "[]" gives an empty list and not a list with one empty
        // text.
        if (!item.isEmpty()) list.push_back(toStd(item));
      }
      out[toStd(key)] = std::move(list);
    } else if (value.size() >= 2 && ((value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"'))) ||
                                     (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\''))))) {
      // The length test above matters for a value that is a single quote character: it both starts
      // and ends with the quote, and is kept as it is.
      out[toStd(key)] = toStd(value.mid(1, value.size() - 2));
    } else {
      out[toStd(key)] = toStd(value);
    }
  }
  return out;
}

struct TakenWidths {
  QString text;
  // Percentages by the table's place in the text, counted from 0. A table without a usable marker
  // has no entry.
  QHash<int, QList<double>> widths;
};

// Takes the marker lines out of the text and files their numbers under the table that follows.
// "<!-- marl:cols 25,75 -->" above the first table is stored as [25, 75] under 0, because `tables`
// counts only the tables already begun.
TakenWidths takeColWidths(const QString &text) {
  static const QRegularExpression marker(QStringLiteral("^<!--\\s*marl:cols\\s+([0-9.,\\s]+?)\\s*-->\\s*$"));
  static const QRegularExpression tableLine(QStringLiteral("^\\s*\\|"));
  TakenWidths out;
  QStringList kept;
  bool inFence = false;
  bool previousWasTable = false;
  int tables = 0;
  for (const QString &line : text.split(QLatin1Char('\n'))) {
    if (isFenceLine(line)) {
      inFence = !inFence;
      previousWasTable = false;
      kept << line;
      continue;
    }
    if (inFence) {
      kept << line;
      continue;
    }
    if (const QRegularExpressionMatch m = marker.match(line); m.hasMatch()) {
      QList<double> values;
      for (const QString &piece : m.captured(1).split(QLatin1Char(','))) {
        bool ok = false;
        const double value = piece.trimmed().toDouble(&ok);
        // A dropped value shortens the list, and applyColWidths compares its length with the
        // column count: "25,0,75" becomes two values and is not used for a table of three columns.
        if (ok && std::isfinite(value) && value > 0) values << value;
      }
      if (!values.isEmpty()) out.widths.insert(tables, values);
      continue;
    }
    kept << line;
    const bool isTable = tableLine.match(line).hasMatch();
    // Consecutive lines starting with "|" are one table, so only the first of them raises the
    // count.
    if (isTable && !previousWasTable) ++tables;
    previousWasTable = isTable;
  }
  out.text = kept.join(QLatin1Char('\n'));
  return out;
}

// Markdown reads "---" directly under a line of text as a heading underline. The lines "a" and
// "---" therefore become "a", "" and "---", which keeps a paragraph and a break. A first line, or
// one already below a blank line, gets nothing added.
QString blankLineBeforeThematicBreak(const QString &text) {
  static const QRegularExpression rule(QStringLiteral("^ {0,3}-{3,}[ \\t]*$"));
  QStringList out;
  bool inFence = false;
  for (const QString &line : withLineFeeds(text).split(QLatin1Char('\n'))) {
    if (isFenceLine(line)) {
      inFence = !inFence;
      out << line;
      continue;
    }
    if (!inFence && !out.isEmpty() && !out.last().trimmed().isEmpty() && rule.match(line).hasMatch()) out << QString();
    out << line;
  }
  return out.join(QLatin1Char('\n'));
}

// Joins the text inserts in order. An op whose insert is not a string is passed over, and a block
// without a delta list gives an empty text.
QString deltaText(const Json &node) {
  const Json *data = &blockData(node);
  if (!data) return {};
  auto delta = data->find("delta");
  if (delta == data->end() || !delta->is_array()) return {};
  QString out;
  for (const Json &op : *delta) {
    if (!op.is_object()) continue;
    auto insert = op.find("insert");
    if (insert != op.end() && insert->is_string()) out += fromStd(insert->get_ref<const std::string &>());
  }
  return out;
}

// An empty text is no marker: such a paragraph has nothing to clear.
bool isBlankMarker(const QString &text) {
  if (text == QLatin1String("&nbsp;")) return true;
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (c != QChar(0x00A0)) return false;
  return true;
}

// Works in place. A paragraph holding only the marker stays as a block and gets an empty delta.
// Paragraphs below the depth limit keep their marker text.
void restoreBlankLines(Json &node, int depth) {
  if (!node.is_object() || depth > kMaxWalkDepth) return;
  if (jsonString(node, "type") == QLatin1String("paragraph") && isBlankMarker(deltaText(node))) {
    if (Json *data = mutableBlockData(node)) (*data)["delta"] = Json::array();
  }
  auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return;
  for (Json &child : *children) restoreBlankLines(child, depth + 1);
}

// Expects the outer map with "document" in it. Only tables directly under the root are numbered,
// from 0 in document order, and that number is the key into `widths`.
void applyColWidths(Json &json, const QHash<int, QList<double>> &widths) {
  auto root = json.find("document");
  if (root == json.end() || !root->is_object()) return;
  auto children = root->find("children");
  if (children == root->end() || !children->is_array()) return;
  int index = 0;
  for (Json &table : *children) {
    if (!table.is_object() || jsonString(table, "type") != QLatin1String("table")) continue;
    const int k = index++;
    const Json *data = &blockData(table);
    std::optional<int64_t> cols;
    if (data && data->contains("colsLen")) cols = wholeNumberOf((*data)["colsLen"]);
    QList<double> pixels;
    // A table without an entry gets an empty list here, so `pixels` stays empty and the loop below
    // removes the width from its cells. The same happens when the number of percentages differs
    // from the number of columns.
    const QList<double> percentages = widths.value(k);
    if (cols && percentages.size() == *cols) pixels = marlColWidthsFromPercentages(percentages);
    auto cells = table.find("children");
    if (cells == table.end() || !cells->is_array()) continue;
    for (Json &cell : *cells) {
      Json *cellData = mutableBlockData(cell);
      if (!cellData) continue;
      std::optional<int64_t> col;
      if (cellData->contains("colPosition")) col = wholeNumberOf((*cellData)["colPosition"]);
      // The width belongs to the column, so the cells with the same colPosition all get the same
      // value. A position outside the list loses its width.
      if (col && *col >= 0 && *col < pixels.size()) (*cellData)["width"] = pixels.at(qsizetype(*col));
      else cellData->erase("width");
    }
  }
}

// A whole number such as 25 is formatted without decimals, any other value such as 12.5 with one.
QString percentText(double value) {
  if (value == std::round(value)) return formatFixed(value, 0);
  return formatFixed(value, 1);
}

// Takes the percentages stored on the table if they fit, else works them out from the cell widths.
// With colsLen 2 and stored values 25 and 75 the result is "<!-- marl:cols 25,75 -->". When
// neither source covers every column there is no marker.
std::optional<QString> colWidthsMarkerFor(const Json &block) {
  if (jsonString(block, "type") != QLatin1String("table")) return std::nullopt;
  const Json *data = &blockData(block);
  if (!data || !data->contains("colsLen")) return std::nullopt;
  const std::optional<int64_t> cols = wholeNumberOf((*data)["colsLen"]);
  if (!cols || *cols <= 0) return std::nullopt;
  QList<double> percentages;
  auto stored = data->find("_marlColPct");
  bool fromStored = false;
  if (stored != data->end() && stored->is_array() && int64_t(stored->size()) == *cols) {
    fromStored = true;
    for (const Json &value : *stored) {
      if (!value.is_number()) {
        // One entry that is not a number rejects the whole stored list. The values collected so
        // far are cleared before the cell widths are tried.
        fromStored = false;
        break;
      }
      percentages << value.get<double>();
    }
  }
  if (!fromStored) {
    percentages.clear();
    QHash<int64_t, double> byColumn;
    auto cells = block.find("children");
    if (cells != block.end() && cells->is_array()) {
      for (const Json &cell : *cells) {
        const Json *cellData = &blockData(cell);
        if (!cellData || !cellData->contains("colPosition") || !cellData->contains("width")) continue;
        const std::optional<int64_t> col = wholeNumberOf((*cellData)["colPosition"]);
        const Json &width = (*cellData)["width"];
        if (!col || !width.is_number() || !(width.get<double>() > 0)) continue;
        // A later cell of the same column replaces the earlier one, so the last usable width in
        // the list counts.
        byColumn.insert(*col, width.get<double>());
      }
    }
    // The count and the lookup below together demand exactly the columns 0 to colsLen - 1. Widths
    // for columns 0 and 2 in a table of two columns pass the count and fail at column 1.
    if (byColumn.size() != *cols) return std::nullopt;
    QList<double> columnWidths;
    for (int64_t c = 0; c < *cols; ++c) {
      if (!byColumn.contains(c)) return std::nullopt;
      columnWidths << byColumn.value(c);
    }
    percentages = marlColPercentages(columnWidths);
  }
  if (percentages.size() != *cols) return std::nullopt;
  QStringList values;
  for (double value : percentages) values << percentText(value);
  return QStringLiteral("<!-- marl:cols ") + values.join(QLatin1Char(',')) + QStringLiteral(" -->");
}

QString trimmedEnd(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1).isSpace()) --end;
  text.truncate(end);
  return text;
}

// Each block is rendered in a page of its own, so one that throws costs only itself. The text
// between two blocks depends on their types, which is why the type of the last written block is
// carried along.
QString blocksToMarkdown(const Json &subset) {
  static const MdAttachmentNodeParser attachmentWriter;
  QString out;
  QString previousType;
  bool any = false;
  const Json &root = subset["document"];
  auto children = root.find("children");
  if (children != root.end() && children->is_array()) {
    for (const Json &block : *children) {
      if (!block.is_object()) continue;
      QString text;
      try {
        const Document one(pageNode({Node::fromJson(block)}));
        text = trimmedEnd(documentToMarkdown(one, {&attachmentWriter}));
      } catch (const std::exception &) {
        // A block of the wrong shape (a code block without text, a table with holes) is skipped
        // like any other malformed entry: the note stays writable.
        continue;
      }
      // A skipped block leaves `previousType` alone, so the next separator is chosen for the two
      // blocks that really stand next to each other in the text.
      if (text.isEmpty()) continue;
      const QString type = jsonString(block, "type");
      if (any) out += markdownBlockSeparator(previousType, type);
      // A text that starts with a "---" line opens front matter, and a later divider would close
      // it: a divider in first place takes the other form of a thematic break.
      if (!any && type == QLatin1String("divider")) text = QStringLiteral("***");
      // The marker goes after the separator, on the line directly above its table, because
      // takeColWidths gives it to the next table that begins.
      if (const std::optional<QString> marker = colWidthsMarkerFor(block)) out += *marker + QLatin1Char('\n');
      out += text;
      previousType = type;
      any = true;
    }
  }
  return out + QLatin1Char('\n');
}

// Outside fences, spaces and tabs at line ends go, "* a" and "+ a" become "- a", and a run of
// blank lines shrinks to one. Blank lines at both ends are removed and one line feed closes the
// text, so an empty note is a single line feed.
QString normalize(const QString &text) {
  static const QRegularExpression trailing(QStringLiteral("[ \\t]+$"));
  static const QRegularExpression starBreak(QStringLiteral("^ {0,3}(\\*[ \\t]*){3,}$"));
  static const QRegularExpression bullet(QStringLiteral("^([ \\t]*)[*+]([ \\t])"));
  QStringList out;
  bool inFence = false;
  bool previousBlank = false;
  for (QString line : withLineFeeds(text).split(QLatin1Char('\n'))) {
    if (isFenceLine(line)) {
      inFence = !inFence;
      out << line;
      previousBlank = false;
      continue;
    }
    if (inFence) {
      // Blank lines inside code are all kept, since they are part of its content.
      out << line;
      previousBlank = false;
      continue;
    }
    line.remove(trailing);
    // "* * *" is a thematic break, but its first star and space also fit the bullet pattern.
    // Without this test it would turn into "- * *", a list item.
    if (!starBreak.match(line).hasMatch()) line.replace(bullet, QStringLiteral("\\1-\\2"));
    if (line.isEmpty() && previousBlank) continue;
    out << line;
    previousBlank = line.isEmpty();
  }
  while (!out.isEmpty() && out.first().isEmpty()) out.removeFirst();
  while (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
  if (out.isEmpty()) return QStringLiteral("\n");
  return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A part of the note text: plain Markdown, or the child blocks of a quote without text (written as
// a lone ">" line with its children below it, each line indented by one tab).
struct Segment {
  // For the children of a quote, the ">" line is left out and one leading tab is already removed
  // from the indented lines.
  QString text;
  bool quoteChildren = false;
};

// Finds the written form of a quote with child blocks at the top level, so that the children read
// back as blocks: left to the Markdown parser, the tab-indented lines under an empty quote would be
// one indented code block holding their raw text.
std::vector<Segment> splitQuoteChildren(const QString &text) {
  static const QRegularExpression loneQuote(QStringLiteral("^>[ \\t]*$"));
  const QStringList lines = text.split(QLatin1Char('\n'));
  std::vector<Segment> out;
  QStringList plain;
  bool inFence = false;
  // True at the start of the text and after a blank line outside a fence. A ">" directly below
  // other text is left in the plain part.
  bool atBlockStart = true;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString &line = lines.at(i);
    if (isFenceLine(line)) inFence = !inFence;
    const bool quoteWithChildren = !inFence && atBlockStart && loneQuote.match(line).hasMatch() &&
                                   i + 1 < lines.size() && lines.at(i + 1).startsWith(QLatin1Char('\t'));
    if (!quoteWithChildren) {
      plain << line;
      atBlockStart = !inFence && line.trimmed().isEmpty();
      continue;
    }
    // Example: the lines ">", tab "a", "", tab "b", "", "c" give the children "a", "", "b". The
    // second empty line is followed by "c", which has no tab, so both go to the next plain
    // segment.
    QStringList inner;
    qsizetype j = i + 1;
    while (j < lines.size()) {
      if (lines.at(j).startsWith(QLatin1Char('\t'))) {
        inner << lines.at(j).mid(1);
        ++j;
        continue;
      }
      // An empty line belongs to the children only when they go on after it.
      qsizetype k = j;
      while (k < lines.size() && lines.at(k).isEmpty()) ++k;
      if (k == j || k >= lines.size() || !lines.at(k).startsWith(QLatin1Char('\t'))) break;
      for (; j < k; ++j) inner << QString();
    }
    if (!plain.isEmpty()) out.push_back({plain.join(QLatin1Char('\n')), false});
    plain.clear();
    out.push_back({inner.join(QLatin1Char('\n')), true});
    // The loop's own step then lands on the first line after the children.
    i = j - 1;
    atBlockStart = false;
  }
  if (!plain.isEmpty() || out.empty()) out.push_back({plain.join(QLatin1Char('\n')), false});
  return out;
}

// The top-level blocks of note Markdown, as JSON.
Json parseBlocks(const QString &markdown) {
  static const MdCodeFenceParser codeFence;
  static const MdBlockquoteParser blockquote;
  static const MdAttachmentParser attachment;
  static const MdHeaderRowTableParser headerRowTable;
  const Json json = markdownToDocument(markdown, {&codeFence, &blockquote, &attachment, &headerRowTable}).toJson();
  // A root without children gives an empty list, so callers can loop over the result without a
  // check.
  return json["document"].value("children", Json::array());
}

}  // namespace detail_md_note_codec

// "---", "a: b", "---", "", "Text" gives the map {"a": "b"} and the body "Text", because the line
// feeds before the body are dropped.
FrontmatterSplit MdNoteCodec::splitFrontmatter(const QString &text) {
  const QString lf = detail_md_note_codec::withLineFeeds(text);
  // Front matter starts with its first key. Notes written before the writer avoided a leading
  // "---" start with a divider and a blank line; read as front matter they would lose all text
  // up to their next divider.
  if (lf.startsWith(QLatin1String("---\n")) && !lf.startsWith(QLatin1String("---\n\n"))) {
    // The search starts after the opening "---" and its line feed. If no closing line is found,
    // the whole text is the body, with its line ends as they were.
    const qsizetype end = lf.indexOf(QLatin1String("\n---"), 4);
    if (end >= 0) {
      FrontmatterSplit out;
      out.frontmatter = detail_md_note_codec::parseSimpleYaml(lf.mid(4, end - 4));
      QString body = lf.mid(end + 4);
      qsizetype lead = 0;
      while (lead < body.size() && body.at(lead) == QLatin1Char('\n')) ++lead;
      out.body = body.mid(lead);
      return out;
    }
  }
  return {std::nullopt, text};
}

// The widths taken from the text are held until the end, since they can be set only once the table
// cells exist.
Json MdNoteCodec::decode(const QString &text) {
  namespace mnc = detail_md_note_codec;
  const FrontmatterSplit split = splitFrontmatter(text);
  const mnc::TakenWidths taken = mnc::takeColWidths(split.body);
  const QString markdown = mnc::blankLineBeforeThematicBreak(taken.text);
  Json children = Json::array();
  for (const mnc::Segment &segment : mnc::splitQuoteChildren(markdown)) {
    Json blocks = mnc::parseBlocks(segment.text);
    if (!segment.quoteChildren) {
      for (Json &block : blocks) children.push_back(std::move(block));
      continue;
    }
    // Builds the quote again around the blocks read from its indented lines. Its delta is empty
    // because the ">" line had no text, and "children" is left out when nothing was read.
    Json quote = Json::object();
    quote["type"] = "quote";
    if (!blocks.empty()) quote["children"] = std::move(blocks);
    quote["data"] = Json{{"delta", Json::array()}};
    children.push_back(std::move(quote));
  }
  Json root = Json::object();
  root["type"] = "page";
  if (!children.empty()) root["children"] = std::move(children);
  Json json = Json::object();
  json["document"] = std::move(root);
  mnc::restoreBlankLines(json["document"], 0);
  mnc::applyColWidths(json, taken.widths);
  return json;
}

// normalize has to come last: it trims and merges the blank lines that the steps before it leave
// or add.
QString MdNoteCodec::encode(const Json &documentJson) {
  namespace mnc = detail_md_note_codec;
  const Json subset = toSubset(documentJson);
  return mnc::normalize(mnc::blankLineBeforeThematicBreak(mnc::blocksToMarkdown(subset)));
}

// None of the line passes of `decode` run here, so "---" directly under text keeps its usual
// Markdown meaning, a heading.
Json markdownFileToDocument(const QString &markdown) {
  static const MdCodeFenceParser codeFence;
  static const MdBlockquoteParser blockquote;
  static const MdHeaderRowTableParser headerRowTable;
  Json json = markdownToDocument(markdown, {&codeFence, &blockquote, &headerRowTable}).toJson();
  // A Markdown file gives its tables no widths: the engine's table fills every cell with its
  // default, which would hide that, and the table is sized by its content when it is opened.
  detail_md_note_codec::applyColWidths(json, {});
  return json;
}

// The comparison is exact, including case. The list also names "page" and "table/cell", which
// occur only as the root and inside a table.
bool isMdSupportedBlockType(const QString &type) {
  static const char *const kSupported[] = {"page",  "paragraph", "heading", "bulleted_list", "numbered_list",
                                           "todo_list", "quote", "code", "divider", "image", "table",
                                           "table/cell", "math", "attachment"};
  for (const char *name : kSupported)
    if (type == QLatin1String(name)) return true;
  return false;
}
