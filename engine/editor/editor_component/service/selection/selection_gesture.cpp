/*
 * Turns pointer events into tap and drag callbacks. A primary press goes straight to the tap
 * counter, which tells single, double and triple taps apart with two timers, while pointerMove
 * measures the distance from the same press and creates the drag object. Release and cancel both
 * clear the press, so later moves are ignored until the next primary press.
 */
#include "engine/editor/editor_component/service/selection/selection_gesture.h"

#include <QLineF>

#include "engine/infra/clock.h"

// The names are indexed by the enum's value, so the array must keep the enumerators' order.
QString toString(MobileSelectionDragMode mode) {
  static const char *names[] = {"none", "leftSelectionHandle", "rightSelectionHandle", "cursor"};
  return QStringLiteral("MobileSelectionDragMode.") + QLatin1String(names[int(mode)]);
}

// Reports the start while being built, before pointerMove has stored it in _drag, so dragging() is
// still false during onPanStart.
_ImmediateDrag::_ImmediateDrag(QPointF startGlobal, QPointF startLocal, SelectionGestureDetector &detector)
    : _detector(detector) {
  if (_detector._callbacks.onPanStart) _detector._callbacks.onPanStart(DragStartDetails{startGlobal, startLocal});
}

void _ImmediateDrag::update(const DragUpdateDetails &details) {
  if (_detector._callbacks.onPanUpdate) _detector._callbacks.onPanUpdate(details);
}

void _ImmediateDrag::end(const DragEndDetails &details) {
  if (_detector._callbacks.onPanEnd) _detector._callbacks.onPanEnd(details);
}

SelectionGestureDetector::SelectionGestureDetector(Clock &clock, Callbacks callbacks)
    : _clock(clock), _callbacks(std::move(callbacks)) {}

SelectionGestureDetector::~SelectionGestureDetector() = default;  // the timers stop with their objects

void SelectionGestureDetector::pointerDown(const QPointF &global, const QPointF &local, bool secondary) {
  if (secondary) {
    if (_callbacks.onSecondaryTapDown) _callbacks.onSecondaryTapDown(TapDownDetails{global, local});
    return;
  }
  _drag.reset();
  _pressGlobal = global;
  _pressLocal = local;
  _tapDownDelegate(TapDownDetails{global, local});
}

void SelectionGestureDetector::pointerMove(const QPointF &global, const QPointF &local) {
  if (!_pressGlobal) return;
  if (!_drag) {
    // Exactly 2 pixels is still a tap: from (10,10) a move to (12,10) returns here, one to (13,10)
    // starts the drag.
    if (QLineF(*_pressGlobal, global).length() <= dragSlop) return;
    // The drag starts where the pointer went down, not where the move was noticed.
    _drag = std::make_unique<_ImmediateDrag>(*_pressGlobal, _pressLocal, *this);
  }
  _drag->update(DragUpdateDetails{global});
}

void SelectionGestureDetector::pointerUp(const QPointF &, const QPointF &) {
  _pressGlobal.reset();
  // Moved out first, so dragging() is already false when onPanEnd runs.
  if (auto drag = std::move(_drag)) drag->end(DragEndDetails{});
}

void SelectionGestureDetector::pointerCancel() {
  _pressGlobal.reset();
  _drag.reset();
}

// Both limits run from the first tap: taps at 0, 200 and 400 ms give single, double and triple.
// Taps at 0 and 350 ms give two singles, the second restarting both timers.
void SelectionGestureDetector::_tapDownDelegate(const TapDownDetails &details) {
  if (_tapCount == 2) {
    _tapCount = 0;
    _tripleTapTimer.reset();
    if (_callbacks.onTripleTapDown) _callbacks.onTripleTapDown(details);
    return;
  }
  if (_doubleTapWindowOpen) {
    _doubleTapWindowOpen = false;
    _doubleTapTimer.reset();
    if (_callbacks.onDoubleTapDown) _callbacks.onDoubleTapDown(details);
    _tapCount += 1;
    return;
  }
  if (_callbacks.onTapDown) _callbacks.onTapDown(details);
  _doubleTapWindowOpen = true;
  _doubleTapTimer = _clock.createTimer();
  QObject::connect(_doubleTapTimer.get(), &ClockTimer::timeout, [this] {
    _doubleTapWindowOpen = false;
    // Deleted later: this runs inside the timer's own signal.
    _doubleTapTimer.release()->deleteLater();
  });
  _doubleTapTimer->start(doubleTapTimeoutMs);
  _tapCount = 1;
  _tripleTapTimer = _clock.createTimer();
  QObject::connect(_tripleTapTimer.get(), &ClockTimer::timeout, [this] {
    _tapCount = 0;
    _tripleTapTimer.release()->deleteLater();
  });
  _tripleTapTimer->start(tripleTapTimeoutMs);
}
