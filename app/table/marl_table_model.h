#pragma once
// The spanning table ("marl_table" with "marl_table_cell" children) as stored in a document:
// node factories, the anchor model through which every structural edit is computed, column widths
// and the conversion of the engine's older "table" blocks. Everything here is pure: it takes nodes
// or JSON and returns new ones, and never touches an editor.
//
// Stored form. The table's data: "rowsLen", "colsLen", "colWidths" (one width in pixels per
// column). Its children: rowsLen x colsLen cells in row-major order. A cell's data: "row", "col",
// then "rowSpan"/"colSpan" (only when not 1), "covered" (only when true: the position lies inside
// another cell's span; such a cell has no children) and "bgColor" (only when set).
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/core/document/node.h"

namespace MarlTableKeys {
inline constexpr const char *type = "marl_table";
inline constexpr const char *rowsLen = "rowsLen";
inline constexpr const char *colsLen = "colsLen";
inline constexpr const char *colWidths = "colWidths";
}  // namespace MarlTableKeys

namespace MarlTableCellKeys {
inline constexpr const char *type = "marl_table_cell";
inline constexpr const char *row = "row";
inline constexpr const char *col = "col";
inline constexpr const char *rowSpan = "rowSpan";
inline constexpr const char *colSpan = "colSpan";
inline constexpr const char *covered = "covered";
inline constexpr const char *bgColor = "bgColor";
}  // namespace MarlTableCellKeys

inline constexpr double marlDefaultColWidth = 140;

// Stored sizes and spans are outside input: what every reader takes as the largest table, so that
// a stored 100,000,000 can neither hang an edit nor make a view allocate per row.
inline constexpr int marlMaxRows = 5000;
inline constexpr int marlMaxCols = 500;

// Stored sizes may add empty cells to a table (positions that none of its stored cells holds): at
// most as many as it holds, plus this many. Every table the editor and the imports make holds all
// its positions; an older or pasted table with rows of unequal length lacks some, never half its
// grid. So no real table meets the bound, and a note of a few bytes that claims 5000 x 500 cannot
// make 2.5 million cells (10,000 empty cells open in well under a second).
inline constexpr int marlMaxEmptyCells = 10000;

// A grid position as stored (any whole number) or as placed.
struct MarlGridPos {
  qint64 row = 0;
  qint64 col = 0;
  friend bool operator==(const MarlGridPos &, const MarlGridPos &) = default;
};

// The grid that a table's stored sizes make around the cells it holds.
struct MarlGrid {
  int rows = 0;
  int cols = 0;
  // Where each held position goes, in the order given: the position itself, or none when it lies
  // outside the stored grid (the cell is dropped, as a table of that size has no room for it).
  QList<std::optional<MarlGridPos>> places;
  // The positions themselves spread over more than the bound: the cells stand in reading order
  // (by row, then column) in one column, in more once one column would pass marlMaxRows; spans
  // have no meaning there and are dropped.
  bool reflowed = false;
};

// The stored rowsLen x colsLen when it stays within marlMaxEmptyCells of `held` (the distinct
// positions of the table's stored cells); else the extent of the held cells (at least 1 x 1); else
// the held cells reflowed. A size below 1 makes an empty grid. No held cell inside the stored grid
// is ever dropped. Every reader that makes a cell per grid position goes through this.
MarlGrid marlBoundedGrid(qint64 storedRows, qint64 storedCols, const QList<MarlGridPos> &held);

// Whether a stored spanning table (its data and its cells' data) makes another grid than its
// stored sizes through marlBoundedGrid: then marlBoundedTable is the table an editor may hold.
bool marlTableExceedsBound(const Json &tableData, const QList<const Json *> &cellData);
bool marlTableExceedsBound(const Node &table);

// The working record of every edit: a cell that is not covered, its extent and its content.
struct MarlAnchor {
  int row = 0;
  int col = 0;
  int rowSpan = 1;
  int colSpan = 1;
  std::optional<QString> bgColor;
  QList<NodePtr> children;

  int lastRow() const { return row + rowSpan - 1; }
  int lastCol() const { return col + colSpan - 1; }
};

// A cell made without content holds one empty paragraph; a covered cell never holds any.
struct MarlCellArgs {
  int rowSpan = 1;
  int colSpan = 1;
  bool covered = false;
  std::optional<QString> bgColor = std::nullopt;
  std::optional<QList<NodePtr>> children = std::nullopt;
};

NodePtr marlTableNode(const QList<NodePtr> &cells, int colsLen, int rowsLen,
                      const std::optional<QList<double>> &colWidths = std::nullopt);
NodePtr marlTableCellNode(int col, int row, const MarlCellArgs &args = {});
// A 3 x 3 table of plain cells with the default widths.
NodePtr marlEmptyTable();

// An attribute as a whole number: an integer unchanged, any other number truncated towards zero
// (and saturated at the int range), anything else the default.
int marlAttrInt(const Node &node, const char *key, int fallback);
int marlJsonInt(const Json &data, const char *key, int fallback);

// rowsLen and colsLen (default 1) within 0 … the caps.
int marlRowsLen(const Node &table);
int marlColsLen(const Node &table);

// The anchors of the table in child order (children deep-copied). Spans are read within 1 … the
// caps.
QList<MarlAnchor> marlReadAnchors(const Node &table);
// The stored widths when "colWidths" is a list of exactly colsLen numbers, else colsLen x 140.
QList<double> marlReadColWidths(const Node &table, int colsLen);
// The complete table: one cell per grid position; anchors win over covered positions (a later
// anchor at the same position over an earlier one), uncovered positions become plain cells.
NodePtr marlRebuild(const QList<MarlAnchor> &anchors, int rowsLen, int colsLen, const QList<double> &colWidths);

// The table within the bound of marlBoundedGrid: cut to the extent of its cells, or its cells (and
// their content) in reading order; every cell inside its stored grid stays.
NodePtr marlBoundedTable(const Node &table);

// Column widths for a table of about 660 pixels from relative weights (the Markdown marker).
QList<double> marlColWidthsFromPercentages(const QList<double> &percentages);
// Widths from cell texts: the longest text of each column (6 … 34 characters) as its weight.
QList<double> marlColWidthsFromContent(const QList<QStringList> &rows, int colsLen);
// Each width's share in percent with one decimal; empty when the widths add up to nothing.
QList<double> marlColPercentages(const QList<double> &widths);

// An engine "table" node's JSON becomes the JSON of a spanning table; any other map is returned
// unchanged, and so is a table without usable cells or sizes.
Json convertLegacyTableJson(const Json &node);
