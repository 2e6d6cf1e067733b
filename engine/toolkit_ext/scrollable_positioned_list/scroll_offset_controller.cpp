#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_controller.h"

#include <stdexcept>

#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

ScrollOffsetController::~ScrollOffsetController() {
  if (_list) _list->detachScrollOffsetController(this);
}

QCoro::Task<> ScrollOffsetController::animateTo(double offset) {
  // Not a coroutine itself, so that a detached controller fails at the call, not when awaited.
  if (!_list) throw std::logic_error("ScrollOffsetController is not attached to a list");
  return _list->animateTo(offset, animationMs);
}
