#pragma once
// Scrolls a scrollable by itself, in small smoothed steps, while a target rectangle (around a
// dragging pointer, the caret or the moving end of a selection) reaches past its leading or
// trailing edge; stops when the target is visible, the content ends, or it is stopped.
#include <QObject>
#include <QRectF>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/toolkit_ext/scrollable_helpers/auto_scrollable.h"

class EdgeDraggingAutoScroller : public QObject {
  Q_OBJECT
 public:
  // The distance by which a target lies outside the viewport counts at most this much.
  static constexpr double maxEdgeDistance = 20;

  EdgeDraggingAutoScroller(std::shared_ptr<AutoScrollable> scrollable, std::function<void()> onScrollViewScrolled,
                           double velocityScalar = 0.15, double minimumStep = 0.07, double maximumStep = 3.5,
                           int animationDurationMs = 0, QObject *parent = nullptr);

  // `dragTarget` is in global coordinates. Starts a step loop unless one is running; a running
  // loop takes the new target and step duration at its next step.
  void startAutoScrollIfNecessary(const QRectF &dragTarget, std::optional<int> stepDurationMs);
  // The move in progress completes; no further step starts, and the smoothing starts afresh.
  void stopAutoScroll();
  bool scrolling() const { return _scrolling; }

  const std::shared_ptr<AutoScrollable> &scrollable() const { return _scrollable; }
  double velocityScalar() const { return _velocityScalar; }
  double minimumStep() const { return _minimumStep; }
  double maximumStep() const { return _maximumStep; }
  int animationDurationMs() const { return _animationDurationMs; }

 private:
  QCoro::Task<> _scroll();
  std::optional<double> _nextOffset();
  double _smoothScrollDelta(double distance);
  QPointF _deltaToScrollOrigin() const;

  std::shared_ptr<AutoScrollable> _scrollable;
  std::function<void()> _onScrollViewScrolled;
  double _velocityScalar;
  double _minimumStep;
  double _maximumStep;
  int _animationDurationMs;
  std::optional<int> _stepDurationMs;
  std::optional<double> _lastStep;
  QRectF _dragTargetRelatedToScrollOrigin;
  bool _scrolling = false;
};
