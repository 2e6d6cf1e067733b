/*
 * Implements the import's store on top of the local notes repository. Each call is handed on to
 * the repository and awaited; only creating notes converts its input first, and the sync flush
 * goes to a callback instead.
 */
#include "app/data/local_notes_repository.h"
#include "app/import/import_store.h"

namespace detail_local_import_store {

class LocalImportStore final : public ImportStore {
 public:
  LocalImportStore(std::shared_ptr<LocalNotesRepository> repo, std::function<QCoro::Task<>()> flush)
      : _repo(std::move(repo)), _flush(std::move(flush)) {}

  QCoro::Task<QList<NoteSignature>> fetchNoteSignatures() override {
    // The task is kept in a named local, here and in the methods below, so it lives in this
    // coroutine's frame until the await has ended.
    auto signaturesFetch = _repo->fetchNoteSignatures();
    co_return co_await std::move(signaturesFetch);
  }
  QCoro::Task<QList<Folder>> fetchFolders() override {
    auto foldersFetch = _repo->fetchFolders();
    co_return co_await std::move(foldersFetch);
  }
  QCoro::Task<QList<NoteMeta>> createImportedNotes(QList<NewImportedNote> notes) override {
    QList<ImportedNoteDraft> drafts;
    // The list is this coroutine's own parameter and the non-const loop detaches it, so moving the
    // content out leaves a caller's list untouched.
    for (NewImportedNote &note : notes) {
      ImportedNoteOptions options;
      options.createdAt = note.created;
      options.updatedAt = note.updated;
      options.searchText = note.searchText;
      options.tags = note.tags;
      drafts.append({note.id, std::move(note.content), note.folderId, note.title, options});
    }
    // All drafts go in one call, which the promise that all or none are stored depends on.
    auto creating = _repo->createImportedNotes(std::move(drafts));
    co_return co_await std::move(creating);
  }
  QCoro::Task<> moveNote(QString id, std::optional<QString> folderId) override {
    auto noteMove = _repo->moveNote(std::move(id), std::move(folderId));
    co_await std::move(noteMove);
  }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString mime) override {
    auto upload = _repo->uploadAttachmentBytes(std::move(bytes), std::move(fileName), std::move(hash), std::move(mime));
    co_return co_await std::move(upload);
  }
  QCoro::Task<std::vector<std::exception_ptr>> addAttachmentRecords(std::vector<NewAttachmentRecord> records) override {
    auto recording = _repo->addAttachmentRecords(std::move(records));
    co_return co_await std::move(recording);
  }
  QCoro::Task<> flushSyncNow() override {
    // Without a callback there is nothing to sync, and the task completes at once.
    if (!_flush) co_return;
    auto syncFlush = _flush();
    co_await std::move(syncFlush);
  }

 private:
  // Shared ownership keeps the repository alive for as long as a run holds this store.
  std::shared_ptr<LocalNotesRepository> _repo;
  std::function<QCoro::Task<>()> _flush;
};

}  // namespace detail_local_import_store

std::shared_ptr<ImportStore> makeLocalImportStore(std::shared_ptr<LocalNotesRepository> repo,
                                                  std::function<QCoro::Task<>()> flushSyncNow) {
  return std::make_shared<detail_local_import_store::LocalImportStore>(std::move(repo), std::move(flushSyncNow));
}
