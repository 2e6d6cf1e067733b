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
    co_await _deps.dialogs.openScreenUntilClosed(ShellScreen::vault);
    if (!self || vault->locked()) co_return;
  }
  try {
    // What the editor holds goes to the local row, and the local row to the server, before the
    // server's row is sealed: the move must not leave edits behind in clear.
    if (NoteSession *session = sessionFor(note.id)) co_await session->flushSave();
    if (!self) co_return;
    closeTabIfOpen(note.id);
    if (_deps.account) co_await _deps.account->flushSyncNow();
    if (!self) co_return;
    const std::optional<SyncedContent> synced = co_await repo().notes()->syncedContent(note.id);
    if (!self) co_return;
    if (!synced) {
      snack(texts().needsConnection());
      co_return;
    }
    co_await sealNoteIntoVault(*vault, note.id);
    if (!self) co_return;
    co_await repo().forgetLocalNote(note.id);
    if (!self) co_return;
    snack(texts().vaultMovedIn());
    co_await loadNotes(state().selectedFolderId);
  } catch (const std::exception &e) {
    if (self) snack(humanizeError(e));
  }
}
