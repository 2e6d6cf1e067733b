#pragma once
// The structural edits of the spanning table. Each is a pure function from a table node to a new
// table node: it reads the anchors, changes them and rebuilds the complete grid, keeping the
// column widths unless it adds or removes a column. Spans that cross an inserted or deleted row or
// column grow or shrink with it; content only moves between cells by merging and splitting.
#include <QList>
#include <QString>
#include <optional>

#include "engine/core/document/node.h"

// `index` 0 … rowsLen: the new row's position.
NodePtr marlTableInsertRow(const Node &table, int index);
// `index` 0 … colsLen; a width of 140 is inserted at the same index.
NodePtr marlTableInsertColumn(const Node &table, int index);
// The same table (the very node) when it has only one row.
NodePtr marlTableDeleteRow(const NodePtr &table, int row);
// The same table when it has only one column; the column's width is removed.
NodePtr marlTableDeleteColumn(const NodePtr &table, int col);
// One cell over the rectangle between the two corners, grown until it cuts no cell; its content
// is every merged cell's blocks by row, then column.
NodePtr marlTableMergeCells(const Node &table, int row1, int col1, int row2, int col2);
// The anchor at the position spans 1 x 1 again; what it covered becomes plain cells.
NodePtr marlTableSplitCell(const Node &table, int row, int col);
// Like the split, with `stay` left in the anchor and `move` put in the next cell (right of it when
// it spanned columns, else below). The same table when there is no spanning anchor there.
NodePtr marlTableSplitCellContent(const NodePtr &table, int row, int col, const QList<NodePtr> &stay,
                                  const QList<NodePtr> &move);
// Sets the anchor's background colour string, or removes it with none.
NodePtr marlTableSetCellBg(const Node &table, int row, int col, const std::optional<QString> &color);
