#pragma once
// What an edge auto-scroller needs of the scrollable it drives. Calls throw when the scrollable
// is gone or not laid out yet.
#include <QRectF>
#include <qcoro/qcorotask.h>

enum class AxisDirection { up, right, down, left };

class AutoScrollable {
 public:
  virtual ~AutoScrollable() = default;
  // The visible area in global coordinates.
  virtual QRectF globalViewportRect() const = 0;
  virtual AxisDirection axisDirection() const = 0;
  virtual double pixels() const = 0;
  virtual double minScrollExtent() const = 0;
  virtual double maxScrollExtent() const = 0;
  // Moves linearly to `offset` over `durationMs` (0: at once); completes when the move ends.
  virtual QCoro::Task<> animateTo(double offset, int durationMs) = 0;
};
