/*
 * Forwards the note actions' storage calls to the local notes repository. An operation calls the
 * repository, awaits the task it gets and passes the result or the exception on; nothing is
 * caught, retried or cached here. QCoro starts a coroutine when it is called, so the work begins
 * with the call and not with the caller's co_await. A few operations fill in a fixed argument or
 * reshape one, and the sync request goes to a callback instead of the repository.
 */
#include "app/note_actions/note_actions_store.h"

#include <utility>

#include "app/data/local_notes_repository.h"

// The repository is used without a null check, so it must be set; the sync callback may be empty.
LocalNoteActionsStore::LocalNoteActionsStore(std::shared_ptr<LocalNotesRepository> repo,
                                             std::function<QCoro::Task<>()> flushSync)
    : _repo(std::move(repo)), _flushSync(std::move(flushSync)) {}

QCoro::Task<QList<NoteMeta>> LocalNoteActionsStore::fetchNotes(std::optional<QString> folderId) {
  // The order is fixed to ascending title, so callers cannot ask for another one. A folder of none
  // is passed on as it is.
  auto task = _repo->fetchNotes(folderId, NoteSort::titleAsc);
  co_return co_await std::move(task);
}

QCoro::Task<QList<NoteMeta>> LocalNoteActionsStore::fetchNotesByIds(QStringList ids) {
  auto task = _repo->fetchNotesByIds(ids);
  co_return co_await std::move(task);
}

QCoro::Task<QList<NoteMeta>> LocalNoteActionsStore::fetchSharedNotesByIds(QStringList ids) {
  auto task = _repo->fetchSharedNotesByIds(ids);
  co_return co_await std::move(task);
}

QCoro::Task<QList<Folder>> LocalNoteActionsStore::fetchFolders() {
  auto task = _repo->fetchFolders();
  co_return co_await std::move(task);
}

QCoro::Task<DeletedItems> LocalNoteActionsStore::fetchDeleted() {
  auto task = _repo->fetchDeleted();
  co_return co_await std::move(task);
}

QCoro::Task<Json> LocalNoteActionsStore::fetchNoteContent(QString id) {
  auto task = _repo->fetchNoteContent(id);
  co_return co_await std::move(task);
}

QCoro::Task<NoteMeta> LocalNoteActionsStore::createNote(std::optional<QString> folderId, QString title) {
  auto task = _repo->createNote(folderId, title);
  co_return co_await std::move(task);
}

// The folder is a plain string and not an optional: a shared folder has to be named, so there is
// no case for the top level. The caller decides on the markdown flag.
QCoro::Task<NoteMeta> LocalNoteActionsStore::createNoteInSharedFolder(QString folderId, bool markdown, QString title) {
  auto task = _repo->createNoteInSharedFolder(folderId, markdown, title);
  co_return co_await std::move(task);
}

QCoro::Task<NoteMeta> LocalNoteActionsStore::createImportedNote(Json content, std::optional<QString> folderId, QString title, std::optional<QString> searchText) {
  // The repository takes the search text inside an options object. Only that field is set here, so
  // the other options keep their defaults.
  ImportedNoteOptions options;
  options.searchText = searchText;
  // The content can be moved because this coroutine owns its copy and does not use it again.
  auto task = _repo->createImportedNote(std::move(content), folderId, title, options);
  co_return co_await std::move(task);
}

QCoro::Task<NoteMeta> LocalNoteActionsStore::createFromTemplate(QString templateId, std::optional<QString> folderId) {
  auto task = _repo->createFromTemplate(templateId, folderId);
  co_return co_await std::move(task);
}

QCoro::Task<NoteMeta> LocalNoteActionsStore::createTemplate(Json content, QString title) {
  auto task = _repo->createTemplate(content, title);
  co_return co_await std::move(task);
}

// The suffix arrives translated and with its leading space, for example " (copy)"; nothing is
// added to it here.
QCoro::Task<NoteMeta> LocalNoteActionsStore::duplicateNote(QString id, QString suffix) {
  auto task = _repo->duplicateNote(id, suffix);
  co_return co_await std::move(task);
}

QCoro::Task<std::optional<UtcTime>> LocalNoteActionsStore::updateNote(QString id, Json content, QString searchText, std::optional<QString> title) {
  // The third argument is left empty because this interface has no parameter for it. The search
  // text is not derived here, so the caller has to compute it from the same content.
  auto task = _repo->updateNote(id, std::move(content), std::nullopt, searchText, title);
  co_return co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::renameNote(QString id, QString title) {
  auto task = _repo->renameNote(id, title);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::moveNote(QString id, std::optional<QString> folderId) {
  auto task = _repo->moveNote(id, folderId);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::softDeleteNote(QString id) {
  auto task = _repo->softDeleteNote(id);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::deleteNote(QString id) {
  auto task = _repo->deleteNote(id);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::restoreNote(QString id) {
  auto task = _repo->restoreNote(id);
  co_await std::move(task);
}

// The hash is not checked against the locked flag: the caller has to pair true with a hash and
// false with none.
QCoro::Task<> LocalNoteActionsStore::setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash) {
  auto task = _repo->setNoteLocked(id, locked, lockPinHash);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::convertNoteToDoc(QString id, Json content, std::optional<QString> folderId, QString searchText) {
  auto task = _repo->convertNoteToDoc(id, content, folderId, searchText);
  co_await std::move(task);
}

// The folder comes before the text here but after the content in convertNoteToDoc. Markdown text
// and search text are both strings, so the compiler would accept them swapped.
QCoro::Task<> LocalNoteActionsStore::convertNoteToMarkdown(QString id, std::optional<QString> folderId, QString markdownText, QString searchText) {
  auto task = _repo->convertNoteToMarkdown(id, folderId, markdownText, searchText);
  co_await std::move(task);
}

QCoro::Task<Folder> LocalNoteActionsStore::createFolder(QString name, std::optional<QString> parentId) {
  // The third argument is fixed to false, so the note actions cannot create a folder with that
  // flag set.
  auto task = _repo->createFolder(name, parentId, false);
  co_return co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::updateFolderSort(QString id, NoteSort sort) {
  auto task = _repo->updateFolderSort(id, sort);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::deleteFolder(QString id) {
  auto task = _repo->deleteFolder(id);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::restoreFolder(QString id) {
  auto task = _repo->restoreFolder(id);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::addShortcut(QString noteId) {
  auto task = _repo->addShortcut(noteId);
  co_await std::move(task);
}

// Takes the shortcut's own identifier and not the note's; both are strings, so a mix-up would
// still compile.
QCoro::Task<> LocalNoteActionsStore::removeShortcut(QString shortcutId) {
  auto task = _repo->removeShortcut(shortcutId);
  co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::snapshotNoteVersion(Json content, QString noteId, QString title) {
  auto task = _repo->snapshotNoteVersion(content, noteId, title);
  co_await std::move(task);
}

QCoro::Task<QList<NoteVersion>> LocalNoteActionsStore::fetchVersions(QString noteId) {
  auto task = _repo->fetchVersions(noteId);
  co_return co_await std::move(task);
}

QCoro::Task<VersionContent> LocalNoteActionsStore::fetchVersionContent(QString versionId) {
  auto task = _repo->fetchVersionContent(versionId);
  co_return co_await std::move(task);
}

QCoro::Task<QList<NoteMeta>> LocalNoteActionsStore::fetchBacklinks(QString noteId) {
  auto task = _repo->fetchBacklinks(noteId);
  co_return co_await std::move(task);
}

QCoro::Task<QString> LocalNoteActionsStore::uploadAttachmentBytes(QByteArray bytes, QString fileName, QString hash, QString mime) {
  auto task = _repo->uploadAttachmentBytes(bytes, fileName, hash, mime);
  co_return co_await std::move(task);
}

// Unlike in the upload, the hash may be none here. The storage path is the string that
// uploadAttachmentBytes returned.
QCoro::Task<> LocalNoteActionsStore::addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime, QString noteId, int64_t sizeBytes, QString storagePath) {
  auto task = _repo->addAttachmentRecord(fileName, hash, mime, noteId, sizeBytes, storagePath);
  co_await std::move(task);
}

QCoro::Task<QByteArray> LocalNoteActionsStore::downloadAttachment(QString storagePath) {
  auto task = _repo->downloadAttachment(storagePath);
  co_return co_await std::move(task);
}

QCoro::Task<QUrl> LocalNoteActionsStore::signedAttachmentUrl(QString storagePath) {
  auto task = _repo->signedAttachmentUrl(storagePath);
  co_return co_await std::move(task);
}

QCoro::Task<QUrl> LocalNoteActionsStore::signedAttachmentThumbUrl(QString storagePath) {
  auto task = _repo->signedAttachmentThumbUrl(storagePath);
  co_return co_await std::move(task);
}

// None and an empty string reach the repository as the same value; another identifier goes through
// unchanged.
QCoro::Task<QList<FolderImage>> LocalNoteActionsStore::fetchFolderImages(std::optional<QString> folderId) {
  // The backend reads an empty folder identifier as the root.
  auto task = _repo->fetchFolderImages(folderId.value_or(QString()));
  co_return co_await std::move(task);
}

QCoro::Task<> LocalNoteActionsStore::flushSyncNow() {
  // Without a callback there is no sync to run and the await completes at once, so callers need no
  // check of their own.
  if (!_flushSync) co_return;
  auto task = _flushSync();
  co_await std::move(task);
}
