#include "app/note_actions/note_actions_env.h"

#include "app/data/humanize_error.h"
#include "app/note_session.h"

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

Json currentContentOf(const NoteSession &session) {
  if (session.pendingContent()) return *session.pendingContent();
  return session.content();
}
