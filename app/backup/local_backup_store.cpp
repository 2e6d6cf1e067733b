/*
 * Adapts the local notes repository to the interface that backup and restore work against. Most
 * calls pass straight through, with their by-value parameters moved into the repository's call and
 * its task awaited. The adapter's own work is dropping trashed folders and notes, ordering the
 * folders, turning unusable content into an empty object and filling in the options of a created
 * note. Notes and templates are created through one private helper that takes a template flag.
 */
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
    // The sync function is optional: without one the call completes at once and reports no error.
    if (!_flush) co_return;
    auto flushing = _flush();
    co_await std::move(flushing);
  }

  QCoro::Task<QList<Folder>> fetchFolders() override {
    const QList<Folder> all = co_await _repo->fetchFolders();
    QList<Folder> kept;
    for (const Folder &folder : all)
      if (!folder.deletedAt) kept.append(folder);
    // Stable, so folders of the same name keep the repository's order. QString's own comparison
    // goes by code unit and heeds case: "Zoo" comes before "apple".
    std::stable_sort(kept.begin(), kept.end(), [](const Folder &a, const Folder &b) { return a.name < b.name; });
    co_return kept;
  }
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId) override {
    // The repository does the sorting; the loop below only leaves notes out, so the title order
    // survives. An absent folder id is passed on as it is.
    auto folderNotes = _repo->fetchNotes(std::move(folderId), NoteSort(NoteSort::titleAsc));
    const QList<NoteMeta> listed = co_await std::move(folderNotes);
    QList<NoteMeta> kept;
    for (const NoteMeta &note : listed)
      if (!note.deletedAt) kept.append(note);
    co_return kept;
  }
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override {
    auto templates = _repo->fetchTemplates();
    co_return co_await std::move(templates);
  }
  QCoro::Task<Json> fetchNoteContent(QString noteId) override {
    auto storedContent = _repo->fetchNoteContent(std::move(noteId));
    Json content = co_await std::move(storedContent);
    // Anything but a JSON object, null and arrays included, becomes {}, so a caller can look up
    // members without testing the type first.
    co_return content.is_object() ? content : Json::object();
  }
  QCoro::Task<QHash<QString, QList<Attachment>>> fetchAttachmentsForNotes(QStringList noteIds) override {
    auto attachmentsByNote = _repo->fetchAttachmentsForNotes(std::move(noteIds));
    co_return co_await std::move(attachmentsByNote);
  }
  QCoro::Task<QList<Attachment>> fetchAttachments(QString noteId) override {
    auto attachments = _repo->fetchAttachments(std::move(noteId));
    co_return co_await std::move(attachments);
  }
  QCoro::Task<QByteArray> downloadAttachment(QString storagePath) override {
    auto downloaded = _repo->downloadAttachment(std::move(storagePath));
    co_return co_await std::move(downloaded);
  }
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) override {
    auto createdFolder = _repo->createFolder(std::move(name), std::move(parentId), agentWorkspace);
    co_return co_await std::move(createdFolder);
  }
  QCoro::Task<NoteMeta> createNote(NewImportedNote note) override {
    auto created = create(std::move(note), false);
    co_return co_await std::move(created);
  }
  QCoro::Task<NoteMeta> createTemplate(NewImportedNote note) override {
    auto created = create(std::move(note), true);
    co_return co_await std::move(created);
  }
  QCoro::Task<> updateNote(QString id, Json content, QString format, QString searchText, QString title) override {
    auto updated = _repo->updateNote(std::move(id), std::move(content), std::move(format), std::move(searchText),
                               std::move(title));
    co_await std::move(updated);
  }
  QCoro::Task<> setNoteTags(QString id, QStringList tags) override {
    auto tagsSet = _repo->setNoteTags(std::move(id), std::move(tags));
    co_await std::move(tagsSet);
  }
  QCoro::Task<QString> uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString mime) override {
    auto uploadedPath = _repo->uploadAttachmentBytes(std::move(bytes), std::move(fileName), std::move(hash),
                                                    std::move(mime));
    co_return co_await std::move(uploadedPath);
  }
  QCoro::Task<> addAttachmentRecord(QString fileName, QString hash, QString mime, QString noteId, qint64 sizeBytes,
                                    QString storagePath) override {
    auto recordAdded = _repo->addAttachmentRecord(std::move(fileName), std::move(hash), std::move(mime), std::move(noteId),
                                        sizeBytes, std::move(storagePath));
    co_await std::move(recordAdded);
  }

 private:
  // The times, search text and tags travel in the options, so a restored note is created with the
  // times it is given here. They are copied out of `note` first; the content, folder and title are
  // moved out of it afterwards, and nothing reads those three again.
  QCoro::Task<NoteMeta> create(NewImportedNote note, bool isTemplate) {
    ImportedNoteOptions options;
    options.createdAt = note.created;
    options.updatedAt = note.updated;
    options.searchText = note.searchText;
    options.tags = note.tags;
    options.isTemplate = isTemplate;
    // A template gets no folder even when `note.folderId` is set, which is how createTemplate
    // keeps its promise to ignore that field.
    auto createdNote = _repo->createImportedNote(std::move(note.content), isTemplate ? std::nullopt : std::move(note.folderId),
                                                 std::move(note.title), std::move(options));
    co_return co_await std::move(createdNote);
  }

  std::shared_ptr<LocalNotesRepository> _repo;
  std::function<QCoro::Task<>()> _flush;
};

}  // namespace detail_local_backup_store

// `repo` is used without a null check, so it must be set; the store shares its ownership.
// `flushSyncNow` may be empty, which turns the store's flush into a no-op.
std::shared_ptr<BackupStore> makeLocalBackupStore(std::shared_ptr<LocalNotesRepository> repo,
                                                  std::function<QCoro::Task<>()> flushSyncNow) {
  return std::make_shared<detail_local_backup_store::LocalBackupStore>(std::move(repo), std::move(flushSyncNow));
}
