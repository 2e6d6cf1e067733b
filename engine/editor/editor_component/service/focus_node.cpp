#include "engine/editor/editor_component/service/focus_node.h"

#include <QApplication>
#include <QWidget>

void FocusNode::setWidget(QWidget *widget) {
  _widget = widget;
  setHasFocus(widget && widget->hasFocus());
}

void FocusNode::requestFocus() {
  // An editor hidden in a shown window (the page of another tab) never takes the keyboard: every
  // editor hears when a popup lets go of the focus, and only the one on screen may answer.
  const bool hiddenInShownWindow = _widget && _widget->window()->isVisible() && !_widget->isVisible();
  if (_widget && !hiddenInShownWindow) _widget->setFocus(Qt::OtherFocusReason);
  // Offscreen and hidden windows may not take the focus; the handle still counts as focused so
  // that the editor behaves the same either way.
  setHasFocus(true);
}

void FocusNode::unfocus() {
  if (_widget && _widget->hasFocus()) _widget->clearFocus();
  setHasFocus(false);
}

bool FocusNode::primaryFocusIsOutside() const {
  QWidget *focused = QApplication::focusWidget();
  if (!focused) return false;
  if (!_widget) return true;
  return focused != _widget && !_widget->isAncestorOf(focused);
}

void FocusNode::setHasFocus(bool hasFocus) {
  if (_hasFocus == hasFocus) return;
  _hasFocus = hasFocus;
  Q_EMIT focusChanged(hasFocus);
}
