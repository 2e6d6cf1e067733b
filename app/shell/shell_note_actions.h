#pragma once
// The note actions inside the home window: the host callbacks filled from the window's
// controller, and the one object the window keeps (actions, their dialogs, the store).
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/editing/note_link_picker.h"
#include "app/note_actions/note_action_dialogs.h"
#include "app/note_actions/note_actions.h"
#include "app/shell/editor_pane.h"

class LocalNotesRepository;
class NoteListView;
class ShellController;
class SidebarView;
class TemplatesPanel;

// What the note-link picker offers inside the window: the window's folders, recent, shared and
// shortcut notes, and the repository for a folder's notes and for searching.
NoteLinkPickerSources shellNoteLinkSources(ShellController &shell);

// The shell's state and commands as the note actions see them. `window` parents the dialogs.
NoteActionsHost shellNoteActionsHost(ShellController &shell, QWidget *window);

// Installs itself as the window's note creator and trash loader while it lives.
class ShellNoteActions {
 public:
  // `shareDialog` is the note menu's "Share" (nothing without it).
  ShellNoteActions(ShellController &shell, std::shared_ptr<NoteActionsStore> store, QWidget *window,
                   std::function<QCoro::Task<>(NoteMeta note, std::optional<QString> ownerName)> shareDialog = {});
  ~ShellNoteActions();

  NoteActions &actions() { return *_actions; }
  // The attachment upload, the note-link opener and the note-link picker of the window's pages;
  // they do nothing once this object is gone.
  ShellEditorPageHooks editorPageHooks();
  // The note list's row menu, the selection bar's move and delete and the folder's gallery.
  void connectNoteList(NoteListView &view);
  // The sidebar footer's "Empty trash".
  void connectSidebar(SidebarView &view);
  // The templates mode of the middle column: its rows follow the window's templates and open note.
  void connectTemplatesPanel(TemplatesPanel &panel);

 private:
  QPointer<ShellController> _shell;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  std::unique_ptr<WidgetNoteDialogs> _dialogs;
  std::unique_ptr<NoteActions> _actions;
};
