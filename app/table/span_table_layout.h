#pragma once
// Places the cells of a spanning table on a grid of one-pixel lines and paints their backgrounds
// and frames. The editor's table block and the read-only picture of the PDF export both draw
// through it, so both show the same grid, spans and row heights.
//
// Geometry: a one-pixel margin around the grid and one pixel between neighbouring rows and
// columns; a cell spanning k columns or rows includes the k - 1 pixels between them. Rows are at
// least 32 pixels high and grow to their one-row cells; a cell spanning rows that is taller than
// its rows adds the difference to its last row.
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <functional>
#include <optional>

class QPainter;

// The placement of one shown cell and, after a layout, its rectangle in the table.
struct SpanCellData {
  int row = 0;
  int col = 0;
  int rowSpan = 1;
  int colSpan = 1;
  std::optional<QColor> background{};
  QRectF rect{};
};

class SpanTableLayout {
 public:
  static constexpr double minRowHeight = 32;

  // Each setter answers whether the table needs a new layout (widths, rows) or paint (colour);
  // equal values need neither.
  bool setColWidths(const QList<double> &widths);
  bool setRowsLen(int rowsLen);
  bool setBorderColor(const QColor &color);

  const QList<double> &colWidths() const { return _colWidths; }
  int rowsLen() const { return _rowsLen; }
  QColor borderColor() const { return _borderColor; }

  // Lays the cells out: `measure(index, width)` answers the content height of cells[index] at
  // exactly that width. Fills every cell's rect and the row geometry.
  void layout(QList<SpanCellData> &cells, const std::function<double(int index, double width)> &measure);

  // (sum of widths + columns + 1, 1 + sum of (row height + 1)); valid after layout.
  QSizeF size() const { return _size; }
  const QList<double> &rowHeights() const { return _rowHeights; }
  // 1 + the widths and lines of the columns before `col` (existing columns only).
  double colX(int col) const;
  // colSpan - 1 + the widths of the spanned columns that exist.
  double spanWidth(int col, int colSpan) const;
  // The x just after the grid line right of column `col`.
  double colRightEdge(int col) const { return colX(col + 1); }

  // Backgrounds of the cells that meet `dirty`.
  void paintBackgrounds(QPainter &painter, const QList<SpanCellData> &cells, const QRectF &dirty) const;
  // Each cell's frame on its own outermost pixels, in the border colour.
  void paintFrames(QPainter &painter, const QList<SpanCellData> &cells, const QRectF &dirty) const;

 private:
  double _spannedHeight(const SpanCellData &cell) const;

  QList<double> _colWidths;
  QList<double> _colPrefix;  // _colPrefix[i] = sum of (w + 1) over columns before i
  int _rowsLen = 0;
  QColor _borderColor = QColor(0xFF9E9E9E);
  QList<double> _rowHeights;
  QList<double> _rowTops;
  QSizeF _size;
};
