/*
 * Builds the sign-up form and runs its two routes to an account: e-mail with a password, and
 * Google through the browser. Edits to the required fields and the consent ticks lead to
 * refresh(), which derives the strength meter and the permission of both buttons from the current
 * input, so no validation result is stored. Both routes share _busy and the error line.
 * registerAccount() is a coroutine that can outlive the widget, so it works from copies and checks
 * a QPointer before it touches the screen again.
 */
#include "app/auth/register_screen.h"

#include <QHBoxLayout>
#include <tuple>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/data/account_records.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/legal_documents.h"
#include "app/auth/single_sign_on.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/functions_client.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/theme/material_icons.h"
#include "app/widgets/app_chrome_actions.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcRegisterScreen, "RegisterScreen", QtWarningMsg)

RegisterScreen::RegisterScreen(AuthScreenContext context, QWidget *parent)
    : QWidget(parent), _context(std::move(context)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new AuthPage(_context.chrome, {}, 440, this, 26);
  layout->addWidget(page);
  page->addWordmark(36);
  addLanguageDropdown(page, _context.chrome);
  auto field = [&](AuthText placeholder) {
    auto *edit = new QLineEdit(page);
    followPlaceholder(edit, std::move(placeholder));
    edit->setMinimumHeight(40);
    return edit;
  };
  auto *names = new QHBoxLayout;
  _first = field(&AppLocalizations::firstName);
  _infix = field(&AppLocalizations::infix);
  names->addWidget(_first, 2);
  names->addWidget(_infix, 1);
  page->column()->addLayout(names);
  _last = field(&AppLocalizations::lastName);
  page->column()->addWidget(_last);
  _email = field(&AppLocalizations::email);
  addFieldIcon(_email, QStringLiteral("mail"));
  page->column()->addWidget(_email);
  _password = new PasswordField(&AppLocalizations::password, page);
  page->column()->addWidget(_password);

  _meter = new QWidget(page);
  auto *meterRow = new QHBoxLayout(_meter);
  meterRow->setContentsMargins(0, 0, 0, 0);
  _bar = new QProgressBar(_meter);
  // The range matches the 0 to 3 of passwordScore(); a change of that scale has to be made here
  // and in the score tests of refresh() too.
  _bar->setRange(0, 3);
  _bar->setTextVisible(false);
  _bar->setFixedHeight(6);
  meterRow->addWidget(_bar, 1);
  _strengthLabel = new QLabel(_meter);
  meterRow->addWidget(_strengthLabel);
  page->column()->addWidget(_meter);
  _error = page->addErrorLine();

  std::tie(_terms, _privacy) = makeLegalConsentChecks(_context, page);
  page->column()->addWidget(_terms);
  page->column()->addWidget(_privacy);
  _create = new BusyButton(QString(), false, page);
  followText(_create, &AppLocalizations::createAccount);
  page->column()->addWidget(_create);
  page->column()->addWidget(new OrDivider(&AppLocalizations::orSeparator, page));
  _google = new BusyButton(QString(), true, page);
  followText(_google, &AppLocalizations::continueWithGoogle);
  addButtonIcon(_google, QStringLiteral("login"));
  page->column()->addWidget(_google);
  _signInLink = makeLinkButton(&AppLocalizations::alreadyHaveAccount, page);
  page->column()->addWidget(_signInLink, 0, Qt::AlignHCenter);
  page->column()->addStretch(1);

  // _infix is left out because canSubmitSignUp() does not look at it, so an edit there cannot
  // change either button.
  for (QLineEdit *edit : {_first, _last, _email, _password}) connect(edit, &QLineEdit::textChanged, this, &RegisterScreen::refresh);
  connect(_terms, &ConsentCheck::changed, this, &RegisterScreen::refresh);
  connect(_privacy, &ConsentCheck::changed, this, &RegisterScreen::refresh);
  connect(_create, &QPushButton::clicked, this,
          [this] { runDetached(registerAccount(), lcRegisterScreen(), QStringLiteral("account maken")); });
  // Return in the password field does not pass through the Create button, so the button's allowed
  // state is no guard here and the same conditions are tested directly.
  connect(_password, &QLineEdit::returnPressed, this, [this] {
    if (!_busy && canSubmitSignUp(form())) runDetached(registerAccount(), lcRegisterScreen(), QStringLiteral("account maken"));
  });
  connect(_google, &QPushButton::clicked, this, [this] { googleSignUp(); });
  connect(_signInLink, &QPushButton::clicked, this, [this] {
    if (_context.navigator) _context.navigator->pop();
  });
  setFocusProxy(_first);
  // The strength label's words are chosen in refresh() from the score rather than bound with
  // followText(), so a change of texts has to run it again.
  followTexts(this, [this] { refresh(); });
}

QString RegisterScreen::language() const { return authLanguage(this); }

SignUpForm RegisterScreen::form() const {
  // The values must stay in the order of SignUpForm's members: five strings in a row would swap
  // without a compile error. The texts go in untrimmed; the rules and registerAccount() trim them.
  return SignUpForm{_first->text(), _infix->text(), _last->text(), _email->text(), _password->text(), _terms->value(),
                    _privacy->value()};
}

void RegisterScreen::refresh() {
  const int score = passwordScore(_password->text());
  _meter->setVisible(!_password->text().isEmpty());
  _bar->setValue(score);
  // Scores 0 and 1 share the error colour and the weak label, yet 1 is enough to submit:
  // "abcdefgh" shows as weak and still meets the password rule.
  const QColor colour = score == 3 ? QColor(0x2E, 0x7D, 0x32) : score == 2 ? QColor(0xEF, 0x6C, 0x00) : authErrorColor(this);
  _strengthLabel->setText(score == 3 ? authTexts(this).pwStrong() : score == 2 ? authTexts(this).passwordMedium() : authTexts(this).pwWeak());
  _strengthLabel->setStyleSheet(QStringLiteral("color:%1;font-size:12px").arg(colour.name()));
  _bar->setStyleSheet(QStringLiteral("QProgressBar{border:none;border-radius:4px;background:palette(midlight)}"
                                     "QProgressBar::chunk{border-radius:4px;background:%1}")
                          .arg(colour.name()));
  const SignUpForm f = form();
  _create->setAllowed(canSubmitSignUp(f));
  // This route uses none of the typed fields, so the two consents are its only condition.
  _google->setAllowed(f.termsAccepted && f.privacyAccepted);
}

void RegisterScreen::setBusy(bool busy) {
  _busy = busy;
  _create->setBusy(busy);
  _google->setBusy(busy);
  _signInLink->setEnabled(!busy);
  // The text fields stay editable while busy, so the buttons' permission is derived afresh on
  // release.
  if (!busy) refresh();
}

void RegisterScreen::setError(const QString &text) {
  _error->setText(text);
  _error->setVisible(!text.isEmpty());
}

QCoro::Task<> RegisterScreen::registerAccount() {
  // Tested here as well as in the callers, because the method is public. _busy is set before the
  // first co_await, so a second call during the request ends at this line.
  if (_busy || !canSubmitSignUp(form())) co_return;
  QPointer<RegisterScreen> self(this);
  const SignUpForm f = form();
  const QString email = f.email.trimmed();
  const QString lang = language();
  setBusy(true);
  setError({});
  // This copy lives in the coroutine's frame and stays readable after the widget is gone; _context
  // may be read only after a check of self.
  AuthScreenContext context = _context;
  try {
    const AuthResponse response = co_await context.backend->auth().signUp(email, f.password, signUpMetadata(f, lang));
    bool recorded = false;
    if (response.user && !response.user->id.isEmpty()) {
      Json body = Json::object();
      body["user_id"] = toStd(response.user->id);
      body["terms_version"] = currentTermsVersion;
      body["privacy_version"] = currentPrivacyVersion;
      body["lang"] = toStd(lang);
      // The sign-up itself has succeeded by now, so a failure to record consent must not reach the
      // outer handlers, which would report the sign-up as failed. recorded then stays false and
      // the consent is kept for later.
      try {
        co_await context.backend->functions().invoke(QStringLiteral("record-consent"), body);
        recorded = true;
      } catch (const std::exception &error) {
        qCDebug(lcRegisterScreen).noquote() << QStringLiteral("aanvaarding vastleggen overslaan: ") + QString::fromUtf8(error.what());
      }
    }
    // Without a session (the address is still to be confirmed) the backend takes no consent yet:
    // it is kept and recorded once the code has signed the user in, as after single sign-on, so
    // the person is not asked a second time for what they ticked here.
    if (!recorded && context.store) rememberPendingConsent(*context.store, lang);
    // From here on members are used. The consent was stored before this check, so it is kept even
    // when the screen closed during the request.
    if (!self) co_return;
    if (!response.session) {
      if (_context.navigator) _context.navigator->push(new VerifyCodeScreen(email, _context, _context.navigator));
    } else if (_context.navigator) {
      _context.navigator->popToFirst();
    }
  } catch (const AuthError &error) {
    if (self) setError(authTexts(this).signUpFailed(error.message()));
  } catch (const std::exception &error) {
    if (self) setError(authTexts(this).signUpFailed(QString::fromUtf8(error.what())));
  }
  if (self) setBusy(false);
}

void RegisterScreen::googleSignUp() {
  if (_busy) return;
  setBusy(true);
  setError({});
  try {
    // Kept before the browser opens, because the session arrives later through the callback link,
    // outside this method.
    rememberPendingConsent(*_context.store, language());
    signInWithGoogle(_context);
  } catch (const std::exception &error) {
    setError(authTexts(this).signUpFailed(QString::fromUtf8(error.what())));
  }
  // Runs after success too: signInWithGoogle() returns once the browser was asked to open, so the
  // user can try again if they abandon the page there.
  setBusy(false);
}
