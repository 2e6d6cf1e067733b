#pragma once
// Templates: saving a note as one, editing and deleting one, and a new note from one in a chosen
// folder with its date and time placeholders filled in.
#include <QList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/data/note_meta.h"

struct NoteActionsEnv;

// Depth first from the root, children by lower-cased name; folders whose parent chain does not
// reach the root (a missing parent or a loop) are left out.
QList<FolderTreeEntry> orderedOwnFolders(const QList<Folder> &folders);

class TemplateActions {
 public:
  explicit TemplateActions(std::shared_ptr<const NoteActionsEnv> env) : _env(std::move(env)) {}

  QCoro::Task<> openTemplateForEdit(NoteMeta templateNote);
  QCoro::Task<> deleteTemplate(NoteMeta templateNote);
  QCoro::Task<> newFromTemplate(NoteMeta templateNote);
  // A template row's menu: "edit" (opens it without the hint), "use" (a new note from it),
  // "delete"; anything else does nothing.
  QCoro::Task<> onRowMenuAction(NoteMeta templateNote, QString value);
  QCoro::Task<> saveNoteAsTemplate(NoteMeta note);
  // The open note.
  QCoro::Task<> saveAsTemplate();

  // Shows the hint that a template (not a note based on it) is being edited.
  std::function<void(const QString &text)> flash;

 private:
  QCoro::Task<> createTemplateFrom(Json content, QString title);
  std::shared_ptr<const NoteActionsEnv> _env;
};
