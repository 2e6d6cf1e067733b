#pragma once
// The edge auto-scroller of the page list. It remembers its last request so that a drag can
// repeat it after every scroll step (`continueToAutoScroll`) while the pointer stands still.
#include <QPointF>
#include <optional>

#include "engine/toolkit_ext/scrollable_helpers/edge_dragging_auto_scroller.h"

class AutoScroller : public EdgeDraggingAutoScroller {
  Q_OBJECT
 public:
  using EdgeDraggingAutoScroller::EdgeDraggingAutoScroller;

  // `offset` is a global point; `edgeOffset` the side of the square around it (up: a 1-wide strip
  // of that height below it) that must stay inside the list's visible area.
  void startAutoScroll(const QPointF &offset, std::optional<int> durationMs, double edgeOffset,
                       std::optional<AxisDirection> direction = std::nullopt);
  void stopAutoScroll();
  void continueToAutoScroll();

  const std::optional<QPointF> &lastOffset() const { return _lastOffset; }

 private:
  std::optional<QPointF> _lastOffset;
  std::optional<int> _lastDuration;
  std::optional<double> _lastEdgeOffset;
  std::optional<AxisDirection> _lastAxisDirection;
};
