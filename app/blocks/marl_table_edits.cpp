/*
 * Works out the new spanning table after a change to its rows, columns, spans, content or colours.
 * Each edit reads the table as a list of anchors, the cells that own a position and a span,
 * adjusts that list, and hands it to marlRebuild with the new grid size and column widths. The
 * edits share no state, and putting the result into the document is left to the caller. A split or
 * colour change aimed at a covered position, not an anchor, changes no cell.
 */
#include "app/blocks/marl_table_edits.h"

#include <QSet>
#include <algorithm>

#include "app/table/marl_table_model.h"
#include "engine/editor/block_component/block_node_factories.h"

namespace detail_marl_table_edits {

// Both ranges include their ends: a 2 x 2 anchor at (0, 0) overlaps a rectangle starting at (1,
// 1), but not one starting at (1, 2).
bool overlaps(const MarlAnchor &a, int r0, int c0, int r1, int c1) {
  return a.row <= r1 && a.lastRow() >= r0 && a.col <= c1 && a.lastCol() >= c0;
}

}  // namespace detail_marl_table_edits

NodePtr marlTableInsertRow(const Node &table, int index) {
  const int rows = marlRowsLen(table), cols = marlColsLen(table);
  const int a = std::clamp(index, 0, rows);
  QList<MarlAnchor> anchors = marlReadAnchors(table);
  QSet<int> coveredCols;
  for (MarlAnchor &anchor : anchors) {
    // With index 1, an anchor in row 0 that spans 2 rows is cut by the new row and grows to 3; one
    // that starts in row 1 moves whole to row 2.
    if (anchor.row < a && anchor.lastRow() >= a) {
      ++anchor.rowSpan;
      for (int c = anchor.col; c <= anchor.lastCol() && c < cols; ++c) coveredCols.insert(c);
    } else if (anchor.row >= a) {
      ++anchor.row;
    }
  }
  // A grown span already fills its columns of the new row, so a plain cell there would lie under
  // it.
  for (int k = 0; k < cols; ++k)
    if (!coveredCols.contains(k)) anchors << MarlAnchor{a, k, 1, 1, std::nullopt, {}};
  return marlRebuild(anchors, rows + 1, cols, marlReadColWidths(table, cols));
}

NodePtr marlTableInsertColumn(const Node &table, int index) {
  const int rows = marlRowsLen(table), cols = marlColsLen(table);
  const int a = std::clamp(index, 0, cols);
  QList<MarlAnchor> anchors = marlReadAnchors(table);
  QSet<int> coveredRows;
  for (MarlAnchor &anchor : anchors) {
    if (anchor.col < a && anchor.lastCol() >= a) {
      ++anchor.colSpan;
      for (int r = anchor.row; r <= anchor.lastRow() && r < rows; ++r) coveredRows.insert(r);
    } else if (anchor.col >= a) {
      ++anchor.col;
    }
  }
  for (int r = 0; r < rows; ++r)
    if (!coveredRows.contains(r)) anchors << MarlAnchor{r, a, 1, 1, std::nullopt, {}};
  QList<double> widths = marlReadColWidths(table, cols);
  // Widths belong to columns by position, so later ones must move along with their columns.
  widths.insert(std::clamp<qsizetype>(a, 0, widths.size()), marlDefaultColWidth);
  return marlRebuild(anchors, rows, cols + 1, widths);
}

NodePtr marlTableDeleteRow(const NodePtr &table, int row) {
  const int rows = marlRowsLen(*table), cols = marlColsLen(*table);
  if (rows <= 1) return table;
  QList<MarlAnchor> kept;
  for (MarlAnchor anchor : marlReadAnchors(*table)) {
    // Content is lost only when the anchor spans this row alone. A longer one keeps its row
    // number, which now names the following row: row 1 with span 3 becomes row 1 with span 2, over
    // the old rows 2 and 3.
    if (anchor.row == row) {
      if (anchor.rowSpan == 1) continue;
      --anchor.rowSpan;
    } else if (anchor.row < row && anchor.lastRow() >= row) {
      --anchor.rowSpan;
    } else if (anchor.row > row) {
      --anchor.row;
    }
    kept << anchor;
  }
  return marlRebuild(kept, rows - 1, cols, marlReadColWidths(*table, cols));
}

NodePtr marlTableDeleteColumn(const NodePtr &table, int col) {
  const int rows = marlRowsLen(*table), cols = marlColsLen(*table);
  if (cols <= 1) return table;
  QList<MarlAnchor> kept;
  for (MarlAnchor anchor : marlReadAnchors(*table)) {
    if (anchor.col == col) {
      if (anchor.colSpan == 1) continue;
      --anchor.colSpan;
    } else if (anchor.col < col && anchor.lastCol() >= col) {
      --anchor.colSpan;
    } else if (anchor.col > col) {
      --anchor.col;
    }
    kept << anchor;
  }
  QList<double> widths = marlReadColWidths(*table, cols);
  if (col >= 0 && col < widths.size()) widths.removeAt(col);
  return marlRebuild(kept, rows, cols - 1, widths);
}

NodePtr marlTableMergeCells(const Node &table, int row1, int col1, int row2, int col2) {
  const int rows = marlRowsLen(table), cols = marlColsLen(table);
  int r0 = std::min(row1, row2), r1 = std::max(row1, row2);
  int c0 = std::min(col1, col2), c1 = std::max(col1, col2);
  const QList<MarlAnchor> anchors = marlReadAnchors(table);
  // Growing for one anchor can make the rectangle cut another that was already checked, so passes
  // repeat until one changes nothing. Merging (0, 0) to (0, 1) when (0, 1) spans two rows
  // stretches the rectangle to row 1, which brings in (1, 0) as well.
  for (bool changed = true; changed;) {
    changed = false;
    for (const MarlAnchor &a : anchors) {
      if (!detail_marl_table_edits::overlaps(a, r0, c0, r1, c1)) continue;
      const int nr0 = std::min(r0, a.row), nr1 = std::max(r1, a.lastRow());
      const int nc0 = std::min(c0, a.col), nc1 = std::max(c1, a.lastCol());
      if (nr0 != r0 || nr1 != r1 || nc0 != c0 || nc1 != c1) {
        r0 = nr0, r1 = nr1, c0 = nc0, c1 = nc1;
        changed = true;
      }
    }
  }
  QList<MarlAnchor> merged, rest;
  for (const MarlAnchor &a : anchors) {
    const bool inside = a.row >= r0 && a.lastRow() <= r1 && a.col >= c0 && a.lastCol() <= c1;
    (inside ? merged : rest) << a;
  }
  // Reading order decides whose colour the merged cell keeps and how the blocks follow one
  // another.
  std::stable_sort(merged.begin(), merged.end(), [](const MarlAnchor &a, const MarlAnchor &b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  MarlAnchor result{r0, c0, r1 - r0 + 1, c1 - c0 + 1, std::nullopt, {}};
  if (!merged.isEmpty()) result.bgColor = merged.first().bgColor;
  for (const MarlAnchor &a : merged) result.children << a.children;
  rest << result;
  return marlRebuild(rest, rows, cols, marlReadColWidths(table, cols));
}

NodePtr marlTableSplitCell(const Node &table, int row, int col) {
  const int rows = marlRowsLen(table), cols = marlColsLen(table);
  QList<MarlAnchor> anchors = marlReadAnchors(table);
  for (MarlAnchor &a : anchors) {
    // Blocks and colour stay with the anchor; the positions it gives up are left for the rebuild
    // to fill.
    if (a.row == row && a.col == col) a.rowSpan = a.colSpan = 1;
  }
  return marlRebuild(anchors, rows, cols, marlReadColWidths(table, cols));
}

NodePtr marlTableSplitCellContent(const NodePtr &table, int row, int col, const QList<NodePtr> &stay,
                                  const QList<NodePtr> &move) {
  const int rows = marlRowsLen(*table), cols = marlColsLen(*table);
  QList<MarlAnchor> anchors = marlReadAnchors(*table);
  qsizetype found = -1;
  for (qsizetype i = 0; i < anchors.size(); ++i)
    if (anchors[i].row == row && anchors[i].col == col) found = i;
  if (found < 0 || (anchors[found].rowSpan <= 1 && anchors[found].colSpan <= 1)) return table;
  MarlAnchor &anchor = anchors[found];
  // Read before the spans are reset, because it decides where `move` goes: a 2 x 2 cell at (1, 1)
  // sends it to (1, 2), one spanning only rows to (2, 1). The old span covered either position.
  const bool spannedColumns = anchor.colSpan > 1;
  anchor.rowSpan = anchor.colSpan = 1;
  anchor.children = stay.isEmpty() ? QList<NodePtr>{paragraphNode()} : stay;
  MarlAnchor moved{spannedColumns ? row : row + 1, spannedColumns ? col + 1 : col, 1, 1, anchor.bgColor,
                   move.isEmpty() ? QList<NodePtr>{paragraphNode()} : move};
  // Appending may reallocate the list and invalidate `anchor`, so its colour is copied into
  // `moved` first.
  anchors << moved;
  return marlRebuild(anchors, rows, cols, marlReadColWidths(*table, cols));
}

NodePtr marlTableSetCellBg(const Node &table, int row, int col, const std::optional<QString> &color) {
  const int rows = marlRowsLen(table), cols = marlColsLen(table);
  QList<MarlAnchor> anchors = marlReadAnchors(table);
  for (MarlAnchor &a : anchors) {
    if (a.row == row && a.col == col) a.bgColor = color;
  }
  return marlRebuild(anchors, rows, cols, marlReadColWidths(table, cols));
}
