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

namespace detail_shell_notices {
// shell_controller_notices.cpp: the titles as a message names them, an empty one as "Untitled".
QStringList namedOrUntitled(const QStringList &titles, const QString &untitled);
}  // namespace detail_shell_notices

namespace detail_shell_vault {
// Outside the coroutine: a logging statement's own type must not sit in a coroutine's frame.
void warn(const QString &line) { qCWarning(lcHomeShell).noquote() << line; }
}  // namespace detail_shell_vault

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
  AppContext *context = _deps.context;
  VaultSession *vault = context ? context->vaultSession : nullptr;
  if (!vault) return;
  QPointer<ShellController> self(this);
  vault->setCopyTitle([self](const QString &title) { return self ? self->copyTitle(title) : title; });
  _connections << connect(vault, &VaultSession::unsentKeptAsCopies, this,
                          [this](const QStringList &titles) { meldKluisKopieen(titles); });
  _connections << connect(&context->syncVoorKluisBewaard, &TextListNotifier::changed, this,
                          [this] { meldVoorKluisBewaard(); });
  // What the sync kept for the vault goes in at the unlock, or after a sync once a try failed.
  _connections << connect(vault, &VaultSession::changed, this, [this, vault] {
    if (vault->unlocked())
      runDetached(placeChangesKeptForVault(), lcHomeShell(), QStringLiteral("changes kept for the vault"));
  });
  _connections << connect(&context->syncVoortgang, &SyncVoortgangNotifier::changed, this,
                          [this, vault](const SyncVoortgang &progress) {
                            if (progress.isIdle() && _keptForVaultWaiting && vault->unlocked())
                              runDetached(placeChangesKeptForVault(), lcHomeShell(),
                                          QStringLiteral("changes kept for the vault"));
                          });
  // A cycle that ran before the window stood has told no one yet.
  meldVoorKluisBewaard();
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

void ShellController::meldVoorKluisBewaard() {
  AppContext *context = _deps.context;
  if (!context || _disposed) return;
  const QStringList titles = context->syncVoorKluisBewaard.value();
  if (titles.isEmpty()) return;
  context->syncVoorKluisBewaard.setValue({});
  runDetached(tellChangesKeptForVault(titles), lcHomeShell(), QStringLiteral("changes kept for the vault"));
}

QCoro::Task<> ShellController::tellChangesKeptForVault(QStringList titles) {
  QPointer<ShellController> self(this);
  VaultSession *vault = _deps.context ? _deps.context->vaultSession : nullptr;
  if (vault && vault->unlocked()) {
    // Told once it is there.
    auto placing = placeChangesKeptForVault();
    co_await std::move(placing);
    co_return;
  }
  auto closing = closeNotesKeptForVault();
  co_await std::move(closing);
  if (!mounted(self)) co_return;
  const AppLocalizations &t = texts();
  const QStringList named = detail_shell_notices::namedOrUntitled(titles, t.untitled());
  snack(named.size() == 1 ? t.syncMovedToVaultKeptHere(named.first())
                          : t.syncMovedToVaultKeptHereN(int(named.size()), named.join(QStringLiteral(", "))),
        conflictMessageMs);
}

QCoro::Task<std::vector<ChangeKeptForVault>> ShellController::closeNotesKeptForVault() {
  QPointer<ShellController> self(this);
  std::shared_ptr<ShellRepo> repo = _deps.repo;
  std::vector<ChangeKeptForVault> kept;
  try {
    auto reading = repo->changesKeptForVault();
    kept = co_await std::move(reading);
  } catch (const std::exception &error) {
    detail_shell_vault::warn(QStringLiteral("bewaarde wijzigingen voor de kluis niet gelezen: ") +
                             QString::fromUtf8(error.what()));
    co_return kept;
  }
  bool closed = false;
  for (const ChangeKeptForVault &change : kept) {
    if (!mounted(self)) co_return kept;
    QPointer<NoteSession> session = sessionFor(change.noteId);
    if (!session) continue;
    // Its saves reach the kept change (kept_for_vault.h), never the sealed row.
    try {
      auto saving = session->flushSave();
      co_await std::move(saving);
    } catch (const std::exception &) {
      // What it could not save goes to the tear-down writer with the tab, and from there the same way.
    }
    if (!mounted(self)) co_return kept;
    closeTabIfOpen(change.noteId);
    closed = true;
  }
  if (!closed) co_return kept;
  try {
    auto reading = repo->changesKeptForVault();
    kept = co_await std::move(reading);
  } catch (const std::exception &) {
    kept.clear();
  }
  co_return kept;
}

QCoro::Task<> ShellController::placeChangesKeptForVault() {
  QPointer<VaultSession> vault = _deps.context ? _deps.context->vaultSession : nullptr;
  if (!vault || _disposed) co_return;
  if (_placingKeptForVault) {
    _placeKeptForVaultAgain = true;
    co_return;
  }
  QPointer<ShellController> self(this);
  std::shared_ptr<ShellRepo> repo = _deps.repo;
  _placingKeptForVault = true;
  QStringList placed;
  QString firstCopy;
  do {
    _placeKeptForVaultAgain = false;
    _keptForVaultWaiting = false;
    // An editor still open on such a note goes first: nothing it holds may follow the copy.
    auto closing = closeNotesKeptForVault();
    const std::vector<ChangeKeptForVault> kept = co_await std::move(closing);
    if (!self) co_return;
    for (const ChangeKeptForVault &change : kept) {
      // Locked meanwhile: the rest goes in at the next unlock.
      if (!vault || vault->locked()) break;
      try {
        auto copying = vault->saveOutsideChangeAsCopy(change.noteId, change.copyId, change.title, change.content);
        const std::optional<QString> copy = co_await std::move(copying);
        // The vault holds it now; only then is the text here let go.
        auto forgetting = repo->forgetChangeKeptForVault(change);
        co_await std::move(forgetting);
        if (copy) {
          if (placed.isEmpty()) firstCopy = *copy;
          placed << change.title;
        }
      } catch (const std::exception &error) {
        if (self) _keptForVaultWaiting = true;
        detail_shell_vault::warn(QStringLiteral("bewaarde wijziging van ") + change.noteId +
                                 QStringLiteral(" nog niet in de kluis: ") + QString::fromUtf8(error.what()));
      }
      if (!self) co_return;
    }
  } while (_placeKeptForVaultAgain);
  _placingKeptForVault = false;
  if (placed.isEmpty()) co_return;
  const AppLocalizations &t = texts();
  const QStringList named = detail_shell_notices::namedOrUntitled(placed, t.untitled());
  snack(named.size() == 1 ? t.syncMovedToVaultKeptAsCopy(named.first(), firstCopy)
                          : t.syncMovedToVaultKeptAsCopyN(int(named.size()), named.join(QStringLiteral(", "))),
        conflictMessageMs);
}
