/*
 * Answers the calls of a notes client from a local database and turns to a server repository for
 * what that database doesn't hold. Most local writes go through _written or _writeWhereItLives,
 * which store the change first and then ask the scheduler for a sync; server reads that may fail
 * quietly go through _onlineRead, which puts a fallback in place of the error. Coroutines copy
 * what they need (a Held, _online, _uploads) before their first suspension, so they can finish
 * after the repository has gone. Attachments pass through two steps that share _uploads: the
 * upload leaves notes there under the storage path, and the record step that must follow takes
 * them out again.
 */
#include "app/data/local_notes_repository.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <functional>
#include <memory>
#include <type_traits>

#include "app/data/humanize_error.h"
#include "app/data/kept_for_vault.h"
#include "app/data/local/background.h"
#include "app/data/local/sync_store.h"
#include "app/data/notes_repository.h"
#include "app/data/sync_rows.h"
#include "app/data/verbinding.h"
#include "engine/core/document/document.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace {

// The threshold is warning, so the debug and info lines in this code stay silent unless the
// category is switched on by a logging rule. A read that fell back to its default therefore leaves
// no trace in a normal run.
Q_LOGGING_CATEGORY(lcLocalRepo, "LocalNotesRepository", QtWarningMsg)

// A server call whose outcome nobody waits for; it keeps the server repository alive until it ends.
// The repository does not keep its client: one gone while the local write ran is not called.
QCoro::Task<> serverCallKeepingRepository(std::shared_ptr<NotesRepository> online,
                                          std::function<QCoro::Task<>(NotesRepository &)> call) {
  // This is tested before `call` is run, because the local write that came first may have taken
  // long enough for the client to close. Leaving here loses nothing locally: that write has
  // already finished.
  if (online->clientGone()) {
    qCInfo(lcLocalRepo) << "LocalNotesRepository: de serververbinding is gesloten; alleen lokaal bewaard";
    co_return;
  }
  auto task = call(*online);
  co_await std::move(task);
}

// The rename of a note that is not held here: on the server, unless the note went into the vault
// elsewhere while its change here was kept; then the kept change takes the title.
QCoro::Task<> renameNotHeld(LocalDao dao, std::shared_ptr<NotesRepository> online, QString id, QString title) {
  // The null content pointer says that just the title changes. An answer of true means the kept
  // change took the title, and the server must then not get it; false means no such change exists
  // and the rename goes out as usual.
  auto keeping = keepLaterChangeForVault(dao.db(), id, nullptr, title);
  if (co_await std::move(keeping)) co_return;
  auto renaming = online->renameNote(id, title);
  co_await std::move(renaming);
}

}  // namespace

// _uploads is a shared pointer so that an upload still running can copy it and write its result
// there after this object is destroyed. The same book is later read by addAttachmentRecord and
// addAttachmentRecords.
LocalNotesRepository::LocalNotesRepository(LocalDao dao, SyncScheduler scheduler, std::shared_ptr<NotesRepository> online,
                                           AttachmentCache cache, std::function<std::optional<QString>()> signedInUser,
                                           std::shared_ptr<const void> storeLease)
    : _dao(std::move(dao)),
      _scheduler(std::move(scheduler)),
      _online(std::move(online)),
      _cache(std::move(cache)),
      _signedInUser(std::move(signedInUser)),
      _storeLease(std::move(storeLease)),
      _uploads(std::make_shared<UploadBook>()) {}

LocalNotesRepository::~LocalNotesRepository() = default;

// An empty scheduler is allowed and means that nobody is told of the change; the local write
// stands either way. With one, the sync is asked for after syncDelayMs rather than run in the
// write itself.
void LocalNotesRepository::Held::changed() const {
  if (scheduler) scheduler(syncDelayMs);
}

// Everything is copied, so the result depends on nothing in this object. Call it before the first
// co_await: a QCoro::Task starts running at once, so at that point the caller still holds the
// repository, while after a suspension `this` may be gone.
LocalNotesRepository::Held LocalNotesRepository::_held() const {
  return Held{_dao, _storeLease, _scheduler};
}

// Runs one local write and asks for a sync once it has succeeded. If the write throws, the
// exception leaves through the co_await and changed() is skipped, so a failed write starts no
// sync. `write` is a by-value parameter, which keeps the captures of the caller's lambda alive in
// this frame until the write has ended.
template <class T>
QCoro::Task<T> LocalNotesRepository::_written(std::function<QCoro::Task<T>(LocalDao &)> write) {
  Held held = _held();
  auto task = write(held.dao);
  // A void task has no result to hold, so the two cases need separate code; the order is the same
  // in both, first the write, then the sync request.
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    held.changed();
  } else {
    T result = co_await std::move(task);
    held.changed();
    co_return T(result);
  }
}

// Looks the note up in the local table and runs exactly one of the two writes. The server write
// isn't followed by changed(), since it leaves no local row to push. An exception from either
// write goes to the caller; a server write that fails is not turned into a local one.
QCoro::Task<> LocalNotesRepository::_writeWhereItLives(QString noteId, std::function<QCoro::Task<>(LocalDao &)> localWrite,
                                                       std::function<QCoro::Task<>()> serverWrite) {
  Held held = _held();
  auto exists = held.dao.noteExists(noteId);
  if (co_await std::move(exists)) {
    auto write = localWrite(held.dao);
    co_await std::move(write);
    held.changed();
  } else {
    auto write = serverWrite();
    co_await std::move(write);
  }
}

// Any exception from `read` counts as failure here, not just a lost connection, and the caller
// gets `fallback` with no sign of it. With an empty list as fallback, an offline read and a server
// that has no rows look the same, so don't use this where the difference matters, such as before
// deleting what is missing from the answer.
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
  // The local reads from here down to fetchNoteSignatures share one pattern: a Held for the
  // lifetime of the query, then one query on the DAO. They ask no server and catch nothing, so a
  // database error reaches the caller, unlike the reads that use _onlineRead.
  Held held = _held();
  auto notesOfFolder = held.dao.notes(folderId, sort);
  co_return co_await std::move(notesOfFolder);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchNotesByIds(QStringList ids) {
  Held held = _held();
  auto notesWithIds = held.dao.notesByIds(ids);
  co_return co_await std::move(notesWithIds);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchTemplates() {
  Held held = _held();
  auto step = held.dao.templates();
  co_return co_await std::move(step);
}

QCoro::Task<std::vector<std::pair<QString, int>>> LocalNotesRepository::fetchAllTags() {
  Held held = _held();
  auto tagCounts = held.dao.allTags();
  co_return co_await std::move(tagCounts);
}

QCoro::Task<QList<Folder>> LocalNotesRepository::fetchFolders() {
  Held held = _held();
  auto step = held.dao.folders();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::searchNotes(QString query) {
  Held held = _held();
  auto step = held.dao.search(query);
  co_return co_await std::move(step);
}

QCoro::Task<QList<Folder>> LocalNotesRepository::searchFolders(QString query) {
  Held held = _held();
  auto matches = held.dao.searchFolders(query);
  co_return co_await std::move(matches);
}

// The second parameter has no name because it has no influence on the local query; callers get the
// same notes whether they pass true or false.
QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchNotesByTags(QStringList tags, bool) {
  Held held = _held();
  auto tagged = held.dao.notesByTags(tags);
  co_return co_await std::move(tagged);
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchNewestNotesByTags(QStringList tags, int count) {
  Held held = _held();
  auto tagged = held.dao.newestNotesByTags(tags, count);
  co_return co_await std::move(tagged);
}

QCoro::Task<DeletedItems> LocalNotesRepository::fetchDeleted() {
  Held held = _held();
  auto step = held.dao.deleted();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteSignature>> LocalNotesRepository::fetchNoteSignatures() {
  Held held = _held();
  auto signatures = held.dao.noteSignatures();
  co_return co_await std::move(signatures);
}

QCoro::Task<std::vector<std::pair<QString, Json>>> LocalNotesRepository::fetchNotesContent(std::optional<QString> folderId) {
  // The list is read first and then the contents one after another, so the result follows the
  // titleAsc order of the list. A note without stored content is asked for at the server, and if
  // that fails its pair holds an empty object: of 3 notes with the second one unreachable, 3 pairs
  // come back, the second with {}.
  Held held = _held();
  auto online = _online;
  auto folderNotes = held.dao.notes(folderId, NoteSort::titleAsc);
  const QList<NoteMeta> notes = co_await std::move(folderNotes);
  std::vector<std::pair<QString, Json>> out;
  out.reserve(notes.size());
  for (const NoteMeta &note : notes) {
    auto read = _contentOf(held, online, note.id);
    Json content = co_await std::move(read);
    out.emplace_back(note.id, std::move(content));
  }
  co_return std::vector<std::pair<QString, Json>>(out);
}

// Local writes.

QCoro::Task<NoteMeta> LocalNotesRepository::createNote(std::optional<QString> folderId, QString title) {
  // The lambda captures its values by copy because it is handed on to _written, whose coroutine
  // can outlive this function. The same goes for the other short methods that pass a lambda there.
  NewNoteOptions options;
  options.folderId = folderId;
  return _written<NoteMeta>([title, options](LocalDao &dao) { return dao.createNote(title, options); });
}

namespace detail_local_notes_repository {

// Shared by the single and the batch import so that both carry over the same options. The id is
// not set here: the batch import fills it in from the draft, while the single import leaves it at
// its default.
NewNoteOptions importedNoteOptions(Json content, std::optional<QString> folderId, const ImportedNoteOptions &options) {
  NewNoteOptions create;
  create.content = std::move(content);
  create.createdAt = options.createdAt;
  create.folderId = std::move(folderId);
  create.searchText = options.searchText;
  create.tags = options.tags;
  create.updatedAt = options.updatedAt;
  create.isTemplate = options.isTemplate;
  return create;
}

}  // namespace detail_local_notes_repository

QCoro::Task<NoteMeta> LocalNotesRepository::createImportedNote(Json content, std::optional<QString> folderId,
                                                               QString title, ImportedNoteOptions options) {
  const NewNoteOptions create =
      detail_local_notes_repository::importedNoteOptions(std::move(content), std::move(folderId), options);
  return _written<NoteMeta>([title, create](LocalDao &dao) { return dao.createNote(title, create); });
}

// The whole batch goes to one createNotes call and so leads to one sync request instead of one for
// each note. Content and folder id are moved out of each draft, which is fine as long as the lines
// after it read just the id and the title.
QCoro::Task<QList<NoteMeta>> LocalNotesRepository::createImportedNotes(QList<ImportedNoteDraft> notes) {
  QList<std::pair<QString, NewNoteOptions>> creates;
  for (ImportedNoteDraft &note : notes) {
    NewNoteOptions create =
        detail_local_notes_repository::importedNoteOptions(std::move(note.content), std::move(note.folderId), note.options);
    create.id = note.id;
    creates.append({note.title, std::move(create)});
  }
  return _written<QList<NoteMeta>>([creates](LocalDao &dao) { return dao.createNotes(creates); });
}

QCoro::Task<NoteMeta> LocalNotesRepository::createFromTemplate(QString templateId, std::optional<QString> folderId) {
  return _written<NoteMeta>([templateId, folderId](LocalDao &dao) { return dao.createFromTemplate(templateId, folderId); });
}

QCoro::Task<NoteMeta> LocalNotesRepository::createTemplate(Json content, QString title) {
  return _written<NoteMeta>([content, title](LocalDao &dao) { return dao.createTemplate(content, title); });
}

QCoro::Task<NoteMeta> LocalNotesRepository::duplicateNote(QString id, QString suffix) {
  return _written<NoteMeta>([id, suffix](LocalDao &dao) { return dao.duplicateNote(id, suffix); });
}

QCoro::Task<> LocalNotesRepository::setNoteTags(QString id, QStringList tags) {
  Held held = _held();
  auto online = _online;
  // Queued at once, as every local write: a note's tag lists are stored in the order they were
  // made, and a read asked for after this call sees the list.
  auto write = held.dao.setNoteTags(id, tags);
  // The write's own answer serves as the presence test, so there is no separate noteExists call to
  // wait for, as _writeWhereItLives has. False means that no local note took the tags, and just
  // then does the server get them.
  if (co_await std::move(write)) {
    held.changed();
    co_return;
  }
  // A note shared with the user lives on the server only: its tags are written there.
  auto serverWrite = online->setNoteTags(id, tags);
  co_await std::move(serverWrite);
}

QCoro::Task<> LocalNotesRepository::setNoteLocked(QString id, bool locked, std::optional<QString> lockPinHash) {
  return _written<void>([id, locked, lockPinHash](LocalDao &dao) { return dao.setNoteLocked(id, locked, lockPinHash); });
}

QCoro::Task<> LocalNotesRepository::restoreNote(QString id) {
  return _written<void>([id](LocalDao &dao) { return dao.restoreNote(id); });
}

QCoro::Task<> LocalNotesRepository::convertNoteToDoc(QString id, Json content, std::optional<QString> folderId,
                                                     QString searchText) {
  // Two writes to the same note, with one sync request after both, so the request follows the
  // finished state and not the note that has moved but still has its old content. If either write
  // throws, the request is skipped.
  Held held = _held();
  auto move = held.dao.moveNote(id, folderId);
  co_await std::move(move);
  auto update = held.dao.updateNote(id, content, searchText);
  co_await std::move(update);
  held.changed();
}

QCoro::Task<> LocalNotesRepository::convertNoteToMarkdown(QString id, std::optional<QString> folderId,
                                                          QString markdownText, QString searchText) {
  Held held = _held();
  auto move = held.dao.moveNote(id, folderId);
  co_await std::move(move);
  // The text becomes an object with the single key "markdown", which replaces the note's former
  // content: the text "# A" is stored as {"markdown": "# A"}. The searchText is taken as the
  // caller gives it and isn't derived from the text here.
  Json content = Json::object();
  content["markdown"] = toStd(markdownText);
  auto update = held.dao.updateNote(id, content, searchText);
  co_await std::move(update);
  held.changed();
}

QCoro::Task<Folder> LocalNotesRepository::createFolder(QString name, std::optional<QString> parentId,
                                                       bool agentWorkspace) {
  // An ordinary folder is created in the local store and reaches the server by the sync. An agent
  // workspace takes the other way round: the server creates it first, and the folder it answers
  // with is then stored here. If that server call fails, the exception leaves before anything is
  // written locally.
  if (!agentWorkspace) {
    auto created = _written<Folder>([name, parentId](LocalDao &dao) { return dao.createFolder(name, parentId); });
    co_return co_await std::move(created);
  }
  Held held = _held();
  auto online = _online;
  auto create = online->createFolder(name, parentId, true);
  Folder folder = co_await std::move(create);
  auto store = held.dao.applyServerFolder(folder);
  co_await std::move(store);
  held.changed();
  co_return Folder(folder);
}

QCoro::Task<> LocalNotesRepository::updateFolderSort(QString id, NoteSort sort) {
  return _written<void>([id, sort](LocalDao &dao) { return dao.updateFolderSort(id, sort); });
}

QCoro::Task<> LocalNotesRepository::setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash) {
  return _written<void>([id, locked, lockPinHash](LocalDao &dao) { return dao.setFolderLocked(id, locked, lockPinHash); });
}

QCoro::Task<> LocalNotesRepository::moveFolder(QString id, std::optional<QString> parentId) {
  return _written<void>([id, parentId](LocalDao &dao) { return dao.moveFolder(id, parentId); });
}

QCoro::Task<> LocalNotesRepository::renameFolder(QString id, QString name) {
  return _written<void>([id, name](LocalDao &dao) { return dao.renameFolder(id, name); });
}

QCoro::Task<> LocalNotesRepository::softDeleteFolder(QString id) {
  return _written<void>([id](LocalDao &dao) { return dao.softDeleteFolder(id); });
}

QCoro::Task<> LocalNotesRepository::restoreFolder(QString id) {
  return _written<void>([id](LocalDao &dao) { return dao.restoreFolder(id); });
}

// Routed by presence.

QCoro::Task<std::optional<UtcTime>> LocalNotesRepository::updateNote(QString id, std::optional<Json> content,
                                                                     std::optional<QString> format,
                                                                     std::optional<QString> searchText,
                                                                     std::optional<QString> title) {
  // There are three routes, tried in this order: the local row, a change kept for the vault, the
  // server. The order matters, since the kept change must be asked before the server gets the
  // text. `format` is used on the last route alone.
  Held held = _held();
  auto online = _online;
  auto exists = held.dao.noteExists(id);
  if (co_await std::move(exists)) {
    // The local store keeps no format: a note's kind follows from its content. Handed over, not
    // copied: a large note's copy alone would hold the interface for a frame.
    auto write = held.dao.updateNote(id, std::move(content), searchText, title);
    std::optional<UtcTime> written = co_await std::move(write);
    held.changed();
    co_return std::optional<UtcTime>(written);
  }
  // Not here since the note went into the vault elsewhere while its change here was kept: the
  // kept change takes this one too, and nothing goes to the sealed row in the clear.
  auto keeping =
      keepLaterChangeForVault(held.dao.db(), id, content ? std::make_shared<const Json>(*content) : nullptr, title);
  if (co_await std::move(keeping)) co_return std::nullopt;
  // `content` is still whole here, although it was moved above: that move sits in a branch that
  // returns, and the kept change received its own copy.
  auto remote = online->updateNote(id, content, format, searchText, title);
  co_return co_await std::move(remote);
}

QCoro::Task<std::optional<UtcTime>> LocalNotesRepository::updateNoteOver(QString id, Json content, QString searchText,
                                                                         UtcTime serverTime) {
  // Takes the same three routes as updateNote, but hands the local store the server time that the
  // content is based on. `serverTime` plays no part on the other two routes.
  Held held = _held();
  auto online = _online;
  auto exists = held.dao.noteExists(id);
  if (co_await std::move(exists)) {
    auto write = held.dao.updateNoteOver(id, std::move(content), searchText, serverTime);
    std::optional<UtcTime> written = co_await std::move(write);
    held.changed();
    co_return std::optional<UtcTime>(written);
  }
  // One shared copy serves both the kept change and the server call after it, so the content is
  // moved once instead of copied for each try. From here on read `*shared`; `content` itself has
  // been emptied.
  auto shared = std::make_shared<const Json>(std::move(content));
  auto keeping = keepLaterChangeForVault(held.dao.db(), id, shared, std::nullopt);
  if (co_await std::move(keeping)) co_return std::nullopt;
  // A server note is written in place: there is no sync to meet the version again.
  auto remote = online->updateNote(id, *shared, std::nullopt, searchText);
  co_return co_await std::move(remote);
}

QCoro::Task<std::optional<UtcTime>> LocalNotesRepository::saveNoteContent(QString id, NoteContentSave save,
                                                                          std::optional<UtcTime> over) {
  Held held = _held();
  auto online = _online;
  auto exists = held.dao.noteExists(id);
  if (co_await std::move(exists)) {
    auto write = held.dao.saveNoteContent(id, std::move(save), over);
    std::optional<UtcTime> written = co_await std::move(write);
    held.changed();
    co_return std::optional<UtcTime>(written);
  }
  // On this path `save` has not been moved from, because the move above is in the branch that
  // returned. The server call below dereferences save.content, so a save for a note that isn't
  // held here must carry a content. `over` counts just for the local write.
  auto keeping = keepLaterChangeForVault(held.dao.db(), id, save.content, std::nullopt);
  if (co_await std::move(keeping)) co_return std::nullopt;
  // A server note is written in place, over any version: there is no sync to meet it again.
  auto remote = online->updateNote(id, *save.content, std::nullopt, save.searchText);
  co_return co_await std::move(remote);
}

QCoro::Task<std::optional<SyncedContent>> LocalNotesRepository::syncedContent(QString id) {
  Held held = _held();
  auto read = held.dao.syncedContent(id);
  // The optional is const, but the pointer inside it leads to a Json that isn't, which is what
  // lets the move below take the content out. The DAO's result must therefore not be shared with
  // another reader: that reader would find an emptied value.
  const std::optional<std::pair<std::shared_ptr<Json>, UtcTime>> synced = co_await std::move(read);
  if (!synced) co_return std::nullopt;
  // Moved, not copied: a long note's copy would hold the window's thread.
  co_return SyncedContent{std::move(*synced->first), synced->second};
}

QCoro::Task<bool> LocalNotesRepository::takeServerVersion(Json row, std::shared_ptr<const Json> content) {
  Held held = _held();
  // The time is read before the work goes to another thread, so the worker uses a plain value and
  // doesn't touch the clock or the DAO. It ends up in serverNoteRow as the local moment of taking
  // the row.
  const UtcTime now = held.dao.clock().now();
  // Made into a local row on a worker (a long note's text takes frames to write), and only from a
  // row that carries every column a pull reads: what it lacks would be written as empty.
  auto making = runInBackground<std::optional<NoteRow>>([row = std::move(row), content, now]() mutable -> std::optional<NoteRow> {
    // A null content or an incomplete row gives no NoteRow, and the method then answers false
    // without touching the database. The same false comes back when takeNewerNote declines the row
    // because the local one is dirty or not older, so callers can't tell these cases apart.
    if (!content || !sync_rows::holdsPulledNoteColumns(row)) return std::nullopt;
    row["content"] = *content;
    return sync_rows::serverNoteRow(row, now);
  });
  std::optional<NoteRow> server = co_await std::move(making);
  if (!server) co_return false;
  // SyncStore keeps just a reference to the database, so `held` in this frame has to live until
  // the write has ended. There is no changed() afterwards: the row came from the server, and this
  // write adds no local change to push.
  SyncStore store(held.dao.db());
  auto write = store.takeNewerNote(std::move(*server));
  co_return co_await std::move(write);
}

// This function is no coroutine itself: it builds two lambdas and hands them over. They capture
// copies of the DAO and the server repository instead of `this`, because one of them runs after
// the presence check has suspended, when the repository may be gone.
QCoro::Task<> LocalNotesRepository::renameNote(QString id, QString title) {
  auto online = _online;
  LocalDao held = _dao;
  return _writeWhereItLives(
      id, [id, title](LocalDao &dao) { return dao.renameNote(id, title); },
      [held, online, id, title] { return renameNotHeld(held, online, id, title); });
}

// Unlike renameNote, this route has no step for a change kept for the vault: a note that isn't
// held here has its move sent straight to the server. softDeleteNote below works the same way.
QCoro::Task<> LocalNotesRepository::moveNote(QString id, std::optional<QString> folderId) {
  auto online = _online;
  return _writeWhereItLives(
      id, [id, folderId](LocalDao &dao) { return dao.moveNote(id, folderId); }, [online, id, folderId] { return online->moveNote(id, folderId); });
}

QCoro::Task<> LocalNotesRepository::softDeleteNote(QString id) {
  auto online = _online;
  return _writeWhereItLives(
      id, [id](LocalDao &dao) { return dao.softDeleteNote(id); }, [online, id] { return online->softDeleteNote(id); });
}

QCoro::Task<Json> LocalNotesRepository::fetchNoteContent(QString id) {
  return _contentOf(_held(), _online, std::move(id));
}

QCoro::Task<Json> LocalNotesRepository::_contentOf(Held held, std::shared_ptr<NotesRepository> online, QString id) {
  // The repository may go (its window closed, the app quit) while the check runs: the read that
  // follows uses copies, and the lease keeps the database object alive until it has answered.
  auto stored = held.dao.storedNoteContent(id);
  // Stored content ends the call without a question to the server, even if the server has a newer
  // version. The co_await isn't inside a try, so a failure in the local read goes to the caller,
  // while a failed server read below becomes an empty object.
  if (std::optional<Json> content = co_await std::move(stored)) co_return std::move(*content);
  auto read = _onlineRead<Json>([online, id] { return online->fetchNoteContent(id); }, Json::object());
  co_return co_await std::move(read);
}

QCoro::Task<OpenedNoteContent> LocalNotesRepository::fetchNoteForOpening(QString id, DocumentFromText buildDocument,
                                                                         DocumentFromText firstScreen) {
  // The answer takes one of three forms. Without stored text, `content` holds what the server
  // sent, or {} if that failed. With a document built, `document` is set and the map follows
  // through `arriving`, plus `restOfNote` if the document is just the first screen. Otherwise
  // `content` holds the parsed map, and a parse failure is thrown instead of travelling in
  // `arriving`.
  Held held = _held();
  auto online = _online;
  auto stored = held.dao.storedNoteText(id);
  // The text goes with the jobs and is freed by the last of them, not on the window's thread.
  std::shared_ptr<const std::string> text = co_await std::move(stored);
  OpenedNoteContent opened;
  if (!text) {
    auto read = _onlineRead<Json>([online, id] { return online->fetchNoteContent(id); }, Json::object());
    opened.content = co_await std::move(read);
    co_return opened;
  }
  // A failure to parse is the caller's, as it is for fetchNoteContent: it travels as it was thrown.
  // The map travels behind a pointer: a future hands out copies of its result, and a copy of a
  // long note's map would be made (and freed) on the window's thread.
  const auto readMap = [](const std::string &text) {
    ArrivingContent parsed;
    try {
      parsed.content = std::make_shared<Json>(LocalDao::contentFromStoredText(text));
    } catch (...) {
      // Catching the failure here also protects the pool job further down, which calls readMap
      // outside its own try. After the call exactly one of the two fields is set: `content` on
      // success, `failure` otherwise.
      parsed.failure = std::current_exception();
    }
    return parsed;
  };
  const auto parse = [readMap](std::shared_ptr<const std::string> text) {
    // The job owns its own copy of the lambda and a share of the text, since it may still be
    // running after this coroutine has returned to its caller.
    return QtConcurrent::run([readMap, text = std::move(text)]() { return readMap(*text); });
  };
  // Without a document the page reads the content map, as it always could.
  const auto build = [](std::shared_ptr<const std::string> text, DocumentFromText read) {
    return QtConcurrent::run([text = std::move(text), read = std::move(read)]() -> std::shared_ptr<Document> {
      // An exception in the builder becomes a null document, so the callers have one test for both
      // kinds of failure. The text may still parse as a map, and that is where the code falls
      // through to.
      try {
        return read(*text);
      } catch (...) {
        return nullptr;
      }
    });
  };
  if (buildDocument && firstScreen) {
    // A long note answers with its first screen; the whole document is read after it, and the
    // map after that, so each has the processors to itself.
    auto head = build(text, std::move(firstScreen));
    opened.document = co_await head;
    if (opened.document) {
      // A QPromise can't be copied, but behind a shared pointer both sides can hold it: this
      // function to take the futures, the job to fill them later. Both are started before the
      // futures go out, so whoever receives them sees work in progress.
      auto restRead = std::make_shared<QPromise<std::shared_ptr<Document>>>();
      auto map = std::make_shared<QPromise<ArrivingContent>>();
      restRead->start();
      map->start();
      opened.restOfNote = restRead->future();
      opened.arriving = map->future();
      // Counted before the caller gets the document and can change it, since the job uses the
      // number to cut the whole document. With 12 blocks in the first screen and 300 in all, the
      // 288 from index 12 on travel in `restOfNote`. This holds as long as both builders divide
      // the start of the text into the same top-level blocks.
      const qsizetype firstScreenBlocks = opened.document->root()->childCount();
      QThreadPool::globalInstance()->start([restRead, map, readMap, firstScreenBlocks, text = std::move(text),
                                            read = std::move(buildDocument)] {
        std::shared_ptr<Document> rest;
        try {
          // Only the blocks after the first screen travel on: taking them out of the whole
          // document, and freeing its first screen, is done here rather than on the window's thread.
          if (std::shared_ptr<Document> document = read(*text)) {
            // The remainder gets a fresh root of the same type, and the blocks are moved over from
            // the old one. What stays behind in `document` is the second copy of the first screen,
            // which is freed at the end of this block, on the pool thread.
            const NodePtr root = document->root();
            rest = std::make_shared<Document>(Node::create(root->type()));
            rest->root()->appendChildren(root->takeChildren(firstScreenBlocks));
          }
        } catch (...) {
        }
        // A result is added in every case, null if the builder threw or gave no document. Without
        // it the page would wait for a remainder that isn't coming. The map follows in the same
        // job, so it can't start before the remainder is done.
        restRead->addResult(std::move(rest));
        restRead->finish();
        map->addResult(readMap(*text));
        map->finish();
      });
      co_return opened;
    }
  }
  if (buildDocument) {
    // The document first, with the processors to itself: the page is shown from it, and the
    // session takes the map, read after it, when it arrives.
    auto building = build(text, std::move(buildDocument));
    // This is reached when no firstScreen was given or its document came back null. Here the
    // document is complete, so `restOfNote` stays unset, and the parse is started after the await
    // so that the two jobs don't run side by side. If this build fails too, `text` has not been
    // moved yet and is still there for the parse below.
    opened.document = co_await building;
    if (opened.document) {
      opened.arriving = parse(std::move(text));
      co_return opened;
    }
  }
  // The last resort, with no document: the caller waits for the map itself. Because readMap sets
  // either `failure` or `content`, the pointer can be dereferenced once the failure has been ruled
  // out.
  ArrivingContent parsed = co_await parse(std::move(text));
  if (parsed.failure) std::rethrow_exception(parsed.failure);
  opened.content = std::move(*parsed.content);
  co_return opened;
}

// Local and server together.

QCoro::Task<> LocalNotesRepository::touchOpened(QString noteId) {
  // The local time is stored first and awaited, so the note counts as opened even when offline.
  // The server call is detached: its failure is left to the log and doesn't reach the caller. If
  // `_alive` has expired by then, the server is not called at all.
  Held held = _held();
  auto online = _online;
  const std::weak_ptr<const bool> alive = _alive;
  auto write = held.dao.touchOpened(noteId);
  co_await std::move(write);
  if (alive.expired()) co_return;
  runDetached(serverCallKeepingRepository(online, [noteId](NotesRepository &r) { return r.touchOpened(noteId); }),
              lcLocalRepo(), QStringLiteral("LocalNotesRepository: laatst geopend niet naar de server:"));
}

QCoro::Task<> LocalNotesRepository::clearRecent(QString noteId) {
  Held held = _held();
  auto online = _online;
  auto write = held.dao.clearRecent(noteId);
  co_await std::move(write);
  // The call to the server starts running here, up to its first suspension, and so has begun
  // before the sync is asked for. It isn't awaited, so the caller doesn't wait for the network and
  // sees no error from it.
  runDetached(serverCallKeepingRepository(online, [noteId](NotesRepository &r) { return r.clearRecent(noteId); }),
              lcLocalRepo(), QStringLiteral("LocalNotesRepository: recent wissen niet naar de server:"));
  held.changed();
}

QCoro::Task<> LocalNotesRepository::deleteNote(QString id) {
  // The server goes first, because this deletion is final. If it fails, the exception leaves
  // before the purge and the note is still here for another try; offline, a permanent deletion
  // therefore fails as a whole. deleteFolder keeps the same order for the same reason.
  Held held = _held();
  auto online = _online;
  auto serverDelete = online->deleteNote(id);
  co_await std::move(serverDelete);
  auto localPurge = held.dao.purgeNoteLocal(id);
  co_await std::move(localPurge);
}

QCoro::Task<> LocalNotesRepository::deleteFolder(QString id) {
  Held held = _held();
  auto online = _online;
  auto serverDelete = online->deleteFolder(id);
  co_await std::move(serverDelete);
  auto localPurge = held.dao.purgeFolderLocal(id);
  co_await std::move(localPurge);
}

// Attachments.

QCoro::Task<std::optional<QString>> LocalNotesRepository::_bewaarLokaal(AttachmentCache cache, QString user,
                                                                        QString storagePath, QByteArray bytes) {
  // Turns a failed save into an empty answer, because a local copy is an extra next to the upload
  // or download that asked for it, and a full disk shouldn't make that call fail. It works on the
  // values passed in and reads no member, so it may run after the repository has gone.
  std::exception_ptr failure;
  try {
    auto save = cache.bewaarBijlage(user, storagePath, bytes);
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
  // The user is read once, before the first suspension, so the planned path and the local copy
  // belong to the same account even if the sign-in changes during the upload. Without a user there
  // is no planned path and no local copy, and an upload can then succeed just by reaching the
  // server.
  const std::optional<QString> user = _signedInUser ? _signedInUser() : std::nullopt;
  const AttachmentCache cache = _cache;
  auto online = _online;
  auto uploads = _uploads;
  std::optional<QString> planned;
  if (user) planned = bijlageOpslagPad(fileName, hash, mime, *user);

  std::exception_ptr failure;
  try {
    auto upload = online->uploadAttachmentBytes(bytes, fileName, hash, mime);
    const QString stored = co_await std::move(upload);
    if (user) {
      auto save = _bewaarLokaal(cache, *user, stored, bytes);
      std::optional<QString> copy = co_await std::move(save);
      // Filed under the path the server answered with, not the planned one, because
      // addAttachmentRecord looks it up by the path returned here. The value may be empty if the
      // copy could not be saved.
      uploads->localCopies.insert(stored, copy);
    }
    co_return QString(stored);
  } catch (...) {
    // The exception is stored and dealt with after the handler because C++ allows no co_await
    // inside a catch block, and the offline route has a save to wait for.
    failure = std::current_exception();
  }
  // Just a connection failure with a signed-in user goes on to the offline route. A refusal by the
  // server is thrown on, since a later attempt with the same bytes would not be a matter of
  // waiting for the network.
  if (!lijktVerbindingsfout(failure) || !user || !planned) std::rethrow_exception(failure);
  auto save = _bewaarLokaal(cache, *user, *planned, bytes);
  std::optional<QString> copy = co_await std::move(save);
  uploads->localCopies.insert(*planned, copy);
  // Marks the path as not yet uploaded, and the caller gets it back like a normal one. The record
  // step finds the mark and then writes a row with uploadPending set, instead of telling the
  // server about an object it doesn't have.
  uploads->pendingUploads.insert(*planned);
  co_return QString(*planned);
}

QCoro::Task<> LocalNotesRepository::_writeAttachmentRow(LocalDao dao, QString fileName, std::optional<QString> hash, QString mime,
                                                        QString noteId, int64_t sizeBytes, QString storagePath,
                                                        std::optional<QString> localPath, bool uploadPending) {
  AttachmentRecord record;
  record.fileName = fileName;
  record.hash = hash;
  // The local row gets an id of its own on every call, so calling this twice for one attachment
  // passes two different ids to the store.
  record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  record.localPath = localPath;
  record.mime = mime;
  record.noteId = noteId;
  record.sizeBytes = sizeBytes;
  record.storagePath = storagePath;
  record.uploadPending = uploadPending;
  auto write = dao.bewaarBijlageRij(record);
  co_await std::move(write);
}

QCoro::Task<> LocalNotesRepository::addAttachmentRecord(QString fileName, std::optional<QString> hash, QString mime,
                                                        QString noteId, int64_t sizeBytes, QString storagePath) {
  Held held = _held();
  auto online = _online;
  // Taking the entry also removes it, so the book doesn't grow with finished uploads; a path that
  // isn't there gives an empty value and the row then has no local copy. Both lookups happen
  // before the first suspension, while the repository is still there.
  const std::optional<QString> localCopy = _uploads->localCopies.take(storagePath);
  if (_uploads->pendingUploads.remove(storagePath)) {
    auto write = _writeAttachmentRow(held.dao, fileName, hash, mime, noteId, sizeBytes, storagePath, localCopy, true);
    co_await std::move(write);
    co_return;
  }
  std::exception_ptr failure;
  try {
    auto insert = online->addAttachmentRecord(fileName, hash, mime, noteId, sizeBytes, storagePath);
    co_await std::move(insert);
  } catch (...) {
    failure = std::current_exception();
  }
  // The outcome decides uploadPending. Bytes still waiting: true, without asking the server.
  // Record accepted: false. Connection lost: true, although the bytes did arrive, so that the
  // record is still to be made up for. Refused for another reason: the exception is thrown on and
  // no local row is written.
  if (failure && !lijktVerbindingsfout(failure)) std::rethrow_exception(failure);
  auto write = _writeAttachmentRow(held.dao, fileName, hash, mime, noteId, sizeBytes, storagePath, localCopy, bool(failure));
  co_await std::move(write);
}

// The server's rows go in one request per run and the local rows in one transaction; each record
// keeps the answer it would have had alone.
QCoro::Task<std::vector<std::exception_ptr>> LocalNotesRepository::addAttachmentRecords(
    std::vector<NewAttachmentRecord> records) {
  Held held = _held();
  auto online = _online;
  std::vector<std::optional<QString>> localCopies;
  std::vector<bool> waiting;  // the bytes are not on the server yet: the sync records them after the upload
  std::vector<NewAttachmentRecord> sent;
  // Sorts the records into those to send and those whose bytes are still waiting. `localCopies`
  // and `waiting` get one entry for each record and so share its index; `sent` is shorter as soon
  // as one record waits.
  for (const NewAttachmentRecord &r : records) {
    localCopies.push_back(_uploads->localCopies.take(r.storagePath));
    waiting.push_back(_uploads->pendingUploads.remove(r.storagePath));
    if (!waiting.back()) sent.push_back(r);
  }
  std::vector<std::exception_ptr> answers;
  if (!sent.empty()) {
    auto insert = online->addAttachmentRecords(std::move(sent));
    answers = co_await std::move(insert);
  }
  std::vector<std::exception_ptr> outcome(records.size());
  QList<AttachmentRecord> rows;
  std::vector<size_t> written;
  // `i` runs over the records and `k` over the answers, which exist just for the sent ones. With
  // waiting = {false, true, false} there are 2 answers: record 0 takes answer 0, record 1 takes
  // none, record 2 takes answer 1. The server must therefore answer in the order sent; an answer
  // too few makes at() throw.
  for (size_t i = 0, k = 0; i < records.size(); ++i) {
    const std::exception_ptr failure = waiting[i] ? nullptr : answers.at(k++);
    if (failure && !lijktVerbindingsfout(failure)) {
      outcome[i] = failure;
      continue;
    }
    const NewAttachmentRecord &r = records[i];
    AttachmentRecord row;
    row.fileName = r.fileName;
    row.hash = r.hash;
    row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    row.localPath = localCopies[i];
    row.mime = r.mime;
    row.noteId = r.noteId;
    row.sizeBytes = r.sizeBytes;
    row.storagePath = r.storagePath;
    // The same rule as in addAttachmentRecord: pending if the bytes wait or the connection failed.
    // A refused record has already been skipped above, so it gets no row and its index is not in
    // `written`.
    row.uploadPending = waiting[i] || bool(failure);
    rows.append(std::move(row));
    written.push_back(i);
  }
  std::exception_ptr notWritten;
  try {
    auto write = held.dao.bewaarBijlageRijen(std::move(rows));
    co_await std::move(write);
  } catch (...) {
    notWritten = std::current_exception();
  }
  // The rows stand or fall together, so one failure is the outcome of each record that had a row
  // in the batch, including those the server accepted. Refused records keep their own error,
  // because their index isn't in `written`.
  if (notWritten)
    for (size_t i : written) outcome[i] = notWritten;
  co_return outcome;
}

QCoro::Task<QByteArray> LocalNotesRepository::downloadAttachment(QString storagePath) {
  Held held = _held();
  const AttachmentCache cache = _cache;
  auto online = _online;
  // Copied as a function and called after the download, so the file is saved for whoever is signed
  // in at that moment. The copy is needed because the repository itself may no longer exist by
  // then.
  const std::function<std::optional<QString>()> signedInUser = _signedInUser;
  auto lookup = held.dao.bijlageOpPad(storagePath);
  const std::optional<AttachmentRow> row = co_await std::move(lookup);
  if (row && row->localPath) {
    auto readFile = cache.leesBijlage(*row->localPath);
    std::optional<QByteArray> cached = co_await std::move(readFile);
    // A row can name a file that can't be read any more; the empty answer then leads on to the
    // server, and the path is recorded anew below. Without a connection that download throws,
    // since missing bytes have no sensible fallback.
    if (cached) co_return QByteArray(*cached);
  }
  auto download = online->downloadAttachment(storagePath);
  const QByteArray bytes = co_await std::move(download);
  if (const std::optional<QString> user = signedInUser ? signedInUser() : std::nullopt) {
    auto save = _bewaarLokaal(cache, *user, storagePath, bytes);
    const std::optional<QString> saved = co_await std::move(save);
    // The path can be recorded just on an existing row. For an attachment without one, such as a
    // note that isn't held here, the file is saved and the bytes are returned all the same.
    if (saved && row) {
      auto record = held.dao.zetLokaalPad(row->id, *saved);
      co_await std::move(record);
    }
  }
  co_return QByteArray(bytes);
}

// Passed straight on without _onlineRead, so a failure reaches the caller: an empty address would
// be no usable answer. The same goes for the thumbnail below and for fetchFolderImages.
QCoro::Task<QUrl> LocalNotesRepository::signedAttachmentUrl(QString storagePath) {
  return _online->signedAttachmentUrl(storagePath);
}

QCoro::Task<QUrl> LocalNotesRepository::signedAttachmentThumbUrl(QString storagePath) {
  return _online->signedAttachmentThumbUrl(storagePath);
}

QCoro::Task<QList<Attachment>> LocalNotesRepository::fetchAttachments(QString noteId) {
  auto online = _online;
  return _onlineRead<QList<Attachment>>([online, noteId] { return online->fetchAttachments(noteId); }, {});
}

QCoro::Task<QHash<QString, QList<Attachment>>> LocalNotesRepository::fetchAttachmentsForNotes(QStringList noteIds) {
  auto online = _online;
  return _onlineRead<QHash<QString, QList<Attachment>>>(
      [online, noteIds] { return online->fetchAttachmentsForNotes(noteIds); }, {});
}

QCoro::Task<QList<FolderImage>> LocalNotesRepository::fetchFolderImages(QString folderId) {
  return _online->fetchFolderImages(folderId);
}

// Shares and shared folders.

QCoro::Task<QList<Share>> LocalNotesRepository::fetchSharesFor(std::optional<QString> folderId,
                                                               std::optional<QString> noteId) {
  // Shares are read from the server alone, and a failed read shows as an empty list. The methods
  // that change a share further down pass their errors on instead, so that a user isn't led to
  // think a share was made or withdrawn when it wasn't.
  auto online = _online;
  return _onlineRead<QList<Share>>([online, folderId, noteId] { return online->fetchSharesFor(folderId, noteId); }, {});
}

QCoro::Task<QList<Share>> LocalNotesRepository::fetchIncomingShares() {
  auto online = _online;
  return _onlineRead<QList<Share>>([online] { return online->fetchIncomingShares(); }, {});
}

QCoro::Task<QList<Share>> LocalNotesRepository::fetchOutgoingShares() {
  auto online = _online;
  return _onlineRead<QList<Share>>([online] { return online->fetchOutgoingShares(); }, {});
}

QCoro::Task<> LocalNotesRepository::shareResource(QString email, std::optional<QString> folderId,
                                                  std::optional<QString> noteId, std::optional<QString> ownerName,
                                                  SharePerm permission) {
  return _online->shareResource(email, folderId, noteId, ownerName, permission);
}

QCoro::Task<> LocalNotesRepository::updateSharePermission(QString shareId, SharePerm permission) {
  return _online->updateSharePermission(shareId, permission);
}

QCoro::Task<> LocalNotesRepository::acceptShare(QString shareId) {
  return _online->acceptShare(shareId);
}

QCoro::Task<> LocalNotesRepository::revokeShare(QString shareId) {
  return _online->revokeShare(shareId);
}

QCoro::Task<QList<Folder>> LocalNotesRepository::fetchSharedFolders() {
  auto online = _online;
  return _onlineRead<QList<Folder>>([online] { return online->fetchSharedFolders(); }, {});
}

// Asks the server's fetchNotes and not the local one, so the folder id must be one the server
// knows. fetchNotes above would look in the local store alone.
QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchSharedFolderNotes(QString folderId, NoteSort sort) {
  auto online = _online;
  return _onlineRead<QList<NoteMeta>>([online, folderId, sort] { return online->fetchNotes(folderId, sort); }, {});
}

QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchSharedNotesByIds(QStringList ids) {
  auto online = _online;
  return _onlineRead<QList<NoteMeta>>([online, ids] { return online->fetchNotesByIds(ids); }, {});
}

// Goes to the server without a local row and without a sync request, in contrast to createNote;
// offline it fails instead of being queued. Creating and deleting folders in a shared folder works
// the same way.
QCoro::Task<NoteMeta> LocalNotesRepository::createNoteInSharedFolder(QString folderId, bool markdown, QString title) {
  return _online->createNoteInSharedFolder(folderId, markdown, title);
}

QCoro::Task<Folder> LocalNotesRepository::createFolderInSharedFolder(QString name, QString parentId) {
  return _online->createFolderInSharedFolder(name, parentId);
}

QCoro::Task<> LocalNotesRepository::softDeleteSharedFolder(QString folderId) {
  return _online->softDeleteSharedFolder(folderId);
}

// Shortcuts, versions and links.

QCoro::Task<QList<Shortcut>> LocalNotesRepository::fetchShortcuts() {
  // The list comes from the server at each call and is empty when that fails. Adding, removing and
  // reordering below report their errors, so don't send a new order built from this list without
  // being sure that the read had succeeded.
  auto online = _online;
  return _onlineRead<QList<Shortcut>>([online] { return online->fetchShortcuts(); }, {});
}

QCoro::Task<> LocalNotesRepository::addShortcut(QString noteId) {
  return _online->addShortcut(noteId);
}

QCoro::Task<> LocalNotesRepository::removeShortcut(QString shortcutId) {
  return _online->removeShortcut(shortcutId);
}

QCoro::Task<> LocalNotesRepository::reorderShortcuts(QStringList shortcutIds) {
  return _online->reorderShortcuts(shortcutIds);
}

QCoro::Task<> LocalNotesRepository::snapshotNoteVersion(Json content, QString noteId, QString title) {
  return _online->snapshotNoteVersion(std::move(content), noteId, title);
}

QCoro::Task<QList<NoteVersion>> LocalNotesRepository::fetchVersions(QString noteId) {
  auto online = _online;
  return _onlineRead<QList<NoteVersion>>([online, noteId] { return online->fetchVersions(noteId); }, {});
}

// A failure is passed on here, while the list in fetchVersions falls back to empty. Empty content
// in place of an error could be taken for the real content of the version and restored over the
// note.
QCoro::Task<VersionContent> LocalNotesRepository::fetchVersionContent(QString versionId) {
  return _online->fetchVersionContent(versionId);
}

// Backlinks are asked from the server even for a note that is held here, so links in changes that
// haven't been pushed yet are not in the answer, and offline the list is empty.
QCoro::Task<QList<NoteMeta>> LocalNotesRepository::fetchBacklinks(QString noteId) {
  auto online = _online;
  return _onlineRead<QList<NoteMeta>>([online, noteId] { return online->fetchBacklinks(noteId); }, {});
}
