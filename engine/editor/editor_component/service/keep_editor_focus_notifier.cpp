/*
 * Clamps before comparing, so a decrease at 0 changes nothing and emits no signal.
 */
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"

#include <algorithm>

void KeepEditorFocusNotifier::setValue(int value) {
  value = std::max(value, 0);
  if (value == _value) return;
  _value = value;
  Q_EMIT valueChanged(_value);
}

KeepEditorFocusNotifier &keepEditorFocusNotifier() {
  static KeepEditorFocusNotifier notifier;
  return notifier;
}
