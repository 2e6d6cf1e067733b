/*
 * Computes a popup position by flipping vertically around the anchor, then clamping to the area.
 */
#include "engine/toolkit_ext/overlay/popup_placement.h"

#include <algorithm>

QPoint keepPopupInside(const QPoint &preferred, const QSize &size, const QRect &anchor, const QRect &area) {
  // Edges as in geometry: the area spans [left, left + width) and [top, top + height).
  const int areaRight = area.left() + area.width();
  const int areaBottom = area.top() + area.height();
  int y = preferred.y();
  if (y + size.height() > areaBottom) {
    const int above = anchor.top() - size.height();
    // With the area 0 to 100, height 40 and anchor top 60, y 70 becomes 20; with anchor top 30 it
    // becomes 60.
    y = above >= area.top() ? above : areaBottom - size.height();
  } else if (y < area.top()) {
    const int below = anchor.top() + anchor.height();
    y = below + size.height() <= areaBottom ? below : area.top();
  }
  int x = std::min(preferred.x(), areaRight - size.width());
  // Left and top are clamped last, so they win for an oversized popup.
  x = std::max(x, area.left());
  y = std::max(y, area.top());
  return {x, y};
}
