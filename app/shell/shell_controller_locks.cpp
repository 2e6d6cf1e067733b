// Locked notes in the home window: the unlock before a locked note shows (the app PIN checked off
// the interface thread, else the device's own check), the forgotten-lock way out through a new
// sign-in, and the lock screen of a locked tab.
#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session/tabs_controller.h"
#include "app/settings/pin_hash.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

QCoro::Task<bool> ShellController::ensureUnlocked(QString id, bool locked, std::optional<QString> lockPinHash,
                                                  std::function<QCoro::Task<bool>()> onForgot) {
  QPointer<ShellController> self(this);
  if (!locked || _state.unlockedIds.contains(id)) co_return true;
  bool ok = false;
  if (!lockPinHash) {
    auto unlockAnswer = _deps.dialogs.unlock(texts().unlockToView());
    ok = co_await std::move(unlockAnswer);
  } else {
    const QString hash = *lockPinHash;
    auto check = [hash](QString pin) -> QCoro::Task<bool> {
      // The hash is slow on purpose: it is checked off the user-interface thread.
      auto pinCheck = QtConcurrent::run([hash, pin] { return verifyPinEncoded(hash, pin); });
      co_return co_await std::move(pinCheck);
    };
    auto pinPrompt = _deps.dialogs.promptCheckPin(texts().unlockToView(), check, onForgot);
    ok = co_await std::move(pinPrompt);
  }
  if (!self) co_return false;
  if (ok) _state.unlockedIds.insert(id);
  co_return ok;
}

void ShellController::markUnlocked(const QString &id) {
  _state.unlockedIds.insert(id);
  Q_EMIT changed();
}

QCoro::Task<bool> ShellController::forgotNoteLock(QString noteId) {
  QPointer<ShellController> self(this);
  bool reauthenticated = false;
  try {
    auto reauthentication = _deps.dialogs.reauthenticate();
    reauthenticated = co_await std::move(reauthentication);
  } catch (...) {
    reauthenticated = false;
  }
  if (!reauthenticated || !mounted(self)) co_return false;
  ShellRepo *repo = _deps.repo.get();
  auto removing = guarded([repo, noteId]() -> QCoro::Task<> {
    auto unlocking = repo->setNoteLocked(noteId, false, std::nullopt);
    co_await std::move(unlocking);
  });
  const bool removed = co_await std::move(removing);
  if (!removed || !mounted(self)) co_return false;
  _state.unlockedIds.insert(noteId);
  if (NoteSession *s = sessionFor(noteId)) {
    NoteMeta open = s->meta();
    open.locked = false;
    s->setMeta(open);
  }
  Q_EMIT changed();
  _deps.dialogs.clearMessages();
  snack(texts().lockRemoved());
  auto sidebarRefresh = refreshSidebar();
  co_await std::move(sidebarRefresh);
  co_return true;
}

std::function<QCoro::Task<bool>()> ShellController::forgetLockOf(const QString &noteId) {
  QPointer<ShellController> self(this);
  return [self, noteId]() -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto forgetting = self->forgotNoteLock(noteId);
    co_return co_await std::move(forgetting);
  };
}

bool ShellController::showsLockScreen(const NoteMeta &note) const {
  return note.locked && !_state.unlockedIds.contains(note.id);
}

QCoro::Task<> ShellController::promptTabUnlock(NoteMeta note) {
  QPointer<ShellController> self(this);
  if (_state.unlockPromptNoteId || !showsLockScreen(note)) co_return;
  _state.unlockPromptNoteId = note.id;
  try {
    std::function<QCoro::Task<bool>()> onForgot = forgetLockOf(note.id);
    auto unlocking = ensureUnlocked(note.id, note.locked, note.lockPinHash, onForgot);
    co_await std::move(unlocking);
  } catch (...) {
  }
  if (!self) co_return;
  _state.unlockPromptNoteId.reset();
  if (!_disposed) {
    Q_EMIT tabsChanged();
    Q_EMIT changed();
  }
}

void ShellController::maybePromptUnlockActive() {
  QPointer<ShellController> self(this);
  _deps.clock.singleShot(0, this, [self] {
    if (!self || self->_disposed) return;
    const std::optional<NoteMeta> note = self->selectedNote();
    if (note && self->showsLockScreen(*note))
      runDetached(self->promptTabUnlock(*note), lcHomeShell(), QStringLiteral("unlock"));
  });
}
