#include <QLoggingCategory>
#include <QPointer>

#include "app/shell/app_context.h"
#include "app/data/humanize_error.h"
#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session/note_session.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_account.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/vault/vault_moves.h"
#include "app/vault/vault_session.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

QCoro::Task<> ShellController::openVault() {
  QPointer<ShellController> self(this);
  auto vaultScreen = _deps.dialogs.openScreenUntilClosed(ShellScreen::vault);
  co_await std::move(vaultScreen);
  if (!mounted(self)) co_return;
  auto notesLoad = loadNotes(state().selectedFolderId);
  co_await std::move(notesLoad);
}

QCoro::Task<> ShellController::moveNoteToVault(NoteMeta note) {
  QPointer<ShellController> self(this);
  VaultSession *vault = _deps.context ? _deps.context->vaultSession : nullptr;
  if (!vault) co_return;
  if (vault->locked()) {
    auto vaultScreen = _deps.dialogs.openScreenUntilClosed(ShellScreen::vault);
    co_await std::move(vaultScreen);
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
    auto syncedFetch = repo().notes()->syncedContent(note.id);
    const std::optional<SyncedContent> synced = co_await std::move(syncedFetch);
    if (!self) co_return;
    if (!synced) {
      snack(texts().needsConnection());
      co_return;
    }
    auto sealing = sealNoteIntoVault(*vault, note.id);
    co_await std::move(sealing);
    if (!self) co_return;
    // Its title must not stay outside the vault: off the recent list at once (and its opens off
    // the server), then the local row goes and the sidebar (shortcuts, tags) is read again.
    auto unlisting = columns().sidebar().clearRecent(note);
    co_await std::move(unlisting);
    if (!self) co_return;
    auto forgetting = repo().forgetLocalNote(note.id);
    co_await std::move(forgetting);
    if (!self) co_return;
    snack(texts().vaultMovedIn());
    auto notesLoad = loadNotes(state().selectedFolderId);
    co_await std::move(notesLoad);
    if (self) runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar after the move into the vault"));
  } catch (const std::exception &e) {
    if (self) snack(humanizeError(e));
  }
}

void ShellController::watchVaultCopies() {
  VaultSession *vault = _deps.context ? _deps.context->vaultSession : nullptr;
  if (!vault) return;
  QPointer<ShellController> self(this);
  vault->setCopyTitle([self](const QString &title) { return self ? self->copyTitle(title) : title; });
  _connections << connect(vault, &VaultSession::unsentKeptAsCopies, this,
                          [this](const QStringList &titles) { meldKluisKopieen(titles); });
}

// Named as a duplicated note is, so the two stand side by side in the list.
QString ShellController::copyTitle(const QString &title) const {
  const AppLocalizations &t = texts();
  const QString named = title.trimmed().isEmpty() ? t.untitled() : title.trimmed();
  return named + QStringLiteral(" (") + t.copy() + QLatin1Char(')');
}

void ShellController::meldKluisKopieen(const QStringList &titles) {
  if (_disposed || titles.isEmpty()) return;
  const AppLocalizations &t = texts();
  QStringList named;
  for (const QString &title : titles) named.append(title.trimmed().isEmpty() ? t.untitled() : title.trimmed());
  snack(named.size() == 1 ? t.vaultEditKeptAsCopy(named.first(), copyTitle(titles.first()))
                          : t.vaultEditKeptAsCopyN(int(named.size()), named.join(QStringLiteral(", "))),
        conflictMessageMs);
}
