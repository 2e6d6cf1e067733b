/*
 * Turns stored tables, boards, formulas and code into plainer blocks, HTML, Markdown or plain
 * text. Both table paths start with `placeCells`, which settles where each stored cell goes; one
 * then writes a complete table block, the other a grid of pointers from which the HTML table is
 * drawn. Cell content passes through `exportHtmlCellBlock`, which calls itself for child blocks
 * and leaves the text to `exportInlineHtml`. The placed cells are pointers into the JSON passed
 * in, which must stay alive and unchanged while they are used. `latexToPlain` stands apart, as a
 * chain of rewrites whose order matters.
 */
#include "app/convert/export_blocks.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "app/convert/block_shapes.h"
#include "app/convert/export_service.h"

namespace detail_export_blocks {

// Only a JSON true counts; the number 1, the string "true" and an absent key are all false.
bool isTrue(const Json &map, const char *key) {
  auto it = map.find(key);
  return it != map.end() && it->is_boolean() && it->get<bool>();
}

QString textOf(const Json &map, const char *key) { return jsonString(map, key); }

Json paragraph(const QString &text) {
  Json node = Json::object();
  node["type"] = "paragraph";
  // Empty text gives a delta without operations, not one that inserts an empty string.
  node["data"] = Json{{"delta", text.isEmpty() ? Json::array() : Json::array({Json{{"insert", toStd(text)}}})}};
  return node;
}

using Position = QPair<int64_t, int64_t>;

// The cells of a table by the grid position they take, within the bound of marlBoundedGrid: the
// cell stored at each position (the first or the last of several, as `lastWins` says) placed where
// the grid puts it.
struct PlacedCells {
  MarlGrid grid;
  // Keyed by the position in the finished grid, which can differ from the one stored in the cell.
  QHash<Position, const Json *> cells;
};

// Works in two steps: the stored positions are gathered first, then `marlBoundedGrid` says where
// each of them ends up. The key names are parameters because the two table formats store positions
// under different names.
PlacedCells placeCells(const Json &table, const char *rowKey, const char *colKey, bool lastWins) {
  const Json &data = blockData(table);
  QHash<Position, const Json *> stored;
  QList<MarlGridPos> held;
  auto children = table.find("children");
  if (children != table.end() && children->is_array()) {
    for (const Json &cell : *children) {
      const Json &cellData = blockData(cell);
      const std::optional<int64_t> r = wholeNumberAt(cellData, rowKey);
      const std::optional<int64_t> c = wholeNumberAt(cellData, colKey);
      // A cell without a usable position cannot be placed, so it is left out.
      if (!r || !c || *r < 0 || *c < 0) continue;
      // `held` gets each position once, in the order first met, while `stored` keeps one cell for
      // it. Two cells at (0, 1) make one entry, and the second replaces the first only with
      // `lastWins`.
      const bool known = stored.contains({*r, *c});
      if (!known) held << MarlGridPos{*r, *c};
      if (!known || lastWins) stored.insert({*r, *c}, &cell);
    }
  }
  PlacedCells placed;
  placed.grid = marlBoundedGrid(wholeNumberAt(data, "rowsLen").value_or(0), wholeNumberAt(data, "colsLen").value_or(0), held);
  // `places` runs parallel to `held`. A position without a place there has no room in the grid,
  // and its cell is dropped.
  for (qsizetype i = 0; i < held.size(); ++i)
    if (const std::optional<MarlGridPos> &to = placed.grid.places[i])
      placed.cells.insert({to->row, to->col}, stored.value({held[i].row, held[i].col}));
  return placed;
}

QString styleAttribute(const QStringList &declarations) { return declarations.join(QLatin1Char(';')); }

}  // namespace detail_export_blocks

// Writes one cell for every grid position, row by row, including those where nothing is stored.
// Where several cells claim a position, the last one wins.
Json marlToTesselTable(const Json &marlTable) {
  namespace eb = detail_export_blocks;
  const Json &data = blockData(marlTable);
  const eb::PlacedCells placed = eb::placeCells(marlTable, "row", "col", true);
  const int64_t rows = placed.grid.rows, cols = placed.grid.cols;
  const QHash<eb::Position, const Json *> &anchors = placed.cells;
  // Spans within the grid, and the positions that lie under another cell's span; reflowed cells
  // stand apart, without spans.
  QHash<eb::Position, eb::Position> spans;
  QSet<eb::Position> covered;
  // The condition on `reflowed` is the same in every round, so for a reflowed grid the loop does
  // not run at all and both span collections stay empty.
  for (auto it = anchors.cbegin(); it != anchors.cend() && !placed.grid.reflowed; ++it) {
    const auto [r, c] = it.key();
    const Json &anchorData = blockData(*it.value());
    if (eb::isTrue(anchorData, "covered")) continue;
    // A span is cut at the grid's edge: at column 2 of 4, a "colSpan" of 5 becomes 2. The upper
    // bound must not fall below 1, which holds as long as the anchor lies inside the grid.
    const int64_t rowSpan = std::clamp<int64_t>(wholeNumberAt(anchorData, "rowSpan").value_or(1), 1, rows - r);
    const int64_t colSpan = std::clamp<int64_t>(wholeNumberAt(anchorData, "colSpan").value_or(1), 1, cols - c);
    if (rowSpan == 1 && colSpan == 1) continue;
    spans.insert({r, c}, {rowSpan, colSpan});
    // Marks every position of the rectangle except the anchor's own: a span of 2 by 2 at (0, 0)
    // covers (0, 1), (1, 0) and (1, 1).
    for (int64_t rr = r; rr < r + rowSpan; ++rr)
      for (int64_t cc = c; cc < c + colSpan; ++cc)
        if (rr != r || cc != c) covered.insert({rr, cc});
  }
  QList<double> widths;
  auto colWidths = data.find("colWidths");
  // The stored widths describe the original columns, so they are left out once the cells have been
  // reflowed.
  if (colWidths != data.end() && colWidths->is_array() && !placed.grid.reflowed) {
    // An entry that is no number still takes a place as 0, or every later width would slide to the
    // wrong column.
    for (const Json &w : *colWidths) widths << (w.is_number() ? w.get<double>() : 0.0);
  }
  Json cells = Json::array();
  for (int64_t r = 0; r < rows; ++r) {
    for (int64_t c = 0; c < cols; ++c) {
      Json cellData = Json::object();
      cellData["colPosition"] = c;
      cellData["rowPosition"] = r;
      // Columns beyond the stored list get no "width" key.
      if (c < widths.size()) cellData["width"] = widths.at(c);
      if (const auto span = spans.constFind({r, c}); span != spans.cend()) {
        if (span->first > 1) cellData["rowSpan"] = span->first;
        if (span->second > 1) cellData["colSpan"] = span->second;
      }
      // Where spans overlap, a position that starts a span of its own remains an anchor and keeps
      // its content.
      const bool underSpan = covered.contains({r, c}) && !spans.contains({r, c});
      if (underSpan) cellData["covered"] = true;
      Json blocks = Json::array();
      // A position under a span gives up whatever was stored there. The pointer is also null where
      // the grid holds no cell.
      const Json *anchor = underSpan ? nullptr : anchors.value({r, c});
      if (anchor) {
        const Json &anchorData = blockData(*anchor);
        const QString bg = eb::textOf(anchorData, "bgColor");
        if (!bg.isEmpty()) cellData["cellBackgroundColor"] = toStd(bg);
        // A cell that is itself marked as covered still passes on its background colour, but not
        // its blocks.
        if (!eb::isTrue(anchorData, "covered")) {
          auto anchorChildren = anchor->find("children");
          if (anchorChildren != anchor->end() && anchorChildren->is_array())
            for (const Json &block : *anchorChildren)
              if (block.is_object()) blocks.push_back(block);
        }
      }
      // No cell is left without a block; an empty paragraph stands in when there is no content.
      if (blocks.empty()) blocks.push_back(eb::paragraph(QString()));
      Json cell = Json::object();
      cell["type"] = "table/cell";
      cell["data"] = std::move(cellData);
      cell["children"] = std::move(blocks);
      cells.push_back(std::move(cell));
    }
  }
  Json out = Json::object();
  out["type"] = "table";
  // The lengths come from the placed grid, not from the stored table, so they always agree with
  // the number of cells written.
  out["data"] = Json{{"colsLen", cols},
                     {"rowsLen", rows},
                     {"colDefaultWidth", 120.0},
                     {"rowDefaultHeight", 40.0},
                     {"colMinimumWidth", 40.0}};
  out["children"] = std::move(cells);
  return out;
}

// Here the first of several cells at a position wins, unlike in `marlToTesselTable`. All rows have
// the same length, and a null marks a position without a cell.
std::vector<std::vector<const Json *>> exportTableGrid(const Json &table) {
  namespace eb = detail_export_blocks;
  const eb::PlacedCells placed = eb::placeCells(table, "rowPosition", "colPosition", false);
  std::vector<std::vector<const Json *>> grid(size_t(placed.grid.rows),
                                              std::vector<const Json *>(size_t(placed.grid.cols), nullptr));
  for (auto it = placed.cells.cbegin(); it != placed.cells.cend(); ++it)
    grid[size_t(it.key().first)][size_t(it.key().second)] = it.value();
  return grid;
}

std::optional<QString> exportCellBackground(const Json &cell) {
  const Json &data = blockData(cell);
  // The order of the keys is the order of precedence: the cell's own colour, then its column's,
  // then its row's.
  for (const char *key : {"cellBackgroundColor", "colBackgroundColor", "rowBackgroundColor"}) {
    const QString value = jsonString(data, key);
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

// The name becomes a level 2 heading, each stage a level 3 heading, and each of its items a to-do
// with the sub-items as children. Entries of the wrong type are skipped one by one, where
// `BoardData::fromJson` would throw for the whole board.
Json boardToBlocks(const Json &boardData) {
  // A null value is no object, so `blockData` answers with its lasting empty map and the reference
  // does not hang on the temporary.
  const Json &data = boardData.is_object() ? boardData : blockData(Json());
  const auto todo = [](bool checked, const QString &text) {
    Json node = Json::object();
    node["type"] = "todo_list";
    node["data"] = Json{{"checked", checked}, {"delta", Json::array({Json{{"insert", toStd(text)}}})}};
    return node;
  };
  Json out = Json::array();
  const QString name = jsonString(data, "name");
  if (!name.isEmpty()) {
    Json heading = Json::object();
    heading["type"] = "heading";
    heading["data"] = Json{{"level", 2}, {"delta", Json::array({Json{{"insert", toStd(name)}}})}};
    out.push_back(std::move(heading));
  }
  auto stages = data.find("stages");
  auto items = data.find("items");
  // Items are reached only through their stages, so without stages the result is the name's
  // heading at most.
  if (stages == data.end() || !stages->is_array()) return out;
  for (const Json &stage : *stages) {
    if (!stage.is_object()) continue;
    Json heading = Json::object();
    heading["type"] = "heading";
    heading["data"] = Json{{"level", 3}, {"delta", Json::array({Json{{"insert", toStd(jsonString(stage, "name"))}}})}};
    out.push_back(std::move(heading));
    std::vector<const Json *> stageItems;
    if (items != data.end() && items->is_array()) {
      const QString id = jsonString(stage, "id");
      for (const Json &item : *items)
        if (item.is_object() && jsonString(item, "stageId") == id) stageItems.push_back(&item);
    }
    // An `order` that is missing or no number counts as 0, and ties keep their stored sequence:
    // orders 2, none, 1 come out as none, 1, 2.
    std::stable_sort(stageItems.begin(), stageItems.end(), [](const Json *a, const Json *b) {
      const auto order = [](const Json *item) {
        auto it = item->find("order");
        return it != item->end() && it->is_number() ? it->get<double>() : 0.0;
      };
      return order(a) < order(b);
    });
    for (const Json *item : stageItems) {
      // An item has no done state of its own, so its to-do is always unchecked; only sub-items
      // carry a tick.
      Json node = todo(false, jsonString(*item, "text"));
      auto subItems = item->find("subItems");
      if (subItems != item->end() && subItems->is_array() && !subItems->empty()) {
        Json children = Json::array();
        for (const Json &sub : *subItems)
          if (sub.is_object()) children.push_back(todo(detail_export_blocks::isTrue(sub, "done"), jsonString(sub, "text")));
        // The key is added only when a usable sub-item was found, so a list of malformed entries
        // leaves no empty "children".
        if (!children.empty()) node["children"] = std::move(children);
      }
      out.push_back(std::move(node));
    }
  }
  return out;
}

// Draws the grid of `exportTableGrid` row by row. A position without a cell still gets a bordered
// td, or the cells after it would move left.
QString exportHtmlTable(const Json &table) {
  namespace eb = detail_export_blocks;
  QString out = QStringLiteral("<table style=\"border-collapse:collapse;margin:8px 0\">");
  for (const std::vector<const Json *> &row : exportTableGrid(table)) {
    out += QLatin1String("<tr>");
    for (const Json *cell : row) {
      // A position under a merged cell's span is drawn by that cell.
      if (cell && eb::isTrue(blockData(*cell), "covered")) continue;
      QString style = QStringLiteral("border:1px solid #b6b6b6;padding:4px 8px;vertical-align:top;min-width:48px");
      if (cell) {
        // The stored colour goes into the style only in the form `exportCssColor` gives it;
        // without a result the cell simply has no background.
        if (const std::optional<QString> bg = exportCellBackground(*cell)) {
          if (const std::optional<QString> css = exportCssColor(*bg)) style += QStringLiteral(";background-color:") + *css;
        }
      }
      QString content;
      // Tells a cell without blocks from one with them, so that the filler below is used only
      // where nothing was drawn.
      bool hasBlocks = false;
      if (cell) {
        auto blocks = cell->find("children");
        if (blocks != cell->end() && blocks->is_array()) {
          for (const Json &block : *blocks) {
            if (!block.is_object()) continue;
            hasBlocks = true;
            content += exportHtmlCellBlock(block, 0);
          }
        }
      }
      if (!hasBlocks) content = QStringLiteral("&nbsp;");
      QString spanAttributes;
      if (cell) {
        const Json &cellData = blockData(*cell);
        // A span of 1 is what HTML assumes anyway, so the attribute is written only from 2
        // upwards.
        if (const std::optional<int64_t> n = wholeNumberAt(cellData, "colSpan"); n && *n > 1)
          spanAttributes += QStringLiteral(" colspan=\"") + QString::number(*n) + QLatin1Char('"');
        if (const std::optional<int64_t> n = wholeNumberAt(cellData, "rowSpan"); n && *n > 1)
          spanAttributes += QStringLiteral(" rowspan=\"") + QString::number(*n) + QLatin1Char('"');
      }
      out += QStringLiteral("<td") + spanAttributes + QStringLiteral(" style=\"") + style + QStringLiteral("\">") +
             content + QStringLiteral("</td>");
    }
    out += QLatin1String("</tr>");
  }
  return out + QLatin1String("</table>");
}

// Draws one block and then its children, which follow as siblings and are not nested in its
// element. The nesting shows only as padding, 18 pixels for each level, so a block at depth 2 is
// indented by 36.
QString exportHtmlCellBlock(const Json &block, int depth) {
  namespace eb = detail_export_blocks;
  const Json &data = blockData(block);
  auto deltaIt = data.find("delta");
  const QString inner = deltaIt != data.end() && deltaIt->is_array() ? exportInlineHtml(*deltaIt) : QString();
  QStringList styles{QStringLiteral("margin:0")};
  if (depth > 0) styles << QStringLiteral("padding-left:") + QString::number(depth * 18) + QStringLiteral("px");
  const QString align = eb::textOf(data, "align");
  // Only these three values are copied into the style; any other stored text, "left" included,
  // adds nothing.
  if (align == QLatin1String("center") || align == QLatin1String("right") || align == QLatin1String("justify"))
    styles << QStringLiteral("text-align:") + align;
  const QString s = eb::styleAttribute(styles);
  // A right-to-left block runs and aligns as the note editor shows it.
  const QString div = blockTextDirection(block) == Qt::RightToLeft ? QStringLiteral("<div dir=\"rtl\" style=\"")
                                                                   : QStringLiteral("<div style=\"");
  const QString type = jsonString(block, "type");
  QString out;
  if (type == QLatin1String("heading")) {
    // The level is held to what HTML has: 0 becomes 1, 9 becomes 6, and a missing level counts as
    // 1.
    const QString level = QString::number(std::clamp<int64_t>(wholeNumberAt(data, "level").value_or(1), 1, 6));
    // `div` ends inside its open style attribute, which each branch closes. Cutting its first four
    // characters removes "<div" and leaves the attributes, so level 2 starts as <h2
    // style="margin:0 and a right-to-left heading keeps its dir.
    out = QStringLiteral("<h") + level + div.mid(4) + s + QStringLiteral(";font-size:1.1em\">") + inner +
          QStringLiteral("</h") + level + QLatin1Char('>');
  } else if (type == QLatin1String("todo_list")) {
    out = div + s + QStringLiteral("\"><input type=\"checkbox\" disabled") +
          (eb::isTrue(data, "checked") ? QStringLiteral(" checked") : QString()) + QStringLiteral("> ") + inner +
          QStringLiteral("</div>");
  } else if (type == QLatin1String("bulleted_list")) {
    out = div + s + QStringLiteral("\">• ") + inner + QStringLiteral("</div>");
  } else if (type == QLatin1String("numbered_list")) {
    // The number is the one stored with the block; neighbouring list blocks are not counted, and a
    // block without one shows 1.
    out = div + s + QStringLiteral("\">") + QString::number(wholeNumberAt(data, "number").value_or(1)) +
          QStringLiteral(". ") + inner + QStringLiteral("</div>");
  } else {
    // Paragraphs and all types not named above end here with just their text. The filler gives an
    // empty one the height of a line.
    out = div + s + QStringLiteral("\">") + (inner.isEmpty() ? QStringLiteral("&nbsp;") : inner) + QStringLiteral("</div>");
  }
  auto children = block.find("children");
  if (children != block.end() && children->is_array())
    for (const Json &child : *children)
      if (child.is_object()) out += exportHtmlCellBlock(child, depth + 1);
  return out;
}

// Each operation is wrapped from the inside out: code sits closest to the text, then the other
// marks, the colours and finally the link. A bold link thus becomes an a element around a strong
// one.
QString exportInlineHtml(const Json &delta) {
  namespace eb = detail_export_blocks;
  QString out;
  if (!delta.is_array()) return out;
  for (const Json &op : delta) {
    if (!op.is_object()) continue;
    auto insert = op.find("insert");
    if (insert == op.end() || !insert->is_string()) continue;
    // Escaping comes before any wrapping, or the tags added below would be escaped along with the
    // text.
    QString text = exportEscape(fromStd(insert->get_ref<const std::string &>()));
    auto attributesIt = op.find("attributes");
    const Json &attributes = attributesIt != op.end() && attributesIt->is_object() ? *attributesIt : blockData(Json());
    if (eb::isTrue(attributes, "code")) text = QStringLiteral("<code>") + text + QStringLiteral("</code>");
    if (eb::isTrue(attributes, "bold")) text = QStringLiteral("<strong>") + text + QStringLiteral("</strong>");
    if (eb::isTrue(attributes, "italic")) text = QStringLiteral("<em>") + text + QStringLiteral("</em>");
    if (eb::isTrue(attributes, "underline")) text = QStringLiteral("<u>") + text + QStringLiteral("</u>");
    if (eb::isTrue(attributes, "strikethrough")) text = QStringLiteral("<s>") + text + QStringLiteral("</s>");
    // Both colours share one span, which is left out when neither is usable.
    QStringList colours;
    if (const std::optional<QString> fg = exportCssColor(jsonString(attributes, "font_color")))
      colours << QStringLiteral("color:") + *fg;
    if (const std::optional<QString> bg = exportCssColor(jsonString(attributes, "bg_color")))
      colours << QStringLiteral("background-color:") + *bg;
    if (!colours.isEmpty())
      text = QStringLiteral("<span style=\"") + colours.join(QLatin1Char(';')) + QStringLiteral("\">") + text +
             QStringLiteral("</span>");
    const QString href = jsonString(attributes, "href");
    // The address stands in a double-quoted attribute, so a quote inside it would end the
    // attribute early. Quotes are replaced after the escape so that the new entity does not go
    // through it as well.
    if (!href.isEmpty())
      text = QStringLiteral("<a href=\"") + exportEscape(href).replace(QLatin1Char('"'), QStringLiteral("&quot;")) +
             QStringLiteral("\">") + text + QStringLiteral("</a>");
    out += text;
  }
  return out;
}

// The formula stays LaTeX between display delimiters for a script in the page to typeset; it is
// escaped because a < in it would otherwise be read as a tag.
QString exportHtmlMath(const QString &formula) {
  return QStringLiteral("<div class=\"quillfen-math\">\\[") + exportEscape(formula) + QStringLiteral("\\]</div>");
}

// Joins the text of all operations and escapes it once at the end. Formatting attributes are
// ignored, so the code comes out plain.
QString exportHtmlCode(const Json &codeData) {
  QString text;
  auto delta = codeData.find("delta");
  if (delta != codeData.end() && delta->is_array()) {
    for (const Json &op : *delta) {
      if (!op.is_object()) continue;
      auto insert = op.find("insert");
      if (insert != op.end() && insert->is_string()) text += fromStd(insert->get_ref<const std::string &>());
    }
  }
  const QString language = jsonString(codeData, "language");
  // The language becomes a class such as language-cpp, and without one the attribute is dropped
  // entirely.
  const QString klass = language.isEmpty() ? QString()
                                           : QStringLiteral(" class=\"language-") +
                                                 exportEscape(language).replace(QLatin1Char('"'), QStringLiteral("&quot;")) +
                                                 QLatin1Char('"');
  return QStringLiteral("<pre><code") + klass + QLatin1Char('>') + exportEscape(text) + QStringLiteral("</code></pre>");
}

// Unlike in the HTML form, the formula is passed on unescaped.
QString exportMarkdownMath(const QString &formula) { return QStringLiteral("$$") + formula + QStringLiteral("$$"); }

namespace detail_latex_to_plain {

// Every match of `pattern` replaced by what `replace` makes of it, in one pass.
QString replaceAll(const QString &text, const QRegularExpression &pattern,
                   const std::function<QString(const QRegularExpressionMatch &)> &replace) {
  QString out;
  qsizetype from = 0;
  QRegularExpressionMatchIterator it = pattern.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    // `from` is the end of the previous match, so this copies the untouched text between two
    // matches. Replacements go only to `out` and are not searched again.
    out += text.mid(from, match.capturedStart() - from);
    out += replace(match);
    from = match.capturedEnd();
  }
  out += text.mid(from);
  return out;
}

// Brackets around anything but a single letter or a number.
QString grouped(const QString &s) {
  // x, 12 and 3.14 stay bare, while ab and x+1 get brackets. The pattern ends in \z because $
  // would also accept a line break after the last character.
  static const QRegularExpression simple(QStringLiteral("^(?:[A-Za-z]|\\d+(?:[.,]\\d+)?)\\z"));
  if (s.isEmpty() || simple.match(s).hasMatch()) return s;
  return QLatin1Char('(') + s + QLatin1Char(')');
}

QString scripted(const QString &text, const QHash<QChar, QChar> &table, QChar marker) {
  QString out;
  for (const QChar c : text) {
    // One character without a raised or lowered form sends the whole text to the bracketed form,
    // so a script is never half converted: 2n becomes ²ⁿ, but 2k becomes ^(2k).
    if (!table.contains(c)) return marker + QLatin1Char('(') + text.trimmed() + QLatin1Char(')');
    out += table.value(c);
  }
  return out;
}

const QHash<QChar, QChar> &superscripts() {
  static const QHash<QChar, QChar> table = {
      {u'0', u'⁰'}, {u'1', u'¹'}, {u'2', u'²'}, {u'3', u'³'}, {u'4', u'⁴'}, {u'5', u'⁵'},
      {u'6', u'⁶'}, {u'7', u'⁷'}, {u'8', u'⁸'}, {u'9', u'⁹'}, {u'+', u'⁺'}, {u'-', u'⁻'},
      {u'(', u'⁽'}, {u')', u'⁾'}, {u'n', u'ⁿ'}, {u'i', u'ⁱ'}};
  return table;
}

// Unlike the superscripts, this table has no letters, so x_1 becomes x₁ while x_i becomes x_(i).
const QHash<QChar, QChar> &subscripts() {
  static const QHash<QChar, QChar> table = {
      {u'0', u'₀'}, {u'1', u'₁'}, {u'2', u'₂'}, {u'3', u'₃'}, {u'4', u'₄'}, {u'5', u'₅'}, {u'6', u'₆'},
      {u'7', u'₇'}, {u'8', u'₈'}, {u'9', u'₉'}, {u'+', u'₊'}, {u'-', u'₋'}, {u'(', u'₍'}, {u')', u'₎'}};
  return table;
}

// In the order they are applied: longer commands before the shorter ones they start with.
const QList<std::pair<QString, QString>> &symbols() {
  // With \left ahead of \leftarrow, the arrow would be reduced to the word arrow. An empty
  // replacement drops a command that has only a layout effect, so \left( leaves just the bracket.
  static const QList<std::pair<QString, QString>> table = {
      {QStringLiteral("\\leftarrow"), QStringLiteral("←")}, {QStringLiteral("\\rightarrow"), QStringLiteral("→")},
      {QStringLiteral("\\Rightarrow"), QStringLiteral("⇒")}, {QStringLiteral("\\to"), QStringLiteral("→")},
      {QStringLiteral("\\cdot"), QStringLiteral("·")},       {QStringLiteral("\\times"), QStringLiteral("×")},
      {QStringLiteral("\\div"), QStringLiteral("÷")},        {QStringLiteral("\\pm"), QStringLiteral("±")},
      {QStringLiteral("\\mp"), QStringLiteral("∓")},         {QStringLiteral("\\leq"), QStringLiteral("≤")},
      {QStringLiteral("\\geq"), QStringLiteral("≥")},        {QStringLiteral("\\neq"), QStringLiteral("≠")},
      {QStringLiteral("\\approx"), QStringLiteral("≈")},     {QStringLiteral("\\infty"), QStringLiteral("∞")},
      {QStringLiteral("\\sum"), QStringLiteral("Σ")},        {QStringLiteral("\\prod"), QStringLiteral("Π")},
      {QStringLiteral("\\int"), QStringLiteral("∫")},        {QStringLiteral("\\partial"), QStringLiteral("∂")},
      {QStringLiteral("\\nabla"), QStringLiteral("∇")},      {QStringLiteral("\\alpha"), QStringLiteral("α")},
      {QStringLiteral("\\beta"), QStringLiteral("β")},       {QStringLiteral("\\gamma"), QStringLiteral("γ")},
      {QStringLiteral("\\delta"), QStringLiteral("δ")},      {QStringLiteral("\\epsilon"), QStringLiteral("ε")},
      {QStringLiteral("\\zeta"), QStringLiteral("ζ")},       {QStringLiteral("\\eta"), QStringLiteral("η")},
      {QStringLiteral("\\theta"), QStringLiteral("θ")},      {QStringLiteral("\\kappa"), QStringLiteral("κ")},
      {QStringLiteral("\\lambda"), QStringLiteral("λ")},     {QStringLiteral("\\mu"), QStringLiteral("μ")},
      {QStringLiteral("\\nu"), QStringLiteral("ν")},         {QStringLiteral("\\xi"), QStringLiteral("ξ")},
      {QStringLiteral("\\pi"), QStringLiteral("π")},         {QStringLiteral("\\rho"), QStringLiteral("ρ")},
      {QStringLiteral("\\sigma"), QStringLiteral("σ")},      {QStringLiteral("\\tau"), QStringLiteral("τ")},
      {QStringLiteral("\\upsilon"), QStringLiteral("υ")},    {QStringLiteral("\\phi"), QStringLiteral("φ")},
      {QStringLiteral("\\chi"), QStringLiteral("χ")},        {QStringLiteral("\\psi"), QStringLiteral("ψ")},
      {QStringLiteral("\\omega"), QStringLiteral("ω")},      {QStringLiteral("\\Gamma"), QStringLiteral("Γ")},
      {QStringLiteral("\\Delta"), QStringLiteral("Δ")},      {QStringLiteral("\\Theta"), QStringLiteral("Θ")},
      {QStringLiteral("\\Lambda"), QStringLiteral("Λ")},     {QStringLiteral("\\Sigma"), QStringLiteral("Σ")},
      {QStringLiteral("\\Phi"), QStringLiteral("Φ")},        {QStringLiteral("\\Psi"), QStringLiteral("Ψ")},
      {QStringLiteral("\\Omega"), QStringLiteral("Ω")},      {QStringLiteral("\\Pi"), QStringLiteral("Π")},
      {QStringLiteral("\\left"), QString()},                 {QStringLiteral("\\right"), QString()},
      {QStringLiteral("\\,"), QStringLiteral(" ")},          {QStringLiteral("\\;"), QStringLiteral(" ")},
      {QStringLiteral("\\ "), QStringLiteral(" ")},          {QStringLiteral("\\!"), QString()}};
  return table;
}

}  // namespace detail_latex_to_plain

// Rewrites commands in stages, each working on the text the one before left behind. The patterns
// accept only groups without inner braces, so every stage depends on earlier ones having removed
// the braces inside its arguments.
QString latexToPlain(const QString &latex) {
  namespace d = detail_latex_to_plain;
  static const QRegularExpression styled(QStringLiteral("\\\\(?:text|mathrm|mathit|mathbf|operatorname)\\{([^{}]*)\\}"));
  static const QRegularExpression fraction(QStringLiteral("\\\\[dt]?frac\\{([^{}]*)\\}\\{([^{}]*)\\}"));
  static const QRegularExpression root(QStringLiteral("\\\\sqrt\\{([^{}]*)\\}"));
  static const QRegularExpression supGroup(QStringLiteral("\\^\\{([^{}]*)\\}"));
  static const QRegularExpression supChar(QStringLiteral("\\^([A-Za-z0-9+\\-])"));
  static const QRegularExpression subGroup(QStringLiteral("_\\{([^{}]*)\\}"));
  static const QRegularExpression subChar(QStringLiteral("_([A-Za-z0-9+\\-])"));
  // Styling goes first because its braces would keep a fraction around it from matching:
  // \frac{\text{a}}{b} has to become \frac{a}{b} before the loop can see it.
  QString text = d::replaceAll(latex, styled, [](const auto &m) -> QString { return m.captured(1); });
  // Innermost fractions first; every pass removes at least one, so this ends.
  while (fraction.match(text).hasMatch()) {
    // For \frac{\frac{a}{b}}{c} the first pass gives \frac{a/b}{c} and the second (a/b)/c; the
    // brackets from `grouped` keep the division unambiguous.
    text = d::replaceAll(text, fraction, [](const auto &m) -> QString {
      return d::grouped(m.captured(1)) + QLatin1Char('/') + d::grouped(m.captured(2));
    });
  }
  // Follows the fractions so that a root over one has plain content by now: \sqrt{\frac{a}{b}}
  // becomes √(a/b), and \sqrt{2} becomes √2.
  text = d::replaceAll(text, root,
                       [](const auto &m) -> QString { return QStringLiteral("√") + d::grouped(m.captured(1)); });
  const auto sup = [](const auto &m) -> QString { return d::scripted(m.captured(1), d::superscripts(), QLatin1Char('^')); };
  const auto sub = [](const auto &m) -> QString { return d::scripted(m.captured(1), d::subscripts(), QLatin1Char('_')); };
  text = d::replaceAll(text, supGroup, sup);
  // A script without braces takes a single character, as in LaTeX, so x^10 becomes x¹0 while
  // x^{10} became x¹⁰ above. The bracketed fallback ^(2k) is not touched again, since an opening
  // bracket is not in the pattern.
  text = d::replaceAll(text, supChar, sup);
  text = d::replaceAll(text, subGroup, sub);
  text = d::replaceAll(text, subChar, sub);
  // Symbols come after the scripts, whose fallback keeps a command whole: x^{\pi} is x^(\pi) up to
  // here and x^(π) afterwards.
  for (const auto &[command, symbol] : d::symbols()) text.replace(command, symbol);
  // Braces still left at this point are dropped and their content kept.
  text.remove(QLatin1Char('{'));
  text.remove(QLatin1Char('}'));
  return text.trimmed();
}
