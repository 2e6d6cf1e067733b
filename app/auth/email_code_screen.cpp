/*
 * Checks a mailed code with the backend, asks for a new one on request and lays out the page
 * around both. Control runs in a circle: the boxes and buttons call the controller, it changes its
 * state and emits `changed`, and `render` sets the widgets from that state. The backend calls are
 * coroutines that can outlast the page, so the controller's own state is touched after an await
 * only once its survival is confirmed. The constructor ends by running `render`, which also makes
 * the first input.
 */
#include "app/auth/email_code_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/auth/auth_navigator.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/code_input.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/text_styles.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcEmailCode, "EmailCodeScreen", QtWarningMsg)

EmailCodeController::EmailCodeController(QString email, Backend backend, Clock &clock, QObject *parent)
    : QObject(parent), _email(std::move(email)), _backend(std::move(backend)), _clock(clock) {}

// Defined here because the header only declares `ClockTimer`, and destroying the `unique_ptr`
// needs the complete type.
EmailCodeController::~EmailCodeController() = default;

// An error on show stays while the user types; only the next `verify` clears it.
void EmailCodeController::setCode(const QString &code) {
  _code = code;
  Q_EMIT changed();
}

// The code is taken by value, so the coroutine keeps its own copy while suspended. A call made
// while another is running returns at once, so a full input and a click on the button cannot send
// two requests together.
QCoro::Task<> EmailCodeController::verify(QString code) {
  if (_busy) co_return;
  QPointer<EmailCodeController> self(this);
  _busy = true;
  _errorKind = ErrorKind::none;
  _errorText.clear();
  Q_EMIT changed();
  // Local copies live in the coroutine frame: the function object and its captures stay valid for
  // the suspended call even if the controller is destroyed meanwhile.
  auto backend = _backend;
  const QString email = _email;
  bool ok = false;
  try {
    co_await backend.verify(email, code);
    ok = true;
  } catch (const AuthError &) {
    if (!self) co_return;
    _errorKind = ErrorKind::codeInvalid;
    // A new generation makes `render` swap the boxes for empty ones. A fresh input sends no
    // `changed` of its own, so `_code` is emptied here too; otherwise the confirm button would
    // stay enabled for the rejected code.
    ++_generation;
    _code.clear();
  } catch (const std::exception &error) {
    if (!self) co_return;
    // The generation stays as it is, so the typed digits remain and the same code can be confirmed
    // again.
    _errorKind = ErrorKind::other;
    _errorText = QString::fromUtf8(error.what());
  }
  if (!self) co_return;
  _busy = false;
  Q_EMIT changed();
  // Sent last, after the busy state is cleared and drawn, because the answer to it closes pages.
  if (ok) Q_EMIT verified();
}

QCoro::Task<> EmailCodeController::resend() {
  if (!canResend()) co_return;
  QPointer<EmailCodeController> self(this);
  // Starts before the request: `canResend` is false from here on, so a second click during the
  // await does nothing.
  startCooldown();
  auto backend = _backend;
  try {
    co_await backend.resend(_email);
  } catch (const std::exception &) {
    // Silent: the link stays disabled for the cooldown all the same.
    co_return;
  }
  if (self) Q_EMIT resent();
}

// Counts down once a second from a fresh timer: the link shows 45 at once, 44 after the first
// tick, and the 45th tick reaches 0, stops the timer and lets `canResend` hold again.
void EmailCodeController::startCooldown() {
  _timer.reset();
  _cooldown = cooldownSeconds;
  _timer = _clock.createTimer(this);
  _timer->setSingleShot(false);
  connect(_timer.get(), &ClockTimer::timeout, this, [this] {
    --_cooldown;
    if (_cooldown < 1) {
      _cooldown = 0;
      _timer->stop();
    }
    Q_EMIT changed();
  });
  _timer->start(1000);
  Q_EMIT changed();
}

EmailCodeScreen::EmailCodeScreen(EmailCodeKind kind, const QString &email, AuthScreenContext context, QWidget *parent)
    : QWidget(parent), _kind(kind), _context(std::move(context)) {
  BackendClient *backend = _context.backend;
  const bool recovery = kind == EmailCodeKind::recovery;
  EmailCodeController::Backend calls;
  calls.verify = [backend, recovery](QString address, QString code) -> QCoro::Task<> {
    // Chosen before the await: a temporary made inside ?: within a co_await expression is destroyed
    // twice by this compiler.
    const QString type = recovery ? QStringLiteral("recovery") : QStringLiteral("signup");
    co_await backend->auth().verifyOtp(address, code, type);
  };
  calls.resend = [backend, recovery, callback = _context.callbackUrl](QString address) -> QCoro::Task<> {
    if (recovery) co_await backend->auth().resetPasswordForEmail(address, callback);
    else co_await backend->auth().resendSignUp(address);
  };
  // A child of the screen, so it dies with it; the `QPointer` checks after each await notice that.
  _controller = new EmailCodeController(email, calls, *_context.clock, this);

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new AuthPage(_context.chrome, &AppLocalizations::checkYourEmail, 420, this);
  layout->addWidget(page);
  if (_context.navigator) {
    page->setBack([this] {
      if (liesAbovePage()) _context.navigator->pop();
    });
    // `AuthPage` gives no access to its arrow, so it is found by object name; `showEvent` needs it
    // to hide the arrow on a bottom page.
    _back = page->findChild<QToolButton *>(QStringLiteral("authBack"));
  }
  page->addWordmark(32);
  if (recovery) page->addText(&AppLocalizations::setNewPassword);
  page->addText([email](const AppLocalizations &t) { return t.codeSentTo(email); });
  // Holds the input's place in the column, so that `replaceInput` can put a new one at the same
  // spot.
  auto *slotHost = new QWidget(page);
  _inputSlot = new QVBoxLayout(slotHost);
  _inputSlot->setContentsMargins(0, 8, 0, 8);
  page->column()->addWidget(slotHost);
  _error = page->addErrorLine();
  _error->setAlignment(Qt::AlignHCenter);
  _confirm = new BusyButton(QString(), false, page);
  followText(_confirm, &AppLocalizations::confirmCode);
  page->column()->addWidget(_confirm);
  auto *links = new QHBoxLayout;
  _resend = makeLinkButton(&AppLocalizations::resendCode, page);
  _second = makeLinkButton(recovery ? AuthText(&AppLocalizations::cancel) : AuthText(&AppLocalizations::useAnotherEmail), page);
  links->addWidget(_resend);
  links->addStretch(1);
  links->addWidget(_second);
  page->column()->addLayout(links);
  if (!recovery) {
    page->column()->addWidget(makeDivider(page));
    for (const auto &[icon, text] : {std::pair{QStringLiteral("public"), AuthText(&AppLocalizations::strongPointEu)},
                                     std::pair{QStringLiteral("lock"), AuthText(&AppLocalizations::strongPointOwn)},
                                     std::pair{QStringLiteral("cloud_done"), AuthText(&AppLocalizations::strongPointSync)}}) {
      auto *row = new QHBoxLayout;
      auto *glyph = new QLabel(page);
      // The colour is baked into the pixmap, so it is drawn again on each theme change. `icon` is
      // captured by copy because the list it comes from is gone after the loop.
      followTexts(glyph, [glyph, icon] {
        glyph->setPixmap(materialIconPixmap(icon, glyph->palette().color(QPalette::Highlight), 18, glyph->devicePixelRatioF()));
      });
      row->addWidget(glyph, 0, Qt::AlignTop);
      auto *line = new QLabel(page);
      followText(line, text);
      line->setWordWrap(true);
      setSmallText(line);
      row->addWidget(line, 1);
      page->column()->addLayout(row);
    }
  }
  page->column()->addStretch(1);

  connect(_controller, &EmailCodeController::changed, this, &EmailCodeScreen::render);
  connect(_controller, &EmailCodeController::verified, this, [this] {
    if (_context.navigator) _context.navigator->popToFirst();
  });
  connect(_controller, &EmailCodeController::resent, this,
          [this] { showAuthMessage(this, authTexts(this).resendCode(), *_context.clock); });
  connect(_confirm, &QPushButton::clicked, this,
          [this] { runDetached(_controller->verify(_controller->code()), lcEmailCode(), QStringLiteral("code bevestigen")); });
  connect(_resend, &QPushButton::clicked, this,
          [this] { runDetached(_controller->resend(), lcEmailCode(), QStringLiteral("code opnieuw sturen")); });
  connect(_second, &QPushButton::clicked, this, [this] {
    if (liesAbovePage() && _context.navigator->top() == this) {
      _context.navigator->pop();
    } else if (_context.backend) {
      // Shown as the gate's own page there is nothing below: start again from the sign-in screen.
      runDetached(_context.backend->auth().signOut(), lcEmailCode(), QStringLiteral("afmelden"));
    }
  });
  // Made last, so after a language change it runs after the links' own texts.
  followTexts(this, [this] { render(); });
}

// Index 0 is the bottom page, with nothing to go back to; without a navigator the answer is false
// as well.
bool EmailCodeScreen::liesAbovePage() const {
  return _context.navigator && _context.navigator->indexOf(const_cast<EmailCodeScreen *>(this)) > 0;
}

void EmailCodeScreen::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  // Where the page stands is known only once it is placed: the gate builds its own page while the
  // one it replaces still lies in the stack, and then makes it the bottom one.
  if (_back) _back->setVisible(liesAbovePage());
}

void EmailCodeScreen::replaceInput() {
  // Deleted later, not at once: a completed code can lead here through `verify` and `render` while
  // the old input is still sending its signal.
  if (_input) _input->deleteLater();
  _input = new CodeInput(6, this);
  _inputSlot->addWidget(_input, 0, Qt::AlignHCenter);
  connect(_input, &CodeInput::changed, _controller, &EmailCodeController::setCode);
  connect(_input, &CodeInput::completed, this,
          [this](const QString &code) { runDetached(_controller->verify(code), lcEmailCode(), QStringLiteral("code bevestigen")); });
  _input->setFocus();
  // The proxy has to move to the new input, as the former one is about to go.
  setFocusProxy(_input);
}

void EmailCodeScreen::render() {
  const EmailCodeController &c = *_controller;
  // `_shownGeneration` starts at -1 and the controller at 0, so the first run always makes an
  // input, which the lines below rely on. A wrong code raises 0 to 1 and replaces it once; other
  // changes keep the boxes and their digits.
  if (_shownGeneration != c.inputGeneration()) {
    _shownGeneration = c.inputGeneration();
    replaceInput();
  }
  _input->setEnabled(!c.busy());
  const QString error = c.errorKind() == EmailCodeController::ErrorKind::codeInvalid ? authTexts(this).codeInvalid()
                        : c.errorKind() == EmailCodeController::ErrorKind::other   ? authTexts(this).verifyFailed(c.errorText())
                                                                                   : QString();
  _error->setText(error);
  _error->setVisible(!error.isEmpty());
  _confirm->setBusy(c.busy());
  // Only the length is tested, since the button itself adds the busy state: five digits leave it
  // disabled, six enable it unless a check is running.
  _confirm->setAllowed(c.code().size() == 6);
  _resend->setText(c.cooldown() > 0 ? authTexts(this).resendIn(c.cooldown()) : authTexts(this).resendCode());
  // Also disabled during a check, when the cooldown may be 0 and the link shows its plain text.
  _resend->setEnabled(c.canResend());
  _second->setEnabled(!c.busy());
}
