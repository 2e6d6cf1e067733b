#include "app/data/local_notes_repository.h"

#include <QLoggingCategory>
#include <QUuid>

#include "app/data/notes_repository.h"
#include "app/data/verbinding.h"

namespace {

Q_LOGGING_CATEGORY(lcLocalRepo, "LocalNotesRepository", QtWarningMsg)

QString errorText(std::exception_ptr error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

// Runs a server call whose outcome nobody waits for; it keeps the server repository alive.
QCoro::Task<> runDetached(std::shared_ptr<NotesRepository> online, std::function<QCoro::Task<>(NotesRepository &)> call) {
  try {
    auto task = call(*online);
    co_await std::move(task);
  } catch (...) {
  }
}

}  // namespace

LocalNotesRepository::LocalNotesRepository(LocalDao dao, SyncScheduler scheduler, std::shared_ptr<NotesRepository> online,
                                           AttachmentCache cache, std::function<std::optional<QString>()> signedInUser,
                                           std::shared_ptr<const void> storeLease)
    : _dao(std::move(dao)),
      _scheduler(std::move(scheduler)),
      _online(std::move(online)),
      _cache(std::move(cache)),
      _signedInUser(std::move(signedInUser)),
      _storeLease(std::move(storeLease)) {}

LocalNotesRepository::~LocalNotesRepository() = default;

void LocalNotesRepository::_changed() {
  if (_scheduler) _scheduler(syncDelayMs);
}

template <class T>
QCoro::Task<T> LocalNotesRepository::_onlineRead(std::function<QCoro::Task<T>()> read, T fallback) {
  std::exception_ptr failure;
  try {
    auto task = read();
    T result = co_await std::move(task);
    co_return T(result);
  } catch (...) {
    failure = std::current_exception();
  }
  qCDebug(lcLocalRepo).noquote() << QStringLiteral("LocalNotesRepository: online lees-actie faalde (offline?): ") +
                                        errorText(failure);
  co_return T(fallback);
}

// Local reads.

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchNotes(std::optional<QString> folderId, NoteSort sort) {
  auto step1 = _dao.notes(folderId, sort);
  co_return co_await std::move(step1);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchNotesByIds(QStringList ids) {
  auto step2 = _dao.notesByIds(ids);
  co_return co_await std::move(step2);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchTemplates() {
  auto step = _dao.templates();
  co_return co_await std::move(step);
}

QCoro::Task<std::vector<std::pair<QString, int>>> LocalNotesRepository::fetchAllTags() {
  auto step3 = _dao.allTags();
  co_return co_await std::move(step3);
}

QCoro::Task<QList<Folder>> LocalNotesRepository::fetchFolders() {
  auto step = _dao.folders();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::searchNotes(QString query) {
  auto step = _dao.search(query);
  co_return co_await std::move(step);
}

QCoro::Task<QList<Folder>> LocalNotesRepository::searchFolders(QString query) {
  auto step4 = _dao.searchFolders(query);
  co_return co_await std::move(step4);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchNotesByTags(QStringList tags, bool) {
  auto step5 = _dao.notesByTags(tags);
  co_return co_await std::move(step5);
}

QCoro::Task<DeletedItems> LocalNotesRepository::fetchDeleted() {
  auto step = _dao.deleted();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteSignature>> LocalNotesRepository::fetchNoteSignatures() {
  auto step6 = _dao.noteSignatures();
  co_return co_await std::move(step6);
}

QCoro::Task<std::vector<std::pair<QString, Json>>> LocalNotesRepository::fetchNotesContent(std::optional<QString> folderId) {
  auto step7 = fetchNotes(folderId);
  const QList<NoteMeta> notes = co_await std::move(step7);
  std::vector<std::pair<QString, Json>> out;
  out.reserve(notes.size());
  for (const NoteMeta &note : notes) {
    auto step8 = fetchNoteContent(note.id);
    Json content = co_await std::move(step8);
    out.emplace_back(note.id, std::move(content));
  }
  co_return std::vector<std::pair<QString, Json>>(out);
}

// Local writes.

QCoro::Task<NoteMeta> LocalNotesRepository::createNote(std::optional<QString> folderId, QString title) {
  NewNoteOptions options;
  options.folderId = folderId;
  auto task = _dao.createNote(title, options);
  NoteMeta note = co_await std::move(task);
  _changed();
  co_return NoteMeta(note);
}

QCoro::Task<NoteMeta> LocalNotesRepository::createImportedNote(Json content, std::optional<QString> folderId,
                                                               QString title, ImportedNoteOptions options) {
  NewNoteOptions create;
  create.content = std::move(content);
  create.createdAt = options.createdAt;
  create.folderId = folderId;
  create.searchText = options.searchText;
  create.tags = options.tags;
  create.updatedAt = options.updatedAt;
  auto task = _dao.createNote(title, create);
  NoteMeta note = co_await std::move(task);
  _changed();
  co_return NoteMeta(note);
}

QCoro::Task<NoteMeta> LocalNotesRepository::createFromTemplate(QString templateId, std::optional<QString> folderId) {
  auto step9 = _dao.createFromTemplate(templateId, folderId);
  NoteMeta note = co_await std::move(step9);
  _changed();
  co_return NoteMeta(note);
}

QCoro::Task<NoteMeta> LocalNotesRepository::createTemplate(Json content, QString title) {
  auto step10 = _dao.createTemplate(content, title);
  NoteMeta note = co_await std::move(step10);
  _changed();
  co_return NoteMeta(note);
}

QCoro::Task<NoteMeta> LocalNotesRepository::duplicateNote(QString id, QString suffix) {
  auto step11 = _dao.duplicateNote(id, suffix);
  NoteMeta note = co_await std::move(step11);
  _changed();
  co_return NoteMeta(note);
}

QCoro::Task<> LocalNotesRepository::setNoteTags(QString id, QStringList tags) {
  auto step12 = _dao.setNoteTags(id, tags);
  co_await std::move(step12);
  _changed();
}

QCoro::Task<> LocalNotesRepository::setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash) {
  auto step13 = _dao.setNoteLocked(id, locked, lockPinHash);
  co_await std::move(step13);
  _changed();
}

QCoro::Task<> LocalNotesRepository::restoreNote(QString id) {
  auto step14 = _dao.restoreNote(id);
  co_await std::move(step14);
  _changed();
}

QCoro::Task<> LocalNotesRepository::convertNoteToDoc(QString id, Json content, std::optional<QString> folderId,
                                                     QString searchText) {
  auto step15 = _dao.moveNote(id, folderId);
  co_await std::move(step15);
  auto update = _dao.updateNote(id, content, searchText);
  co_await std::move(update);
  _changed();
}

QCoro::Task<> LocalNotesRepository::convertNoteToMarkdown(QString id, std::optional<QString> folderId,
                                                          QString markdownText, QString searchText) {
  auto step16 = _dao.moveNote(id, folderId);
  co_await std::move(step16);
  Json content = Json::object();
  content["markdown"] = toStd(markdownText);
  auto update = _dao.updateNote(id, content, searchText);
  co_await std::move(update);
  _changed();
}

QCoro::Task<Folder> LocalNotesRepository::createFolder(QString name, std::optional<QString> parentId,
                                                       bool agentWorkspace) {
  if (!agentWorkspace) {
    auto step17 = _dao.createFolder(name, parentId);
    Folder folder = co_await std::move(step17);
    _changed();
    co_return Folder(folder);
  }
  auto create = _online->createFolder(name, parentId, true);
  Folder folder = co_await std::move(create);
  auto step18 = _dao.applyServerFolder(folder);
  co_await std::move(step18);
  _changed();
  co_return Folder(folder);
}

QCoro::Task<> LocalNotesRepository::updateFolderSort(QString id, NoteSort sort) {
  auto step19 = _dao.updateFolderSort(id, sort);
  co_await std::move(step19);
  _changed();
}

QCoro::Task<> LocalNotesRepository::setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash) {
  auto step20 = _dao.setFolderLocked(id, locked, lockPinHash);
  co_await std::move(step20);
  _changed();
}

QCoro::Task<> LocalNotesRepository::moveFolder(QString id, std::optional<QString> parentId) {
  auto step21 = _dao.moveFolder(id, parentId);
  co_await std::move(step21);
  _changed();
}

QCoro::Task<> LocalNotesRepository::renameFolder(QString id, QString name) {
  auto step22 = _dao.renameFolder(id, name);
  co_await std::move(step22);
  _changed();
}

QCoro::Task<> LocalNotesRepository::softDeleteFolder(QString id) {
  auto step23 = _dao.softDeleteFolder(id);
  co_await std::move(step23);
  _changed();
}

QCoro::Task<> LocalNotesRepository::restoreFolder(QString id) {
  auto step24 = _dao.restoreFolder(id);
  co_await std::move(step24);
  _changed();
}

// Routed by presence.

QCoro::Task<std::optional<UtcTime>> LocalNotesRepository::updateNote(QString id, std::optional<Json> content,
                                                                     std::optional<QString> format,
                                                                     std::optional<QString> searchText,
                                                                     std::optional<QString> title) {
  auto exists = _dao.noteExists(id);
  if (co_await std::move(exists)) {
    // The local store keeps no format: a note's kind follows from its content.
    auto write = _dao.updateNote(id, content, searchText, title);
    std::optional<UtcTime> written = co_await std::move(write);
    _changed();
    co_return std::optional<UtcTime>(written);
  }
  auto remote = _online->updateNote(id, content, format, searchText, title);
  co_return co_await std::move(remote);
}

QCoro::Task<> LocalNotesRepository::renameNote(QString id, QString title) {
  auto exists = _dao.noteExists(id);
  if (co_await std::move(exists)) {
    auto step25 = _dao.renameNote(id, title);
    co_await std::move(step25);
    _changed();
  } else {
    auto step26 = _online->renameNote(id, title);
    co_await std::move(step26);
  }
}

QCoro::Task<> LocalNotesRepository::moveNote(QString id, std::optional<QString> folderId) {
  auto exists = _dao.noteExists(id);
  if (co_await std::move(exists)) {
    auto step27 = _dao.moveNote(id, folderId);
    co_await std::move(step27);
    _changed();
  } else {
    auto step28 = _online->moveNote(id, folderId);
    co_await std::move(step28);
  }
}

QCoro::Task<> LocalNotesRepository::softDeleteNote(QString id) {
  auto exists = _dao.noteExists(id);
  if (co_await std::move(exists)) {
    auto step29 = _dao.softDeleteNote(id);
    co_await std::move(step29);
    _changed();
  } else {
    auto step30 = _online->softDeleteNote(id);
    co_await std::move(step30);
  }
}

QCoro::Task<Json> LocalNotesRepository::fetchNoteContent(QString id) {
  auto exists = _dao.noteExists(id);
  if (co_await std::move(exists)) {
    auto content = _dao.noteContent(id);
    co_return co_await std::move(content);
  }
  auto online = _online;
  auto read = _onlineRead<Json>([online, id] { return online->fetchNoteContent(id); }, Json::object());
  co_return co_await std::move(read);
}

// Local and server together.

QCoro::Task<> LocalNotesRepository::touchOpened(QString noteId) {
  auto step31 = _dao.touchOpened(noteId);
  co_await std::move(step31);
  auto detached = runDetached(_online, [noteId](NotesRepository &r) { return r.touchOpened(noteId); });
}

QCoro::Task<> LocalNotesRepository::clearRecent(QString noteId) {
  auto step32 = _dao.clearRecent(noteId);
  co_await std::move(step32);
  auto detached = runDetached(_online, [noteId](NotesRepository &r) { return r.clearRecent(noteId); });
  _changed();
}

QCoro::Task<> LocalNotesRepository::deleteNote(QString id) {
  auto step33 = _online->deleteNote(id);
  co_await std::move(step33);
  auto step34 = _dao.purgeNoteLocal(id);
  co_await std::move(step34);
}

QCoro::Task<> LocalNotesRepository::deleteFolder(QString id) {
  auto step35 = _online->deleteFolder(id);
  co_await std::move(step35);
  auto step36 = _dao.purgeFolderLocal(id);
  co_await std::move(step36);
}

// Attachments.

QCoro::Task<std::optional<QString>> LocalNotesRepository::_bewaarLokaal(QString user, QString storagePath,
                                                                        QByteArray bytes) {
  std::exception_ptr failure;
  try {
    auto save = _cache.bewaarBijlage(user, storagePath, bytes);
    QString path = co_await std::move(save);
    co_return std::optional<QString>(path);
  } catch (...) {
    failure = std::current_exception();
  }
  qCDebug(lcLocalRepo).noquote() << QStringLiteral("LocalNotesRepository: bijlage lokaal bewaren faalde: ") +
                                        errorText(failure);
  co_return std::optional<QString>();
}

QCoro::Task<QString> LocalNotesRepository::uploadAttachmentBytes(QByteArray bytes, QString fileName, QString,
                                                                 QString mime) {
  // The path is named after what the bytes are, whatever hash the caller brought along (an
  // import may carry a wrong or crafted one): equal bytes share one object, and a hash can never
  // steer the path.
  const QString hash = bijlageHash(bytes);
  const std::optional<QString> user = _signedInUser ? _signedInUser() : std::nullopt;
  std::optional<QString> planned;
  if (user) planned = bijlageOpslagPad(fileName, hash, mime, *user);

  std::exception_ptr failure;
  try {
    auto upload = _online->uploadAttachmentBytes(bytes, fileName, hash, mime);
    const QString stored = co_await std::move(upload);
    if (user) {
      auto save = _bewaarLokaal(*user, stored, bytes);
      std::optional<QString> copy = co_await std::move(save);
      _localCopies.insert(stored, copy);
    }
    co_return QString(stored);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!lijktVerbindingsfout(failure) || !user || !planned) std::rethrow_exception(failure);
  auto save = _bewaarLokaal(*user, *planned, bytes);
  std::optional<QString> copy = co_await std::move(save);
  _localCopies.insert(*planned, copy);
  _pendingUploads.insert(*planned);
  co_return QString(*planned);
}

QCoro::Task<> LocalNotesRepository::_writeAttachmentRow(QString fileName, std::optional<QString> hash, QString mime,
                                                        QString noteId, int64_t sizeBytes, QString storagePath,
                                                        std::optional<QString> localPath, bool uploadPending) {
  AttachmentRecord record;
  record.fileName = fileName;
  record.hash = hash;
  record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  record.localPath = localPath;
  record.mime = mime;
  record.noteId = noteId;
  record.sizeBytes = sizeBytes;
  record.storagePath = storagePath;
  record.uploadPending = uploadPending;
  auto step37 = _dao.bewaarBijlageRij(record);
  co_await std::move(step37);
}

QCoro::Task<> LocalNotesRepository::addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime,
                                                        QString noteId, int64_t sizeBytes, QString storagePath) {
  const std::optional<QString> localCopy = _localCopies.take(storagePath);
  if (_pendingUploads.remove(storagePath)) {
    auto write = _writeAttachmentRow(fileName, hash, mime, noteId, sizeBytes, storagePath, localCopy, true);
    co_await std::move(write);
    co_return;
  }
  std::exception_ptr failure;
  try {
    auto insert = _online->addAttachmentRecord(fileName, hash, mime, noteId, sizeBytes, storagePath);
    co_await std::move(insert);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !lijktVerbindingsfout(failure)) std::rethrow_exception(failure);
  auto write = _writeAttachmentRow(fileName, hash, mime, noteId, sizeBytes, storagePath, localCopy, bool(failure));
  co_await std::move(write);
}

QCoro::Task<QByteArray> LocalNotesRepository::downloadAttachment(QString storagePath) {
  auto step38 = _dao.bijlageOpPad(storagePath);
  const std::optional<AttachmentRow> row = co_await std::move(step38);
  if (row && row->localPath) {
    auto step39 = _cache.leesBijlage(*row->localPath);
    std::optional<QByteArray> cached = co_await std::move(step39);
    if (cached) co_return QByteArray(*cached);
  }
  auto download = _online->downloadAttachment(storagePath);
  const QByteArray bytes = co_await std::move(download);
  if (const std::optional<QString> user = _signedInUser ? _signedInUser() : std::nullopt) {
    auto save = _bewaarLokaal(*user, storagePath, bytes);
    const std::optional<QString> saved = co_await std::move(save);
    if (saved && row) {
      auto record = _dao.zetLokaalPad(row->id, *saved);
      co_await std::move(record);
    }
  }
  co_return QByteArray(bytes);
}

QCoro::Task<QUrl> LocalNotesRepository::signedAttachmentUrl(QString storagePath) {
  auto step40 = _online->signedAttachmentUrl(storagePath);
  co_return co_await std::move(step40);
}

QCoro::Task<QUrl> LocalNotesRepository::signedAttachmentThumbUrl(QString storagePath) {
  auto step41 = _online->signedAttachmentThumbUrl(storagePath);
  co_return co_await std::move(step41);
}

QCoro::Task<QList<Attachment>> LocalNotesRepository::fetchAttachments(QString noteId) {
  auto online = _online;
  auto read = _onlineRead<QList<Attachment>>([online, noteId] { return online->fetchAttachments(noteId); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<QHash<QString, QList<Attachment>>> LocalNotesRepository::fetchAttachmentsForNotes(QStringList noteIds) {
  auto online = _online;
  auto read = _onlineRead<QHash<QString, QList<Attachment>>>(
      [online, noteIds] { return online->fetchAttachmentsForNotes(noteIds); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<QList<FolderImage>> LocalNotesRepository::fetchFolderImages(QString folderId) {
  auto step42 = _online->fetchFolderImages(folderId);
  co_return co_await std::move(step42);
}

// Shares and shared folders.

QCoro::Task<QList<Share>> LocalNotesRepository::fetchSharesFor(std::optional<QString> folderId,
                                                               std::optional<QString> noteId) {
  auto online = _online;
  auto read = _onlineRead<QList<Share>>([online, folderId, noteId] { return online->fetchSharesFor(folderId, noteId); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<QList<Share>> LocalNotesRepository::fetchIncomingShares() {
  auto online = _online;
  auto read = _onlineRead<QList<Share>>([online] { return online->fetchIncomingShares(); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<QList<Share>> LocalNotesRepository::fetchOutgoingShares() {
  auto online = _online;
  auto read = _onlineRead<QList<Share>>([online] { return online->fetchOutgoingShares(); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<> LocalNotesRepository::shareResource(QString email, std::optional<QString> folderId,
                                                  std::optional<QString> noteId, std::optional<QString> ownerName,
                                                  SharePerm permission) {
  auto write = _online->shareResource(email, folderId, noteId, ownerName, permission);
  co_await std::move(write);
}

QCoro::Task<> LocalNotesRepository::updateSharePermission(QString shareId, SharePerm permission) {
  auto step43 = _online->updateSharePermission(shareId, permission);
  co_await std::move(step43);
}

QCoro::Task<> LocalNotesRepository::acceptShare(QString shareId) {
  auto step = _online->acceptShare(shareId);
  co_await std::move(step);
}

QCoro::Task<> LocalNotesRepository::revokeShare(QString shareId) {
  auto step = _online->revokeShare(shareId);
  co_await std::move(step);
}

QCoro::Task<QList<Folder>> LocalNotesRepository::fetchSharedFolders() {
  auto online = _online;
  auto read = _onlineRead<QList<Folder>>([online] { return online->fetchSharedFolders(); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchSharedFolderNotes(QString folderId, NoteSort sort) {
  auto online = _online;
  auto read = _onlineRead<QList<NoteMeta>>([online, folderId, sort] { return online->fetchNotes(folderId, sort); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchSharedNotesByIds(QStringList ids) {
  auto online = _online;
  auto read = _onlineRead<QList<NoteMeta>>([online, ids] { return online->fetchNotesByIds(ids); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<NoteMeta> LocalNotesRepository::createNoteInSharedFolder(QString folderId, bool markdown, QString title) {
  auto step44 = _online->createNoteInSharedFolder(folderId, markdown, title);
  co_return co_await std::move(step44);
}

QCoro::Task<Folder> LocalNotesRepository::createFolderInSharedFolder(QString name, QString parentId) {
  auto step45 = _online->createFolderInSharedFolder(name, parentId);
  co_return co_await std::move(step45);
}

QCoro::Task<> LocalNotesRepository::softDeleteSharedFolder(QString folderId) {
  auto step46 = _online->softDeleteSharedFolder(folderId);
  co_await std::move(step46);
}

// Shortcuts, versions and links.

QCoro::Task<QList<Shortcut>> LocalNotesRepository::fetchShortcuts() {
  auto online = _online;
  auto read = _onlineRead<QList<Shortcut>>([online] { return online->fetchShortcuts(); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<> LocalNotesRepository::addShortcut(QString noteId) {
  auto step = _online->addShortcut(noteId);
  co_await std::move(step);
}

QCoro::Task<> LocalNotesRepository::removeShortcut(QString shortcutId) {
  auto step = _online->removeShortcut(shortcutId);
  co_await std::move(step);
}

QCoro::Task<> LocalNotesRepository::reorderShortcuts(QStringList shortcutIds) {
  auto step47 = _online->reorderShortcuts(shortcutIds);
  co_await std::move(step47);
}

QCoro::Task<> LocalNotesRepository::snapshotNoteVersion(Json content, QString noteId, QString title) {
  auto write = _online->snapshotNoteVersion(content, noteId, title);
  co_await std::move(write);
}

QCoro::Task<QList<NoteVersion>> LocalNotesRepository::fetchVersions(QString noteId) {
  auto online = _online;
  auto read = _onlineRead<QList<NoteVersion>>([online, noteId] { return online->fetchVersions(noteId); }, {});
  co_return co_await std::move(read);
}

QCoro::Task<VersionContent> LocalNotesRepository::fetchVersionContent(QString versionId) {
  auto step48 = _online->fetchVersionContent(versionId);
  co_return co_await std::move(step48);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchBacklinks(QString noteId) {
  auto online = _online;
  auto read = _onlineRead<QList<NoteMeta>>([online, noteId] { return online->fetchBacklinks(noteId); }, {});
  co_return co_await std::move(read);
}
