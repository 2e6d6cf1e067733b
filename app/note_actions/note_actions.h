#pragma once
// The note actions as one object the home shell owns: the note menu of a note and its
// dispatcher, and every action group. Made once per shell with the store, the shell's callbacks
// and the dialogs; nothing here touches a widget.
#include <QList>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/data/note_meta.h"
#include "app/note_actions/checked_todo_actions.h"
#include "app/note_actions/gallery_actions.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_commands.h"
#include "app/note_actions/note_menu.h"
#include "app/note_actions/note_mover.h"
#include "app/note_actions/template_actions.h"
#include "app/note_actions/trash_controller.h"
#include "app/note_actions/version_history.h"

class NoteActions {
 public:
  NoteActions(std::shared_ptr<NoteActionsStore> store, NoteActionsHost host, NoteDialogs &dialogs, Clock &clock);

  const NoteActionsEnv &env() const { return *_env; }
  std::shared_ptr<const NoteActionsEnv> sharedEnv() const { return _env; }

  QList<NoteMenuEntry> noteMenuItems(const NoteMeta &note) const;
  // Runs the entry's command; a failure is shown as a transient message, never thrown.
  QCoro::Task<> onNoteMenuAction(NoteMeta note, QString value);
  // Starts an action from a slot or an event handler: failures are shown, never thrown.
  void run(QCoro::Task<> task) const;

  NoteCommands commands;
  NoteMover mover;
  TrashController trash;
  VersionHistory versions;
  TemplateActions templates;
  CheckedTodoActions checkedTodos;
  GalleryActions gallery;

 private:
  explicit NoteActions(std::shared_ptr<NoteActionsEnv> env);
  std::shared_ptr<NoteActionsEnv> _env;
};
