#pragma once
// Small readers shared by the table model, its actions, views and keyboard commands: cell lookup
// by grid position, completion of a cell's sizes, and number reading that tolerates the text
// forms older notes carry.
#include <QString>
#include <optional>

#include "engine/core/document/node.h"

// Whether an action or a handle means a row or a column.
enum class TableDirection { row, col };
// "TableDirection.row" / "TableDirection.col".
QString toString(TableDirection direction);

// A number, or a text that reads as one (surrounding blanks allowed); none for anything else.
std::optional<double> numberFromText(const Json &value);
// A whole number: an integer, or a real without a fraction part.
std::optional<int> wholeNumber(const Json &value);
// Whole values are written as integers so that "40" stays "40" in the stored note.
Json numberJson(double value);

// The first child of `table`, in child order, at the column and row; none when there is none.
NodePtr getCellNode(const Node &table, int col, int row);

// Gives the cell the "height" of its row and the "width" of its column when it lacks them (from
// the row's column-0 cell and the column's row-0 cell, else the table's defaults). The cell may
// be a child of the table or a new cell about to join it. Returns the same cell.
NodePtr newCellNode(const Node &table, const NodePtr &cell);

// The sizes the views read from a cell, with fixed fallbacks.
struct TableCellNodeAttributesExtension {
  static double cellHeight(const Node &cell);  // 40 when absent
  static double cellWidth(const Node &cell);   // 160 when absent
};
