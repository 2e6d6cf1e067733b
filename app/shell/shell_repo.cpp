#include "app/shell/shell_repo.h"

#include "app/data/local/local_dao.h"
#include "app/data/local_notes_repository.h"

namespace detail_shell_repo {

class LocalShellRepo final : public ShellRepo {
 public:
  explicit LocalShellRepo(std::shared_ptr<LocalNotesRepository> repo) : _repo(std::move(repo)) {}

  std::shared_ptr<NotesRepo> notes() override { return _repo; }
  QCoro::Task<> forgetLocalNote(QString id) override {
    auto purging = _repo->dao().purgeNoteLocal(std::move(id));
    co_await std::move(purging);
  }

  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort) override {
    auto awaited1 = _repo->fetchNotes(std::move(folderId), sort);
    co_return co_await std::move(awaited1);
  }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override {
    auto awaited = _repo->fetchTemplates();
    co_return co_await std::move(awaited);
  }
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() override {
    auto awaited3 = _repo->fetchAllTags();
    co_return co_await std::move(awaited3);
  }
  QCoro::Task<QList<NoteMeta>> recentNotes() override {
    auto awaited = _repo->dao().recentNotes();
    co_return co_await std::move(awaited);
  }
  QCoro::Task<QList<NoteMeta>> searchNotes(QString query) override {
    auto awaited5 = _repo->searchNotes(std::move(query));
    co_return co_await std::move(awaited5);
  }
  QCoro::Task<QList<Folder>> searchFolders(QString query) override {
    auto awaited6 = _repo->searchFolders(std::move(query));
    co_return co_await std::move(awaited6);
  }
  QCoro::Task<QList<NoteMeta>> fetchNotesByTags(QStringList tags) override {
    auto awaited7 = _repo->fetchNotesByTags(std::move(tags), false);
    co_return co_await std::move(awaited7);
  }
  QCoro::Task<ShellTrash> fetchDeleted() override {
    auto awaited8 = _repo->fetchDeleted();
    DeletedItems items = co_await std::move(awaited8);
    co_return ShellTrash{std::move(items.folders), std::move(items.notes)};
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort sort) override {
    auto awaited9 = _repo->fetchSharedFolderNotes(std::move(folderId), sort);
    co_return co_await std::move(awaited9);
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) override {
    auto awaited10 = _repo->fetchSharedNotesByIds(std::move(ids));
    co_return co_await std::move(awaited10);
  }
  QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title) override {
    auto awaited11 = _repo->createNote(std::move(folderId), std::move(title));
    co_return co_await std::move(awaited11);
  }
  QCoro::Task<> setNoteTags(QString id, QStringList tags) override {
    auto awaited12 = _repo->setNoteTags(std::move(id), std::move(tags));
    co_await std::move(awaited12);
  }
  QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString> hash) override {
    auto awaited13 = _repo->setNoteLocked(std::move(id), locked, std::move(hash));
    co_await std::move(awaited13);
  }
  QCoro::Task<> restoreNote(QString id) override {
    auto awaited = _repo->restoreNote(std::move(id));
    co_await std::move(awaited);
  }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId) override {
    auto awaited15 = _repo->createFolder(std::move(name), std::move(parentId));
    co_return co_await std::move(awaited15);
  }
  QCoro::Task<> updateFolderSort(QString id, NoteSort sort) override {
    auto awaited16 = _repo->updateFolderSort(std::move(id), sort);
    co_await std::move(awaited16);
  }
  QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> hash) override {
    auto awaited17 = _repo->setFolderLocked(std::move(id), locked, std::move(hash));
    co_await std::move(awaited17);
  }
  QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) override {
    auto awaited18 = _repo->moveFolder(std::move(id), std::move(parentId));
    co_await std::move(awaited18);
  }
  QCoro::Task<> renameFolder(QString id, QString name) override {
    auto awaited19 = _repo->renameFolder(std::move(id), std::move(name));
    co_await std::move(awaited19);
  }
  QCoro::Task<> softDeleteFolder(QString id) override {
    auto awaited = _repo->softDeleteFolder(std::move(id));
    co_await std::move(awaited);
  }
  QCoro::Task<> restoreFolder(QString id) override {
    auto awaited = _repo->restoreFolder(std::move(id));
    co_await std::move(awaited);
  }

 private:
  std::shared_ptr<LocalNotesRepository> _repo;
};

}  // namespace detail_shell_repo

std::shared_ptr<ShellRepo> makeLocalShellRepo(std::shared_ptr<LocalNotesRepository> repo) {
  return std::make_shared<detail_shell_repo::LocalShellRepo>(std::move(repo));
}
