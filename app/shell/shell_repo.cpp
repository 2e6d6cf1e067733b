/*
 * Answers the home window's data interface from the local-first repository. The factory at the end
 * wraps a shared LocalNotesRepository in LocalShellRepo, whose methods forward to that repository,
 * to its dao or to free functions on the dao's database. notes() hands out the same repository
 * object, so what a session saves and what the window reads go through one store. The base class
 * has one method body here, a two-step way to create a filled note, which LocalShellRepo replaces
 * with a single call.
 */
#include "app/shell/shell_repo.h"

#include "app/data/local/local_dao.h"
#include "app/data/local_notes_repository.h"
#include "app/data/notes_repo.h"

// Fallback for an implementation without a combined write: it waits for the new note because the
// second step needs its id, then saves the content and search text through notes(). Until that
// second write ends the note exists without its content, and if the write throws, the caller gets
// the exception and nothing here removes the note. The returned meta is the one from createNote,
// taken before the content was written.
QCoro::Task<NoteMeta> ShellRepo::createNoteWithContent(std::optional<QString> folderId, QString title, Json content,
                                                      QString searchText) {
  auto creation = createNote(std::move(folderId), std::move(title));
  NoteMeta note = co_await std::move(creation);
  auto write = notes()->updateNote(note.id, std::move(content), std::nullopt, std::move(searchText));
  co_await std::move(write);
  co_return note;
}

namespace detail_shell_repo {

// A suspended task holds only a plain pointer to this object and no share of the repository, so
// the caller keeps one of them alive until the task has finished.
class LocalShellRepo final : public ShellRepo {
 public:
  explicit LocalShellRepo(std::shared_ptr<LocalNotesRepository> repo) : _repo(std::move(repo)) {}

  // The returned pointer shares ownership, so a session may keep it longer than this object lives.
  std::shared_ptr<NotesRepo> notes() override { return _repo; }
  QCoro::Task<> forgetLocalNote(QString id) override {
    auto purging = _repo->dao().purgeNoteLocal(std::move(id));
    co_await std::move(purging);
  }
  QCoro::Task<std::vector<ChangeKeptForVault>> changesKeptForVault() override {
    // The leading :: selects the free function from kept_for_vault.h. Without it the name finds
    // this method first, which takes no database, and the call does not compile.
    auto reading = ::changesKeptForVault(_repo->dao().db());
    co_return co_await std::move(reading);
  }
  QCoro::Task<> forgetChangeKeptForVault(ChangeKeptForVault change) override {
    // Needs the :: for the same reason: the method of that name hides the free function inside the
    // class.
    auto forgetting = ::forgetChangeKeptForVault(_repo->dao().db(), std::move(change));
    co_await std::move(forgetting);
  }

  // The parameters arrive by value and live in the coroutine's frame, so moving them on leaves
  // nothing that refers to the caller's variables after a suspension. The other forwards follow
  // the same pattern.
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort) override {
    auto notesFetch = _repo->fetchNotes(std::move(folderId), sort);
    co_return co_await std::move(notesFetch);
  }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override {
    auto templatesFetch = _repo->fetchTemplates();
    co_return co_await std::move(templatesFetch);
  }
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() override {
    auto tagsFetch = _repo->fetchAllTags();
    co_return co_await std::move(tagsFetch);
  }
  QCoro::Task<QList<NoteMeta>> recentNotes() override {
    auto recentFetch = _repo->dao().recentNotes();
    co_return co_await std::move(recentFetch);
  }
  QCoro::Task<QList<NoteMeta>> searchNotes(QString query) override {
    auto notesFetch = _repo->searchNotes(std::move(query));
    co_return co_await std::move(notesFetch);
  }
  QCoro::Task<QList<Folder>> searchFolders(QString query) override {
    auto foldersFetch = _repo->searchFolders(std::move(query));
    co_return co_await std::move(foldersFetch);
  }
  QCoro::Task<QList<NoteMeta>> fetchNotesByTags(QStringList tags) override {
    auto notesFetch = _repo->fetchNotesByTags(std::move(tags), false);
    co_return co_await std::move(notesFetch);
  }
  QCoro::Task<QList<NoteMeta>> fetchNewestNotesByTags(QStringList tags, int count) override {
    auto notesFetch = _repo->fetchNewestNotesByTags(std::move(tags), count);
    co_return co_await std::move(notesFetch);
  }
  QCoro::Task<ShellTrash> fetchDeleted() override {
    auto deletedFetch = _repo->fetchDeleted();
    DeletedItems items = co_await std::move(deletedFetch);
    // Repacks the data layer's result into the window's own type. The values follow the field
    // order of ShellTrash, folders before notes.
    co_return ShellTrash{std::move(items.folders), std::move(items.notes)};
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort sort) override {
    auto notesFetch = _repo->fetchSharedFolderNotes(std::move(folderId), sort);
    co_return co_await std::move(notesFetch);
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) override {
    auto notesFetch = _repo->fetchSharedNotesByIds(std::move(ids));
    co_return co_await std::move(notesFetch);
  }
  QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title) override {
    auto creation = _repo->createNote(std::move(folderId), std::move(title));
    co_return co_await std::move(creation);
  }
  QCoro::Task<NoteMeta> createNoteWithContent(std::optional<QString> folderId, QString title, Json content,
                                              QString searchText) override {
    // One write: the note never stands empty in the store.
    ImportedNoteOptions options;
    // The search text is the one option set here; the others keep their defaults. `options` is a
    // local of this coroutine, so it lives until the awaited creation is done.
    options.searchText = std::move(searchText);
    auto creation = _repo->createImportedNote(std::move(content), std::move(folderId), std::move(title), options);
    co_return co_await std::move(creation);
  }
  QCoro::Task<> setNoteTags(QString id, QStringList tags) override {
    auto tagging = _repo->setNoteTags(std::move(id), std::move(tags));
    co_await std::move(tagging);
  }
  QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString> hash) override {
    // The optional hash is passed on as it came, so the repository decides what a missing one
    // means.
    auto locking = _repo->setNoteLocked(std::move(id), locked, std::move(hash));
    co_await std::move(locking);
  }
  QCoro::Task<> restoreNote(QString id) override {
    auto restoring = _repo->restoreNote(std::move(id));
    co_await std::move(restoring);
  }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId) override {
    auto creation = _repo->createFolder(std::move(name), std::move(parentId));
    co_return co_await std::move(creation);
  }
  QCoro::Task<> updateFolderSort(QString id, NoteSort sort) override {
    auto sortChange = _repo->updateFolderSort(std::move(id), sort);
    co_await std::move(sortChange);
  }
  QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> hash) override {
    auto locking = _repo->setFolderLocked(std::move(id), locked, std::move(hash));
    co_await std::move(locking);
  }
  QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) override {
    auto folderMove = _repo->moveFolder(std::move(id), std::move(parentId));
    co_await std::move(folderMove);
  }
  QCoro::Task<> renameFolder(QString id, QString name) override {
    auto folderRename = _repo->renameFolder(std::move(id), std::move(name));
    co_await std::move(folderRename);
  }
  QCoro::Task<> softDeleteFolder(QString id) override {
    auto deleting = _repo->softDeleteFolder(std::move(id));
    co_await std::move(deleting);
  }
  QCoro::Task<> restoreFolder(QString id) override {
    auto restoring = _repo->restoreFolder(std::move(id));
    co_await std::move(restoring);
  }

 private:
  // Set once in the constructor and shared with whoever holds the result of notes().
  std::shared_ptr<LocalNotesRepository> _repo;
};

}  // namespace detail_shell_repo

// `repo` must not be null, since the methods use it without a check. Callers see only the
// interface; the class itself stays local to this file.
std::shared_ptr<ShellRepo> makeLocalShellRepo(std::shared_ptr<LocalNotesRepository> repo) {
  return std::make_shared<detail_shell_repo::LocalShellRepo>(std::move(repo));
}
