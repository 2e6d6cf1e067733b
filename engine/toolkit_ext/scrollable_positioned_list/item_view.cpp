/*
 * Caches an item's height for one width and passes its change requests to the host.
 */
#include "engine/toolkit_ext/scrollable_positioned_list/item_view.h"

#include <cmath>

bool ItemView::hitTest(const QPointF &local) const {
  return local.x() >= 0 && local.y() >= 0 && local.x() < width() && local.y() < height();
}

qreal ItemView::ensureLayout(qreal width) {
  if (_needsLayout || width != _layoutWidth) {
    const qreal h = layout(width);
    _height = std::isfinite(h) && h > 0 ? h : 0;
    _layoutWidth = width;
    _needsLayout = false;
  }
  return _height;
}

// The flag stays set without a host too, so the next ensureLayout measures again.
void ItemView::markNeedsLayout() {
  _needsLayout = true;
  if (_host) _host(true);
}

void ItemView::markNeedsPaint() {
  if (_host) _host(false);
}
