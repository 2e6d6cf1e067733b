/*
 * Draws the two-factor step of signing in, either as a challenge for an existing factor or as the
 * enrolment of a new one. Both screens start with a loading view, ask the account repository for
 * what they need and then replace their content widget. They share a code form that runs a check
 * handed to it and signals success, upon which the challenge finishes and the enrolment goes on to
 * the recovery codes. The completion callback is the way out of either screen. Awaits can outlast
 * the widgets, so each coroutine tests a guarded pointer before it touches its widget again.
 */
#include "app/auth/mfa_screens.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <qrencode.h>

#include "app/data/account_repository.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/code_input.h"
#include "app/auth/simple_auth_screens.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/recovery_codes_view.h"
#include "app/widgets/shell_dialogs.h"
#include "app/widgets/text_styles.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcMfaScreens, "MfaScreens", QtWarningMsg)

QImage qrCodeImage(const QString &text, int moduleSize, QrErrorCorrection correction) {
  const QByteArray data = text.toUtf8();
  // Version 0 lets libqrencode pick the smallest symbol that fits the data. The result is null
  // when encoding fails, for instance because the text is too long.
  QRcode *code = QRcode_encodeString8bit(data.constData(), 0, correction == QrErrorCorrection::low ? QR_ECLEVEL_L : QR_ECLEVEL_M);
  if (!code) return {};
  const int quiet = 2;
  // The quiet zone is two modules on each side: a symbol of 21 modules at 6 pixels each gives (21
  // + 4) * 6 = 150 pixels.
  const int side = (code->width + 2 * quiet) * moduleSize;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < code->width; ++y)
    for (int x = 0; x < code->width; ++x)
      if (code->data[y * code->width + x] & 1)
        painter.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize, moduleSize, Qt::black);
  // Painting ends before the image is returned, as the painter itself is only destroyed after the
  // return value has been made.
  painter.end();
  // The caller owns the symbol, and the library's own function must release it.
  QRcode_free(code);
  return image;
}

namespace detail_mfa_screens {

AuthPage *twoFactorPage(QWidget *owner, const AuthScreenContext &context) {
  auto *layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new AuthPage(context.chrome, &AppLocalizations::twoFactor, 440, owner);
  layout->addWidget(page);
  return page;
}

QLabel *iconLabel(QWidget *parent, const QString &name, const QColor &colour) {
  auto *label = new QLabel(parent);
  // The pixmap is made for the parent's pixel ratio, so it stays sharp on a scaled display.
  label->setPixmap(materialIconPixmap(name, colour, 34, parent->devicePixelRatioF()));
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace detail_mfa_screens

using namespace detail_mfa_screens;

TotpCodeForm::TotpCodeForm(std::function<QCoro::Task<>(QString code)> attempt, QWidget *parent)
    : QWidget(parent), _attempt(std::move(attempt)) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // The code boxes get a layout of their own, so a replacement lands in the same place above the
  // error line.
  auto *slot = new QWidget(this);
  _inputSlot = new QVBoxLayout(slot);
  _inputSlot->setContentsMargins(0, 0, 0, 0);
  column->addWidget(slot);
  _error = new QLabel(this);
  _error->setAlignment(Qt::AlignHCenter);
  _error->setWordWrap(true);
  followTexts(_error, [this] { setInkColor(_error, authErrorColor(this)); });
  column->addWidget(_error);
  _confirm = new BusyButton(QString(), false, this);
  followText(_confirm, &AppLocalizations::confirmCode);
  column->addWidget(_confirm);
  connect(_confirm, &QPushButton::clicked, this, [this] { runDetached(submit(_code), lcMfaScreens(), QStringLiteral("2FA")); });
  // The first render also creates the code boxes: the shown generation starts at -1 and the wanted
  // one at 0, so they differ.
  render();
}

void TotpCodeForm::replaceInput() {
  // Deletion is deferred because this can run inside a signal of the old boxes: `completed` starts
  // submit(), and a check that fails at once comes back here before that signal has returned.
  if (_input) _input->deleteLater();
  _code.clear();
  // Six boxes, matching the length that render() asks for before it allows Confirm.
  _input = new CodeInput(6, this);
  _inputSlot->addWidget(_input, 0, Qt::AlignHCenter);
  connect(_input, &CodeInput::changed, this, [this](const QString &code) {
    _code = code;
    render();
  });
  connect(_input, &CodeInput::completed, this,
          [this](const QString &code) { runDetached(submit(code), lcMfaScreens(), QStringLiteral("2FA")); });
  _input->setFocus();
}

// Brings the widgets in line with the state fields. New boxes are made only when the generation
// has moved on; a render for any other reason leaves the typed digits alone.
void TotpCodeForm::render() {
  if (_shownGeneration != _generation) {
    _shownGeneration = _generation;
    replaceInput();
  }
  _input->setEnabled(!_busy);
  _error->setText(_errorText);
  _error->setVisible(!_errorText.isEmpty());
  _confirm->setBusy(_busy);
  _confirm->setAllowed(_code.size() == 6);
}

// Runs one attempt, started either by the Confirm button or by the boxes when they are complete.
// The code is taken by value because it has to live through the await, while `_code` may be
// cleared.
QCoro::Task<> TotpCodeForm::submit(QString code) {
  if (_busy || !_acceptsCodes) co_return;
  QPointer<TotpCodeForm> self(this);
  _busy = true;
  _errorText.clear();
  render();
  Q_EMIT busyChanged(true);
  // The callable is copied into the coroutine frame, so it outlives a form that is destroyed while
  // the check runs.
  auto attempt = _attempt;
  bool ok = false;
  try {
    co_await attempt(code);
    ok = true;
  } catch (const AuthError &) {
    if (self) {
      _errorText = authTexts(this).codeInvalid();
      // Raising the generation makes the render below swap in empty boxes; the other handler
      // leaves it as it is and so keeps the code.
      ++_generation;
    }
  } catch (const std::exception &error) {
    if (self) _errorText = QString::fromUtf8(error.what());
  }
  if (!self) co_return;
  _busy = false;
  render();
  // The form is idle and redrawn before anyone hears of it, and success is announced last. A
  // receiver of `succeeded` may replace the content that holds this form, so no member is used
  // after it.
  Q_EMIT busyChanged(false);
  if (ok) Q_EMIT succeeded();
}

MfaChallengeScreen::MfaChallengeScreen(AuthScreenContext context, AccountRepository &repository, std::function<void()> onDone,
                                       QWidget *parent)
    : QWidget(parent), _context(std::move(context)), _repository(repository), _onDone(std::move(onDone)) {
  AuthPage *page = twoFactorPage(this, _context);
  _layout = page->column();
  _content = new AuthLoadingView(page);
  _layout->addWidget(_content, 1);
  runDetached(loadFactor(), lcMfaScreens(), QStringLiteral("factor zoeken"));
}

// Null while the factor is being looked up, and also afterwards when there is none, since no form
// is built then.
CodeInput *MfaChallengeScreen::codeInput() const { return _form ? _form->codeInput() : nullptr; }
QLabel *MfaChallengeScreen::errorLine() const { return _form ? _form->errorLine() : nullptr; }

QCoro::Task<> MfaChallengeScreen::loadFactor() {
  QPointer<MfaChallengeScreen> self(this);
  AccountRepository &repository = _repository;
  std::optional<QString> factor;
  try {
    factor = co_await repository.verifiedTotpFactorId();
  } catch (const std::exception &) {
    // A failed lookup is treated like an account without a factor: the screen then shows the text
    // for that case and offers only signing out.
    factor.reset();
  }
  if (!self) co_return;
  _factor = factor;
  _loading = false;
  build();
  Q_EMIT ready();
}

void MfaChallengeScreen::build() {
  // The loading view can be deleted at once, as this runs from loadFactor() and not from a signal
  // of that view.
  delete _content;
  _content = new QWidget(this);
  auto *column = new QVBoxLayout(_content);
  column->setSpacing(12);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new MarlowenWordmark(32, palette().color(QPalette::Window).lightness() < 128, palette().color(QPalette::WindowText), _content),
                    0, Qt::AlignHCenter);
  QLabel *shield = iconLabel(_content, QStringLiteral("shield"), palette().color(QPalette::Highlight));
  // Draws the icon again in the callback, because a pixmap keeps the colour it was made with and
  // would not follow a changed palette.
  followTexts(shield, [shield] {
    shield->setPixmap(materialIconPixmap(QStringLiteral("shield"), shield->palette().color(QPalette::Highlight), 34, shield->devicePixelRatioF()));
  });
  column->addWidget(shield);
  auto *line = new QLabel(_content);
  followText(line, _factor ? AuthText(&AppLocalizations::mfaEnterCode) : AuthText(&AppLocalizations::mfaNoFactor));
  line->setWordWrap(true);
  line->setAlignment(Qt::AlignHCenter);
  followTexts(line, [this, line] { setInkColor(line, authMutedColor(this)); });
  column->addWidget(line);
  if (_factor) {
    // The check captures the repository pointer and a copy of the factor instead of `this`, so it
    // does not depend on the screen still being there. The repository itself must outlive the
    // check.
    AccountRepository *repository = &_repository;
    const QString factor = *_factor;
    _form = new TotpCodeForm([repository, factor](QString code) { return repository->verifyTotp(code, factor); }, _content);
    column->addWidget(_form);
    _recovery = makeLinkButton(&AppLocalizations::useRecoveryCode, _content);
    column->addWidget(_recovery, 0, Qt::AlignHCenter);
    connect(_recovery, &QPushButton::clicked, this, [this] { openRecoveryDialog(); });
    connect(_form, &TotpCodeForm::succeeded, this, [this] {
      if (_onDone) _onDone();
    });
  }
  _signOut = makeLinkButton(&AppLocalizations::signOut, _content);
  column->addWidget(_signOut, 0, Qt::AlignHCenter);
  column->addStretch(1);
  if (_form)
    connect(_form, &TotpCodeForm::busyChanged, this, [this](bool busy) {
      // The recovery link is made together with the form, so it needs no null test here. Both
      // links are blocked during a check so that no other way out is started beside it.
      _recovery->setEnabled(!busy);
      _signOut->setEnabled(!busy);
    });
  connect(_signOut, &QPushButton::clicked, this,
          [this] { runDetached(_context.backend->auth().signOut(), lcMfaScreens(), QStringLiteral("afmelden")); });
  _layout->addWidget(_content, 1);
}

// Every failure gives false, whatever its cause. If the screen is gone by the time the code is
// accepted, the callback is skipped but the answer is still true.
QCoro::Task<bool> MfaChallengeScreen::redeem(QString code) {
  QPointer<MfaChallengeScreen> self(this);
  AccountRepository &repository = _repository;
  try {
    co_await repository.redeemRecoveryCode(code);
  } catch (const std::exception &) {
    co_return false;
  }
  if (self && _onDone) _onDone();
  co_return true;
}

void MfaChallengeScreen::openRecoveryDialog() {
  auto *dialog = new RecoveryRedeemDialog(_repository, this);
  // The dialog deletes itself when it closes, so no member keeps a pointer to it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<MfaChallengeScreen> self(this);
  // Cancelling has no effect on the screen; only an accepted dialog, meaning a redeemed code,
  // completes the challenge.
  connect(dialog, &QDialog::accepted, this, [self] {
    if (self && self->_onDone) self->_onDone();
  });
  // open() returns immediately, so the outcome arrives through the signal above.
  dialog->open();
}

RecoveryRedeemDialog::RecoveryRedeemDialog(AccountRepository &repository, QWidget *parent)
    : QDialog(parent), _repository(repository) {
  setWindowTitle(authTexts(this).useRecoveryCode());
  setModal(true);
  setFixedWidth(300);
  auto *layout = new QVBoxLayout(this);
  layout->addWidget(dialogTitleLabel(authTexts(this).useRecoveryCode(), this));
  auto *prompt = new QLabel(authTexts(this).recoveryPrompt(), this);
  prompt->setWordWrap(true);
  setSmallText(prompt);
  setInkColor(prompt, authMutedColor(this));
  layout->addWidget(prompt);
  _field = new QLineEdit(this);
  _field->setPlaceholderText(authTexts(this).recoveryCodeLabel());
  _field->setInputMethodHints(Qt::ImhUppercaseOnly);
  layout->addWidget(_field);
  _error = new QLabel(this);
  _error->setWordWrap(true);
  QPalette p = _error->palette();
  p.setColor(QPalette::WindowText, authErrorColor(this));
  _error->setPalette(p);
  _error->hide();
  layout->addWidget(_error);
  auto *buttons = new QDialogButtonBox(this);
  _cancel = addTextButton(buttons, authTexts(this).cancel());
  _confirm = addFilledButton(buttons, authTexts(this).confirmCode());
  layout->addWidget(buttons);
  // Removes the connections from the button box itself to the dialog, so the box cannot close it.
  // Confirm has to wait for the repository's answer, and submit() calls accept() itself.
  disconnect(buttons, nullptr, this, nullptr);
  connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(_confirm, &QPushButton::clicked, this, [this] { runDetached(submit(), lcMfaScreens(), QStringLiteral("herstelcode")); });
  connect(_field, &QLineEdit::returnPressed, this, [this] { runDetached(submit(), lcMfaScreens(), QStringLiteral("herstelcode")); });
  _field->setFocus();
}

QCoro::Task<> RecoveryRedeemDialog::submit() {
  const QString code = _field->text().trimmed();
  // The busy test is needed besides the disabled buttons: the field stays enabled, and Return in
  // it starts this method too.
  if (code.isEmpty() || _busy) co_return;
  QPointer<RecoveryRedeemDialog> self(this);
  _busy = true;
  _error->hide();
  _cancel->setEnabled(false);
  _confirm->setEnabled(false);
  AccountRepository &repository = _repository;
  bool ok = false;
  try {
    co_await repository.redeemRecoveryCode(code);
    ok = true;
  } catch (const std::exception &) {
  }
  if (!self) co_return;
  if (ok) {
    // The controls stay disabled on this path, since the dialog is closing; only a failure enables
    // them for another try.
    accept();
    co_return;
  }
  _error->setText(authTexts(this).recoveryInvalid());
  _error->show();
  _busy = false;
  _cancel->setEnabled(true);
  _confirm->setEnabled(true);
}

MfaEnrollScreen::MfaEnrollScreen(AuthScreenContext context, AccountRepository &repository, std::function<void()> onDone,
                                 QWidget *parent)
    : QWidget(parent), _context(std::move(context)), _repository(repository), _onDone(std::move(onDone)) {
  AuthPage *page = twoFactorPage(this, _context);
  _layout = page->column();
  _content = new AuthLoadingView(page);
  _layout->addWidget(_content, 1);
  runDetached(enroll(), lcMfaScreens(), QStringLiteral("2FA instellen"));
}

CodeInput *MfaEnrollScreen::codeInput() const { return _form ? _form->codeInput() : nullptr; }
QLabel *MfaEnrollScreen::errorLine() const { return _form ? _form->errorLine() : nullptr; }

// Asks for a new factor and then builds the first step, even after a failure. In that case the
// factor, secret and address stay empty, and the step shows the error text without a QR code.
QCoro::Task<> MfaEnrollScreen::enroll() {
  QPointer<MfaEnrollScreen> self(this);
  AccountRepository &repository = _repository;
  QString error;
  try {
    const TotpEnrollment enrollment = co_await repository.enrollTotp();
    // Tested before the fields are filled, because they belong to a screen that may have been
    // destroyed during the await.
    if (!self) co_return;
    _factor = enrollment.factorId;
    _secret = enrollment.secret;
    _uri = enrollment.uri;
  } catch (const std::exception &failure) {
    if (!self) co_return;
    error = QString::fromUtf8(failure.what());
  }
  _loading = false;
  buildEnrolStep(error);
  Q_EMIT ready();
}

// An exception from the verification passes through to the code form, which decides between a
// wrong code and another failure.
QCoro::Task<> MfaEnrollScreen::verifyAndMakeCodes(QString code) {
  // The form is told not to accept codes when there is no factor, so this guards the dereference
  // below against a call by another route.
  if (!_factor) throw std::logic_error("no factor to verify");
  QPointer<MfaEnrollScreen> self(this);
  AccountRepository &repository = _repository;
  const QString factor = *_factor;
  co_await repository.verifyTotp(code, factor);
  QStringList codes;
  try {
    codes = co_await repository.generateRecoveryCodes();
  } catch (const std::exception &) {
    // The factor is already verified here, so this failure is not passed on: the form would show
    // it as an error and ask for a code again.
    codes.clear();
  }
  // Parked here until the form reports success; the handler of that signal moves the list to
  // `_codes`.
  if (self) _madeCodes = codes;
}

void MfaEnrollScreen::buildEnrolStep(const QString &error) {
  delete _content;
  _content = new QWidget(this);
  auto *column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Adds a centred, wrapping label to the column and returns it, so that a caller can adjust it
  // further.
  auto text = [&](AuthText value, bool muted) {
    auto *label = new QLabel(_content);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    followText(label, std::move(value));
    if (muted) followTexts(label, [this, label] { setInkColor(label, authMutedColor(this)); });
    column->addWidget(label);
    return label;
  };
  // Wraps a plain string as a text source that ignores the language, so the secret and the error
  // can use the same helper as translated texts. The string is captured by value because the
  // source is kept after this method returns.
  const auto fixed = [](const QString &value) { return [value](const AppLocalizations &) { return value; }; };
  column->addWidget(new MarlowenWordmark(32, palette().color(QPalette::Window).lightness() < 128, palette().color(QPalette::WindowText), _content),
                    0, Qt::AlignHCenter);
  text(&AppLocalizations::mfaRequiredAdmin, true);
  text(&AppLocalizations::scan2fa, false);
  auto *qr = new QLabel(_content);
  qr->setAlignment(Qt::AlignHCenter);
  qr->setObjectName(QStringLiteral("qrCode"));
  // Each module is 5 pixels wide. Without an address, or when encoding fails, the label stays
  // without a picture and the secret below it can still be shown.
  const QImage image = _uri.isEmpty() ? QImage() : qrCodeImage(_uri, 5);
  if (!image.isNull()) qr->setPixmap(QPixmap::fromImage(image));
  // The white background with padding widens the light margin around the code, which would
  // otherwise border directly on a dark theme.
  qr->setStyleSheet(QStringLiteral("QLabel#qrCode { background: white; border-radius: 8px; padding: 12px; }"));
  column->addWidget(qr, 0, Qt::AlignHCenter);
  QLabel *secret = text(fixed(_secret), true);
  secret->setTextInteractionFlags(Qt::TextSelectableByMouse);
  setSmallText(secret);
  // Separate from the form's own error line: this one holds the failure of the enrolment and is
  // not cleared by submitting a code.
  _enrolError = text(fixed(error), false);
  followTexts(_enrolError, [this] { setInkColor(_enrolError, authErrorColor(this)); });
  _enrolError->setVisible(!error.isEmpty());
  _form = new TotpCodeForm([this](QString code) { return verifyAndMakeCodes(code); }, _content);
  // Without a factor there is nothing to verify: a code typed now changes nothing (the enrolment's
  // error stays above it) and never leads to the recovery step.
  _form->setAcceptsCodes(_factor.has_value());
  column->addWidget(_form);
  _signOut = makeLinkButton(&AppLocalizations::signOut, _content);
  column->addWidget(_signOut, 0, Qt::AlignHCenter);
  column->addStretch(1);
  connect(_form, &TotpCodeForm::busyChanged, this, [this](bool busy) { _signOut->setEnabled(!busy); });
  connect(_form, &TotpCodeForm::succeeded, this, [this] {
    // `_codes` must be set before the next step is built, because that step dereferences it. Until
    // now it had no value; an empty list means that making the codes failed.
    _codes = _madeCodes;
    _madeCodes.clear();
    buildRecoveryStep();
  });
  connect(_signOut, &QPushButton::clicked, this,
          [this] { runDetached(_context.backend->auth().signOut(), lcMfaScreens(), QStringLiteral("afmelden")); });
  _layout->addWidget(_content, 1);
}

void MfaEnrollScreen::buildRecoveryStep() {
  // Cleared first, so that codeInput() and errorLine() answer null instead of pointing into the
  // content that is going away.
  _form = nullptr;
  _content->hide();
  // This runs inside the form's `succeeded` signal, and the form is a child of this content.
  // Deleting it directly would destroy the sender during its own signal, so it is hidden now and
  // deleted later.
  _content->deleteLater();
  _content = new QWidget(this);
  auto *column = new QVBoxLayout(_content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(iconLabel(_content, QStringLiteral("verified_user"), QColor(0x2E, 0x7D, 0x32)));
  auto *title = new QLabel(_content);
  followText(title, &AppLocalizations::twoFactorOn);
  QFont f = title->font();
  // A font of 10 points becomes one of 13.
  f.setPointSizeF(f.pointSizeF() * 1.3);
  f.setBold(true);
  title->setFont(f);
  title->setAlignment(Qt::AlignHCenter);
  column->addWidget(title);
  auto *intro = new QLabel(_content);
  followText(intro, &AppLocalizations::recoveryCodesIntro);
  intro->setWordWrap(true);
  setSmallText(intro);
  column->addWidget(intro);
  column->addWidget(makeRecoveryCodesLabel(*_codes, _content));
  // Copied as on the profile page, and said so in the language shown at that moment.
  QPushButton *copy = makeCopyButton(QString(), _codes->join(QLatin1Char('\n')), [this] {
    showAuthMessage(this, authTexts(this).recoveryCopied(), *_context.clock);
  }, _content);
  copy->setObjectName(QStringLiteral("copyRecoveryCodes"));
  followText(copy, &AppLocalizations::copyLabel);
  column->addWidget(copy, 0, Qt::AlignLeft);
  _saved = new BusyButton(QString(), false, _content);
  followText(_saved, &AppLocalizations::recoveryCodesSaved);
  column->addWidget(_saved);
  column->addStretch(1);
  // Verifying the code does not finish the enrolment; the callback waits for this button, so that
  // the codes stay on screen until the user says they are saved.
  connect(_saved, &QPushButton::clicked, this, [this] {
    if (_onDone) _onDone();
  });
  _layout->addWidget(_content, 1);
}

