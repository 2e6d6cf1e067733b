#include "app/shell/shell_repo.h"

#include "app/data/local/local_dao.h"
#include "app/data/local_notes_repository.h"

namespace detail_shell_repo {

class LocalShellRepo final : public ShellRepo {
 public:
  explicit LocalShellRepo(std::shared_ptr<LocalNotesRepository> repo) : _repo(std::move(repo)) {}

  std::shared_ptr<NotesRepo> notes() override { return _repo; }

  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort) override {
    co_return co_await _repo->fetchNotes(std::move(folderId), sort);
  }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override { co_return co_await _repo->fetchTemplates(); }
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() override {
    co_return co_await _repo->fetchAllTags();
  }
  QCoro::Task<QList<NoteMeta>> recentNotes() override { co_return co_await _repo->dao().recentNotes(); }
  QCoro::Task<QList<NoteMeta>> searchNotes(QString query) override {
    co_return co_await _repo->searchNotes(std::move(query));
  }
  QCoro::Task<QList<Folder>> searchFolders(QString query) override {
    co_return co_await _repo->searchFolders(std::move(query));
  }
  QCoro::Task<QList<NoteMeta>> fetchNotesByTags(QStringList tags) override {
    co_return co_await _repo->fetchNotesByTags(std::move(tags), false);
  }
  QCoro::Task<ShellTrash> fetchDeleted() override {
    DeletedItems items = co_await _repo->fetchDeleted();
    co_return ShellTrash{std::move(items.folders), std::move(items.notes)};
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort sort) override {
    co_return co_await _repo->fetchSharedFolderNotes(std::move(folderId), sort);
  }
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) override {
    co_return co_await _repo->fetchSharedNotesByIds(std::move(ids));
  }
  QCoro::Task<NoteMeta> createNote(std::optional<QString> folderId, QString title) override {
    co_return co_await _repo->createNote(std::move(folderId), std::move(title));
  }
  QCoro::Task<> setNoteTags(QString id, QStringList tags) override {
    co_await _repo->setNoteTags(std::move(id), std::move(tags));
  }
  QCoro::Task<> setNoteLocked(QString id, bool locked, std::optional<QString> hash) override {
    co_await _repo->setNoteLocked(std::move(id), locked, std::move(hash));
  }
  QCoro::Task<> restoreNote(QString id) override { co_await _repo->restoreNote(std::move(id)); }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId) override {
    co_return co_await _repo->createFolder(std::move(name), std::move(parentId));
  }
  QCoro::Task<> updateFolderSort(QString id, NoteSort sort) override {
    co_await _repo->updateFolderSort(std::move(id), sort);
  }
  QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> hash) override {
    co_await _repo->setFolderLocked(std::move(id), locked, std::move(hash));
  }
  QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) override {
    co_await _repo->moveFolder(std::move(id), std::move(parentId));
  }
  QCoro::Task<> renameFolder(QString id, QString name) override {
    co_await _repo->renameFolder(std::move(id), std::move(name));
  }
  QCoro::Task<> softDeleteFolder(QString id) override { co_await _repo->softDeleteFolder(std::move(id)); }
  QCoro::Task<> restoreFolder(QString id) override { co_await _repo->restoreFolder(std::move(id)); }

 private:
  std::shared_ptr<LocalNotesRepository> _repo;
};

}  // namespace detail_shell_repo

std::shared_ptr<ShellRepo> makeLocalShellRepo(std::shared_ptr<LocalNotesRepository> repo) {
  return std::make_shared<detail_shell_repo::LocalShellRepo>(std::move(repo));
}
