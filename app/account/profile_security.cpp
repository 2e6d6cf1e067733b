// The profile page's two-factor and sign-in-method sections, with their dialogs.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/account/account_page_parts.h"
#include "app/data/account_repository.h"
#include "app/account/profile_screen.h"
#include "app/auth/auth_screen_context.h"
#include "app/auth/mfa_screens.h"
#include "app/auth/single_sign_on.h"
#include "app/backend/backend_client.h"
#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/recovery_codes_view.h"
#include "app/widgets/shell_dialogs.h"
#include "app/widgets/text_styles.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

using namespace account_page_parts;

// Length is tested first, so "1234567" (7) with a different confirmation reports the length and
// not the mismatch. Eight characters pass that test, and then both texts must be equal, including
// case and spaces.
std::optional<QString> passwordProblem(const AppLocalizations &t, const QString &password, const QString &confirmation) {
  if (password.size() < 8) return t.passwordTooShort();
  if (confirmation != password) return t.passwordsDoNotMatch();
  return std::nullopt;
}

namespace detail_profile_security {

// Marks a state that is on in the rows of stateRow(); a state that is off gets the palette's Dark
// colour.
const QColor green(0x2E, 0x7D, 0x32);

// `button` may be null, and the row is then just icon and text. The stretch on the text pushes a
// button to the right edge, so the buttons of rows below each other line up.
QWidget *stateRow(const QString &icon, const QColor &color, const QString &text, QWidget *button, QWidget *parent) {
  auto *row = new QWidget(parent);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *glyph = new QLabel(row);
  glyph->setPixmap(materialIconPixmap(icon, color, 22));
  layout->addWidget(glyph);
  auto *label = new ElidedLabel(text, row);
  label->setObjectName(QStringLiteral("stateText"));
  layout->addWidget(label, 1);
  if (button) layout->addWidget(button);
  return row;
}

// A dialog whose content column is `width` wide.
void setContentWidth(QDialog *dialog, QVBoxLayout *column, int width) {
  // The fixed width covers the side margins as well, so the content gets the full `width`: 300
  // with margins of 24 on both sides makes a dialog of 348.
  const QMargins margins = column->contentsMargins();
  dialog->setFixedWidth(width + margins.left() + margins.right());
}

QLabel *mutedNote(const QString &text, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  setSmallText(label);
  return label;
}

QPushButton *button(const QString &name, const QString &text, ButtonKind kind, QWidget *parent) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(name);
  setButtonKind(b, kind);
  return b;
}

// The enrolment dialog: QR code, the secret to type, and the code; Verify runs `verify`.
QCoro::Task<bool> runVerifyDialog(QWidget *parent, const AppLocalizations &t, TotpEnrollment enrollment,
                                  std::function<QCoro::Task<>(QString)> verify) {
  QVBoxLayout *column = nullptr;
  // Held in a QPointer because the dialog can be destroyed with its parent while the coroutine
  // waits.
  QPointer<QDialog> dialog = makeDialog(parent, t.twoFactor(), &column);
  dialog->setObjectName(QStringLiteral("verifyTotpDialog"));
  setContentWidth(dialog, column, 300);
  auto *scan = new QLabel(t.scan2fa(), dialog);
  scan->setWordWrap(true);
  column->addWidget(scan);
  auto *qr = new QLabel(dialog);
  qr->setObjectName(QStringLiteral("qrCode"));
  const QImage image = qrCodeImage(enrollment.uri, 4, QrErrorCorrection::low);
  // Fast scaling copies pixels without smoothing, which keeps the edges of the code's squares
  // sharp. Without an image the label stays empty, and the secret below can still be typed by
  // hand.
  if (!image.isNull()) qr->setPixmap(QPixmap::fromImage(image).scaled(180, 180, Qt::KeepAspectRatio, Qt::FastTransformation));
  // White in each theme, because scanners expect dark squares on a light ground with a light
  // margin.
  qr->setStyleSheet(QStringLiteral("QLabel#qrCode { background: white; border-radius: 8px; padding: 8px; }"));
  column->addWidget(qr, 0, Qt::AlignHCenter);
  column->addWidget(mutedNote(t.orEnterCode(), dialog));
  auto *secret = new QLabel(enrollment.secret, dialog);
  secret->setObjectName(QStringLiteral("totpSecret"));
  secret->setFont(codeFont(0));
  secret->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(secret);
  auto *code = new QLineEdit(dialog);
  code->setObjectName(QStringLiteral("verificationCode"));
  code->setPlaceholderText(t.verificationCode());
  // This is a hint to on-screen keyboards and does not restrict what can be typed; judging the
  // code is left to `verify`.
  code->setInputMethodHints(Qt::ImhDigitsOnly);
  column->addWidget(code);
  auto *error = new QLabel(dialog);
  error->setObjectName(QStringLiteral("verifyError"));
  useErrorInk(error);
  error->setWordWrap(true);
  error->hide();
  column->addWidget(error);
  auto *buttons = new QDialogButtonBox(dialog);
  addTextButton(buttons, t.cancel());
  QPushButton *ok = addFilledButton(buttons, t.verify());
  ok->setObjectName(QStringLiteral("verifyButton"));
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, ok, code, error, verify] {
    // The coroutine takes parameters and captures nothing. Captures would live in this local
    // lambda, which is gone when the click handler returns, whereas parameters are kept in the
    // coroutine's frame until it ends.
    auto submit = [](QPointer<QDialog> dialog, QPushButton *ok, QLineEdit *code, QLabel *error,
                     std::function<QCoro::Task<>(QString)> verify) -> QCoro::Task<> {
      ok->setEnabled(false);
      error->hide();
      try {
        auto codeVerifying = verify(code->text().trimmed());
        co_await std::move(codeVerifying);
        if (dialog) dialog->accept();
        co_return;
      } catch (const std::exception &failure) {
        // The button, the field and the error label are children of the dialog, so testing the
        // dialog tells whether they still exist.
        if (!dialog) co_return;
        // The dialog stays open with the reason shown, so another code can be tried for the same
        // enrolment.
        error->setText(QString::fromUtf8(failure.what()));
        error->show();
      }
      // Only a failure gets here, since success has already returned; it makes the next attempt
      // possible.
      if (dialog) ok->setEnabled(true);
    };
    // `submit` disables the button before its first wait, so this test keeps a second check from
    // starting beside a running one. The returned task is not awaited: the coroutine runs on by
    // itself and handles its own failures.
    if (ok->isEnabled()) submit(dialog, ok, code, error, verify);
  });
  code->setFocus();
  auto verifyClosing = showDialog(dialog);
  const int result = co_await std::move(verifyClosing);
  // Accepted is set only after `verify` finished without throwing, so true means the code was
  // verified; cancelling gives false.
  co_return result == QDialog::Accepted;
}

QCoro::Task<> runRecoveryCodesDialog(QWidget *parent, const AppLocalizations &t, QStringList codes,
                                     std::function<void(const QString &)> message) {
  QVBoxLayout *column = nullptr;
  QPointer<QDialog> dialog = makeDialog(parent, t.recoveryCodesTitle(), &column);
  dialog->setObjectName(QStringLiteral("recoveryCodesDialog"));
  setContentWidth(dialog, column, 320);
  column->addWidget(mutedNote(t.recoveryCodesIntro(), dialog));
  column->addWidget(makeRecoveryCodesLabel(codes, dialog));
  // The codes are copied one per line. The confirmation text is fetched now and stored in the
  // callback, so the callback needs no reference to the texts.
  QPushButton *copy = makeCopyButton(t.copyLabel(), codes.join(QLatin1Char('\n')),
                                     [copied = t.recoveryCopied(), message] { message(copied); }, dialog);
  copy->setObjectName(QStringLiteral("copyRecoveryCodes"));
  column->addWidget(copy, 0, Qt::AlignLeft);
  auto *saved = button(QStringLiteral("recoveryCodesSaved"), t.recoveryCodesSaved(), ButtonKind::filled, dialog);
  QObject::connect(saved, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(saved, 0, Qt::AlignRight);
  // Only its own button closes it: the codes are shown once.
  dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
  auto codesClosing = showDialog(dialog);
  co_await std::move(codesClosing);
}

// The dialog that sets a new password; true when it was set.
QCoro::Task<bool> runSetPasswordDialog(QWidget *parent, const AppLocalizations &t, BackendClient *backend) {
  QVBoxLayout *column = nullptr;
  QPointer<QDialog> dialog = makeDialog(parent, t.setPassword(), &column);
  dialog->setObjectName(QStringLiteral("setPasswordDialog"));
  column->addWidget(mutedNote(t.setPasswordHint(), dialog));
  auto *first = new QLineEdit(dialog);
  first->setObjectName(QStringLiteral("newPassword"));
  first->setPlaceholderText(t.newPassword());
  first->setEchoMode(QLineEdit::Password);
  // The icons take their colours from the parent's palette, so the parent may not be null.
  const QIcon lock = materialIcon(QStringLiteral("lock"), parent->palette().color(QPalette::PlaceholderText), 18);
  first->addAction(lock, QLineEdit::LeadingPosition);
  auto *show = first->addAction(materialIcon(QStringLiteral("visibility"), parent->palette().color(QPalette::WindowText), 18),
                                QLineEdit::TrailingPosition);
  column->addWidget(first);
  auto *second = new QLineEdit(dialog);
  second->setObjectName(QStringLiteral("confirmPassword"));
  second->setPlaceholderText(t.confirmPassword());
  second->setEchoMode(QLineEdit::Password);
  second->addAction(lock, QLineEdit::LeadingPosition);
  column->addWidget(second);
  // One action serves both fields. The first field decides and the second copies it, so they
  // cannot drift apart: the first click turns Password into Normal in both and shows
  // "visibility_off", and the next click reverses that.
  QObject::connect(show, &QAction::triggered, dialog, [first, second, show, parent] {
    const bool hidden = first->echoMode() == QLineEdit::Password;
    first->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
    second->setEchoMode(first->echoMode());
    show->setIcon(materialIcon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                               parent->palette().color(QPalette::WindowText), 18));
  });
  auto *error = new QLabel(dialog);
  error->setObjectName(QStringLiteral("passwordError"));
  useErrorInk(error);
  error->hide();
  column->addWidget(error);
  auto *buttons = new QDialogButtonBox(dialog);
  QPushButton *cancel = addTextButton(buttons, t.cancel());
  QPushButton *save = addFilledButton(buttons, t.save());
  save->setObjectName(QStringLiteral("savePassword"));
  column->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  auto submit = [dialog, first, second, error, save, cancel, backend, &t] {
    // Return in the second field comes here without passing through the button, so the button's
    // state has to be tested here too.
    if (!save->isEnabled()) return;
    // A problem found here is shown at once and nothing is sent.
    if (const std::optional<QString> problem = passwordProblem(t, first->text(), second->text())) {
      error->setText(*problem);
      error->show();
      return;
    }
    // Parameters instead of captures again, because `sending` is gone as soon as the handler
    // returns. The password is a copy, so typing during the call does not change what is sent.
    auto sending = [](QPointer<QDialog> dialog, QString password, QLabel *error, QPushButton *save, QPushButton *cancel,
                      BackendClient *backend) -> QCoro::Task<> {
      setButtonBusy(save, true, save->palette().color(QPalette::Disabled, QPalette::ButtonText));
      // With Cancel disabled, the button cannot close the dialog while the outcome of the call is
      // still open.
      cancel->setEnabled(false);
      error->hide();
      try {
        auto passwordSetting = setAccountPassword(*backend, password);
        co_await std::move(passwordSetting);
        if (dialog) dialog->accept();
      } catch (const std::exception &failure) {
        // The controls below belong to the dialog and may only be touched while it exists.
        if (!dialog) co_return;
        // Undoes the busy state on failure only; on success the dialog closes with it.
        setButtonBusy(save, false, QColor());
        cancel->setEnabled(true);
        error->setText(humanizeError(failure));
        error->show();
      }
    };
    sending(dialog, first->text(), error, save, cancel, backend);
  };
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, submit);
  // Return in the confirmation field submits as the button does, through the same checks.
  QObject::connect(second, &QLineEdit::returnPressed, dialog, submit);
  first->setFocus();
  auto passwordClosing = showDialog(dialog);
  const int result = co_await std::move(passwordClosing);
  co_return result == QDialog::Accepted;
}

}  // namespace detail_profile_security

using namespace detail_profile_security;

// Three cases decide the button: no second factor gives "enable", a factor on an ordinary account
// gives "disable", and a factor on an administrator's account gives none, because it is mandatory
// there.
QWidget *ProfileScreen::twoFactorBody() {
  const AppLocalizations &t = texts(this);
  const bool admin = _profile && _profile->isAdmin();
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  QPushButton *action = nullptr;
  if (!_hasTotp) {
    action = button(QStringLiteral("enable2fa"), t.enable2fa(), ButtonKind::filled, body);
    connect(action, &QPushButton::clicked, this, [this] { run(enable2fa(), QStringLiteral("2FA aanzetten")); });
  } else if (!admin) {
    action = button(QStringLiteral("disable2fa"), t.disable2fa(), ButtonKind::outlined, body);
    connect(action, &QPushButton::clicked, this, [this] { run(disable2fa(), QStringLiteral("2FA uitzetten")); });
  }
  column->addWidget(stateRow(_hasTotp ? QStringLiteral("verified_user") : QStringLiteral("gpp_maybe"),
                             _hasTotp ? green : palette().color(QPalette::Dark),
                             _hasTotp ? t.twoFactorOn() : t.twoFactorOff(), action, body));
  // Shown to administrators whether the factor is on or off; when it is on, this also explains the
  // absent button.
  if (admin) column->addWidget(mutedNote(t.mfaMandatoryAdmin(), body));
  // Recovery codes stand in for a second factor, so making new ones is offered only when there is
  // one.
  if (_hasTotp) {
    auto *codes = new QPushButton(materialIcon(QStringLiteral("key"), palette().color(QPalette::WindowText), 18),
                                  t.recoveryRegenerate(), body);
    codes->setObjectName(QStringLiteral("recoveryRegenerate"));
    setButtonKind(codes, ButtonKind::text);
    connect(codes, &QPushButton::clicked, this, [this] { run(showRecoveryCodes(), QStringLiteral("herstelcodes")); });
    column->addWidget(codes, 0, Qt::AlignLeft);
  }
  return body;
}

QCoro::Task<> ProfileScreen::enable2fa() {
  QPointer<ProfileScreen> self(this);
  // The verify step below works with this pointer and not with the page, so it does not depend on
  // the page still being there.
  BackendClient *backend = _deps.backend;
  try {
    AccountRepository repository(*backend);
    auto enrolling = repository.enrollTotp();
    const TotpEnrollment enrollment = co_await std::move(enrolling);
    if (!self) co_return;
    const QString factor = enrollment.factorId;
    // The captures live in the lambda object, which must therefore outlast the call. The dialog's
    // submit coroutine sees to that by holding its own copy as a parameter.
    auto verify = [backend, factor](QString code) -> QCoro::Task<> {
      AccountRepository repository(*backend);
      auto factorVerifying = repository.verifyTotp(code, factor);
      co_await std::move(factorVerifying);
    };
    auto verifyAnswer = runVerifyDialog(this, texts(this), enrollment, verify);
    const bool verified = co_await std::move(verifyAnswer);
    // Cancelling ends here without a message, and the page goes on showing the factor as off.
    if (!verified || !self) co_return;
    // Set by hand after the verified code, which saves loading the whole page again.
    _hasTotp = true;
    rebuild();
    message(texts(this).twoFactorOn());
  } catch (const std::exception &error) {
    // The error's own text, as the authentication service words it.
    if (self) message(QString::fromUtf8(error.what()));
    co_return;
  }
  // Each earlier failure or cancel has returned, so codes are made only after a verified factor.
  // This stands outside the try because showRecoveryCodes() reports its own errors.
  auto codesShowing = showRecoveryCodes();
  co_await std::move(codesShowing);
}

QCoro::Task<> ProfileScreen::showRecoveryCodes() {
  QPointer<ProfileScreen> self(this);
  try {
    AccountRepository repository(*_deps.backend);
    auto codesGenerating = repository.generateRecoveryCodes();
    // The codes are kept in this coroutine and the dialog, not in a member, so the page cannot
    // show them again later. Another look means generating new ones.
    const QStringList codes = co_await std::move(codesGenerating);
    if (!self) co_return;
    // The callback tests the page itself, since the copy button can be pressed at any moment while
    // the dialog is open.
    auto codesClosing = runRecoveryCodesDialog(this, texts(this), codes, [self](const QString &text) {
      if (self) self->message(text);
    });
    co_await std::move(codesClosing);
  } catch (const std::exception &error) {
    if (self) message(QString::fromUtf8(error.what()));
    co_return;
  }
  if (self) rebuild();
}

// Removes the factors first and the recovery codes second. The other way round, a failure in
// between would leave two-factor sign-in on with no recovery codes to fall back on.
QCoro::Task<> ProfileScreen::disable2fa() {
  QPointer<ProfileScreen> self(this);
  ShellDialogService *dialogs = _deps.dialogs ? _deps.dialogs() : nullptr;
  if (!dialogs) co_return;
  const AppLocalizations &t = texts(this);
  auto disableAnswer = dialogs->confirm(t.disable2faTitle(), t.disable2faBody(), t.disable2fa(), false);
  const bool yes = co_await std::move(disableAnswer);
  if (!yes || !self) co_return;
  BackendClient *backend = _deps.backend;
  try {
    AccountRepository repository(*backend);
    auto factorsRemoving = repository.disableTotp();
    co_await std::move(factorsRemoving);
  } catch (const std::exception &error) {
    if (self) message(QString::fromUtf8(error.what()));
    // With the factors still in place, the recovery codes must stay too, so the clearing below is
    // skipped.
    co_return;
  }
  try {
    AccountRepository repository(*backend);
    auto codesClearing = repository.clearRecoveryCodes();
    co_await std::move(codesClearing);
  } catch (const std::exception &) {
    // Codes that stay behind no longer switch anything off: the factors are gone.
  }
  // Tested only after both server calls, so closing the page after confirming does not leave the
  // codes uncleared.
  if (!self) co_return;
  _hasTotp = false;
  rebuild();
  message(texts(this).twoFactorOff());
}

// Builds the Google row and the password row from the session's identities. These are read again
// at each build, so no member mirrors them and a rebuild() is enough after a change.
QWidget *ProfileScreen::loginMethodsBody() {
  const AppLocalizations &t = texts(this);
  QList<AuthIdentity> google;
  for (const AuthIdentity &identity : currentIdentities(_deps.backend))
    if (identity.provider == QLatin1String("google")) google << identity;
  const bool linked = !google.isEmpty();
  const bool password = hasPasswordIdentity(_deps.backend);
  const std::optional<QString> accountEmail = currentAccountEmail(_deps.backend);
  // The test on `linked` comes first because front() on an empty list is undefined.
  const std::optional<QString> googleEmail = linked ? identityEmail(google.front()) : std::nullopt;
  auto *body = new QWidget;
  auto *column = new QVBoxLayout(body);
  // Not linked gives "link", and linked with a password gives "unlink". Linked without a password
  // leaves this null, so the page does not offer to take away Google while no password can replace
  // it.
  QPushButton *googleButton = nullptr;
  if (!linked) {
    googleButton = button(QStringLiteral("linkGoogle"), t.linkGoogle(), ButtonKind::filled, body);
    connect(googleButton, &QPushButton::clicked, this, [this] { run(linkGoogleIdentity(), QStringLiteral("Google koppelen")); });
  } else if (password) {
    googleButton = button(QStringLiteral("unlinkGoogle"), t.unlinkGoogle(), ButtonKind::outlined, body);
    connect(googleButton, &QPushButton::clicked, this, [this] { run(unlinkGoogle(), QStringLiteral("Google ontkoppelen")); });
  }
  column->addWidget(stateRow(linked ? QStringLiteral("link") : QStringLiteral("link_off"),
                             linked ? green : palette().color(QPalette::Dark),
                             linked ? t.googleLinked() : t.googleNotLinked(), googleButton, body));
  // Compared without regard to case, so "Ann" and "ann" count as equal. If either address is
  // unknown there is nothing to compare and no warning.
  if (accountEmail && googleEmail && accountEmail->toLower() != googleEmail->toLower()) {
    auto *mismatch = new QLabel(t.googleEmailMismatch(), body);
    mismatch->setObjectName(QStringLiteral("googleEmailMismatch"));
    useErrorInk(mismatch);
    withRelativeSize(mismatch, 13);
    column->addWidget(mismatch);
  }
  column->addWidget(makeDivider(body));
  // The same button and action serve a first password and a change; only the label differs.
  QPushButton *set =
      button(QStringLiteral("setPassword"), password ? t.changePassword() : t.setPassword(), ButtonKind::filled, body);
  connect(set, &QPushButton::clicked, this, [this] { run(setPassword(), QStringLiteral("wachtwoord zetten")); });
  column->addWidget(stateRow(password ? QStringLiteral("lock") : QStringLiteral("lock_open"),
                             password ? green : palette().color(QPalette::Dark),
                             password ? t.passwordSet() : t.noPassword(), set, body));
  column->addWidget(mutedNote(t.setPasswordHint(), body));
  // The counterpart of the unlink rule: the password can go only while Google is linked, so one of
  // the two remains.
  if (linked && password) {
    auto *remove = new QPushButton(materialIcon(QStringLiteral("password"), palette().color(QPalette::WindowText), 18),
                                   t.removePassword(), body);
    remove->setObjectName(QStringLiteral("removePassword"));
    setButtonKind(remove, ButtonKind::text);
    connect(remove, &QPushButton::clicked, this, [this] { run(removePassword(), QStringLiteral("wachtwoord weghalen")); });
    column->addWidget(remove, 0, Qt::AlignLeft);
  }
  return body;
}

// Only starts the linking. There is no rebuild() on success because the new identity arrives
// later, through the session event the constructor listens to.
QCoro::Task<> ProfileScreen::linkGoogleIdentity() {
  QPointer<ProfileScreen> self(this);
  AuthScreenContext context;
  context.backend = _deps.backend;
  context.openUrl = _deps.openUrl;
  context.callbackUrl = _deps.callbackUrl;
  try {
    auto linkStarting = linkGoogle(context);
    co_await std::move(linkStarting);
  } catch (const std::exception &error) {
    if (self) message(humanizeError(error));
  }
}

QCoro::Task<> ProfileScreen::unlinkGoogle() {
  QPointer<ProfileScreen> self(this);
  for (const AuthIdentity &identity : currentIdentities(_deps.backend)) {
    if (identity.provider != QLatin1String("google")) continue;
    try {
      auto unlinking = unlinkIdentity(*_deps.backend, identity);
      co_await std::move(unlinking);
      if (self) rebuild();
    } catch (const std::exception &error) {
      if (self) message(humanizeError(error));
    }
    // Ends after the first Google identity, whether unlinking worked or failed. With two linked,
    // one click handles one; with none, the loop finishes and nothing happens.
    co_return;
  }
}

// Needs no try for a refused password: the dialog shows that error itself and stays open, so false
// here just means it was closed without setting one.
QCoro::Task<> ProfileScreen::setPassword() {
  QPointer<ProfileScreen> self(this);
  auto passwordAnswer = runSetPasswordDialog(this, texts(this), _deps.backend);
  const bool set = co_await std::move(passwordAnswer);
  if (!set || !self) co_return;
  rebuild();
  message(texts(this).passwordUpdated());
}

QCoro::Task<> ProfileScreen::removePassword() {
  QPointer<ProfileScreen> self(this);
  // A copy of the first e-mail identity, made before the question is asked, so it does not depend
  // on the session's list staying the same during the waits.
  std::optional<AuthIdentity> email;
  for (const AuthIdentity &identity : currentIdentities(_deps.backend))
    if (identity.provider == QLatin1String("email") && !email) email = identity;
  ShellDialogService *dialogs = _deps.dialogs ? _deps.dialogs() : nullptr;
  // Ends silently without an e-mail identity, as there is then no password sign-in to remove.
  if (!email || !dialogs) co_return;
  const AppLocalizations &t = texts(this);
  auto removeAnswer = dialogs->confirm(t.removePassword(), t.removePasswordWarn(), t.removePassword(), false);
  const bool yes = co_await std::move(removeAnswer);
  if (!yes || !self) co_return;
  try {
    auto passwordRemoving = unlinkIdentity(*_deps.backend, *email);
    co_await std::move(passwordRemoving);
    // The removal on the server is complete by now; a closed page only misses the redraw and the
    // message.
    if (!self) co_return;
    rebuild();
    message(texts(this).passwordRemoved());
  } catch (const std::exception &error) {
    if (self) message(humanizeError(error));
  }
}
