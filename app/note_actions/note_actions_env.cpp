/*
 * Holds the environment's path for showing errors and its wrappers around the shell's asynchronous
 * callbacks, plus two lookups the action groups share. An empty callback makes a wrapper finish at
 * once, so callers can await it without checking first; what a callback throws passes on to the
 * caller.
 */
#include "app/note_actions/note_actions_env.h"

#include "app/data/humanize_error.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_session/note_session.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(noteActionsLog, "NoteActions", QtInfoMsg)

void NoteActionsEnv::snackError(std::exception_ptr error) const {
  const QString text = humanizeError(error);
  qCWarning(noteActionsLog).noquote() << "actie mislukt:" << text;
  snack(text);
}

QCoro::Task<> NoteActionsEnv::reloadNotes() const {
  if (!host.reloadNotes) co_return;
  auto task = host.reloadNotes();
  co_await std::move(task);
}

QCoro::Task<> NoteActionsEnv::refreshSidebar() const {
  if (!host.refreshSidebar) co_return;
  auto task = host.refreshSidebar();
  co_await std::move(task);
}

QCoro::Task<> NoteActionsEnv::selectNote(NoteMeta note, bool newTab) const {
  if (!host.selectNote) co_return;
  auto task = host.selectNote(std::move(note), newTab);
  co_await std::move(task);
}

// Pending content replaces the session's content as a whole; the two are not merged.
Json currentContentOf(const NoteSession &session) {
  if (session.pendingContent()) return *session.pendingContent();
  return session.content();
}

// The shared lookup runs only when the first one gives nothing. Its results are matched on the
// identifier, and a failure in either lookup is logged and read as not found.
QCoro::Task<std::optional<NoteMeta>> findNoteById(std::shared_ptr<const NoteActionsEnv> env, QString noteId) {
  try {
    auto local = env->store->fetchNotesByIds(QStringList(noteId));
    const QList<NoteMeta> notes = co_await std::move(local);
    if (!notes.isEmpty()) co_return notes.first();
    auto shared = env->store->fetchSharedNotesByIds(QStringList(noteId));
    for (const NoteMeta &n : co_await std::move(shared))
      if (n.id == noteId) co_return n;
  } catch (...) {
    qCInfo(noteActionsLog) << "notitie niet gevonden";
  }
  co_return std::nullopt;
}
