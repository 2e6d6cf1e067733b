#pragma once
// The grid of an engine table as a plain view object: where every cell, grid line and add button
// sits, and how the grid paints. Columns lie side by side, each with a grid line after it (the
// first also with the table's leading line before it), then the add-column button; the add-row
// button lies below. Coordinates start at the leading grid line's top-left corner.
//
// Cell contents are the block renderer's business: painting hands each cell's content box to a
// callback.
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

#include "engine/editor/block_component/table/table_config.h"
#include "engine/editor/block_component/table/table_node.h"

class EditorState;
class QPainter;

// After a frame: measures the row and, when its height or the table's height changed by half a
// pixel or more, applies one transaction that leaves the selection where it was. Nothing is
// written in a read-only editor.
// A card with rounded corners in the theme's card colour `fill`, raised by `elevation`: a soft
// shadow of that many layers falls below it. The add buttons sit at elevation 1, the row and
// column handles at 3.
void paintTableCard(QPainter &painter, const QRectF &box, int elevation, const QColor &fill);

void updateRowHeightCallback(EditorState &editorState, TableNode &table, int row, const NodeHeightMeasure &measure);
// The end of a column-border drag: stores the column's width again, with the rows re-measured, in
// one transaction that leaves the selection where it was.
void finishColumnResize(EditorState &editorState, TableNode &table, int col, const NodeHeightMeasure &measure);

class TableView {
 public:
  static constexpr double addButtonExtent = 28;
  static constexpr double cellHorizontalPadding = 4;
  static constexpr double handleOffset = 12;

  // A host's colour for a cell, winning over the row and column colours; none to fall through.
  using ColorBuilder = std::function<std::optional<QColor>(const Node &cell)>;

  TableView(const TableNode &table, TableStyle style);

  const TableNode &table() const { return _table; }
  int colsLen() const { return _table.colsLen(); }
  int rowsLen() const { return _table.rowsLen(); }

  // The heights the laid-out cells need; a row is never shorter than its tallest cell's content,
  // even before the measured heights are stored (and in read-only editors, where they never are).
  void setMinimumRowHeights(const QList<double> &heights);

  double columnWidth(int col) const;
  double rowHeight(int row) const;
  // The cell's box, between its grid lines.
  QRectF cellRect(int col, int row) const;
  // The box the cell's content is laid out in: the cell box less 4 on each side.
  QRectF contentRect(int col, int row) const;
  // The vertical grid line before column `index` (index colsLen: the last line).
  QRectF verticalLineRect(int index) const;
  // The height of the vertical grid lines: the table's stored "colsHeight", else the grid's.
  double linesHeight() const;
  QRectF addColumnButtonRect() const;
  QRectF addRowButtonRect() const;
  QSizeF size() const;

  // The column whose resizable right grid line is under the point, or none.
  std::optional<int> resizableBorderAt(const QPointF &point) const;

  // Where a cell's row handle sits relative to the cell's left edge: left of the table's leading
  // line, the same for every cell of the row.
  static double rowHandleOffset(const Node &cell, const Node *table);

  // The cell's background: the host's colour, else the column colour, else the row colour.
  static std::optional<QColor> cellBackgroundColor(const Node &cell, const ColorBuilder &colorBuilder = {});

  struct PaintState {
    std::optional<int> hoveredBorder;  // a column whose right line is hovered or dragged
    bool addColumnHovered = false;
    bool addRowHovered = false;
    // The theme's card surface (its low surface container) and the ink of the symbols on it.
    QColor card = QColor(Qt::white);
    QColor ink = QColor(0x33, 0x33, 0x33);
  };
  using CellPainter = std::function<void(QPainter &, const Node &cell, const QRectF &contentRect)>;
  void paint(QPainter &painter, const PaintState &state, const CellPainter &paintCell,
             const ColorBuilder &colorBuilder = {}) const;

 private:
  TableNode _table;
  TableStyle _style;
  QList<double> _colX;  // left edge of each column's cells
  QList<double> _rowY;  // top edge of each row's cells
  QList<double> _minimumRowHeights;
};
