/*
 * Clears or resets the checked items of the active note once the user confirms. Both actions save
 * the session, read its content, store that content as a version and only then call the editor, so
 * a failed version leaves the items as they were. Clearing can also create a separate copy of the
 * note beforehand. The steps can suspend, so the session is tested again before it is next used.
 */
#include "app/note_actions/checked_todo_actions.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <utility>

#include "app/convert/md_note_content.h"
#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/editing/checked_todos.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_dialogs.h"
#include "app/note_session/note_session.h"
#include "engine/infra/clock.h"

namespace detail_checked_todo_actions {

// Keeps the content as a version on the server; false (with the error shown) when it could not.
QCoro::Task<bool> keepVersion(std::shared_ptr<const NoteActionsEnv> env, Json content, NoteMeta note) {
  try {
    // A throw here skips the snapshot, and the caller gets false.
    auto flush = env->store->flushSyncNow();
    co_await std::move(flush);
    auto snapshot = env->store->snapshotNoteVersion(std::move(content), note.id, note.title);
    co_await std::move(snapshot);
    co_return true;
  } catch (...) {
    env->snackError(std::current_exception());
  }
  co_return false;
}

}  // namespace detail_checked_todo_actions

QCoro::Task<> CheckedTodoActions::clearCheckedTodos() {
  // This copy keeps the environment alive in the coroutine frame; nothing below touches `this`
  // again.
  auto env = _env;
  // Becomes null when the session is destroyed, which can happen while an await below is pending.
  QPointer<NoteSession> session = env->activeSession();
  if (!session || !session->controller().clearCheckedTodos) co_return;
  const AppLocalizations &l10n = env->l10n();
  auto ask = env->dialogs->confirm(l10n.clearCheckedItems(), l10n.clearCheckedConfirm(), l10n.clearCheckedItems(), false);
  if (!co_await std::move(ask) || !session) co_return;
  // Both host callbacks are optional; an unset one counts as no.
  const bool copyFirst = env->host.copyBeforeClearChecked && env->host.copyBeforeClearChecked();
  const bool checkedOnly = env->host.copyCheckedOnly && env->host.copyCheckedOnly();
  auto flush = session->flushSave();
  co_await std::move(flush);
  if (!session) co_return;
  const Json content = currentContentOf(*session);
  if (content.is_null()) co_return;
  // Held by value, so the copy and version steps do not need the session for it.
  const NoteMeta note = session->meta();

  if (copyFirst) {
    try {
      auto listing = env->store->fetchNotes(note.folderId);
      QStringList titles;
      for (const NoteMeta &n : co_await std::move(listing)) titles.append(n.title);
      const QDate today = env->clock->now().toDateTime().toLocalTime().date();
      const QString title = checkedCopyTitle(note.title, today, titles);
      const Json copy = checkedOnly ? checkedOnlyContent(content) : content;
      auto create = env->store->createImportedNote(copy, note.folderId, title, searchTextOf(copy));
      co_await std::move(create);
    } catch (...) {
      env->snackError(std::current_exception());
      // Stops before clearing, since the requested copy may not exist.
      co_return;
    }
    if (!env->mounted()) co_return;
    // The list is reloaded only when it shows the folder that received the copy.
    const std::optional<QString> shown = env->host.selectedFolderId ? env->host.selectedFolderId() : std::nullopt;
    if (shown == note.folderId) co_await env->reloadNotes();
  }

  auto keep = detail_checked_todo_actions::keepVersion(env, content, note);
  // The callback is tested again because it may have been unset during the awaits.
  if (!co_await std::move(keep) || !session || !session->controller().clearCheckedTodos) co_return;
  auto clear = session->controller().clearCheckedTodos();
  const int removed = co_await std::move(clear);
  if (!env->mounted()) co_return;
  env->snack(removed == 0 ? env->l10n().noCheckedItems() : env->l10n().clearedCheckedItems(removed));
}

// Follows the same order as clearing but offers no copy, and also stops after the dialog if the
// environment is no longer mounted. A result of 0 shows the message for nothing to reset, while 3
// shows the done message with that count.
QCoro::Task<> CheckedTodoActions::resetCheckedTodos() {
  auto env = _env;
  QPointer<NoteSession> session = env->activeSession();
  if (!session || !session->controller().resetCheckedTodos) co_return;
  const AppLocalizations &l10n = env->l10n();
  auto ask = env->dialogs->confirm(l10n.resetCheckedItems(), l10n.resetCheckedConfirm(), l10n.resetCheckedItems(), false);
  if (!co_await std::move(ask) || !session || !env->mounted()) co_return;
  auto flush = session->flushSave();
  co_await std::move(flush);
  if (!session) co_return;
  const Json content = currentContentOf(*session);
  if (content.is_null()) co_return;
  auto keep = detail_checked_todo_actions::keepVersion(env, content, session->meta());
  if (!co_await std::move(keep) || !session || !session->controller().resetCheckedTodos) co_return;
  auto reset = session->controller().resetCheckedTodos();
  const int changed = co_await std::move(reset);
  if (!env->mounted()) co_return;
  env->snack(changed == 0 ? env->l10n().noCheckedItemsReset() : env->l10n().resetCheckedDone(changed));
}
