/*
 * Binds a shell's action groups to one shared environment and turns a menu entry's string value
 * into a call on the right group or host callback. The constructor builds that environment once
 * and hands the same pointer to the groups, so they work with the same store, callbacks and
 * dialogs. Menu items are built from facts read at the moment of asking. The value the user picks
 * comes back into the dispatcher, which awaits the action and shows what fails.
 */
#include "app/note_actions/note_actions.h"

#include <utility>

#include "app/note_actions/note_actions_store.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace detail_note_actions {

// The dialogs and the clock are kept as bare pointers, so both must outlive the environment and
// the coroutines that hold it; store and host are moved in and owned.
std::shared_ptr<NoteActionsEnv> makeEnv(std::shared_ptr<NoteActionsStore> store, NoteActionsHost host,
                                        NoteDialogs &dialogs, Clock &clock) {
  auto env = std::make_shared<NoteActionsEnv>();
  env->store = std::move(store);
  env->host = std::move(host);
  env->dialogs = &dialogs;
  env->clock = &clock;
  return env;
}

// Takes both arguments by value so that they live in the coroutine's frame while the task is
// suspended. A caller may drop the returned task: QCoro lets the coroutine run on to its end, and
// the catch here takes the exception nobody awaits.
QCoro::Task<> runShowingFailure(std::shared_ptr<const NoteActionsEnv> env, QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    env->snackError(std::current_exception());
  }
}

}  // namespace detail_note_actions

NoteActions::NoteActions(std::shared_ptr<NoteActionsStore> store, NoteActionsHost host, NoteDialogs &dialogs,
                         Clock &clock)
    : NoteActions(detail_note_actions::makeEnv(std::move(store), std::move(host), dialogs, clock)) {}

NoteActions::NoteActions(std::shared_ptr<NoteActionsEnv> env)
    : commands(env), mover(env), trash(env), versions(env), templates(env), checkedTodos(env), gallery(env), _env(env) {}

QList<NoteMenuEntry> NoteActions::noteMenuItems(const NoteMeta &note) const {
  const NoteActionsHost &host = _env->host;
  NoteMenuFacts facts;
  facts.noteId = note.id;
  facts.incomingShare = host.incomingShareFor ? host.incomingShareFor(note) : std::nullopt;
  facts.insideSharedWorkspace = host.sharedWorkspaceOf && host.sharedWorkspaceOf(note).has_value();
  if (host.shortcuts)
    for (const Shortcut &s : host.shortcuts())
      if (s.noteId && *s.noteId == note.id) facts.pinned = true;
  facts.locked = note.locked;
  facts.phoneLayout = host.isPhoneLayout && host.isPhoneLayout();
  // The leading :: picks the free function; without it the name would resolve to this member,
  // which takes a note.
  return ::noteMenuItems(facts, _env->l10n());
}

void NoteActions::run(QCoro::Task<> task) const { detail_note_actions::runShowingFailure(_env, std::move(task)); }

QCoro::Task<> NoteActions::onNoteMenuAction(NoteMeta note, QString value) {
  // This copy of the pointer keeps the environment, and with it the host reference below, alive
  // across the awaits.
  auto env = _env;
  const NoteActionsHost &host = env->host;
  try {
    auto ensureActive = [&host](const NoteMeta &n) -> QCoro::Task<bool> {
      if (!host.ensureActiveNote) co_return false;
      auto ensure = host.ensureActiveNote(n);
      co_return co_await std::move(ensure);
    };
    if (value == QLatin1String("rename")) {
      co_await commands.renameNote(note);
    } else if (value == QLatin1String("duplicate")) {
      co_await commands.duplicateNote(note);
    } else if (value == QLatin1String("template")) {
      co_await templates.saveNoteAsTemplate(note);
    } else if (value == QLatin1String("move")) {
      // A note from an incoming share takes its own route. For other notes a folder choice of none
      // moves nothing.
      if (host.incomingShareFor && host.incomingShareFor(note)) {
        co_await mover.moveSharedNote(note);
      } else {
        auto choose = mover.chooseFolder();
        const std::optional<FolderChoice> choice = co_await std::move(choose);
        if (choice) co_await mover.moveNotes(QStringList(note.id), choice->folderId);
      }
    } else if (value == QLatin1String("pin")) {
      co_await commands.togglePinNote(note);
    } else if (value == QLatin1String("newtab")) {
      co_await env->selectNote(note, true);
    } else if (value == QLatin1String("share")) {
      co_await commands.shareNote(note);
    } else if (value == QLatin1String("noteinfo")) {
      co_await commands.showNoteInfo(note);
    } else if (value == QLatin1String("history")) {
      co_await versions.showVersionHistory(note);
    } else if (value == QLatin1String("clearChecked")) {
      if (co_await ensureActive(note)) co_await checkedTodos.clearCheckedTodos();
    } else if (value == QLatin1String("resetChecked")) {
      if (co_await ensureActive(note)) co_await checkedTodos.resetCheckedTodos();
    } else if (value == QLatin1String("print")) {
      if (co_await ensureActive(note) && host.printNote) {
        auto print = host.printNote(note);
        co_await std::move(print);
      }
    } else if (value == QLatin1String("lock")) {
      co_await commands.toggleNoteLock(note);
    } else if (value == QLatin1String("tovault")) {
      if (host.moveNoteToVault) {
        auto move = host.moveNoteToVault(note);
        co_await std::move(move);
      }
    } else if (value == QLatin1String("delete")) {
      co_await commands.deleteNotes(QStringList(note.id));
    } else if (value == QLatin1String("leave")) {
      // The share is looked up again because it may have ended since the menu was built; then
      // there is nothing to leave.
      const std::optional<Share> share = host.incomingShareFor ? host.incomingShareFor(note) : std::nullopt;
      if (share && host.leaveShare) {
        auto leave = host.leaveShare(*share);
        co_await std::move(leave);
      }
    }
  } catch (...) {
    env->snackError(std::current_exception());
  }
}
