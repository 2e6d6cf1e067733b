/*
 * Decides whether the person at the lock screen may open it, choosing the route from what is set
 * up. A stored PIN leads to the pad alone, with device authentication left out; without a PIN the
 * device is asked first, and the account is the last resort. The PIN route gives promptCheckPin
 * two callbacks, one that verifies digits through the settings and one that leads into
 * forgotAppPin. Both routes can therefore end in the same account step, which either removes the
 * PIN or ends the session.
 */
#include "app/lock/app_unlock.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/auth/single_sign_on.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/platform/device_owner_auth.h"
#include "app/settings/app_settings.h"
#include "app/widgets/shell_dialogs.h"

namespace detail_app_unlock {

// "Forgot your PIN?" for an account without a password: true for "Sign out".
QCoro::Task<bool> askSignOut(QPointer<QWidget> view) {
  // The strings are read only before the wait below, so t is not needed once the view may be gone.
  const AppLocalizations &t = AppLocalizations::of(view);
  QPointer<QDialog> dialog = makeWindowModalDialog(view, QStringLiteral("forgotPinSignOut"), t.forgotPin());
  dialog->setProperty("lockPrompt", true);
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(t.forgotPin(), dialog));
  auto *body = new QLabel(t.forgotPinOAuthBody(), dialog);
  body->setWordWrap(true);
  column->addWidget(body);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  addFilledButton(buttons, t.signOut())->setObjectName(QStringLiteral("forgotPinSignOutButton"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  dialog->open();
  auto finished = qCoro(dialog.data(), &QDialog::finished);
  const int result = co_await std::move(finished);
  if (dialog) dialog->deleteLater();
  // Only "Sign out" gives Accepted; Cancel and Escape both reject the dialog and count as no.
  co_return result == QDialog::Accepted;
}

}  // namespace detail_app_unlock

namespace app_lock {

QCoro::Task<bool> unlock(LockPromptContext context, QString reason) {
  AppSettings *settings = context.settings;
  if (settings->hasPin()) {
    QPointer<AppSettings> guard(settings);
    // The check runs later, each time the pad has a full entry, so it tests the guarded pointer
    // first; settings that are gone count as a wrong PIN.
    PinCheck check = [guard](QString pin) -> QCoro::Task<bool> {
      if (!guard) co_return false;
      auto verifying = guard->verifyPin(pin);
      co_return co_await std::move(verifying);
    };
    // Answering true ends the prompt as unlocked without any PIN having passed; after false the
    // pad returns, unless the session has ended.
    ForgotAction forgot = [context]() -> QCoro::Task<bool> {
      auto forgetting = forgotAppPin(context);
      co_return co_await std::move(forgetting);
    };
    auto asking = promptCheckPin(context, check, reason, forgot);
    co_return co_await std::move(asking);
  }
  auto probing = deviceAuthAvailable(context.deviceAuth);
  if (co_await std::move(probing)) {
    DeviceAuthOutcome outcome = DeviceAuthOutcome::error;
    try {
      auto asking = context.deviceAuth->authenticate(reason);
      outcome = co_await std::move(asking);
    } catch (...) {
      // A throw counts as a failed attempt, not as a missing device method, so it does not open
      // the account route.
      outcome = DeviceAuthOutcome::error;
    }
    if (outcome == DeviceAuthOutcome::authenticated) co_return true;
    // Only unavailable falls through to the account. Any other outcome, such as error, ends this
    // attempt as not proven.
    if (outcome != DeviceAuthOutcome::unavailable) co_return false;
  }
  // No device authentication to fall back on: only the account itself opens the lock.
  auto forgetting = forgotAppPin(context);
  co_return co_await std::move(forgetting);
}

QCoro::Task<bool> forgotAppPin(LockPromptContext context) {
  if (!context.view) co_return false;
  if (!hasPasswordIdentity(context.backend) && hasExternalIdentity(context.backend)) {
    auto asking = detail_app_unlock::askSignOut(context.view);
    const bool signOut = co_await std::move(asking);
    if (!signOut || !context.view) co_return false;
    // Stored before the session ends: the PIN goes when this user's settings are next loaded.
    context.settings->setPinClearPending(true);
    auto signingOut = context.backend->auth().signOut();
    co_await std::move(signingOut);
    // Signing out proves nothing, so the answer stays false; promptCheckPin notices that the
    // session is gone and does not reopen the pad.
    co_return false;
  }
  auto asking = reauthenticate(context);
  const bool proven = co_await std::move(asking);
  // The PIN is removed only after a proven password and while the view still exists; otherwise it
  // stays as it was.
  if (!proven || !context.view) co_return false;
  context.settings->clearPin();
  if (context.view) {
    if (context.clearMessages) context.clearMessages();
    if (context.showMessage) context.showMessage(AppLocalizations::of(context.view).pinCleared());
  }
  co_return true;
}

}  // namespace app_lock
