/*
 * Computes the table's geometry from a TableNode, paints the grid and stores measured sizes
 * through transactions. The constructor fixes the left and top edges of the cells, and the
 * rectangles of cells, lines and buttons are derived from these edges together with the current
 * widths and heights. Laid-out content can demand taller rows through setMinimumRowHeights, which
 * moves the row edges and may lengthen the vertical lines. The two functions at the end write
 * heights and widths back to the document, keeping the selection.
 */
#include "engine/editor/block_component/table/table_view.h"

#include <QPainter>
#include <algorithm>

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor/block_component/table/util.h"
#include "engine/editor/color/color_extension.h"

namespace {

std::optional<QString> textAttribute(const Node &node, const char *key) {
  auto it = node.attributes().find(key);
  if (it == node.attributes().end() || !it->is_string()) return std::nullopt;
  return fromStd(it->get<std::string>());
}

}  // namespace

// Each edge is the previous one plus a size and a border. Columns of 160 with a border of 2 start
// at 2 and 164, rows of 40 at 2 and 44. The column edges are not computed again later, so a
// changed width needs a new view.
TableView::TableView(const TableNode &table, TableStyle style) : _table(table), _style(std::move(style)) {
  const double border = _table.config.borderWidth;
  double x = border;
  for (int c = 0; c < colsLen(); ++c) {
    _colX.append(x);
    x += columnWidth(c) + border;
  }
  double y = border;
  for (int r = 0; r < rowsLen(); ++r) {
    _rowY.append(y);
    y += rowHeight(r) + border;
  }
}

void TableView::setMinimumRowHeights(const QList<double> &heights) {
  // Must be set before the loop, because rowHeight reads it. A list shorter than the table leaves
  // the remaining rows at their cells' own heights.
  _minimumRowHeights = heights;
  _rowY.clear();
  double y = _table.config.borderWidth;
  for (int r = 0; r < rowsLen(); ++r) {
    _rowY.append(y);
    y += rowHeight(r) + _table.config.borderWidth;
  }
}

double TableView::columnWidth(int col) const {
  const NodePtr top = getCellNode(*_table.node, col, 0);
  return top ? TableCellNodeAttributesExtension::cellWidth(*top) : 0;
}

// `row` must lie inside the grid. Cells of 40 and 56 with a minimum of 60 give 60.
double TableView::rowHeight(int row) const {
  // Each cell is at least its own "height" tall; the row's cells share the tallest.
  double height = 0;
  for (int c = 0; c < colsLen(); ++c) height = std::max(height, TableCellNodeAttributesExtension::cellHeight(*_table.cells[c][row]));
  return std::max(height, _minimumRowHeights.value(row, 0));
}

QRectF TableView::cellRect(int col, int row) const {
  return QRectF(_colX.value(col), _rowY.value(row), columnWidth(col), rowHeight(row));
}

QRectF TableView::contentRect(int col, int row) const {
  return cellRect(col, row).adjusted(cellHorizontalPadding, 0, -cellHorizontalPadding, 0);
}

// Without minimum heights a stored number wins even over a different grid height. With them the
// larger counts: stored 86, rows of 40 and 60 and a border of 2 make the grid 44 + 60 + 2 = 106,
// so the lines are 106 long.
double TableView::linesHeight() const {
  auto it = _table.node->attributes().find(TableBlockKeys::colsHeight);
  const double grid = _rowY.isEmpty() ? _table.colsHeight()
                                      : _rowY.last() + rowHeight(rowsLen() - 1) + _table.config.borderWidth;
  if (it != _table.node->attributes().end() && it->is_number()) {
    // Rows that outgrow their stored heights take the lines with them.
    return _minimumRowHeights.isEmpty() ? it->get<double>() : std::max(it->get<double>(), grid);
  }
  return _minimumRowHeights.isEmpty() ? _table.colsHeight() : grid;
}

QRectF TableView::verticalLineRect(int index) const {
  const double border = _table.config.borderWidth;
  // Two columns of 160 with a border of 2 have their lines at 0, 162 and 324. The last has no
  // column after it, so it is placed from the right edge of the last column.
  const double x = index < colsLen() ? _colX.value(index) - border
                                     : (colsLen() == 0 ? 0 : _colX.last() + columnWidth(colsLen() - 1));
  return QRectF(x, 0, border, linesHeight());
}

QRectF TableView::addColumnButtonRect() const {
  const QRectF last = verticalLineRect(colsLen());
  return QRectF(last.right(), 0, addButtonExtent, _table.colsHeight());
}

QRectF TableView::addRowButtonRect() const {
  // The stored line height and the computed grid height can differ; the button goes below the
  // taller one.
  const double gridBottom = std::max(linesHeight(), _table.colsHeight());
  return QRectF(0, gridBottom + 1, _table.tableWidth(), addButtonExtent);
}

QSizeF TableView::size() const {
  const QRectF column = addColumnButtonRect();
  const QRectF row = addRowButtonRect();
  return QSizeF(std::max(column.right(), row.right() + 30), row.bottom());
}

// Line c + 1 closes column c, so the leading line never matches. With a border of 2 and a first
// column of 160, x from 159 to 167 hits column 0. Where the zones of narrow columns overlap, the
// leftmost column wins.
std::optional<int> TableView::resizableBorderAt(const QPointF &point) const {
  for (int c = 0; c < colsLen(); ++c) {
    // A little slack on each side: a 2-pixel line is hard to hit.
    if (verticalLineRect(c + 1).adjusted(-3, 0, 3, 0).contains(point)) return c;
  }
  return std::nullopt;
}

// Steps back over every column before the cell: in column 2, with widths of 160 and a border of 2,
// the offset is -12 - 162 - 162 = -336. Without a table or a top cell a width of 160 is assumed,
// and a cell without a readable position counts as column 0.
double TableView::rowHandleOffset(const Node &cell, const Node *table) {
  double offset = -handleOffset;
  const int col = wholeNumber(cell.attributes().value(TableCellBlockKeys::colPosition, Json())).value_or(0);
  double border = 2;
  if (table) {
    auto it = table->attributes().find(TableBlockKeys::borderWidth);
    if (it != table->attributes().end()) border = numberFromText(*it).value_or(2);
  }
  for (int c = 0; c < col; ++c) {
    const NodePtr top = table ? getCellNode(*table, c, 0) : nullptr;
    offset -= (top ? TableCellNodeAttributesExtension::cellWidth(*top) : 160) + border;
  }
  return offset;
}

std::optional<QColor> TableView::cellBackgroundColor(const Node &cell, const ColorBuilder &colorBuilder) {
  if (colorBuilder) {
    if (std::optional<QColor> color = colorBuilder(cell)) return color;
  }
  for (const char *key : {TableCellBlockKeys::colBackgroundColor, TableCellBlockKeys::rowBackgroundColor}) {
    if (std::optional<QString> text = textAttribute(cell, key)) {
      // Text that gives no colour counts as absent, so an unreadable column colour lets the row
      // colour through.
      if (std::optional<QColor> color = tryToColor(*text)) return color;
    }
  }
  return std::nullopt;
}

// Backgrounds come first, then contents, then the grid lines, so content that reaches over a
// border is covered by the line. The save and restore around the callback keep its pen, clip or
// transform from affecting later cells.
void TableView::paint(QPainter &painter, const PaintState &state, const CellPainter &paintCell,
                      const ColorBuilder &colorBuilder) const {
  const double border = _table.config.borderWidth;
  for (int c = 0; c < colsLen(); ++c) {
    for (int r = 0; r < rowsLen(); ++r) {
      const Node &cell = *_table.cells[c][r];
      if (std::optional<QColor> color = cellBackgroundColor(cell, colorBuilder)) {
        painter.fillRect(cellRect(c, r), *color);
      }
      if (paintCell) {
        painter.save();
        paintCell(painter, cell, contentRect(c, r));
        painter.restore();
      }
    }
  }
  // Horizontal lines run under each column between its vertical lines.
  for (int c = 0; c < colsLen(); ++c) {
    // One line more than there are rows: the first at 0, each further one directly under its row.
    // Two rows of 40 with a border of 2 give 0, 42 and 84.
    double y = 0;
    for (int r = 0; r <= rowsLen(); ++r) {
      painter.fillRect(QRectF(_colX[c], y, columnWidth(c), border), _style.borderColor);
      if (r < rowsLen()) y = _rowY[r] + rowHeight(r);
    }
  }
  for (int i = 0; i <= colsLen(); ++i) {
    const bool hovered = i > 0 && state.hoveredBorder == i - 1;
    painter.fillRect(verticalLineRect(i), hovered ? _style.borderHoverColor : _style.borderColor);
  }
  // Add buttons keep their place and show only under the pointer.
  auto paintButton = [&](const QRectF &box) {
    const QRectF card = QRectF(0, 0, 24, 24).translated(box.center() - QPointF(12, 12));
    paintTableCard(painter, card, 1, state.card);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(state.ink, 2));
    painter.drawLine(QPointF(card.center().x() - 6, card.center().y()), QPointF(card.center().x() + 6, card.center().y()));
    painter.drawLine(QPointF(card.center().x(), card.center().y() - 6), QPointF(card.center().x(), card.center().y() + 6));
    painter.restore();
  };
  if (state.addColumnHovered) paintButton(addColumnButtonRect());
  if (state.addRowHovered) paintButton(addRowButtonRect());
}

void paintTableCard(QPainter &painter, const QRectF &box, int elevation, const QColor &fill) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 12));
  // The translucent layers overlap and darken towards the card, which is drawn last and covers
  // their middle. Elevation 3 draws layers grown by 1.5, 1 and 0.5, each shifted down by 1;
  // elevation 0 draws no shadow.
  for (int i = elevation; i >= 1; --i)
    painter.drawRoundedRect(box.adjusted(-i / 2.0, -i / 2.0 + 1, i / 2.0, i / 2.0 + 1), 4, 4);
  painter.setBrush(fill);
  painter.setPen(QColor(0, 0, 0, 40));
  painter.drawRoundedRect(box, 4, 4);
  painter.restore();
}

void updateRowHeightCallback(EditorState &editorState, TableNode &table, int row, const NodeHeightMeasure &measure) {
  if (row >= table.rowsLen() || !editorState.editable()) return;
  Transaction transaction = editorState.transaction();
  table.updateRowHeight(row, measure, &transaction, editorState.editable());
  // A row that already has its height ends here, so repeated measuring does not apply empty
  // transactions.
  if (transaction.operations().empty()) return;
  transaction.selectionAfter = transaction.selectionBefore;
  editorState.apply(std::move(transaction));
}

void finishColumnResize(EditorState &editorState, TableNode &table, int col, const NodeHeightMeasure &measure) {
  if (!editorState.editable()) return;
  Transaction transaction = editorState.transaction();
  // Passes the width the column already has, so `force` must be true; otherwise setColWidth could
  // return before re-measuring the rows.
  table.setColWidth(col, table.getColWidth(col), measure, &transaction, true, editorState.editable());
  transaction.selectionAfter = transaction.selectionBefore;
  editorState.apply(std::move(transaction));
}
