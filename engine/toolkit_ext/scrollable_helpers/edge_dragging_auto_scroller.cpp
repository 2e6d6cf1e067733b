/*
 * Scrolls step by step until a target rectangle no longer reaches past the viewport. A start call
 * stores the target in content coordinates and launches a detached coroutine; each turn computes
 * the next offset, awaits the move and reports it. Target, step duration and the scrolling flag
 * are members, so later calls steer the running loop through them.
 */
#include "engine/toolkit_ext/scrollable_helpers/edge_dragging_auto_scroller.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/infra/log.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace {

constexpr double epsilon = 1e-10;
// How much of the difference to the new step a step takes over from the previous one.
constexpr double blend = 0.35;

}  // namespace

EdgeDraggingAutoScroller::EdgeDraggingAutoScroller(std::shared_ptr<AutoScrollable> scrollable,
                                                   std::function<void()> onScrollViewScrolled, double velocityScalar,
                                                   double minimumStep, double maximumStep, int animationDurationMs,
                                                   QObject *parent)
    : QObject(parent),
      _scrollable(std::move(scrollable)),
      _onScrollViewScrolled(std::move(onScrollViewScrolled)),
      _velocityScalar(velocityScalar),
      _minimumStep(minimumStep),
      _maximumStep(maximumStep),
      _animationDurationMs(animationDurationMs) {}

// Converts global points to content coordinates along the scroll axis. Reversed axes negate the
// offset: 50 pixels on an up axis give (0, -50).
QPointF EdgeDraggingAutoScroller::_deltaToScrollOrigin() const {
  const double pixels = _scrollable->pixels();
  switch (_scrollable->axisDirection()) {
    case AxisDirection::down: return {0, pixels};
    case AxisDirection::up: return {0, -pixels};
    case AxisDirection::right: return {pixels, 0};
    case AxisDirection::left: return {-pixels, 0};
  }
  return {};
}

void EdgeDraggingAutoScroller::startAutoScrollIfNecessary(const QRectF &dragTarget, std::optional<int> stepDurationMs) {
  try {
    // If reading the position throws, the earlier target and step duration stay as they were.
    _dragTargetRelatedToScrollOrigin = dragTarget.translated(_deltaToScrollOrigin());
  } catch (const std::exception &e) {
    qCDebug(lcScroll) << e.what();
    return;
  }
  _stepDurationMs = stepDurationMs;
  if (_scrolling) return;
  // Runs on by itself; each step awaits its move.
  runDetached(_scroll(), lcScroll(), QStringLiteral("auto scroll failed:"));
}

void EdgeDraggingAutoScroller::stopAutoScroll() {
  _scrolling = false;
  _lastStep.reset();
  _stepDurationMs.reset();
}

// Turns an overhang into a step. With the defaults, 20 gives 3; after a previous step of 1,
// blending gives 1 + 2 * 0.35 = 1.7.
double EdgeDraggingAutoScroller::_smoothScrollDelta(double distance) {
  if (distance <= epsilon) return 0;
  double step = std::clamp(distance * _velocityScalar, _minimumStep, _maximumStep);
  if (_lastStep) step = *_lastStep + (step - *_lastStep) * blend;
  _lastStep = step;
  return step;
}

std::optional<double> EdgeDraggingAutoScroller::_nextOffset() {
  const QRectF viewport = _scrollable->globalViewportRect();
  // Set only after the viewport was read, so a throw there on the first step leaves the flag down.
  _scrolling = true;
  const bool vertical =
      _scrollable->axisDirection() == AxisDirection::up || _scrollable->axisDirection() == AxisDirection::down;
  auto main = [vertical](QPointF p) { return vertical ? p.y() : p.x(); };
  // Both sides include the distance scrolled, so the comparison is in content coordinates: as
  // the content moves towards a target that stays put, the viewport reaches it.
  const double viewportStart = main(viewport.topLeft() + _deltaToScrollOrigin());
  const double viewportEnd = viewportStart + (vertical ? viewport.height() : viewport.width());
  const double targetStart = main(_dragTargetRelatedToScrollOrigin.topLeft());
  const double targetEnd = main(_dragTargetRelatedToScrollOrigin.bottomRight());
  const double offset = _scrollable->pixels();
  const double min = _scrollable->minScrollExtent();
  const double max = _scrollable->maxScrollExtent();
  const bool forward =
      _scrollable->axisDirection() == AxisDirection::down || _scrollable->axisDirection() == AxisDirection::right;

  std::optional<double> next;
  if (forward) {
    if (targetStart < viewportStart && offset > min)
      next = std::max(min, offset - _smoothScrollDelta(std::min(viewportStart - targetStart, maxEdgeDistance)));
    else if (targetEnd > viewportEnd && offset < max)
      next = std::min(max, offset + _smoothScrollDelta(std::min(targetEnd - viewportEnd, maxEdgeDistance)));
  } else {
    // On up and left axes a growing offset moves the viewport towards smaller coordinates, so the
    // edge tests swap sides.
    if (targetEnd > viewportEnd && offset > min)
      next = std::max(min, offset - _smoothScrollDelta(std::min(targetEnd - viewportEnd, maxEdgeDistance)));
    else if (targetStart < viewportStart && offset < max)
      next = std::min(max, offset + _smoothScrollDelta(std::min(viewportStart - targetStart, maxEdgeDistance)));
  }
  if (!next) return std::nullopt;
  const double change = *next - offset;
  // Near the content's end less than a minimum step may remain. At 99.95 of 100 with the default
  // 0.07, the clamp still yields 100; a change within epsilon ends the loop.
  if (std::abs(change) < _minimumStep) {
    if (std::abs(change) <= epsilon) return std::nullopt;
    next = std::clamp(offset + std::copysign(_minimumStep, change), min, max);
    if (std::abs(*next - offset) <= epsilon) return std::nullopt;
  }
  return next;
}

QCoro::Task<> EdgeDraggingAutoScroller::_scroll() {
  // The coroutine can outlive this object, so members are touched after an await or callback only
  // once this pointer is checked.
  QPointer<EdgeDraggingAutoScroller> self(this);
  // Keeps the scrollable alive for the loop even if the scroller is replaced meanwhile.
  const std::shared_ptr<AutoScrollable> scrollable = _scrollable;
  try {
    for (;;) {
      const std::optional<double> next = _nextOffset();
      if (!next) break;
      co_await scrollable->animateTo(*next, _stepDurationMs.value_or(0));
      if (!self) co_return;
      if (_onScrollViewScrolled) _onScrollViewScrolled();
      if (!self) co_return;
      // Must be tested before the next _nextOffset, which raises the flag again and would undo a
      // stop.
      if (!_scrolling) break;
    }
  } catch (const std::exception &e) {
    qCDebug(lcScroll) << e.what();
  }
  // A loop that ends by itself keeps _lastStep, so the next start blends from it unless
  // stopAutoScroll cleared it.
  if (self) _scrolling = false;
}
