/*
 * Holds the replaceable Shift query; the default asks the platform, and an empty function counts
 * as not pressed.
 */
#include "engine/editor/editor_component/service/shortcuts/character/keyboard_modifiers.h"

#include <QGuiApplication>

std::function<bool()> &shiftPressedQuery() {
  static std::function<bool()> query = [] {
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
  };
  return query;
}

bool isShiftPressed() {
  const std::function<bool()> &query = shiftPressedQuery();
  return query && query();
}
