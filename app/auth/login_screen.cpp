/*
 * Lays out the sign-in page and runs its three requests: password sign-in, Google sign-in and
 * password reset. The clicks start coroutines that read the fields, wait for the backend and then
 * either show an error line or push a further screen on the navigator. Both sign-in paths share
 * one busy flag, which refuses a second start and disables the other controls. Because the screen
 * can be destroyed while a request runs, the coroutines hold a guarded pointer to it and test that
 * before they touch a member again.
 */
#include "app/auth/login_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QVBoxLayout>

#include "app/data/email_address.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/register_screen.h"
#include "app/auth/single_sign_on.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/material_icons.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/app_chrome_actions.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcLoginScreen, "LoginScreen", QtWarningMsg)

LoginScreen::LoginScreen(AuthScreenContext context, QWidget *parent)
    : QWidget(parent), _context(std::move(context)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new AuthPage(_context.chrome, {}, 400, this, 26);
  layout->addWidget(page);
  page->addWordmark(36);
  page->addText(&AppLocalizations::tagline);
  addLanguageDropdown(page, _context.chrome);
  // Signed out by the server, not by the person: the screen says why, and that what was typed is
  // still on this device.
  if (_context.backend && _context.backend->auth().sessionEndedByServer()) {
    _endedNotice = new QLabel(page);
    // The style sheet below selects the label by this name, so the two must stay equal; the
    // selector keeps the rule on this one label.
    _endedNotice->setObjectName(QStringLiteral("sessionEndedNotice"));
    _endedNotice->setWordWrap(true);
    _endedNotice->setMargin(12);
    followText(_endedNotice, &AppLocalizations::sessionEndedElsewhere);
    // The colours are read from the page's palette inside the callback, so each run of it builds
    // the style from the palette of that moment.
    followTexts(_endedNotice, [page, notice = _endedNotice] {
      notice->setStyleSheet(QStringLiteral("#sessionEndedNotice { background: %1; color: %2; border-radius: 8px; }")
                                .arg(page->palette().color(QPalette::Midlight).name(),
                                     page->palette().color(QPalette::WindowText).name()));
    });
    page->column()->addWidget(_endedNotice);
  }

  _email = new QLineEdit(page);
  followPlaceholder(_email, &AppLocalizations::email);
  _email->setMinimumHeight(40);
  _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  addFieldIcon(_email, QStringLiteral("mail"));
  page->column()->addWidget(_email);
  _password = new PasswordField(&AppLocalizations::password, page);
  page->column()->addWidget(_password);
  _error = page->addErrorLine();
  _signIn = new BusyButton(QString(), false, page);
  followText(_signIn, &AppLocalizations::signIn);
  page->column()->addWidget(_signIn);
  _forgot = makeLinkButton(&AppLocalizations::forgotPassword, page);
  page->column()->addWidget(_forgot, 0, Qt::AlignHCenter);
  page->column()->addWidget(new OrDivider(&AppLocalizations::orSeparator, page));
  _google = new BusyButton(QString(), true, page);
  followText(_google, &AppLocalizations::continueWithGoogle);
  addButtonIcon(_google, QStringLiteral("login"));
  page->column()->addWidget(_google);
  page->column()->addStretch(1);
  page->column()->addWidget(makeDivider(page));
  _register = makeLinkButton(&AppLocalizations::newHere, page);
  page->column()->addWidget(_register, 0, Qt::AlignHCenter);

  auto *footer = new QLabel(page);
  footer->setAlignment(Qt::AlignHCenter);
  footer->setWordWrap(true);
  followTexts(footer, [this, footer] {
    const QString linkStyle = QStringLiteral("color:%1;text-decoration:underline").arg(authMutedColor(this).name());
    // The id becomes the link's href, which is the string that linkActivated hands to the handler
    // below. The text is escaped because the label renders it as HTML.
    auto link = [&](const char *id, const QString &text) {
      return QStringLiteral("<a href=\"%1\" style=\"%2\">%3</a>").arg(QLatin1String(id), linkStyle, text.toHtmlEscaped());
    };
    const AppLocalizations &t = authTexts(this);
    // The dots between the links are muted as the links are.
    setInkColor(footer, authMutedColor(this));
    footer->setText(QStringLiteral("<small>%1 · %2 · %3</small>")
                        .arg(link("terms", t.termsOfService()), link("privacy", t.privacyPolicy()), link("refund", t.refundPolicy())));
  });
  connect(footer, &QLabel::linkActivated, this, [this](const QString &which) {
    const QString language = authLanguage(this);
    // Whatever is neither "terms" nor "privacy" opens the refund page, so a further link needs its
    // own case here as well as in the footer text.
    const LegalDoc doc = which == QLatin1String("terms") ? LegalDoc::terms
                         : which == QLatin1String("privacy") ? LegalDoc::privacy
                                                              : LegalDoc::refund;
    if (_context.openUrl) _context.openUrl(QUrl(legalUrl(_context.legalBaseUrl, language, doc)));
  });
  page->column()->addWidget(footer);

  // The button and the Return key in the password field start the same coroutine; the busy test at
  // its start makes the second of two quick triggers do nothing.
  connect(_signIn, &QPushButton::clicked, this, [this] { runDetached(signIn(), lcLoginScreen(), QStringLiteral("aanmelden")); });
  connect(_password, &QLineEdit::returnPressed, this, [this] { runDetached(signIn(), lcLoginScreen(), QStringLiteral("aanmelden")); });
  connect(_forgot, &QPushButton::clicked, this, [this] { runDetached(requestReset(), lcLoginScreen(), QStringLiteral("wachtwoordherstel")); });
  connect(_google, &QPushButton::clicked, this, [this] { googleSignIn(); });
  connect(_register, &QPushButton::clicked, this, [this] {
    if (_context.navigator) _context.navigator->push(new RegisterScreen(_context, _context.navigator));
  });
  // Giving focus to the screen as a whole puts the cursor in the e-mail field.
  setFocusProxy(_email);
}

// Keeps the flag and the controls in step. The sign-in button shows the busy state itself, while
// the other three are only blocked.
void LoginScreen::setBusy(bool busy) {
  _busy = busy;
  _signIn->setBusy(busy);
  // The member is declared as a plain QPushButton, but the constructor assigns it a BusyButton,
  // which is what makes this cast valid. Assigning another kind of button there would break it.
  static_cast<BusyButton *>(_google)->setAllowed(!busy);
  _forgot->setEnabled(!busy);
  _register->setEnabled(!busy);
}

// An empty text hides the line, so clearing an error and removing its space are one call.
void LoginScreen::setError(const QString &text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
}

QCoro::Task<> LoginScreen::signIn() {
  if (_busy) co_return;
  // Becomes null when the screen is destroyed during the await; after that, neither members nor
  // `this` may be used.
  QPointer<LoginScreen> self(this);
  setBusy(true);
  setError({});
  const QString email = _email->text().trimmed();
  // Unlike the address, the password is not trimmed: spaces at its ends are part of it.
  const QString password = _password->text();
  // This copy lives in the coroutine frame and so remains when the screen is destroyed during the
  // await.
  AuthScreenContext context = _context;
  try {
    co_await context.backend->auth().signInWithPassword(email, password);
  } catch (const AuthError &error) {
    if (!self) co_return;
    // An unconfirmed address is not shown as an error but leads to the code screen for that same
    // address. Either the error code or the message is enough, and lower-casing the message lets
    // "Email Not Confirmed" match too.
    if (error.code() == QLatin1String("email_not_confirmed") || error.message().toLower().contains(QLatin1String("not confirmed"))) {
      if (_context.navigator) _context.navigator->push(new VerifyCodeScreen(email, _context, _context.navigator));
    } else {
      setError(authTexts(this).signInFailed(error.message()));
    }
  } catch (const std::exception &error) {
    if (!self) co_return;
    setError(authTexts(this).signInFailed(QString::fromUtf8(error.what())));
  }
  // Reached after a success and after a handled failure alike, so the controls are released in
  // both cases.
  if (self) setBusy(false);
}

// Not a coroutine: the busy state covers just the call to signInWithGoogle, and the controls are
// released as soon as that returns or throws.
void LoginScreen::googleSignIn() {
  if (_busy) return;
  setBusy(true);
  setError({});
  try {
    signInWithGoogle(_context);
  } catch (const std::exception &error) {
    setError(authTexts(this).signInFailed(QString::fromUtf8(error.what())));
  }
  setBusy(false);
}

QCoro::Task<> LoginScreen::requestReset() {
  const QString email = _email->text().trimmed();
  // Nothing is sent for an empty field; the error line shows the same text as the field's
  // placeholder.
  if (email.isEmpty()) {
    setError(authTexts(this).email());
    co_return;
  }
  // The backend answers alike for every address, known or not: a text that is no address would
  // read as a reset sent to it.
  if (!looksLikeEmailAddress(email)) {
    setError(authTexts(this).shareEmailInvalid());
    co_return;
  }
  QPointer<LoginScreen> self(this);
  setError({});
  AuthScreenContext context = _context;
  try {
    co_await context.backend->auth().resetPasswordForEmail(email, context.callbackUrl);
  } catch (const AuthError &error) {
    // The message is shown as it came, without the sign-in wording that signIn() puts around it.
    if (self) setError(error.message());
    co_return;
  } catch (const std::exception &error) {
    if (self) setError(QString::fromUtf8(error.what()));
    co_return;
  }
  if (!self) co_return;
  showAuthMessage(this, authTexts(this).resetPasswordSent(), *_context.clock);
  // The code screen gets the trimmed address that was sent to the backend, not whatever the field
  // holds by now.
  if (_context.navigator) _context.navigator->push(new ResetPasswordCodeScreen(email, _context, _context.navigator));
}
