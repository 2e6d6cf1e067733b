#pragma once
// The editor's context menu view: the groups of entries one after the other, a rule between
// groups, entries whose `isApplicable` answers false left out. Choosing an entry runs it with the
// editor state and closes the menu. It opens 10 right of and 10 below the pointer.
#include <QFrame>
#include <functional>

#include "engine/editor/context_menu/context_menu_item.h"
#include "engine/editor/editor_component/service/selection/desktop_selection_service.h"

class QAbstractButton;

class ContextMenu final : public QFrame {
  Q_OBJECT
 public:
  ContextMenu(const ContextMenuGroups &groups, EditorState &editorState, std::function<void()> close,
              QWidget *parent = nullptr);

  // The entry buttons in menu order.
  QList<QAbstractButton *> entries() const { return _entries; }

 protected:
  // Opened near an edge of the editor, the menu flips above the pointer or moves inwards rather
  // than being cut off.
  void showEvent(QShowEvent *event) override;

 private:
  QList<QAbstractButton *> _entries;
  bool _placed = false;
};

// The editor's context menu builder over these groups (for `TesselEditorSettings::contextMenuBuilder`).
ContextMenuBuilder contextMenuBuilderFor(ContextMenuGroups groups);
