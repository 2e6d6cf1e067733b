/*
 * Decides whether a table node or a cell node is sound enough to build a view from. The table
 * check goes from cheap to costly: attributes, sizes, children, the child count against the
 * product of the sizes, then a walk over the grid positions. It stops at the first failure. The
 * cell check asks just for the two position keys and not for what they hold.
 */
#include "engine/editor/block_component/table/table_block_validation.h"

#include <QHash>
#include <QPair>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/util.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/infra/number_text.h"

namespace {

// The sizes may be something other than numbers when the log line is written, so any other value
// falls back to its JSON text.
QString numberText(const Json &value) {
  if (value.is_number_integer()) return QString::number(value.get<int64_t>());
  if (value.is_number()) return formatShortest(value.get<double>());
  return fromStd(jsonText(value));
}

// Gives no position when a key is missing or its value does not convert to a whole number.
std::optional<QPair<int, int>> position(const Node &cell) {
  const Json &a = cell.attributes();
  auto c = a.find(TableCellBlockKeys::colPosition);
  auto r = a.find(TableCellBlockKeys::rowPosition);
  if (c == a.end() || r == a.end()) return std::nullopt;
  const std::optional<int> col = wholeNumber(*c);
  const std::optional<int> row = wholeNumber(*r);
  if (!col || !row) return std::nullopt;
  return qMakePair(*col, *row);
}

}  // namespace

bool validateTableBlockNode(const Node &node) {
  const Json &attributes = node.attributes();
  if (attributes.empty()) {
    TesselEditorLog::editor().debug(QStringLiteral("TableBlockComponentBuilder: node is empty"));
    return false;
  }
  auto cols = attributes.find(TableBlockKeys::colsLen);
  auto rows = attributes.find(TableBlockKeys::rowsLen);
  if (cols == attributes.end() || rows == attributes.end()) {
    TesselEditorLog::editor().debug(QStringLiteral("TableBlockComponentBuilder: node has no colsLen or rowsLen"));
    return false;
  }
  if (!node.hasChildren()) {
    TesselEditorLog::editor().debug(QStringLiteral("TableBlockComponentBuilder: children is empty"));
    return false;
  }
  // The sizes must be numbers; they need not be whole here.
  if (!cols->is_number() || !rows->is_number() ||
      cols->get<double>() * rows->get<double>() != double(node.childCount())) {
    TesselEditorLog::editor().debug(
        QStringLiteral("TableBlockComponentBuilder: children length(%1) is not equal to colsLen * rowsLen(%2 * %3)")
            .arg(node.childCount())
            .arg(numberText(*cols), numberText(*rows)));
    return false;
  }
  // Count the cells per position once; the grid walk below then reports the first gap or double
  // in column order, as a walk over the children for every position would.
  QHash<QPair<int, int>, int> counts;
  for (const NodePtr &child : node.children()) {
    // A child without a position is not counted, which leaves the grid short of a cell.
    if (std::optional<QPair<int, int>> at = position(*child)) ++counts[*at];
  }
  // Since the count already matches, a stray cell shows up as a gap: in a 2 by 2 table with cells
  // at (0, 0), (0, 1), (1, 0) and (5, 5), the walk stops at (1, 1). Fractional sizes end here too:
  // 1.5 by 2 matches 3 children, but the walk visits 4 positions.
  for (int i = 0; i < cols->get<double>(); ++i) {
    for (int j = 0; j < rows->get<double>(); ++j) {
      const int found = counts.value(qMakePair(i, j));
      if (found == 0) {
        TesselEditorLog::editor().debug(QStringLiteral("TableBlockComponentBuilder: child(%1, %2) is empty").arg(i).arg(j));
        return false;
      }
      if (found > 1) {
        TesselEditorLog::editor().debug(
            QStringLiteral("TableBlockComponentBuilder: child(%1, %2) is not unique").arg(i).arg(j));
        return false;
      }
    }
  }
  return true;
}

bool validateTableCellBlockNode(const Node &node) {
  const Json &attributes = node.attributes();
  return !attributes.empty() && attributes.contains(TableCellBlockKeys::rowPosition) &&
         attributes.contains(TableCellBlockKeys::colPosition);
}
