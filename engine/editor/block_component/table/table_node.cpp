/*
 * Turns a table node's children into a grid addressed by column and row, and writes measured sizes
 * back to the nodes. The constructor reads the config and then builds the grid; a failed check
 * leaves the grid empty, which the size getters and the update methods treat as a table without
 * rows or columns. Changing a column's width re-measures every row, and each row's new height
 * feeds the table's stored total. Updates put into a transaction do not show on the nodes yet, so
 * a map of pending heights travels from row to row.
 */
#include "engine/editor/block_component/table/table_node.h"

#include <QHash>
#include <QPair>
#include <cmath>
#include <stdexcept>

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/util.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

// Heights closer than this are the same height: sub-pixel differences come from text metrics.
constexpr double kHeightTolerance = 0.5;

bool differs(std::optional<double> stored, double value) {
  return !stored || std::fabs(*stored - value) >= kHeightTolerance;
}

std::optional<double> storedNumber(const Node &node, const char *key) {
  auto it = node.attributes().find(key);
  if (it == node.attributes().end()) return std::nullopt;
  return numberFromText(*it);
}

NodePtr makeTable(int colsLen, int rowsLen) {
  Json data = Json::object();
  data[TableBlockKeys::colsLen] = colsLen;
  data[TableBlockKeys::rowsLen] = rowsLen;
  const Json sizes = TableConfig().toJson();
  for (auto it = sizes.begin(); it != sizes.end(); ++it) data[it.key()] = it.value();
  return Node::create(QString::fromLatin1(TableBlockKeys::type), std::move(data));
}

NodePtr makeCell(int col, int row, const NodePtr &content) {
  Json data = Json::object();
  data[TableCellBlockKeys::colPosition] = col;
  data[TableCellBlockKeys::rowPosition] = row;
  return Node::create(QString::fromLatin1(TableCellBlockKeys::type), std::move(data), {content});
}

// Longer columns pass: fromList reads only as many rows as the first column has and leaves their
// extra entries out.
template <typename T>
void requireRectangular(const QList<QList<T>> &columns) {
  for (const auto &column : columns) {
    if (column.size() < columns.first().size()) {
      throw std::invalid_argument("TableNode.fromList: a column is shorter than the first one");
    }
  }
}

}  // namespace

// `tableNode` is moved from, so the body works on the member, which must not be null. The config
// is set even when the checks in _build leave the grid empty.
TableNode::TableNode(NodePtr tableNode) : node(std::move(tableNode)) {
  config = TableConfig::fromJson(node->attributes());
  _build();
}

void TableNode::_build() {
  if (node->type() != QLatin1String(TableBlockKeys::type)) {
    TesselEditorLog::editor().debug(QStringLiteral("TableNode: node is not a table"));
    return;
  }
  const Json &attributes = node->attributes();
  auto cols = attributes.find(TableBlockKeys::colsLen);
  auto rows = attributes.find(TableBlockKeys::rowsLen);
  if (cols == attributes.end() || rows == attributes.end() || !cols->is_number_integer() ||
      !rows->is_number_integer()) {
    TesselEditorLog::editor().debug(QStringLiteral("TableNode: colsLen or rowsLen is not an integer or null"));
    return;
  }
  // Read as 64-bit for the product below: 70000 x 70000 does not fit in an int.
  const int64_t colsLen = cols->get<int64_t>();
  const int64_t rowsLen = rows->get<int64_t>();
  const QList<NodePtr> children = node->children();
  // 2 columns of 3 rows need exactly 6 children. The lookup below relies on this equality to
  // notice duplicate positions.
  if (colsLen < 0 || rowsLen < 0 || colsLen * rowsLen != children.size()) {
    TesselEditorLog::editor().debug(QStringLiteral("TableNode: the number of children is not equal to the number of cells"));
    return;
  }
  for (const NodePtr &child : children) {
    if (!child->attributes().contains(TableCellBlockKeys::rowPosition) ||
        !child->attributes().contains(TableCellBlockKeys::colPosition)) {
      TesselEditorLog::editor().debug(QStringLiteral("TableNode: cell has no rowPosition or colPosition"));
      return;
    }
  }
  // The first child at each position, found in one pass instead of one search per cell.
  QHash<QPair<int, int>, NodePtr> firstAt;
  // With as many children as positions, a duplicate, unreadable or out-of-range position leaves
  // some other position unfilled. In a 2 x 1 table with both children at (0, 0), nothing is found
  // at (1, 0) and the whole grid is dropped.
  for (const NodePtr &child : children) {
    const std::optional<int> c = wholeNumber(child->attributes()[TableCellBlockKeys::colPosition]);
    const std::optional<int> r = wholeNumber(child->attributes()[TableCellBlockKeys::rowPosition]);
    if (c && r && !firstAt.contains(qMakePair(*c, *r))) firstAt.insert(qMakePair(*c, *r), child);
  }
  for (int c = 0; c < colsLen; ++c) {
    QList<NodePtr> column;
    column.reserve(rowsLen);
    for (int r = 0; r < rowsLen; ++r) {
      NodePtr cell = firstAt.value(qMakePair(c, r));
      if (!cell) {
        TesselEditorLog::editor().debug(QStringLiteral("TableNode: cell is empty"));
        // Columns already appended must go too, or the grid would pass for a valid table with
        // fewer columns.
        cells.clear();
        return;
      }
      column.append(newCellNode(*node, cell));
    }
    cells.append(column);
  }
}

TableNode TableNode::fromList(const QList<QStringList> &columns) {
  QList<QList<NodePtr>> nodes;
  for (const QStringList &column : columns) {
    QList<NodePtr> contents;
    for (const QString &text : column) contents.append(paragraphNode(text));
    nodes.append(contents);
  }
  return fromList(nodes);
}

TableNode TableNode::fromList(const QList<QList<NodePtr>> &columns) {
  const int rowsLen = columns.isEmpty() ? 0 : int(columns.first().size());
  if (!columns.isEmpty()) requireRectangular(columns);
  NodePtr table = makeTable(int(columns.size()), rowsLen);
  for (int c = 0; c < columns.size(); ++c) {
    // Cells go in column by column; as (col, row), a 2 x 2 table gets (0, 0), (0, 1), (1, 0), (1,
    // 1).
    for (int r = 0; r < rowsLen; ++r) table->insert(makeCell(c, r, columns[c][r]));
  }
  return TableNode(table);
}

// The first column speaks for the row, since updateRowHeight stores one height on all of the row's
// cells. A row outside the grid gets the default.
double TableNode::getRowHeight(int row) const {
  if (cells.isEmpty() || row < 0 || row >= rowsLen()) return config.rowDefaultHeight;
  return storedNumber(*cells[0][row], TableCellBlockKeys::height).value_or(config.rowDefaultHeight);
}

// The top cell speaks for the column, matching setColWidth, which writes the width to every cell
// of it.
double TableNode::getColWidth(int col) const {
  if (col < 0 || col >= colsLen() || cells[col].isEmpty()) return config.colDefaultWidth;
  return storedNumber(*cells[col][0], TableCellBlockKeys::width).value_or(config.colDefaultWidth);
}

// Two rows of 40 with a border of 2 give 42 + 42 + 2 = 86; an empty grid still counts one border.
double TableNode::colsHeight() const {
  double height = 0;
  for (int r = 0; r < rowsLen(); ++r) height += getRowHeight(r) + config.borderWidth;
  return height + config.borderWidth;
}

double TableNode::tableWidth() const {
  double width = 0;
  for (int c = 0; c < colsLen(); ++c) width += getColWidth(c) + config.borderWidth;
  return width + config.borderWidth;
}

void TableNode::updateRowHeight(int row, const NodeHeightMeasure &measure, Transaction *transaction, bool editable) {
  QHash<int, double> pending;
  _updateRowHeight(row, measure, transaction, editable, pending);
}

// Takes the tallest content of the row, writes it to the cells if it differs from the stored
// height, then checks the table's total. The total is checked even when the row kept its height,
// so a missing "colsHeight" is still filled in.
void TableNode::_updateRowHeight(int row, const NodeHeightMeasure &measure, Transaction *transaction, bool editable,
                                 QHash<int, double> &pending) {
  if (!editable || row < 0 || row >= rowsLen()) return;
  double rowHeight = 0;
  for (int c = 0; c < colsLen(); ++c) {
    const NodePtr content = cells[c][row]->childAtIndexOrNull(0);
    // A cell without content has nothing to measure and leaves the row to its neighbours.
    if (!content) continue;
    rowHeight = std::max(rowHeight, (measure ? measure(*content) : 0.0) + 8);
  }
  if (std::isnan(rowHeight)) return;

  const bool rowChanges = differs(storedNumber(*cells[0][row], TableCellBlockKeys::height), rowHeight);
  if (rowChanges) {
    // Needed only with a transaction: direct writes are already visible to getRowHeight when the
    // total is summed.
    if (transaction) pending.insert(row, rowHeight);
    const Json update{{TableCellBlockKeys::height, numberJson(rowHeight)}};
    for (int c = 0; c < colsLen(); ++c) {
      const NodePtr &cell = cells[c][row];
      const std::optional<double> stored = storedNumber(*cell, TableCellBlockKeys::height);
      // Only an exact match is skipped. Once the row changes, a cell within the tolerance is
      // rewritten too, so that all its cells end up with the same height.
      if (stored && *stored == rowHeight) continue;
      if (transaction) {
        transaction->updateNode(cell, update);
      } else {
        cell->updateAttributes(update);
      }
    }
  }

  // The total counts the heights still pending in the transaction, so one transaction brings the
  // rows and the table's height up to date together.
  double total = config.borderWidth;
  // With stored rows of 40 and 40, a border of 2 and row 0 pending at 60, this gives 2 + 62 + 42 =
  // 106.
  for (int r = 0; r < rowsLen(); ++r) total += pending.value(r, getRowHeight(r)) + config.borderWidth;
  if (std::isnan(total) || !differs(storedNumber(*node, TableBlockKeys::colsHeight), total)) return;
  const Json update{{TableBlockKeys::colsHeight, Json(total)}};
  if (transaction) {
    transaction->updateNode(node, update);
  } else {
    node->updateAttributes(update);
  }
}

void TableNode::setColWidth(int col, double width, const NodeHeightMeasure &measure, Transaction *transaction,
                            bool force, bool editable) {
  if (!editable || col < 0 || col >= colsLen()) return;
  width = std::max(width, config.colMinimumWidth);
  // `force` lets a caller store an unchanged width again and have the rows re-measured, as
  // finishColumnResize does.
  if (getColWidth(col) == width && !force) return;
  // The table node gets a copy of its own attributes so that its observers rebuild. In a
  // transaction the copy goes first: taken now, it would otherwise undo the new "colsHeight"
  // that the row measurements below put into the same transaction.
  if (transaction) transaction->updateNode(node, node->attributes());
  const Json update{{TableCellBlockKeys::width, numberJson(width)}};
  // Shared by all rows so that the last total counts every new height. If two rows grow from 40 to
  // 60 with a border of 2, the second pass gets 2 + 62 + 62 = 126; with a map per row it would get
  // 106.
  QHash<int, double> pending;
  for (int r = 0; r < rowsLen(); ++r) {
    if (transaction) {
      transaction->updateNode(cells[col][r], update);
    } else {
      cells[col][r]->updateAttributes(update);
    }
    _updateRowHeight(r, measure, transaction, editable, pending);
  }
  // Without a transaction the copy goes last: it already contains the new "colsHeight", so it
  // undoes nothing.
  if (!transaction) node->updateAttributes(Json(node->attributes()));
}
