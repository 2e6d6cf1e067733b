#pragma once
// Moving notes between folders with the folder chooser. A note that enters an agent workspace is
// stored as Markdown (after a warning when something would be lost, and with its document kept
// as a version); a note that leaves one becomes a document again.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/note_actions/folder_chooser_model.h"

struct NoteActionsEnv;

class NoteMover {
 public:
  explicit NoteMover(std::shared_ptr<const NoteActionsEnv> env) : _env(std::move(env)) {}

  // The chooser over `source`, or over the own folders (then the choice is remembered).
  QCoro::Task<std::optional<FolderChoice>> chooseFolder(bool allowRoot = true,
                                                        std::optional<QString> excludeFolderId = std::nullopt,
                                                        std::optional<QList<Folder>> source = std::nullopt);
  QCoro::Task<> moveNotes(QStringList noteIds, std::optional<QString> targetFolderId);
  QCoro::Task<> moveSharedNote(NoteMeta note);
  // Whether the note was moved.
  QCoro::Task<bool> moveNoteIntoWorkspace(QString noteId, std::optional<QString> targetFolderId);
  QCoro::Task<> moveNoteOutOfWorkspace(QString noteId, std::optional<QString> targetFolderId);
  bool isWorkspaceNote(const NoteMeta &note) const;

  const std::optional<QString> &lastChosenFolderId() const { return _lastChosenFolderId; }

 private:
  std::shared_ptr<const NoteActionsEnv> _env;
  std::optional<QString> _lastChosenFolderId;
};
