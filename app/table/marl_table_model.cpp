/*
 * Reads stored tables into anchors and builds complete tables out of them. marlReadAnchors takes
 * the uncovered cells out of a node, and marlRebuild lays such a list out as one cell for each
 * grid position, working out anew which positions the spans cover. marlBoundedTable runs the two
 * with marlBoundedGrid between them, which limits how many cells the stored sizes can cause;
 * convertLegacyTableJson sends older tables through the same bound. Stored sizes and positions
 * pass through marlJsonInt and the caps before a grid is made from them.
 */
#include "app/table/marl_table_model.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "engine/core/document/type_error.h"
#include "engine/infra/json_number.h"
#include "engine/editor/block_component/block_node_factories.h"

namespace detail_marl_table_model {

QList<NodePtr> emptyParagraph() { return {paragraphNode()}; }

// The hash key for a position. A MarlGridPos is narrowed to it only after its row and column were
// held to the caps, so the casts to int lose nothing.
struct GridPos {
  int row;
  int col;
  friend bool operator==(const GridPos &, const GridPos &) = default;
};
size_t qHash(const GridPos &p, size_t seed = 0) { return qHashMulti(seed, p.row, p.col); }

// A column's width weighs its longest text up to this many characters.
constexpr int maxWeightChars = 34;

// The plain text of a cell's blocks, depth first, only to estimate column widths: no more of it
// than the estimate weighs (that many UTF-16 units hold at least maxWeightChars characters), so a
// cell holding a long note or a nested table costs what a short one does.
void appendPlainText(const Node &node, QString &out) {
  // 68 units are enough even when each character is a surrogate pair: 68 / 2 = 34. Text is added a
  // node at a time, so out may run past that; marlColWidthsFromContent caps the weight.
  if (out.size() >= 2 * maxWeightChars) return;
  try {
    if (const std::optional<Delta> delta = node.delta()) out += delta->toPlainText();
  } catch (const TypeError &) {
    // A malformed text adds nothing to the estimate.
  }
  for (const NodePtr &child : node.children()) appendPlainText(*child, out);
}

// A stored cell's position as the readers clamp it: outside the grid stays outside.
MarlGridPos storedPosition(const Json &cellData) {
  // Valid indices end at 4999 and 499, so a stored row of 100,000,000 becomes 5000 and still lies
  // outside the largest grid, while -7 becomes -1. A missing row or column reads as 0.
  return {std::clamp(marlJsonInt(cellData, MarlTableCellKeys::row, 0), -1, marlMaxRows),
          std::clamp(marlJsonInt(cellData, MarlTableCellKeys::col, 0), -1, marlMaxCols)};
}

// The distinct positions of the stored cells, covered ones too (they are stored, so they count as
// held), in child order.
QList<MarlGridPos> heldPositions(const QList<const Json *> &cellData) {
  QList<MarlGridPos> held;
  QSet<GridPos> seen;
  for (const Json *data : cellData) {
    const MarlGridPos p = storedPosition(*data);
    // Cells sharing a position count once; repeats would otherwise raise the allowance that
    // marlBoundedGrid derives from the length of this list.
    if (!seen.contains({int(p.row), int(p.col)})) {
      seen.insert({int(p.row), int(p.col)});
      held << p;
    }
  }
  return held;
}

QList<const Json *> cellDataOf(const Node &table) {
  QList<const Json *> data;
  data.reserve(table.children().size());
  // These point at the cells' own attributes, so the list may be used only while the table lives.
  for (const NodePtr &cell : table.children()) data << &cell->attributes();
  return data;
}

// A missing size reads as 1 and a negative one as 0, for which marlBoundedGrid makes an empty
// grid.
int storedRows(const Json &tableData) { return std::clamp(marlJsonInt(tableData, MarlTableKeys::rowsLen, 1), 0, marlMaxRows); }
int storedCols(const Json &tableData) { return std::clamp(marlJsonInt(tableData, MarlTableKeys::colsLen, 1), 0, marlMaxCols); }

}  // namespace detail_marl_table_model

int marlJsonInt(const Json &data, const char *key, int fallback) {
  if (!data.is_object()) return fallback;
  auto it = data.find(key);
  return it == data.end() ? fallback : int(jsonWholeNumber(*it, INT_MIN, INT_MAX).value_or(fallback));
}

int marlAttrInt(const Node &node, const char *key, int fallback) { return marlJsonInt(node.attributes(), key, fallback); }

int marlRowsLen(const Node &table) { return detail_marl_table_model::storedRows(table.attributes()); }
int marlColsLen(const Node &table) { return detail_marl_table_model::storedCols(table.attributes()); }

// The caller must pass the cells complete and in row-major order, and one width per column:
// neither is checked here.
NodePtr marlTableNode(const QList<NodePtr> &cells, int colsLen, int rowsLen, const std::optional<QList<double>> &colWidths) {
  Json widths = Json::array();
  if (colWidths) {
    for (double w : *colWidths) widths.push_back(w);
  } else {
    for (int i = 0; i < colsLen; ++i) widths.push_back(marlDefaultColWidth);
  }
  Json data = Json::object();
  data[MarlTableKeys::rowsLen] = rowsLen;
  data[MarlTableKeys::colsLen] = colsLen;
  data[MarlTableKeys::colWidths] = std::move(widths);
  return Node::create(QString::fromLatin1(MarlTableKeys::type), std::move(data), cells);
}

NodePtr marlTableCellNode(int col, int row, const MarlCellArgs &args) {
  Json data = Json::object();
  data[MarlTableCellKeys::row] = row;
  data[MarlTableCellKeys::col] = col;
  if (args.rowSpan != 1) data[MarlTableCellKeys::rowSpan] = args.rowSpan;
  if (args.colSpan != 1) data[MarlTableCellKeys::colSpan] = args.colSpan;
  if (args.covered) data[MarlTableCellKeys::covered] = true;
  if (args.bgColor) data[MarlTableCellKeys::bgColor] = args.bgColor->toStdString();
  QList<NodePtr> children;
  // Children passed for a covered cell are ignored. Only an absent list brings the empty
  // paragraph; a list that is passed empty stays empty, which is why marlRebuild passes none for
  // an anchor without content.
  if (!args.covered) children = args.children ? *args.children : detail_marl_table_model::emptyParagraph();
  return Node::create(QString::fromLatin1(MarlTableCellKeys::type), std::move(data), children);
}

NodePtr marlEmptyTable() {
  QList<NodePtr> cells;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) cells << marlTableCellNode(c, r);
  return marlTableNode(cells, 3, 3);
}

// Tries the stored sizes, then the extent of the held cells, then the reflow. One cell at (0, 0)
// in a stored 5000 x 500 allows 2 * 1 + 10000 = 10002 cells, thus 10002 / 500 = 20 rows; 5000 is
// too many, so the extent of 1 x 1 is taken. The positions in held must be distinct.
MarlGrid marlBoundedGrid(qint64 storedRows, qint64 storedCols, const QList<MarlGridPos> &held) {
  MarlGrid grid;
  grid.places.fill(std::nullopt, held.size());
  if (storedRows < 1 || storedCols < 1) return grid;
  QList<qsizetype> inside;
  qint64 extentRows = 1, extentCols = 1;
  for (qsizetype i = 0; i < held.size(); ++i) {
    const MarlGridPos &p = held[i];
    // A cell outside the stored grid keeps the empty place from the fill above, and adds nothing
    // to the extent or the allowance.
    if (p.row < 0 || p.col < 0 || p.row >= storedRows || p.col >= storedCols) continue;
    inside << i;
    extentRows = std::max(extentRows, p.row + 1);
    extentCols = std::max(extentCols, p.col + 1);
  }
  // Held cells count twice: once for themselves, once for the equal number of empty cells they may
  // bring along.
  const qint64 allowed = 2 * qint64(inside.size()) + marlMaxEmptyCells;
  // Dividing avoids a product that could overflow, and for whole numbers it decides the same as
  // rows * cols <= allowed. cols is at least 1 at both calls.
  const auto fits = [allowed](qint64 rows, qint64 cols) { return rows <= allowed / cols; };
  const auto keepPlaces = [&](qint64 rows, qint64 cols) {
    grid.rows = int(rows);
    grid.cols = int(cols);
    for (qsizetype i : std::as_const(inside)) grid.places[i] = held[i];
    return grid;
  };
  if (fits(storedRows, storedCols)) return keepPlaces(storedRows, storedCols);
  if (fits(extentRows, extentCols)) return keepPlaces(extentRows, extentCols);
  // The indices are sorted rather than the positions, because places must stay in the order of
  // held.
  std::stable_sort(inside.begin(), inside.end(), [&held](qsizetype a, qsizetype b) {
    return std::pair(held[a].row, held[a].col) < std::pair(held[b].row, held[b].col);
  });
  const qint64 n = inside.size();
  // Both divisions round up: 6000 cells need (6000 + 4999) / 5000 = 2 columns and then (6000 + 1)
  // / 2 = 3000 rows. The cell with k = 5 goes to row 2, column 1.
  const qint64 width = std::max<qint64>(1, (n + marlMaxRows - 1) / marlMaxRows);
  grid.cols = int(width);
  grid.rows = int((n + width - 1) / width);
  grid.reflowed = true;
  for (qint64 k = 0; k < n; ++k) grid.places[inside[k]] = MarlGridPos{k / width, k % width};
  return grid;
}

bool marlTableExceedsBound(const Json &tableData, const QList<const Json *> &cellData) {
  namespace d = detail_marl_table_model;
  const int rows = d::storedRows(tableData), cols = d::storedCols(tableData);
  const MarlGrid grid = marlBoundedGrid(rows, cols, d::heldPositions(cellData));
  // When either stored size is 0 the grid is 0 x 0 whatever the other says; that difference does
  // not count as exceeding the bound.
  return grid.reflowed || (rows > 0 && cols > 0 && (grid.rows != rows || grid.cols != cols));
}

bool marlTableExceedsBound(const Node &table) {
  return marlTableExceedsBound(table.attributes(), detail_marl_table_model::cellDataOf(table));
}

NodePtr marlBoundedTable(const Node &table) {
  namespace d = detail_marl_table_model;
  const int rows = marlRowsLen(table), cols = marlColsLen(table);
  const QList<MarlGridPos> held = d::heldPositions(d::cellDataOf(table));
  const MarlGrid grid = marlBoundedGrid(rows, cols, held);
  QHash<d::GridPos, std::optional<MarlGridPos>> placeOf;
  // Cells stored at one position share one entry, so their anchors move together and marlRebuild
  // still lets the later one win.
  for (qsizetype i = 0; i < held.size(); ++i) placeOf.insert({int(held[i].row), int(held[i].col)}, grid.places[i]);
  QList<MarlAnchor> anchors;
  for (MarlAnchor a : marlReadAnchors(table)) {
    const std::optional<MarlGridPos> place = placeOf.value({a.row, a.col});
    if (!place) continue;
    a.row = int(place->row);
    a.col = int(place->col);
    // After a reflow a cell has other neighbours, which its old span would cover.
    if (grid.reflowed) a.rowSpan = a.colSpan = 1;
    anchors << a;
  }
  QList<double> widths = marlReadColWidths(table, cols);
  // The grid never has more columns than were stored, so resize only cuts at the end and the
  // widths stay with their columns.
  if (grid.reflowed) widths = QList<double>(grid.cols, marlDefaultColWidth);
  else widths.resize(grid.cols);
  return marlRebuild(anchors, grid.rows, grid.cols, widths);
}

QList<MarlAnchor> marlReadAnchors(const Node &table) {
  QList<MarlAnchor> anchors;
  for (const NodePtr &cell : table.children()) {
    const Json &data = cell->attributes();
    // Only a literal true marks a covered cell. It is left out here because marlRebuild derives
    // the covered positions from the spans again.
    if (auto it = data.find(MarlTableCellKeys::covered); it != data.end() && *it == Json(true)) continue;
    MarlAnchor a;
    // Positions outside the grid stay outside (-1 or the cap), without room for overflow.
    const MarlGridPos position = detail_marl_table_model::storedPosition(data);
    a.row = int(position.row);
    a.col = int(position.col);
    a.rowSpan = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::rowSpan, 1), 1, marlMaxRows);
    a.colSpan = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::colSpan, 1), 1, marlMaxCols);
    if (auto it = data.find(MarlTableCellKeys::bgColor); it != data.end() && it->is_string())
      a.bgColor = QString::fromStdString(it->get<std::string>());
    for (const NodePtr &child : cell->children()) a.children << child->copyWith();
    anchors << a;
  }
  return anchors;
}

QList<double> marlReadColWidths(const Node &table, int colsLen) {
  const Json &data = table.attributes();
  auto it = data.find(MarlTableKeys::colWidths);
  // A list of another length cannot be matched to the columns, so it is dropped whole, as is one
  // with a single entry that is not a number.
  if (it != data.end() && it->is_array() && int(it->size()) == colsLen) {
    QList<double> widths;
    bool numbers = true;
    for (const Json &w : *it) {
      if (!w.is_number()) {
        numbers = false;
        break;
      }
      widths << w.get<double>();
    }
    if (numbers) return widths;
  }
  return QList<double>(std::max(0, colsLen), marlDefaultColWidth);
}

NodePtr marlRebuild(const QList<MarlAnchor> &anchors, int rowsLen, int colsLen, const QList<double> &colWidths) {
  using detail_marl_table_model::GridPos;
  rowsLen = std::clamp(rowsLen, 0, marlMaxRows);
  colsLen = std::clamp(colsLen, 0, marlMaxCols);
  QHash<GridPos, const MarlAnchor *> byPosition;
  // insert replaces an earlier entry, which makes the later anchor win. The map points into
  // anchors, which must not change while it is in use.
  for (const MarlAnchor &a : anchors) byPosition.insert({a.row, a.col}, &a);
  // Only positions inside the grid matter, so a huge stored span costs no more than the grid.
  QSet<GridPos> covered;
  for (const MarlAnchor &a : anchors) {
    // Added in 64 bits, then cut at the grid: row 2 with a span of 5000 in a table of 4 rows ends
    // at 4, so only row 3 is covered below it.
    const int rowEnd = int(std::min<qint64>(qint64(a.row) + a.rowSpan, rowsLen));
    const int colEnd = int(std::min<qint64>(qint64(a.col) + a.colSpan, colsLen));
    for (int r = std::max(a.row, 0); r < rowEnd; ++r)
      for (int c = std::max(a.col, 0); c < colEnd; ++c)
        if (r != a.row || c != a.col) covered.insert({r, c});
  }
  QList<NodePtr> cells;
  cells.reserve(qsizetype(rowsLen) * colsLen);
  for (int r = 0; r < rowsLen; ++r) {
    for (int c = 0; c < colsLen; ++c) {
      // Looked up before the covered set, so an anchor that lies within another's span keeps its
      // content.
      if (const MarlAnchor *a = byPosition.value({r, c})) {
        MarlCellArgs args{a->rowSpan, a->colSpan, false, a->bgColor, std::nullopt};
        if (!a->children.isEmpty()) args.children = a->children;
        cells << marlTableCellNode(c, r, args);
      } else if (covered.contains({r, c})) {
        cells << marlTableCellNode(c, r, MarlCellArgs{1, 1, true, std::nullopt, std::nullopt});
      } else {
        cells << marlTableCellNode(c, r);
      }
    }
  }
  return marlTableNode(cells, colsLen, rowsLen, colWidths);
}

QList<double> marlColWidthsFromPercentages(const QList<double> &percentages) {
  const qsizetype n = percentages.size();
  if (n == 0) return {};
  double sum = 0;
  // p > 0 is false for NaN as well as for negatives, so such entries weigh nothing; a list without
  // any weight gets the default widths.
  for (double p : percentages) sum += p > 0 ? p : 0;
  if (!(sum > 0)) return QList<double>(n, marlDefaultColWidth);
  const double available = 660.0 - double(n + 1);
  QList<double> widths;
  widths.reserve(n);
  // For 50, 25 and 25 there are 660 - 4 = 656 pixels to share: 328, 164 and 164. With many columns
  // the minimum of 56 can push the total past 660.
  for (double p : percentages) widths << std::clamp(std::floor(available * (p > 0 ? p : 0) / sum), 56.0, 4000.0);
  return widths;
}

QList<double> marlColWidthsFromContent(const QList<QStringList> &rows, int colsLen) {
  if (colsLen < 1) return {};
  QList<double> weights(colsLen, 6);
  for (const QStringList &row : rows) {
    for (int c = 0; c < colsLen && c < row.size(); ++c) {
      // Counts code points, so a character stored as a surrogate pair weighs one, not two.
      const double length = double(row[c].toUcs4().size());
      weights[c] = std::max(weights[c], length);
    }
  }
  // Longest texts of 3 and 50 characters weigh 6 and 34; of the 657 pixels for two columns they
  // get 98 and 558.
  for (double &w : weights) w = std::clamp(w, 6.0, double(detail_marl_table_model::maxWeightChars));
  return marlColWidthsFromPercentages(weights);
}

QList<double> marlColPercentages(const QList<double> &widths) {
  double sum = 0;
  for (double w : widths) sum += w > 0 ? w : 0;
  if (!(sum > 0)) return {};
  QList<double> out;
  out.reserve(widths.size());
  // Three widths of 140 become 33.3 each: shares are rounded separately and need not add up to
  // exactly 100.
  for (double w : widths) out << (w > 0 ? std::round(w / sum * 1000) / 10 : 0.0);
  return out;
}

// Collects the old cells by position first, with their blocks and plain text, then fits the grid
// around them and writes a cell for each place, an empty paragraph where none was recorded.
Json convertLegacyTableJson(const Json &node) {
  using detail_marl_table_model::GridPos;
  if (!node.is_object() || node.value("type", Json()) != Json("table")) return node;
  // Static, so that the references below have something lasting to bind to when the node lacks
  // data or children.
  static const Json noData = Json::object();
  static const Json noChildren = Json::array();
  const auto dataIt = node.find("data");
  const Json &data = dataIt != node.end() && dataIt->is_object() ? *dataIt : noData;
  const auto childrenIt = node.find("children");
  const Json &children = childrenIt != node.end() && childrenIt->is_array() ? *childrenIt : noChildren;

  struct Recorded {
    QList<NodePtr> blocks;
    QString text;
  };
  QHash<GridPos, Recorded> recorded;
  QList<MarlGridPos> held;
  QHash<int, double> widths;
  int maxRow = -1, maxCol = -1;
  for (const Json &child : children) {
    if (!child.is_object() || child.value("type", Json()) != Json("table/cell")) continue;
    const auto cellDataIt = child.find("data");
    const Json &cellData = cellDataIt != child.end() && cellDataIt->is_object() ? *cellDataIt : noData;
    const int row = marlJsonInt(cellData, "rowPosition", -1);
    const int col = marlJsonInt(cellData, "colPosition", -1);
    // A missing position reads as -1 here and drops the cell, whereas in a spanning table it reads
    // as 0.
    if (row < 0 || col < 0 || row >= marlMaxRows || col >= marlMaxCols) continue;
    // Any cell may supply its column's width; the last positive one counts.
    if (auto w = cellData.find("width"); w != cellData.end() && w->is_number() && w->get<double>() > 0)
      widths.insert(col, w->get<double>());
    QList<NodePtr> content;
    if (auto list = child.find("children"); list != child.end() && list->is_array()) {
      for (const Json &blockJson : *list) {
        if (!blockJson.is_object()) continue;
        try {
          content << Node::fromJson(blockJson);
        } catch (const TypeError &) {
          // A malformed block of an old table is left out rather than failing the whole document.
        }
      }
    }
    if (content.isEmpty()) content = detail_marl_table_model::emptyParagraph();
    QString text;
    for (const NodePtr &block : content) detail_marl_table_model::appendPlainText(*block, text);
    // A later cell at the same position replaces the content below, but the position is held only
    // once, at its first turn.
    if (!recorded.contains({row, col})) held << MarlGridPos{row, col};
    recorded.insert({row, col}, Recorded{content, text});
    maxRow = std::max(maxRow, row);
    maxCol = std::max(maxCol, col);
  }

  int rowsLen = marlJsonInt(data, "rowsLen", 0);
  // A size that is missing or below 1 follows from the furthest cell: a last cell in row 4 gives 5
  // rows. Without usable cells maxRow is still -1, the size becomes 0 and the node is returned
  // unchanged.
  if (rowsLen < 1) rowsLen = maxRow + 1;
  int colsLen = marlJsonInt(data, "colsLen", 0);
  if (colsLen < 1) colsLen = maxCol + 1;
  if (rowsLen <= 0 || colsLen <= 0) return node;
  const MarlGrid grid = marlBoundedGrid(std::min(rowsLen, marlMaxRows), std::min(colsLen, marlMaxCols), held);
  // Points into recorded, which must get no more insertions from here on.
  QHash<GridPos, const Recorded *> placed;
  for (qsizetype i = 0; i < held.size(); ++i)
    if (const std::optional<MarlGridPos> &to = grid.places[i])
      placed.insert({int(to->row), int(to->col)}, &*recorded.constFind({int(held[i].row), int(held[i].col)}));

  QList<NodePtr> cells;
  QList<QStringList> gridTexts;
  for (int r = 0; r < grid.rows; ++r) {
    QStringList rowTexts;
    for (int c = 0; c < grid.cols; ++c) {
      const Recorded *found = placed.value({r, c});
      cells << marlTableCellNode(c, r, MarlCellArgs{1, 1, false, std::nullopt,
                                                    found ? std::optional<QList<NodePtr>>(found->blocks) : std::nullopt});
      rowTexts << (found ? found->text : QString());
    }
    gridTexts << rowTexts;
  }
  QList<double> colWidths;
  // Recorded widths serve only when each column has one; a single gap sends the whole table to the
  // estimate from its texts. After a reflow the columns are new ones, to which the old widths do
  // not belong.
  bool allWidths = !grid.reflowed;
  for (int c = 0; c < grid.cols && allWidths; ++c) {
    if (widths.contains(c)) colWidths << widths.value(c);
    else allWidths = false;
  }
  if (!allWidths) colWidths = marlColWidthsFromContent(gridTexts, grid.cols);
  return marlTableNode(cells, grid.cols, grid.rows, colWidths)->toJson();
}
