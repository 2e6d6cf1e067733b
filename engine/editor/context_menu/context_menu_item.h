#pragma once
// One entry of the editor's context menu, and the standard group: Cut, Copy, Paste. Menus take
// the standard entries by position (0 cut, 1 copy, 2 paste).
#include <QList>
#include <QString>
#include <functional>

class EditorState;

struct ContextMenuItem {
  // The display name, read each time (so it follows the current language).
  std::function<QString()> nameGetter;
  std::function<void(EditorState &editorState)> onPressed;
  // Empty: always shown; otherwise a menu hides the entry when it answers false.
  std::function<bool(EditorState &editorState)> isApplicable;

  QString name() const { return nameGetter ? nameGetter() : QString(); }
};
using ContextMenuGroups = QList<QList<ContextMenuItem>>;

// One group: cut, copy, paste.
ContextMenuGroups standardContextMenuItems();
