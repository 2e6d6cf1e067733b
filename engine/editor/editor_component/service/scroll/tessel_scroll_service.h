#pragma once
// How editing commands, gestures and the application read and drive the scrolling of one editor.
#include <QPointF>
#include <QRectF>
#include <optional>

#include "engine/toolkit_ext/scrollable_helpers/auto_scrollable.h"

class TesselScrollService {
 public:
  virtual ~TesselScrollService() = default;
  virtual double dy() const = 0;
  // The height of the editor's visible area; none before layout.
  virtual std::optional<double> onePageHeight() const = 0;
  virtual double maxScrollExtent() const = 0;
  virtual double minScrollExtent() const = 0;
  virtual void scrollTo(double dy, int durationMs) = 0;
  virtual void jumpTo(int index) = 0;
  virtual void jumpToTop() = 0;
  virtual void jumpToBottom() = 0;
  virtual void startAutoScroll(const QPointF &offset, double edgeOffset = 200, std::optional<int> durationMs = {},
                               std::optional<AxisDirection> direction = {}) = 0;
  virtual void stopAutoScroll() = 0;
  // Scrolls at once, by the shortest distance, so that the global rectangle and `margin` pixels
  // above and below it are inside the visible area (its top, when it is taller than the area).
  virtual void revealRect(const QRectF &rect, double margin) = 0;
  virtual void enable() = 0;
  virtual void disable() = 0;
};
