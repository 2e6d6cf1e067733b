/*
 * Fills the highlight of selected text rectangle by rectangle, or one rounded shape for a whole
 * block.
 */
#include "engine/render/selection/selection_area_painter.h"

#include <QPainter>

bool SelectionAreaPainter::showsHighlight(const QList<QRectF> &rects) {
  if (rects.isEmpty()) return false;
  return !(rects.size() == 1 && rects.first().width() == 0);
}

void SelectionAreaPainter::paint(QPainter &painter) const {
  for (const QRectF &rect : _rects) {
    QRectF r = rect;
    // Widens the copy only, so shouldRepaint still compares the rectangles as given.
    if (r.width() <= 0) r.setWidth(emptyRectWidth);
    painter.fillRect(r, _color);
  }
}

void paintBlockHighlight(QPainter &painter, const QRectF &blockRect, const QColor &color, const QMarginsF &padding) {
  const QRectF r = blockRect.marginsRemoved(padding);
  // Padding of 6 above and below a block 10 high leaves height -2, which draws nothing.
  if (r.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(r, blockHighlightRadius, blockHighlightRadius);
  painter.restore();
}
