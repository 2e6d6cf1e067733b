/*
 * Puts the vault's questions to the user in dialogs that coroutines wait on, so the event loop
 * keeps running until the answer comes. Each function builds its widgets, connects the handlers
 * that record an answer, and hands the dialog to run, which opens it and resumes the function with
 * the result code. Handlers must be connected before run is called, because its task starts at
 * once. The widget passed as context is touched only before that wait. A cancelled question
 * answers none; the recovery code dialog asks nothing and simply finishes once confirmed.
 */
#include "app/vault/vault_dialogs.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/vault/vault_crypto.h"
#include "app/vault/vault_screen_controller.h"
#include "app/widgets/recovery_codes_view.h"
#include "app/widgets/shell_dialogs.h"

namespace detail_vault_dialogs {

QCoro::Task<int> run(QPointer<QDialog> dialog) {
  dialog->open();
  // open() returns at once and the user can close the dialog only once the event loop runs again,
  // so waiting for the signal after opening misses nothing.
  auto closing = qCoro(dialog.data(), &QDialog::finished);
  const int result = co_await std::move(closing);
  // The parent window may have destroyed the dialog meanwhile, hence the check. Deletion is
  // deferred because this code can be running inside the dialog's own finished signal.
  if (dialog) dialog->deleteLater();
  co_return result;
}

// Closed only by its own button: Escape and the window's close button leave it open, so the code
// cannot be dismissed before the user says it is saved.
class RecoveryCodeDialog final : public QDialog {
 public:
  using QDialog::QDialog;
  // The "saved" button still works, since accept() does not pass through reject(). A reject()
  // called from code has no effect either.
  void reject() override {}
};

}  // namespace detail_vault_dialogs

using namespace detail_vault_dialogs;

// The copy button's handler keeps `clock` by reference, so the clock must outlive the dialog.
QCoro::Task<> showVaultRecoveryDialog(QWidget *context, QString code, Clock &clock) {
  const AppLocalizations &t = AppLocalizations::of(context);
  QPointer<QDialog> dialog = new RecoveryCodeDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("vaultRecoveryDialog"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(t.vaultEnterRecovery());
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(t.vaultEnterRecovery(), dialog));
  auto *intro = new QLabel(t.vaultRecoveryIntro(), dialog);
  intro->setWordWrap(true);
  column->addWidget(intro);
  auto *codeLabel = new QLabel(code, dialog);
  codeLabel->setObjectName(QStringLiteral("vaultRecoveryCode"));
  codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  codeLabel->setFont(codeFont(18));
  codeLabel->setAutoFillBackground(true);
  codeLabel->setBackgroundRole(QPalette::AlternateBase);
  codeLabel->setMargin(12);
  column->addWidget(codeLabel);
  auto *warning = new QLabel(t.vaultRecoveryWarning(), dialog);
  warning->setWordWrap(true);
  warning->setStyleSheet(QStringLiteral("color: palette(bright-text); font-size: 13px;"));
  column->addWidget(warning);
  // Copy, then "I saved it" at the end, in that order whatever the desktop's button order is.
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPointer<QDialog> shown = dialog;
  // Read now: the dialog hangs from the main window, where no localisation scope is found above it.
  const QString copied = t.vaultCopied();
  QPushButton *copy = makeCopyButton(t.copyLabel(), code, [shown, copied, &clock] {
    if (shown) showCenteredFlash(shown, copied, clock);
  }, dialog);
  copy->setObjectName(QStringLiteral("vaultCopyCode"));
  buttons->addWidget(copy);
  auto *done = new QPushButton(t.vaultRecoveryDone(), dialog);
  setButtonKind(done, ButtonKind::filled);
  done->setDefault(true);
  done->setObjectName(QStringLiteral("vaultRecoveryDone"));
  QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
  buttons->addWidget(done);
  column->addLayout(buttons);
  // The result code is dropped: accept() is the only way out wired here.
  auto showing = run(dialog);
  co_await std::move(showing);
}

// Asks for the PIN twice and answers it only when both entries agree. `first` is the whole state:
// empty while choosing, filled while confirming. Entering 1234 and 1234 answers 1234; entering
// 1234 and 1235 shows the mismatch and starts again at choosing.
QCoro::Task<std::optional<QString>> showVaultPinDialog(QWidget *context, QString title, VaultPinPadFactory pads) {
  const AppLocalizations &t = AppLocalizations::of(context);
  QPointer<QDialog> dialog = makeWindowModalDialog(context, QStringLiteral("vaultPinDialog"), title);
  dialog->setFixedWidth(320);
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(title, dialog));
  auto *prompt = new QLabel(t.vaultChoosePin(), dialog);
  column->addWidget(prompt);
  auto *padHolder = new QVBoxLayout;
  column->addLayout(padHolder);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  // Shared, because the pad's callback outlives the call that creates it and each new pad must see
  // the same two values.
  auto first = std::make_shared<std::optional<QString>>();
  auto chosen = std::make_shared<std::optional<QString>>();
  // The function stored here captures this very pointer, so that a finished entry can build the
  // next pad. That is a reference cycle, broken by emptying the function after the answer; without
  // that step the captured state would never be freed.
  auto rebuild = std::make_shared<std::function<void(QString)>>();
  *rebuild = [=, &t](QString error) {
    // A rebuild can be started by the old pad's own callback, so the pad is deleted later, not
    // under its own feet. The layout item belongs to the caller once taken out and is deleted
    // here.
    while (QLayoutItem *item = padHolder->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    prompt->setText(first->has_value() ? t.vaultConfirmPin() : t.vaultChoosePin());
    // Without a factory the dialog has no pad and can only be cancelled.
    if (!pads) return;
    VaultPinPadRequest request;
    request.error = error;
    request.texts = &t;
    request.onComplete = [=, &t](const QString &pin) {
      if (!first->has_value()) {
        *first = pin;
        (*rebuild)(QString());
      } else if (constantTimeEquals((*first)->toUtf8(), pin.toUtf8())) {
        *chosen = pin;
        // `chosen` has to be filled before this call: accept() emits finished, and the waiting
        // coroutine may read the value before accept() returns.
        dialog->accept();
      } else {
        // Both entries are dropped, since the typing error may have been in the first one.
        first->reset();
        (*rebuild)(t.vaultPinMismatch());
      }
    };
    padHolder->addWidget(pads(request, dialog));
  };
  (*rebuild)(QString());
  auto answering = run(dialog);
  const int result = co_await std::move(answering);
  *rebuild = nullptr;
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return *chosen;
}

// Answers the text exactly as typed, neither trimmed nor checked. An empty field that is confirmed
// gives an empty text, which differs from the none of a cancel.
QCoro::Task<std::optional<QString>> showVaultForgotPinDialog(QWidget *context) {
  const AppLocalizations &t = AppLocalizations::of(context);
  QPointer<QDialog> dialog = makeWindowModalDialog(context, QStringLiteral("vaultForgotPinDialog"), t.vaultForgotPin());
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(t.vaultForgotPin(), dialog));
  auto *field = new QLineEdit(dialog);
  field->setObjectName(QStringLiteral("vaultRecoveryField"));
  field->setPlaceholderText(t.vaultEnterRecovery());
  field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  column->addWidget(new QLabel(t.vaultEnterRecovery(), dialog));
  column->addWidget(field);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  addFilledButton(buttons, t.unlock())->setObjectName(QStringLiteral("vaultRecoveryUnlock"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  field->setFocus();
  const QPointer<QLineEdit> typed = field;
  QString text;
  // Writes into this coroutine's own variable, which stays alive while it is suspended. QDialog
  // emits accepted before finished, so the text is there when the wait ends.
  QObject::connect(dialog, &QDialog::accepted, dialog, [typed, &text] { if (typed) text = typed->text(); });
  auto answering = run(dialog);
  const int result = co_await std::move(answering);
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return text;
}

// The outer optional says whether the user confirmed, the inner one where the note goes: outer
// none is a cancel, inner none the root folder, otherwise the folder's id.
QCoro::Task<std::optional<std::optional<QString>>> showVaultMoveOutDialog(QWidget *context, QList<VaultFolderChoice> folders) {
  const AppLocalizations &t = AppLocalizations::of(context);
  QPointer<QDialog> dialog = makeWindowModalDialog(context, QStringLiteral("vaultMoveOutDialog"), t.vaultMoveOut());
  auto *column = new QVBoxLayout(dialog);
  column->addWidget(dialogTitleLabel(t.vaultMoveOut(), dialog));
  column->addWidget(new QLabel(t.vaultChooseFolder(), dialog));
  auto *box = new QComboBox(dialog);
  box->setObjectName(QStringLiteral("vaultMoveOutFolder"));
  // The root must stay the first entry: it carries no id and is recognised by index 0 alone.
  box->addItem(t.vaultRootFolder());
  // The id travels as item data, so folders with the same name stay distinct.
  for (const VaultFolderChoice &f : folders) box->addItem(f.name, f.id);
  column->addWidget(box);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  addFilledButton(buttons, t.vaultMoveOut())->setObjectName(QStringLiteral("vaultMoveOutConfirm"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  std::optional<QString> folder;
  const QPointer<QComboBox> chooser = box;
  QObject::connect(dialog, &QDialog::accepted, dialog, [chooser, &folder] {
    // With folders A and B, index 0 leaves `folder` empty, 1 gives A's id and 2 gives B's.
    if (chooser && chooser->currentIndex() > 0) folder = chooser->currentData().toString();
  });
  auto answering = run(dialog);
  const int result = co_await std::move(answering);
  if (result != QDialog::Accepted) co_return std::nullopt;
  // The outer type is spelled out so that an empty `folder` still comes back as a confirmed
  // answer, not as a cancel.
  co_return std::optional<std::optional<QString>>(folder);
}
