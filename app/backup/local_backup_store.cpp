#include <algorithm>

#include "app/backup/backup_store.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_sort.h"

namespace detail_local_backup_store {

class LocalBackupStore final : public BackupStore {
 public:
  LocalBackupStore(std::shared_ptr<LocalNotesRepository> repo, std::function<QCoro::Task<>()> flush)
      : _repo(std::move(repo)), _flush(std::move(flush)) {}
  QCoro::Task<> flushSyncNow() override {
    if (!_flush) co_return;
    auto flushing = _flush();
    co_await std::move(flushing);
  }

  QCoro::Task<QList<Folder>> fetchFolders() override {
    const QList<Folder> all = co_await _repo->fetchFolders();
    QList<Folder> kept;
    for (const Folder &folder : all)
      if (!folder.deletedAt) kept.append(folder);
    std::stable_sort(kept.begin(), kept.end(), [](const Folder &a, const Folder &b) { return a.name < b.name; });
    co_return kept;
  }
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId) override {
    auto awaited0 = _repo->fetchNotes(std::move(folderId), NoteSort(NoteSort::titleAsc));
    const QList<NoteMeta> listed = co_await std::move(awaited0);
    QList<NoteMeta> kept;
    for (const NoteMeta &note : listed)
      if (!note.deletedAt) kept.append(note);
    co_return kept;
  }
  QCoro::Task<Json> fetchNoteContent(QString noteId) override {
    auto awaited1 = _repo->fetchNoteContent(std::move(noteId));
    Json content = co_await std::move(awaited1);
    co_return content.is_object() ? content : Json::object();
  }
  QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList noteIds) override {
    auto awaited2 = _repo->fetchAttachmentsForNotes(std::move(noteIds));
    co_return co_await std::move(awaited2);
  }
  QCoro::Task<QList<Attachment>> fetchAttachments(QString noteId) override {
    auto awaited3 = _repo->fetchAttachments(std::move(noteId));
    co_return co_await std::move(awaited3);
  }
  QCoro::Task<QByteArray> downloadAttachment(QString storagePath) override {
    auto awaited4 = _repo->downloadAttachment(std::move(storagePath));
    co_return co_await std::move(awaited4);
  }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) override {
    auto awaited5 = _repo->createFolder(std::move(name), std::move(parentId), agentWorkspace);
    co_return co_await std::move(awaited5);
  }
  QCoro::Task<NoteMeta> createNote(NewImportedNote note) override {
    ImportedNoteOptions options;
    options.createdAt = note.created;
    options.updatedAt = note.updated;
    options.searchText = note.searchText;
    options.tags = note.tags;
    auto awaited6 = _repo->createImportedNote(std::move(note.content), std::move(note.folderId),
                                                 std::move(note.title), std::move(options));
    co_return co_await std::move(awaited6);
  }
  QCoro::Task<> updateNote(QString id, Json content, QString format, QString searchText, QString title) override {
    auto awaited7 = _repo->updateNote(std::move(id), std::move(content), std::move(format), std::move(searchText),
                               std::move(title));
    co_await std::move(awaited7);
  }
  QCoro::Task<> setNoteTags(QString id, QStringList tags) override {
    auto awaited8 = _repo->setNoteTags(std::move(id), std::move(tags));
    co_await std::move(awaited8);
  }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString mime) override {
    auto awaited9 = _repo->uploadAttachmentBytes(std::move(bytes), std::move(fileName), std::move(hash),
                                                    std::move(mime));
    co_return co_await std::move(awaited9);
  }
  QCoro::Task<> addAttachmentRecord(QString fileName, QString hash, QString mime, QString noteId, qint64 sizeBytes,
                                    QString storagePath) override {
    auto awaited10 = _repo->addAttachmentRecord(std::move(fileName), std::move(hash), std::move(mime), std::move(noteId),
                                        sizeBytes, std::move(storagePath));
    co_await std::move(awaited10);
  }

 private:
  std::shared_ptr<LocalNotesRepository> _repo;
  std::function<QCoro::Task<>()> _flush;
};

}  // namespace detail_local_backup_store

std::shared_ptr<BackupStore> makeLocalBackupStore(std::shared_ptr<LocalNotesRepository> repo,
                                                  std::function<QCoro::Task<>()> flushSyncNow) {
  return std::make_shared<detail_local_backup_store::LocalBackupStore>(std::move(repo), std::move(flushSyncNow));
}
