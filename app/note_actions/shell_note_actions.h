#pragma once
// The note actions inside the home window: the host callbacks filled from the window's
// controller, and the one object the window keeps (actions, their dialogs, the store).
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/note_actions/note_action_dialogs.h"
#include "app/note_actions/note_actions.h"

class LocalNotesRepository;
class ShellController;

// The shell's state and commands as the note actions see them. `window` parents the dialogs.
NoteActionsHost shellNoteActionsHost(ShellController &shell, QWidget *window);

class ShellNoteActions {
 public:
  ShellNoteActions(ShellController &shell, std::shared_ptr<NoteActionsStore> store, QWidget *window);

  NoteActions &actions() { return *_actions; }

 private:
  std::unique_ptr<WidgetNoteDialogs> _dialogs;
  std::unique_ptr<NoteActions> _actions;
};
