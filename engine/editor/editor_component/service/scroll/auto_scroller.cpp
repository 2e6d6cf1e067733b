/*
 * Stores the parameters of the latest request and turns its point into the rectangle handed to the
 * base class. Repeating a request goes through `startAutoScroll` again; stopping forgets it, so a
 * later repeat does nothing.
 */
#include "engine/editor/editor_component/service/scroll/auto_scroller.h"

void AutoScroller::startAutoScroll(const QPointF &offset, std::optional<int> durationMs, double edgeOffset,
                                   std::optional<AxisDirection> direction) {
  _lastOffset = offset;
  _lastDuration = durationMs;
  _lastEdgeOffset = edgeOffset;
  _lastAxisDirection = direction;
  // For (300, 400) and an edge of 200, up gives a strip from y 400 to 600; otherwise the square
  // runs from (200, 300) to (400, 500).
  const QRectF dragTarget = direction == AxisDirection::up
                                ? QRectF(offset, QSizeF(1, edgeOffset))
                                : QRectF(offset.x() - edgeOffset / 2, offset.y() - edgeOffset / 2, edgeOffset, edgeOffset);
  startAutoScrollIfNecessary(dragTarget, durationMs);
}

void AutoScroller::stopAutoScroll() {
  _lastOffset.reset();
  _lastDuration.reset();
  _lastEdgeOffset.reset();
  _lastAxisDirection.reset();
  EdgeDraggingAutoScroller::stopAutoScroll();
}

void AutoScroller::continueToAutoScroll() {
  if (!_lastOffset) return;
  startAutoScroll(*_lastOffset, _lastDuration, _lastEdgeOffset.value_or(200), _lastAxisDirection);
}
