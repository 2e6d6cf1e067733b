#pragma once
// The editor's context menu view: the groups of entries one after the other, a rule between
// groups, entries whose `isApplicable` answers false left out. Choosing an entry runs it with the
// editor state and closes the menu.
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

 private:
  QList<QAbstractButton *> _entries;
};

// The editor's context menu builder over these groups (for `TesselEditorSettings::contextMenuBuilder`).
ContextMenuBuilder contextMenuBuilderFor(ContextMenuGroups groups);
