#pragma once
// What every note action works with, and the shell's guard: a failing step shows its
// humanised text as a transient message and yields none.
#include <QLoggingCategory>
#include <QString>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <type_traits>

#include "app/note_actions/note_actions_host.h"
#include "engine/infra/json.h"

class Clock;
class NoteActionsStore;
class NoteDialogs;
class NoteSession;

Q_DECLARE_LOGGING_CATEGORY(noteActionsLog)

struct NoteActionsEnv {
  std::shared_ptr<NoteActionsStore> store;
  NoteActionsHost host;
  NoteDialogs *dialogs = nullptr;
  Clock *clock = nullptr;

  bool mounted() const { return !host.isMounted || host.isMounted(); }
  void snack(const QString &text) const {
    if (host.snack) host.snack(text);
  }
  void snackError(std::exception_ptr error) const;
  const AppLocalizations &l10n() const { return host.l10n(); }
  NoteSession *activeSession() const { return host.activeSession ? host.activeSession() : nullptr; }
  NoteSession *sessionFor(const QString &noteId) const { return host.sessionFor ? host.sessionFor(noteId) : nullptr; }
  QCoro::Task<> reloadNotes() const;
  QCoro::Task<> refreshSidebar() const;
  QCoro::Task<> selectNote(NoteMeta note, bool newTab) const;
};

// The note with that identifier: the user's own, else one shared with the user; none when it is
// neither or cannot be looked up.
QCoro::Task<std::optional<NoteMeta>> findNoteById(std::shared_ptr<const NoteActionsEnv> env, QString noteId);

// The session's current content: its pending edits, else what it loaded or saved last.
Json currentContentOf(const NoteSession &session);

// Runs `task`; on failure shows the error and answers none (false for a task without a value).
template <class T>
QCoro::Task<std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>> guarded(const NoteActionsEnv &env,
                                                                                 QCoro::Task<T> task) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      co_return true;
    } else {
      T value = co_await std::move(task);
      co_return std::optional<T>(std::move(value));
    }
  } catch (...) {
    env.snackError(std::current_exception());
  }
  if constexpr (std::is_void_v<T>) co_return false;
  else co_return std::nullopt;
}
