/*
 * Computes the grid of a table with spanning cells and paints its backgrounds and frames. The
 * setters store column widths, row count and border colour; layout then turns them and the
 * measured content heights into row heights, row tops, a rectangle per cell and the total size.
 * The paint methods read those rectangles from the cell list, so layout has to run first and again
 * after widths or rows change.
 */
#include "app/table/span_table_layout.h"

#include <QPainter>
#include <algorithm>

bool SpanTableLayout::setColWidths(const QList<double> &widths) {
  bool same = widths.size() == _colWidths.size();
  for (qsizetype i = 0; same && i < widths.size(); ++i) same = widths[i] == _colWidths[i];
  if (same) return false;
  _colWidths = widths;
  // Widths 100 and 50 give the prefixes 0, 101 and 152, each column counting the line to its
  // right.
  _colPrefix.resize(widths.size() + 1);
  _colPrefix[0] = 0;
  for (qsizetype i = 0; i < widths.size(); ++i) _colPrefix[i + 1] = _colPrefix[i] + widths[i] + 1;
  return true;
}

bool SpanTableLayout::setRowsLen(int rowsLen) {
  if (rowsLen == _rowsLen) return false;
  _rowsLen = rowsLen;
  return true;
}

bool SpanTableLayout::setBorderColor(const QColor &color) {
  if (color == _borderColor) return false;
  _borderColor = color;
  return true;
}

double SpanTableLayout::colX(int col) const {
  const qsizetype n = _colWidths.size();
  // The prefix list is still empty if no widths were ever stored, hence the default of 0. Columns
  // outside the grid are clamped to its left or right end.
  return 1 + _colPrefix.value(std::clamp<qsizetype>(col, 0, n), 0);
}

double SpanTableLayout::spanWidth(int col, int colSpan) const {
  const qsizetype n = _colWidths.size();
  const qsizetype from = std::clamp<qsizetype>(col, 0, n);
  const qsizetype to = std::clamp<qsizetype>(qint64(col) + colSpan, from, n);
  // The prefixes contain one line per column, which is taken off again before the inner lines are
  // added. With widths 100 and 50, a span of 2 gives 1 + 152 - 2 = 151. A missing column adds just
  // its line.
  return double(colSpan - 1) + (_colPrefix.value(to) - _colPrefix.value(from)) - double(to - from);
}

double SpanTableLayout::_spannedHeight(const SpanCellData &cell) const {
  // The -1 marks a cell that starts off the grid, so layout falls back to its measured height.
  if (cell.row < 0 || cell.row >= _rowsLen) return -1;
  const int last = int(std::clamp<qint64>(qint64(cell.row) + cell.rowSpan - 1, 0, _rowsLen - 1));
  double height = double(cell.rowSpan - 1);
  for (int r = cell.row; r <= last; ++r) height += _rowHeights[r];
  return height;
}

void SpanTableLayout::layout(QList<SpanCellData> &cells, const std::function<double(int, double)> &measure) {
  const int rows = std::max(0, _rowsLen);
  _rowHeights = QList<double>(rows, minRowHeight);
  QList<double> heights(cells.size(), 0);
  for (qsizetype i = 0; i < cells.size(); ++i) {
    const SpanCellData &cell = cells[i];
    // Spanning cells are measured here too, but their heights are used only once the one-row cells
    // have settled the rows.
    heights[i] = measure(int(i), spanWidth(cell.col, cell.colSpan));
    if (cell.rowSpan <= 1 && cell.row >= 0 && cell.row < rows)
      _rowHeights[cell.row] = std::max(_rowHeights[cell.row], heights[i]);
  }
  for (qsizetype i = 0; i < cells.size(); ++i) {
    const SpanCellData &cell = cells[i];
    if (cell.rowSpan <= 1 || cell.row < 0 || cell.row >= rows) continue;
    const double spanned = _spannedHeight(cell);
    if (heights[i] > spanned) {
      const int last = int(std::clamp<qint64>(qint64(cell.row) + cell.rowSpan - 1, 0, rows - 1));
      // Two rows of 32 offer 65 pixels, so content of 100 raises the last row to 67. Cells are
      // handled in list order, and later ones see this growth.
      _rowHeights[last] += heights[i] - spanned;
    }
  }
  _rowTops = QList<double>(rows, 0);
  double y = 1;
  for (int r = 0; r < rows; ++r) {
    _rowTops[r] = y;
    y += _rowHeights[r] + 1;
  }
  // Rectangles wait until here because a later spanning cell can still move the rows below it.
  for (qsizetype i = 0; i < cells.size(); ++i) {
    SpanCellData &cell = cells[i];
    const double spanned = _spannedHeight(cell);
    const double top = cell.row >= 0 && cell.row < rows ? _rowTops[cell.row] : 0;
    cell.rect = QRectF(colX(cell.col), top, spanWidth(cell.col, cell.colSpan), spanned < 0 ? heights[i] : spanned);
  }
  _size = QSizeF(_colPrefix.value(_colWidths.size(), 0) + 1, y);
}

void SpanTableLayout::paintBackgrounds(QPainter &painter, const QList<SpanCellData> &cells, const QRectF &dirty) const {
  for (const SpanCellData &cell : cells) {
    if (cell.background && cell.rect.intersects(dirty)) painter.fillRect(cell.rect, *cell.background);
  }
}

void SpanTableLayout::paintFrames(QPainter &painter, const QList<SpanCellData> &cells, const QRectF &dirty) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(_borderColor);
  pen.setWidthF(1);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  for (const SpanCellData &cell : cells) {
    // The half-pixel inset centres the one-pixel pen on the outermost pixels inside the cell,
    // leaving the gap between neighbours free.
    if (cell.rect.intersects(dirty)) painter.drawRect(cell.rect.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  painter.restore();
}
