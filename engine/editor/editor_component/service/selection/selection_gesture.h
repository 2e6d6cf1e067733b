#pragma once
// Raw pointer input over the editor turned into the selection service's gestures: primary taps
// counted into single, double and triple taps (on the injected clock), secondary taps, and drags
// that start once a pressed pointer moves beyond the slop.
#include <QPointF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;

struct TapDownDetails {
  QPointF globalPosition;
  QPointF localPosition;
};
struct DragStartDetails {
  QPointF globalPosition;
  QPointF localPosition;
};
struct DragUpdateDetails {
  QPointF globalPosition;
};
struct DragEndDetails {};

// A key and a tap filter; the filter answers false to veto a tap.
struct SelectionGestureInterceptor {
  QString key;
  std::function<bool(const TapDownDetails &)> canTap;
};

enum class MobileSelectionDragMode { none, leftSelectionHandle, rightSelectionHandle, cursor };
QString toString(MobileSelectionDragMode mode);

class SelectionGestureDetector;

// One drag from its start to its end.
class _ImmediateDrag {
 public:
  _ImmediateDrag(QPointF startGlobal, QPointF startLocal, SelectionGestureDetector &detector);
  void update(const DragUpdateDetails &details);
  void end(const DragEndDetails &details);

 private:
  SelectionGestureDetector &_detector;
};

class SelectionGestureDetector {
 public:
  static constexpr int doubleTapTimeoutMs = 300;
  static constexpr int tripleTapTimeoutMs = 500;
  // Pixels a pressed mouse pointer moves before the press becomes a drag.
  static constexpr double dragSlop = 2.0;

  struct Callbacks {
    std::function<void(const TapDownDetails &)> onTapDown;
    std::function<void(const TapDownDetails &)> onDoubleTapDown;
    std::function<void(const TapDownDetails &)> onTripleTapDown;
    std::function<void(const TapDownDetails &)> onSecondaryTapDown;
    std::function<void(const DragStartDetails &)> onPanStart;
    std::function<void(const DragUpdateDetails &)> onPanUpdate;
    std::function<void(const DragEndDetails &)> onPanEnd;
  };

  SelectionGestureDetector(Clock &clock, Callbacks callbacks);
  ~SelectionGestureDetector();

  // Pointer input within the detector's bounds. A primary press reports its tap-down at once and
  // becomes a drag when it moves beyond the slop; a secondary press reports a secondary tap-down.
  void pointerDown(const QPointF &global, const QPointF &local, bool secondary);
  void pointerMove(const QPointF &global, const QPointF &local);
  void pointerUp(const QPointF &global, const QPointF &local);
  // The pointer was taken away (focus loss, grab): a running drag reports nothing more.
  void pointerCancel();

  bool doubleTapWindowOpen() const { return _doubleTapWindowOpen; }
  int tapCount() const { return _tapCount; }
  bool dragging() const { return _drag != nullptr; }

 private:
  friend class _ImmediateDrag;
  void _tapDownDelegate(const TapDownDetails &details);

  Clock &_clock;
  Callbacks _callbacks;
  bool _doubleTapWindowOpen = false;
  std::unique_ptr<ClockTimer> _doubleTapTimer;
  int _tapCount = 0;
  std::unique_ptr<ClockTimer> _tripleTapTimer;
  std::optional<QPointF> _pressGlobal;
  QPointF _pressLocal;
  std::unique_ptr<_ImmediateDrag> _drag;
};
