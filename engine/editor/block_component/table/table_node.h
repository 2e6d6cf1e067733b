#pragma once
// A validated view of one "table" node: the grid of its live cell nodes as columns, the table's
// size configuration and the sizes derived from the cells. It is a snapshot, made anew for every
// build of the table block; changes made through it land in the live nodes.
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>

#include "engine/core/document/node.h"
#include "engine/editor/block_component/table/table_config.h"

class Transaction;

// The rendered height of a block in logical pixels, 0 when it is not laid out.
using NodeHeightMeasure = std::function<double(const Node &)>;

class TableNode {
 public:
  // A malformed table gives an empty grid and one debug line on the "editor" channel.
  explicit TableNode(NodePtr node);

  // A new table whose columns hold the given contents, each cell one paragraph with that text.
  // Every column must be at least as long as the first (std::invalid_argument otherwise).
  static TableNode fromList(const QList<QStringList> &columns);
  // The same with the given nodes as the cells' contents (taken over, not copied).
  static TableNode fromList(const QList<QList<NodePtr>> &columns);

  NodePtr node;
  TableConfig config;
  // cells[col][row]; empty when the node failed the checks.
  QList<QList<NodePtr>> cells;

  int colsLen() const { return int(cells.size()); }
  int rowsLen() const { return cells.isEmpty() ? 0 : int(cells.first().size()); }
  double getRowHeight(int row) const;
  double getColWidth(int col) const;
  // Row heights plus one grid line per row and one more.
  double colsHeight() const;
  // Column widths plus one grid line per column and one more.
  double tableWidth() const;

  // Measures the row from its cells' first blocks (+ 8) and stores the height on every cell of the
  // row and the new total on the table: as updates in `transaction` when given, else directly.
  // Nothing is written in a read-only editor, nor for a change below half a pixel: text metrics
  // differ between machines, and rewriting a note on every machine that shows it churns sync.
  void updateRowHeight(int row, const NodeHeightMeasure &measure, Transaction *transaction = nullptr,
                       bool editable = true);
  // Stores the column's width (at least the minimum width) on every cell of the column and
  // re-measures every row; then touches the table node so that its observers rebuild.
  void setColWidth(int col, double width, const NodeHeightMeasure &measure, Transaction *transaction = nullptr,
                   bool force = false, bool editable = true);

 private:
  void _build();
  // `pending` holds the row heights already put into `transaction` but not yet stored.
  void _updateRowHeight(int row, const NodeHeightMeasure &measure, Transaction *transaction, bool editable,
                        QHash<int, double> &pending);
};
