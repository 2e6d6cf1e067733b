#include "app/lock/app_pin_prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/auth/single_sign_on.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/platform/device_owner_auth.h"
#include "app/settings/app_settings.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcPinPrompts, "AppPinPrompts", QtWarningMsg)

namespace detail_app_pin_prompts {

QCoro::Task<std::optional<QString>> capturePin(const LockPromptContext &context, PinPadRequest request,
                                               PinPadCheck check = {}) {
  auto asking = askPinPad(context.view, *context.clock, std::move(request), std::move(check));
  co_return co_await std::move(asking);
}

void tell(const LockPromptContext &context, const QString &text) {
  if (context.clearMessages) context.clearMessages();
  if (context.showMessage) context.showMessage(text);
}

using PasswordCheck = std::function<QCoro::Task<bool>(QString password)>;

struct PasswordDialogParts {
  QPointer<QDialog> dialog;
  QPointer<QLineEdit> field;
  QPointer<QPushButton> unlock;
};

enum class PasswordAnswer { none, proven, refused };

// Checks the typed password while the dialog waits, busy; then the dialog closes with what the
// check said. An empty field closes it as Cancel does: nothing was asked of the server.
QCoro::Task<> checkTypedPassword(PasswordDialogParts parts, PasswordCheck check, std::shared_ptr<PasswordAnswer> answer,
                                 std::shared_ptr<bool> checking) {
  if (!parts.dialog || *checking) co_return;
  const QString typed = parts.field->text();
  if (typed.isEmpty()) {
    parts.dialog->reject();
    co_return;
  }
  *checking = true;
  parts.unlock->setEnabled(false);
  parts.field->setEnabled(false);
  bool right = false;
  try {
    auto checkingNow = check(typed);
    right = co_await std::move(checkingNow);
  } catch (...) {
    right = false;
  }
  *checking = false;
  if (!parts.dialog) co_return;
  *answer = right ? PasswordAnswer::proven : PasswordAnswer::refused;
  if (right) parts.dialog->accept();
  else parts.dialog->reject();
}

// The password dialog of the re-authentication: whether a typed password passed `check`, failed
// it, or none was checked (Cancel, an empty field, the dialog closed).
QCoro::Task<PasswordAnswer> askPassword(QPointer<QWidget> view, PasswordCheck check) {
  const AppLocalizations &t = AppLocalizations::of(view);
  QPointer<QDialog> dialog = makeWindowModalDialog(view, QStringLiteral("reauthDialog"), t.forgotPin());
  dialog->setProperty("lockPrompt", true);
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(t.forgotPin(), dialog));
  auto *body = new QLabel(t.forgotPinBody(), dialog);
  body->setWordWrap(true);
  column->addWidget(body);
  auto *field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("reauthPassword"));
  field->setPlaceholderText(t.password());
  field->setAccessibleName(t.password());
  field->setEchoMode(QLineEdit::Password);
  // Masks with the bullet of the design whatever the style's own choice.
  field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  field->setMinimumWidth(static_cast<int>(dialogContentWidth(view, 320)));
  column->addWidget(field);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  QPushButton *unlock = addFilledButton(buttons, t.unlock());
  unlock->setObjectName(QStringLiteral("reauthUnlock"));
  auto answer = std::make_shared<PasswordAnswer>(PasswordAnswer::none);
  auto checking = std::make_shared<bool>(false);
  const PasswordDialogParts parts{dialog, field, unlock};
  auto submit = [parts, check, answer, checking] {
    runDetached(checkTypedPassword(parts, check, answer, checking), lcPinPrompts(), QStringLiteral("wachtwoord controleren"));
  };
  // Enter in the field presses "Unlock": the dialog must not pass it to "Cancel" while it checks.
  unlock->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, submit);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  dialog->open();
  field->setFocus();
  auto finished = qCoro(dialog.data(), &QDialog::finished);
  co_await std::move(finished);
  // The field and its text go with the dialog.
  if (dialog) dialog->deleteLater();
  co_return *answer;
}

}  // namespace detail_app_pin_prompts

namespace app_lock {

QCoro::Task<bool> promptCheckPin(LockPromptContext context, PinCheck check, QString title, ForgotAction onForgot) {
  using detail_app_pin_prompts::capturePin;
  QString error;
  // The pad checks each PIN while it stays open and busy, and shows "Wrong PIN" itself; the
  // prompt only learns of a wrong PIN to keep its error line when the pad comes back after the
  // forgotten-PIN way out gave up.
  auto wrongSeen = std::make_shared<bool>(false);
  PinCheck noted = [check, wrongSeen](QString pin) -> QCoro::Task<bool> {
    auto checking = check(std::move(pin));
    const bool right = co_await std::move(checking);
    if (!right) *wrongSeen = true;
    co_return right;
  };
  while (context.view) {
    const QString wrongPin = AppLocalizations::of(context.view).wrongPin();
    auto asking = capturePin(context, {title, error, bool(onForgot)}, {noted, wrongPin});
    const std::optional<QString> answer = co_await std::move(asking);
    if (!answer || !context.view) co_return false;
    if (*answer != forgotPinAnswer()) co_return true;  // it closes with digits only once they passed
    if (*wrongSeen) error = wrongPin;
    if (!onForgot) continue;
    const bool signedIn = context.backend && context.backend->auth().currentSession();
    auto forgetting = onForgot();
    if (co_await std::move(forgetting)) co_return true;
    // The way out ended the session (an account without a password signs out): nothing is left
    // to unlock, so the pad does not come back.
    if (signedIn && !context.backend->auth().currentSession()) co_return false;
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> promptNewPin(LockPromptContext context) {
  using detail_app_pin_prompts::capturePin;
  while (context.view) {
    const AppLocalizations &t = AppLocalizations::of(context.view);
    auto first = capturePin(context, {t.setPin(), QString(), false});
    const std::optional<QString> pin = co_await std::move(first);
    if (!pin || !context.view) co_return std::nullopt;
    auto second = capturePin(context, {AppLocalizations::of(context.view).confirmPin(), QString(), false});
    const std::optional<QString> again = co_await std::move(second);
    if (!again || !context.view) co_return std::nullopt;
    if (*pin == *again) co_return pin;
    detail_app_pin_prompts::tell(context, AppLocalizations::of(context.view).pinMismatch());
  }
  co_return std::nullopt;
}

QCoro::Task<bool> promptSetPin(LockPromptContext context) {
  auto asking = promptNewPin(context);
  const std::optional<QString> pin = co_await std::move(asking);
  if (!pin) co_return false;
  auto storing = context.settings->setPin(*pin);
  co_await std::move(storing);
  co_return true;
}

QCoro::Task<bool> deviceAuthAvailable(DeviceOwnerAuth *deviceAuth) {
  if (!deviceAuth) co_return false;
  try {
    auto asking = deviceAuth->isSupported();
    co_return co_await std::move(asking);
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> ensureLockMethod(LockPromptContext context) {
  if (context.settings->hasPin()) co_return true;
  auto probing = deviceAuthAvailable(context.deviceAuth);
  if (co_await std::move(probing)) co_return true;
  if (!context.view) co_return false;
  auto setting = promptSetPin(context);
  co_return co_await std::move(setting);
}

QCoro::Task<bool> reauthenticate(LockPromptContext context) {
  if (!context.view || !context.backend) co_return false;
  const AppLocalizations &t = AppLocalizations::of(context.view);
  if (!hasPasswordIdentity(context.backend) && hasExternalIdentity(context.backend)) {
    detail_app_pin_prompts::tell(context, t.reauthNeedsRelogin());
    co_return false;
  }
  const std::optional<AuthSession> &session = context.backend->auth().currentSession();
  if (!session || session->user.email.isEmpty()) co_return false;
  const QString email = session->user.email;
  BackendClient *backend = context.backend;
  // A password sign-in proves it (and renews the session); a wrong one is said once the dialog
  // has closed, and the prompt that asked comes back for another try.
  detail_app_pin_prompts::PasswordCheck check = [backend, email](QString password) -> QCoro::Task<bool> {
    try {
      auto signingIn = backend->auth().signInWithPassword(email, password);
      co_await std::move(signingIn);
      co_return true;
    } catch (...) {
      co_return false;
    }
  };
  auto asking = detail_app_pin_prompts::askPassword(context.view, check);
  const detail_app_pin_prompts::PasswordAnswer answer = co_await std::move(asking);
  if (!context.view) co_return false;
  if (answer == detail_app_pin_prompts::PasswordAnswer::refused) detail_app_pin_prompts::tell(context, AppLocalizations::of(context.view).wrongPassword());
  co_return answer == detail_app_pin_prompts::PasswordAnswer::proven;
}

}  // namespace app_lock
