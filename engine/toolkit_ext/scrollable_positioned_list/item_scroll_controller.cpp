/*
 * Forwards jumps to the attached list and, when destroyed, makes that list drop its pointer to the
 * controller, so it keeps no dangling one.
 */
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"

#include <stdexcept>

#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

ItemScrollController::~ItemScrollController() {
  if (_list) _list->detachItemScrollController(this);
}

void ItemScrollController::jumpTo(int index, double alignment) {
  if (!_list) throw std::logic_error("ItemScrollController is not attached to a list");
  _list->jumpTo(index, alignment);
}
