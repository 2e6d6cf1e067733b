/*
 * Reads loosely typed JSON attributes of table and cell nodes as numbers, and uses them to find
 * cells and fill in missing sizes. Grid positions and counts must be JSON numbers, while sizes may
 * also be stored as text. newCellNode ties the helpers together: it reads the cell's position,
 * looks up the neighbour that sets the row's or column's size, and writes the result into the cell
 * itself.
 */
#include "engine/editor/block_component/table/util.h"

#include <cmath>

#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/table_config.h"

QString toString(TableDirection direction) {
  return direction == TableDirection::row ? QStringLiteral("TableDirection.row") : QStringLiteral("TableDirection.col");
}

std::optional<double> numberFromText(const Json &value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  bool ok = false;
  // The whole trimmed text must be a number: " 40 " gives 40, "40px" gives none. Qt also reads
  // "nan" as a valid double, hence the extra test below.
  const double number = fromStd(value.get<std::string>()).trimmed().toDouble(&ok);
  if (!ok || std::isnan(number)) return std::nullopt;
  return number;
}

std::optional<int> wholeNumber(const Json &value) {
  if (value.is_number_integer()) return value.get<int>();
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // Infinity equals its own truncation, so finiteness has to be tested first. 3.0 gives 3, 3.5
    // gives none.
    if (std::isfinite(number) && std::trunc(number) == number) return int(number);
  }
  return std::nullopt;
}

Json numberJson(double value) {
  // The bound is 2 to the 53rd power; below it a double holds whole numbers exactly, so the cast
  // loses nothing. 40.0 is written as 40, while 40.5, NaN and infinities stay doubles.
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 9007199254740992.0) {
    return Json(static_cast<int64_t>(value));
  }
  return Json(value);
}

namespace {

bool sameNumber(const Json &value, int expected) {
  // Compared as doubles, so a stored 1 and a stored 1.0 both match 1, and 1.5 is not cut down to
  // match.
  return value.is_number() && value.get<double>() == double(expected);
}

std::optional<int> intAttribute(const Node &node, const char *key) {
  const Json &attributes = node.attributes();
  auto it = attributes.find(key);
  if (it == attributes.end()) return std::nullopt;
  return wholeNumber(*it);
}

std::optional<double> numberAttribute(const Node *node, const char *key) {
  if (!node) return std::nullopt;
  auto it = node->attributes().find(key);
  if (it == node->attributes().end()) return std::nullopt;
  return numberFromText(*it);
}

}  // namespace

NodePtr getCellNode(const Node &table, int col, int row) {
  for (const NodePtr &child : table.children()) {
    const Json &attributes = child->attributes();
    auto c = attributes.find(TableCellBlockKeys::colPosition);
    auto r = attributes.find(TableCellBlockKeys::rowPosition);
    if (c != attributes.end() && r != attributes.end() && sameNumber(*c, col) && sameNumber(*r, row)) return child;
  }
  return nullptr;
}

NodePtr newCellNode(const Node &table, const NodePtr &cell) {
  const TableConfig defaults;
  const int row = intAttribute(*cell, TableCellBlockKeys::rowPosition).value_or(0);
  const int col = intAttribute(*cell, TableCellBlockKeys::colPosition).value_or(0);
  // A missing count reads as 0, so a cell at row 0 or later skips the neighbour lookup and takes
  // the default.
  const int rowsLen = intAttribute(table, TableBlockKeys::rowsLen).value_or(0);
  const int colsLen = intAttribute(table, TableBlockKeys::colsLen).value_or(0);

  if (!cell->attributes().contains(TableCellBlockKeys::height)) {
    const double fallback = numberAttribute(&table, TableBlockKeys::rowDefaultHeight).value_or(defaults.rowDefaultHeight);
    double height = fallback;
    if (row < rowsLen) {
      // The lookup may find no cell, or this very cell when it is already a child in column 0.
      // Neither has a height to offer, so the fallback stands.
      const NodePtr first = getCellNode(table, 0, row);
      height = numberAttribute(first.get(), TableCellBlockKeys::height).value_or(fallback);
    }
    cell->updateAttributes(Json{{TableCellBlockKeys::height, numberJson(height)}});
  }
  if (!cell->attributes().contains(TableCellBlockKeys::width)) {
    const double fallback = numberAttribute(&table, TableBlockKeys::colDefaultWidth).value_or(defaults.colDefaultWidth);
    double width = fallback;
    if (col < colsLen) {
      const NodePtr top = getCellNode(table, col, 0);
      width = numberAttribute(top.get(), TableCellBlockKeys::width).value_or(fallback);
    }
    cell->updateAttributes(Json{{TableCellBlockKeys::width, numberJson(width)}});
  }
  return cell;
}

double TableCellNodeAttributesExtension::cellHeight(const Node &cell) {
  return numberAttribute(&cell, TableCellBlockKeys::height).value_or(40.0);
}

double TableCellNodeAttributesExtension::cellWidth(const Node &cell) {
  return numberAttribute(&cell, TableCellBlockKeys::width).value_or(160.0);
}
