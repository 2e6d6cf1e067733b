/*
 * Decides which body the vault page shows and runs its setup, unlock and list commands against the
 * session, holding no vault key itself. Session changes arrive in onSession, which starts a load
 * where one is due and passes the signal on, so that views read body(), items() and the busy and
 * error state again. Server work runs in coroutines, which write their results here once a
 * QPointer shows that the controller still exists. A successful setup or unlock reaches the list
 * through the session's own signal, not through a direct call to load().
 */
#include "app/vault/vault_screen_controller.h"

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/l10n/app_localizations.h"
#include "app/vault/vault_api.h"
#include "app/vault/vault_crypto.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_moves.h"
#include "app/vault/vault_session.h"

namespace detail_vault_screen_controller {

// A missing key, a null or a value of another type all give an empty string, so load() can detect
// an incomplete row with isEmpty() instead of handling a type error.
QString rowText(const Json &row, const char *key) {
  auto it = row.find(key);
  return it != row.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

}  // namespace detail_vault_screen_controller

using namespace detail_vault_screen_controller;

VaultScreenController::VaultScreenController(VaultSession &session, std::function<const AppLocalizations &()> texts,
                                             QObject *parent)
    : QObject(parent), _session(session), _texts(std::move(texts)) {
  connect(&_session, &VaultSession::changed, this, &VaultScreenController::onSession);
  // A note that waited for the connection is on the server now: the list shows it as it is there,
  // at once or, sent while locked, once the titles can be opened again.
  connect(&_session, &VaultSession::unsentSent, this, [this] {
    // Without a list there is nothing to bring up to date: the first unlock loads it through
    // onSession.
    if (!_items) return;
    if (_session.unlocked()) QCoro::connect(load(), this, [] {});
    else _reloadOnUnlock = true;
  });
}

VaultScreenController::Body VaultScreenController::body() const {
  // Has to be asked first: after a session reset hasVault() is false too, and someone who has a
  // vault would be shown the setup.
  if (!_session.loaded()) return Body::loading;
  if (!_session.hasVault()) return Body::setup;
  return _session.locked() ? Body::unlock : Body::unlocked;
}

void VaultScreenController::open() {
  if (!_session.loaded()) QCoro::connect(_session.refresh(), this, [] {});
  if (_session.unlocked()) QCoro::connect(load(), this, [] {});
}

void VaultScreenController::onSession() {
  // _items stays unset until a load succeeds, so after a failed first load the next session change
  // while unlocked tries again. Once it is filled, a plain lock and unlock keeps the list as it
  // was.
  if (_session.unlocked() && (!_items || _reloadOnUnlock)) {
    _reloadOnUnlock = false;
    QCoro::connect(load(), this, [] {});
  }
  // Passed on even when no load starts, because body() is worked out from the session and may have
  // a new answer.
  Q_EMIT changed();
}

QCoro::Task<> VaultScreenController::load() {
  QPointer<VaultScreenController> self = this;
  Json rows;
  try {
    auto readingRows = _session.api().fetchVaultNotes();
    rows = co_await std::move(readingRows);
  } catch (const std::exception &) {
    // A failed read keeps the previous list and emits nothing.
    co_return;
  }
  if (!self) co_return;
  QList<VaultListItem> items;
  for (const Json &row : rows) {
    VaultListItem item{rowText(row, "ciphertext"), rowText(row, "id"), QString(), rowText(row, "note_key_wrapped"),
                       rowText(row, "updated_at")};
    if (!item.ciphertext.isEmpty() && !item.wrapped.isEmpty()) {
      try {
        item.title = _session.decryptNote(item.ciphertext, item.wrapped).title;
      } catch (const std::exception &) {
        // One note that does not open keeps an empty title; the others still load.
      }
    }
    // A row without ciphertext or wrapped key is listed too, with an empty title.
    items.append(item);
  }
  _items = items;
  Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> VaultScreenController::setupPinEntered(QString pin) {
  if (_setupBusy) co_return std::nullopt;
  // With 1234 and then 1243, the first call stores 1234, the second finds the difference, drops it
  // and sets the error, and a third entry counts as a first PIN again.
  if (!_firstPin) {
    _firstPin = pin;
    _setupError.clear();
    Q_EMIT changed();
    co_return std::nullopt;
  }
  if (!constantTimeEquals(_firstPin->toUtf8(), pin.toUtf8())) {
    _firstPin.reset();
    _setupError = _texts().vaultPinMismatch();
    Q_EMIT changed();
    co_return std::nullopt;
  }
  QPointer<VaultScreenController> self = this;
  _setupBusy = true;
  Q_EMIT changed();
  try {
    auto settingUp = _session.setup(pin);
    const QString code = co_await std::move(settingUp);
    if (self) {
      _setupBusy = false;
      _firstPin.reset();
      Q_EMIT changed();
    }
    // Handed over even when the controller is gone: the vault exists by now, and its recovery wrap
    // was made with this code.
    co_return code;
  } catch (const std::exception &) {
  }
  if (!self) co_return std::nullopt;
  _setupBusy = false;
  _firstPin.reset();
  _setupError = _texts().vaultGenericError();
  Q_EMIT changed();
  co_return std::nullopt;
}

QCoro::Task<> VaultScreenController::unlockPinEntered(QString pin) {
  if (_unlockBusy) co_return;
  QPointer<VaultScreenController> self = this;
  _unlockBusy = true;
  _unlockError.clear();
  Q_EMIT changed();
  QString error;
  try {
    auto unlockingWithPin = _session.unlockWithPin(pin);
    co_await std::move(unlockingWithPin);
  } catch (const VaultLockedException &) {
    error = _texts().vaultLockedOut();
  } catch (const VaultException &e) {
    // Another code, such as no_vault, says nothing about the PIN and gets the general text.
    error = e.code() == QLatin1String("wrong_pin") ? _texts().vaultWrongPin() : _texts().vaultGenericError();
  } catch (const std::exception &) {
    error = _texts().vaultGenericError();
  }
  if (!self) co_return;
  _unlockBusy = false;
  // Still empty after a successful unlock.
  _unlockError = error;
  Q_EMIT changed();
}

QCoro::Task<> VaultScreenController::unlockWithRecovery(QString code) {
  QPointer<VaultScreenController> self = this;
  QString error;
  try {
    auto unlockingWithRecovery = _session.unlockWithRecovery(code);
    co_await std::move(unlockingWithRecovery);
  } catch (const VaultException &) {
    error = _texts().vaultWrongRecovery();
  } catch (const std::exception &) {
    error = _texts().vaultGenericError();
  }
  if (!self) co_return;
  _unlockError = error;
  Q_EMIT changed();
}

QCoro::Task<QList<VaultFolderChoice>> VaultScreenController::fetchFolders() {
  const std::optional<AuthUser> user = _session.api().client().auth().currentUser();
  // Signed out gives an empty list, while a failed query throws to the caller.
  if (!user) co_return {};
  // Only the user's own folders: a note leaving the vault is the user's, never placed in a
  // folder someone else shares.
  auto folderRows = _session.api()
                        .client()
                        .from(QStringLiteral("folders"))
                        .select(QStringLiteral("id,name"))
                        .eq(QStringLiteral("owner_id"), user->id)
                        .isNull(QStringLiteral("deleted_at"))
                        .rows();
  const Json rows = co_await std::move(folderRows);
  // Every folder by its name, as read: one whose parent is gone is offered as well as any.
  QList<VaultFolderChoice> out;
  for (const Json &row : rows) out.append({rowText(row, "id"), rowText(row, "name")});
  co_return out;
}

// Catches nothing and leaves _items as it is: the caller handles a failure and reloads the list.
QCoro::Task<> VaultScreenController::moveOut(VaultListItem item, std::optional<QString> folderId) {
  auto movingOut = openNoteOutOfVault(_session, item.id, item.ciphertext, item.wrapped, folderId);
  co_await std::move(movingOut);
}

QCoro::Task<> VaultScreenController::remove(QString noteId) {
  try {
    auto deleting = _session.api().softDeleteNote(noteId);
    co_await std::move(deleting);
  } catch (const std::exception &) {
    // Not reported: the row stays in the list that is loaded next.
  }
}
