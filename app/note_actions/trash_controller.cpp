/*
 * Keeps a snapshot of the deleted folders and notes and carries out restoring and deleting against
 * the store. Commands write first and then call loadTrash, which replaces the snapshot and emits
 * changed; items() sorts that snapshot anew on each call. Store failures are not caught here: an
 * exception leaves the coroutine and skips its remaining steps, the reload included. The
 * controller can disappear during a wait, so a QPointer is tested before its members are used
 * again.
 */
#include "app/note_actions/trash_controller.h"

#include <QPointer>
#include <algorithm>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_dialogs.h"

QString uniqueTitle(const QString &title, const QSet<QString> &titlesInUse) {
  if (!titlesInUse.contains(title)) return title;
  // A number already in the title is not parsed: with "Plan" and "Plan (2)" in use, "Plan" becomes
  // "Plan (3)", but "Plan (2)" becomes "Plan (2) (2)".
  for (int n = 2;; ++n) {
    const QString candidate = title + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')');
    if (!titlesInUse.contains(candidate)) return candidate;
  }
}

// Folders go in before notes, and the stable sorts keep that order on a full tie. A note's entry
// carries its whole NoteMeta, which restoring needs later.
QList<TrashEntry> sortedTrashItems(const QList<Folder> &folders, const QList<NoteMeta> &notes, TrashSort sort) {
  QList<TrashEntry> items;
  for (const Folder &f : folders) items.append(TrashEntry{f.deletedAt, f.id, true, f.name, std::nullopt});
  for (const NoteMeta &n : notes) items.append(TrashEntry{n.deletedAt, n.id, false, n.title, n});
  // Oldest first, entries without a time after all others, ties by name.
  auto oldestFirst = [](const TrashEntry &a, const TrashEntry &b) {
    if (a.deletedAt.has_value() != b.deletedAt.has_value()) return a.deletedAt.has_value();
    // Names decide only when both times are equal or both are missing.
    if (a.deletedAt && *a.deletedAt != *b.deletedAt) return *a.deletedAt < *b.deletedAt;
    return a.name.toLower() < b.name.toLower();
  };
  auto byName = [](const TrashEntry &a, const TrashEntry &b) { return a.name.toLower() < b.name.toLower(); };
  switch (sort) {
    case TrashSort::deletedOldest:
      std::stable_sort(items.begin(), items.end(), oldestFirst);
      break;
    case TrashSort::deletedNewest:
      // Swapping the arguments reverses the whole rule: entries without a time now come first, and
      // equal times run from Z to A.
      std::stable_sort(items.begin(), items.end(), [&](const TrashEntry &a, const TrashEntry &b) { return oldestFirst(b, a); });
      break;
    case TrashSort::nameAsc:
      std::stable_sort(items.begin(), items.end(), byName);
      break;
    case TrashSort::nameDesc:
      std::stable_sort(items.begin(), items.end(), [&](const TrashEntry &a, const TrashEntry &b) { return byName(b, a); });
      break;
  }
  return items;
}

TrashController::TrashController(std::shared_ptr<const NoteActionsEnv> env, QObject *parent)
    : QObject(parent), _env(std::move(env)) {}

void TrashController::setSort(TrashSort sort) {
  _sort = sort;
  Q_EMIT changed();
}

QCoro::Task<> TrashController::loadTrash() {
  QPointer<TrashController> self = this;
  auto env = _env;
  auto fetch = env->store->fetchDeleted();
  DeletedItems deleted = co_await std::move(fetch);
  // A result that arrives after the window or the controller has gone is dropped.
  if (!self || !env->mounted()) co_return;
  _folders = deleted.folders;
  _notes = deleted.notes;
  Q_EMIT changed();
}

QCoro::Task<> TrashController::purgeNote(QString noteId) {
  QPointer<TrashController> self = this;
  auto remove = _env->store->deleteNote(noteId);
  co_await std::move(remove);
  if (self) co_await loadTrash();
}

QCoro::Task<> TrashController::purgeFolder(QString folderId) {
  QPointer<TrashController> self = this;
  auto remove = _env->store->deleteFolder(folderId);
  co_await std::move(remove);
  if (self) co_await loadTrash();
}

QCoro::Task<> TrashController::restoreNote(NoteMeta note) {
  QPointer<TrashController> self = this;
  auto env = _env;
  // Without a folders callback this set stays empty, so a note from any folder counts as homeless
  // and goes to the top level.
  QSet<QString> ownIds;
  if (env->host.folders)
    for (const Folder &f : env->host.folders()) ownIds.insert(f.id);
  const bool folderGone = note.folderId && !ownIds.contains(*note.folderId);
  const std::optional<QString> target = folderGone ? std::nullopt : note.folderId;
  // Titles are read before the restore; afterwards the note itself could be in the listing and
  // clash with its own title.
  auto listing = env->store->fetchNotes(target);
  QSet<QString> inUse;
  for (const NoteMeta &n : co_await std::move(listing)) inUse.insert(n.title);
  const QString title = uniqueTitle(note.title, inUse);

  // Move and rename follow only where needed. A note "Plan" from a vanished folder, with another
  // "Plan" at the top level, is restored, moved there and renamed "Plan (2)".
  auto restore = env->store->restoreNote(note.id);
  co_await std::move(restore);
  if (target != note.folderId) {
    auto move = env->store->moveNote(note.id, target);
    co_await std::move(move);
  }
  if (title != note.title) {
    auto rename = env->store->renameNote(note.id, title);
    co_await std::move(rename);
  }
  if (self) co_await loadTrash();
  co_await env->refreshSidebar();
  if (!env->mounted()) co_return;
  if (folderGone) env->snack(env->l10n().restoredToRoot());
  if (env->host.showFolder) {
    auto show = env->host.showFolder(target);
    co_await std::move(show);
  }
  if (!env->mounted()) co_return;
  // The copy from the trash is brought in line with what was just stored, and without its deletion
  // time it opens as a live note.
  NoteMeta opened = note;
  opened.folderId = target;
  opened.title = title;
  opened.snippet.clear();
  opened.hasAttachments = false;
  opened.deletedAt.reset();
  co_await env->selectNote(opened, false);
}

QCoro::Task<> TrashController::restoreFolder(QString folderId) {
  QPointer<TrashController> self = this;
  auto env = _env;
  auto restore = env->store->restoreFolder(folderId);
  co_await std::move(restore);
  // Only the reload depends on the controller; the sidebar and the folder view are still updated
  // through the environment.
  if (self) co_await loadTrash();
  co_await env->refreshSidebar();
  if (!env->mounted() || !env->host.showFolder) co_return;
  auto show = env->host.showFolder(folderId);
  co_await std::move(show);
}

QCoro::Task<> TrashController::emptyTrash() {
  QPointer<TrashController> self = this;
  auto env = _env;
  // Loads first, so that the question and the empty check rest on the present contents and not on
  // an older snapshot.
  co_await loadTrash();
  if (!self || !env->mounted()) co_return;
  if (_notes.isEmpty() && _folders.isEmpty()) {
    env->snack(env->l10n().trashEmpty());
    co_return;
  }
  const AppLocalizations &l10n = env->l10n();
  auto ask = env->dialogs->confirm(l10n.emptyTrashConfirmTitle(), l10n.emptyTrashConfirmBody(), l10n.emptyTrash(), true);
  if (!co_await std::move(ask) || !self || !env->mounted()) co_return;
  // Copies, because a reload during one of the waits below would replace the lists being walked.
  const QList<NoteMeta> notes = _notes;
  const QList<Folder> folders = _folders;
  for (const NoteMeta &n : notes) {
    auto remove = env->store->deleteNote(n.id);
    co_await std::move(remove);
  }
  for (const Folder &f : folders) {
    auto remove = env->store->deleteFolder(f.id);
    co_await std::move(remove);
  }
  if (self) co_await loadTrash();
}
