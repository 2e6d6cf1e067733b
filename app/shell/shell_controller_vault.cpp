#include <QPointer>

#include "app/app_context.h"
#include "app/data/humanize_error.h"
#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/vault/vault_moves.h"
#include "app/vault/vault_session.h"

QCoro::Task<> ShellController::moveNoteToVault(NoteMeta note) {
  QPointer<ShellController> self(this);
  VaultSession *vault = _deps.context ? _deps.context->vaultSession : nullptr;
  if (!vault) co_return;
  if (vault->locked()) {
    auto awaited68 = _deps.dialogs.openScreenUntilClosed(ShellScreen::vault);
    co_await std::move(awaited68);
    if (!self || vault->locked()) co_return;
  }
  try {
    // What the editor holds goes to the local row, and the local row to the server, before the
    // server's row is sealed: the move must not leave edits behind in clear.
    if (NoteSession *session = sessionFor(note.id)) {
      auto saving = session->flushSave();
      co_await std::move(saving);
    }
    if (!self) co_return;
    closeTabIfOpen(note.id);
    if (_deps.account) {
      auto syncing = _deps.account->flushSyncNow();
      co_await std::move(syncing);
    }
    if (!self) co_return;
    auto awaited69 = repo().notes()->syncedContent(note.id);
    const std::optional<SyncedContent> synced = co_await std::move(awaited69);
    if (!self) co_return;
    if (!synced) {
      snack(texts().needsConnection());
      co_return;
    }
    auto awaited70 = sealNoteIntoVault(*vault, note.id);
    co_await std::move(awaited70);
    if (!self) co_return;
    auto awaited71 = repo().forgetLocalNote(note.id);
    co_await std::move(awaited71);
    if (!self) co_return;
    snack(texts().vaultMovedIn());
    auto awaited72 = loadNotes(state().selectedFolderId);
    co_await std::move(awaited72);
  } catch (const std::exception &e) {
    if (self) snack(humanizeError(e));
  }
}
