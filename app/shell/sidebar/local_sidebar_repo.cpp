/*
 * Forwards the sidebar's reads and writes to one local-first repository without caching, changing
 * or catching anything, so a failure reaches whoever awaits the task. Reads go to the repository
 * itself, to its dao() or to its server(); the writes all go to the repository itself. The methods
 * are coroutines of one shape: start the inner task, keep it in a local, then await it. Their
 * parameters are taken by value, so the coroutine frame owns the arguments for as long as the
 * inner task may need them.
 */
#include "app/shell/sidebar/local_sidebar_repo.h"

#include <utility>

#include "app/data/local_notes_repository.h"
#include "app/data/notes_repository.h"

LocalSidebarRepo::LocalSidebarRepo(std::shared_ptr<LocalNotesRepository> repo) : _repo(std::move(repo)) {}

LocalSidebarRepo::~LocalSidebarRepo() = default;

QCoro::Task<QList<Folder>> LocalSidebarRepo::fetchFolders() {
  // The task is a local of this coroutine and so outlives the suspension; co_await takes it as an
  // rvalue because a task is moved, not copied. The frame holds no shared pointer of its own, so
  // this object, or another owner, must keep the repository alive until the task ends.
  auto step = _repo->fetchFolders();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteMeta>> LocalSidebarRepo::recentNotes() {
  // Recent notes are read from the dao directly, not through a repository method.
  auto step = _repo->dao().recentNotes();
  co_return co_await std::move(step);
}

QCoro::Task<std::vector<std::pair<QString, int>>> LocalSidebarRepo::fetchAllTags() {
  auto step = _repo->fetchAllTags();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteMeta>> LocalSidebarRepo::fetchTemplates() {
  auto step = _repo->fetchTemplates();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteMeta>> LocalSidebarRepo::fetchNotesByIds(QStringList ids) {
  auto step = _repo->fetchNotesByIds(ids);
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteMeta>> LocalSidebarRepo::fetchNotes(std::optional<QString> folderId, NoteSort sort) {
  auto step = _repo->fetchNotes(folderId, sort);
  co_return co_await std::move(step);
}

QCoro::Task<QList<Shortcut>> LocalSidebarRepo::fetchShortcuts() {
  // Asks the backend side, which fails when offline, where the local-first side would answer an
  // empty list that looks like "no shortcuts".
  auto step = _repo->server().fetchShortcuts();
  co_return co_await std::move(step);
}

QCoro::Task<QList<Share>> LocalSidebarRepo::fetchIncomingShares() {
  auto step = _repo->server().fetchIncomingShares();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteMeta>> LocalSidebarRepo::fetchSharedNotesByIds(QStringList ids) {
  // Calls the backend's plain fetchNotesByIds; the same call on _repo serves fetchNotesByIds
  // above, so the two differ only in the side they ask.
  auto step = _repo->server().fetchNotesByIds(ids);
  co_return co_await std::move(step);
}

QCoro::Task<QList<Folder>> LocalSidebarRepo::fetchSharedFolders() {
  auto step = _repo->server().fetchSharedFolders();
  co_return co_await std::move(step);
}

QCoro::Task<QList<NoteMeta>> LocalSidebarRepo::fetchSharedFolderNotes(QString folderId, NoteSort sort) {
  // Unlike the list of shared folders, the notes inside one come through the local-first side.
  auto step = _repo->fetchSharedFolderNotes(folderId, sort);
  co_return co_await std::move(step);
}

QCoro::Task<Folder> LocalSidebarRepo::createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) {
  auto step = _repo->createFolder(name, parentId, agentWorkspace);
  co_return co_await std::move(step);
}

QCoro::Task<Folder> LocalSidebarRepo::createFolderInSharedFolder(QString name, QString parentId) {
  auto step = _repo->createFolderInSharedFolder(name, parentId);
  co_return co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::renameFolder(QString id, QString name) {
  auto step = _repo->renameFolder(id, name);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::moveFolder(QString id, std::optional<QString> parentId) {
  // A parentId of nullopt is passed on as it is, with no check here.
  auto step = _repo->moveFolder(id, parentId);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::softDeleteFolder(QString id) {
  auto step = _repo->softDeleteFolder(id);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash) {
  auto step = _repo->setFolderLocked(id, locked, lockPinHash);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::softDeleteSharedFolder(QString id) {
  auto step = _repo->softDeleteSharedFolder(id);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::updateFolderSort(QString id, NoteSort sort) {
  auto step = _repo->updateFolderSort(id, sort);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::acceptShare(QString shareId) {
  auto step = _repo->acceptShare(shareId);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::revokeShare(QString shareId) {
  auto step = _repo->revokeShare(shareId);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::removeShortcut(QString shortcutId) {
  auto step = _repo->removeShortcut(shortcutId);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::reorderShortcuts(QStringList shortcutIds) {
  auto step = _repo->reorderShortcuts(shortcutIds);
  co_await std::move(step);
}

QCoro::Task<> LocalSidebarRepo::clearRecent(QString noteId) {
  auto step = _repo->clearRecent(noteId);
  co_await std::move(step);
}
