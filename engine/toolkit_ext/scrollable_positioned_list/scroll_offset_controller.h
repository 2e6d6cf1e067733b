#pragma once
// Animates a positioned list's scroll offset in pixels. Created detached by its owner; only the
// list attaches and detaches it.
#include <qcoro/qcorotask.h>

class ScrollablePositionedList;

class ScrollOffsetController {
 public:
  static constexpr int animationMs = 150;

  ScrollOffsetController() = default;
  ScrollOffsetController(const ScrollOffsetController &) = delete;
  ScrollOffsetController &operator=(const ScrollOffsetController &) = delete;
  ~ScrollOffsetController();

  bool isAttached() const { return _list != nullptr; }
  // Moves to the absolute offset in 150 ms, linearly; completes when the move ends or is
  // interrupted. Throws std::logic_error at once when detached.
  QCoro::Task<> animateTo(double offset);

 private:
  friend class ScrollablePositionedList;
  ScrollablePositionedList *_list = nullptr;
};
