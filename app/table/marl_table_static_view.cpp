/*
 * Turns a table node into a fixed picture. Construction reads the cells that are not covered into
 * two parallel lists, one of placements and one of texts, then runs the span layout, which calls
 * back for text heights and fills in the rectangles. Painting and the image export work from those
 * stored results. Measuring and drawing share one line-breaking function, so text wraps at the
 * same places in both.
 */
#include "app/table/marl_table_static_view.h"

#include <QFont>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "app/table/marl_table_model.h"
#include "engine/core/document/type_error.h"
#include "engine/editor/color/color_extension.h"

namespace detail_marl_table_static_view {

QFont cellFont() {
  QFont font;
  font.setPixelSize(int(MarlTableStaticView::fontPixelSize));
  return font;
}

// Lays the text out in lines of `width`; calls `line` with each line and its top.
template <typename F>
double layoutLines(const QString &text, double width, F line) {
  const double step = MarlTableStaticView::fontPixelSize * MarlTableStaticView::lineHeight;
  double y = 0;
  // The split keeps empty paragraphs, and an empty layout still yields one line, so a blank block
  // takes up 12 * 1.3 = 15.6 pixels like a line of text.
  for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(paragraph, cellFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
      // The width must be set before the next createLine, since it decides where that line starts.
      // The floor of 1 covers cells narrower than their two margins.
      l.setLineWidth(std::max(1.0, width));
      l.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      QTextLine l = layout.lineAt(i);
      line(layout, l, y, step);
      y += step;
    }
  }
  return y;
}

QString cellText(const Node &cell) {
  QStringList lines;
  for (const NodePtr &block : cell.children()) {
    QString text;
    // A block without a delta, or one that raises TypeError, still adds an empty line, so the
    // blocks after it keep their vertical place.
    try {
      if (const std::optional<Delta> delta = block->delta()) text = delta->toPlainText();
    } catch (const TypeError &) {
    }
    lines << text;
  }
  return lines.join(QLatin1Char('\n'));
}

}  // namespace detail_marl_table_static_view

bool marlTableHasSpans(const Json &table) {
  if (!table.is_object()) return false;
  auto children = table.find("children");
  if (children == table.end() || !children->is_array()) return false;
  for (const Json &child : *children) {
    if (!child.is_object()) continue;
    auto data = child.find("data");
    if (data == child.end() || !data->is_object()) continue;
    for (const char *key : {MarlTableCellKeys::rowSpan, MarlTableCellKeys::colSpan}) {
      auto span = data->find(key);
      if (span != data->end() && span->is_number() && span->get<double>() > 1) return true;
    }
  }
  return false;
}

MarlTableStaticView::MarlTableStaticView(const Node &table) {
  const int cols = marlColsLen(table);
  _layout.setColWidths(marlReadColWidths(table, cols));
  _layout.setRowsLen(marlRowsLen(table));
  _layout.setBorderColor(QColor(0xFF9E9E9E));
  for (const NodePtr &cell : table.children()) {
    const Json &data = cell->attributes();
    // Skipped cells enter neither list, so an index here is not the index of the child in the
    // table.
    if (auto it = data.find(MarlTableCellKeys::covered); it != data.end() && *it == Json(true)) continue;
    SpanCellData placement;
    // Negative positions collapse to -1, which the layout treats as off the grid, instead of
    // moving onto row or column 0. Spans are at least 1, so a stored 0 acts as a single cell.
    placement.row = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::row, 0), -1, marlMaxRows);
    placement.col = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::col, 0), -1, marlMaxCols);
    placement.rowSpan = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::rowSpan, 1), 1, marlMaxRows);
    placement.colSpan = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::colSpan, 1), 1, marlMaxCols);
    placement.background = tryToColor(jsonString(data, MarlTableCellKeys::bgColor));
    _cells << placement;
    _texts << detail_marl_table_static_view::cellText(*cell);
  }
  // This has to come after the loop: the callback looks up _texts by the index of the placement,
  // and the call writes each rect in _cells.
  _layout.layout(_cells, [this](int index, double width) { return _textHeight(_texts[index], width); });
}

double MarlTableStaticView::_textHeight(const QString &text, double width) const {
  // For a column of 100 the text wraps at 88, and two lines need 2 * 15.6 + 8 = 39.2 pixels.
  const double inner = width - 2 * horizontalMargin;
  const double lines = detail_marl_table_static_view::layoutLines(text, inner, [](QTextLayout &, QTextLine &, double, double) {});
  return lines + 2 * verticalMargin;
}

void MarlTableStaticView::_paintText(QPainter &painter, const QString &text, const QRectF &cell) const {
  const QPointF origin = cell.topLeft() + QPointF(horizontalMargin, verticalMargin);
  const double inner = cell.width() - 2 * horizontalMargin;
  painter.setPen(QColor(0xFF212121));
  detail_marl_table_static_view::layoutLines(text, inner, [&](QTextLayout &, QTextLine &line, double top, double step) {
    // Centre the glyph line in its 1.3 line box.
    const double lead = (step - line.height()) / 2;
    line.draw(&painter, origin + QPointF(0, top + lead));
  });
}

void MarlTableStaticView::paint(QPainter &painter) const {
  const QRectF all(QPointF(), size());
  painter.fillRect(all, Qt::white);
  _layout.paintBackgrounds(painter, _cells, all);
  for (qsizetype i = 0; i < _cells.size(); ++i) _paintText(painter, _texts[i], _cells[i].rect);
  // The backgrounds fill whole cell rectangles, edge pixels included, so the frames must be drawn
  // after them to stay visible.
  _layout.paintFrames(painter, _cells, all);
}

QImage MarlTableStaticView::toImage(double maxWidth, qreal devicePixelRatio) const {
  const QSizeF logical(std::min(size().width(), maxWidth), size().height());
  // A 1600 by 200 table at ratio 2 gives 2800 by 400 device pixels with the default limit. At
  // least one pixel each way keeps the image valid for QPainter.
  QImage image((logical * devicePixelRatio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::white);
  QPainter painter(&image);
  paint(painter);
  return image;
}
