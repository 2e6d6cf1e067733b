/*
 * Paints a fixed grey label centred in the box from the last layout, reading nothing from the
 * node.
 */
#include "engine/editor/block_component/base_component/placeholder_block_view.h"

#include <QColor>
#include <QPainter>

void PlaceholderBlockView::paint(QPainter &painter, const QRectF &) {
  painter.save();
  painter.setPen(QColor::fromRgba(0xFF9E9E9E));
  painter.drawText(QRectF(QPointF(0, 0), size()), Qt::AlignCenter, QStringLiteral("placeholder"));
  painter.restore();
}
