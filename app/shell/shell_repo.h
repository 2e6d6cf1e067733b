#pragma once
// The data the home window reads and writes, as one interface: the repository interface that the
// note sessions use, plus the local reads and writes of the signed-in user's store. The running
// app answers it from the local-first repository (makeLocalShellRepo); tests answer it from memory.
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "app/data/folder.h"
#include "app/data/kept_for_vault.h"
#include "app/data/note_meta.h"
#include "app/data/note_sort.h"
#include "engine/infra/json.h"

class LocalNotesRepository;
class NotesRepo;

struct ShellTrash {
  QList<Folder> folders;
  QList<NoteMeta> notes;
};

class ShellRepo {
 public:
  virtual ~ShellRepo() = default;

  // The repository interface itself: sessions save through it, and the note operations shared
  // with the server repository (content, rename, touch, shares, shortcuts, versions) go through it.
  virtual std::shared_ptr<NotesRepo> notes() = 0;

  // Local reads.
  virtual QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort) = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchTemplates() = 0;
  virtual QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() = 0;
  virtual QCoro::Task<QList<NoteMeta>> recentNotes() = 0;
  virtual QCoro::Task<QList<NoteMeta>> searchNotes(QString query) = 0;
  virtual QCoro::Task<QList<Folder>> searchFolders(QString query) = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchNotesByTags(QStringList tags) = 0;
  // The first `count` of fetchNotesByTags, for a list that shows before the whole answer is read.
  virtual QCoro::Task<QList<NoteMeta>> fetchNewestNotesByTags(QStringList tags, int count) = 0;
  virtual QCoro::Task<ShellTrash> fetchDeleted() = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort sort) = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) = 0;

  // Local writes.
  virtual QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title) = 0;
  // A new note that holds `content` from the start (its search text with it).
  virtual QCoro::Task<NoteMeta> createNoteWithContent(std::optional<QString> folderId, QString title, Json content,
                                                      QString searchText);
  virtual QCoro::Task<> setNoteTags(QString id, QStringList tags) = 0;
  virtual QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash) = 0;
  virtual QCoro::Task<> restoreNote(QString id) = 0;
  virtual QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId) = 0;
  virtual QCoro::Task<> updateFolderSort(QString id, NoteSort sort) = 0;
  virtual QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash) = 0;
  virtual QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) = 0;
  virtual QCoro::Task<> renameFolder(QString id, QString name) = 0;
  virtual QCoro::Task<> softDeleteFolder(QString id) = 0;
  virtual QCoro::Task<> restoreFolder(QString id) = 0;
  // Removes the local copy of a note that now lives elsewhere (moved into the vault), without
  // anything to sync.
  virtual QCoro::Task<> forgetLocalNote(QString id) {
    Q_UNUSED(id);
    co_return;
  }
  // Changes of notes moved into the vault on another device, kept here by the sync until the vault
  // takes them (kept_for_vault.h), oldest first; and forgetting one once the vault holds it.
  virtual QCoro::Task<std::vector<ChangeKeptForVault>> changesKeptForVault() { co_return {}; }
  virtual QCoro::Task<> forgetChangeKeptForVault(ChangeKeptForVault change) {
    Q_UNUSED(change);
    co_return;
  }
};

std::shared_ptr<ShellRepo> makeLocalShellRepo(std::shared_ptr<LocalNotesRepository> repo);
