/*
 * Implements the screens that each ask for one action: setting a password, accepting the legal
 * documents and finishing onboarding, plus a plain loading view. Their actions are coroutines
 * started with runDetached(), and each sets a busy flag before its first co_await so that a second
 * click has no effect. A screen may be destroyed during a wait, so members are used afterwards
 * only behind a QPointer check. On success busy stays set and the screen is left to be replaced;
 * on failure it is cleared and a message is shown.
 */
#include "app/auth/simple_auth_screens.h"

#include <QLabel>
#include <tuple>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/account_records.h"
#include "app/data/account_repository.h"
#include "app/auth/auth_widgets.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/widgets/busy_ring.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcAuthScreens, "AuthScreens", QtWarningMsg)

NewPasswordScreen::NewPasswordScreen(AuthScreenContext context, std::function<void()> onDone, QWidget *parent)
    : QWidget(parent), _context(std::move(context)), _onDone(std::move(onDone)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new AuthPage(_context.chrome, &AppLocalizations::appTitle, 400, this);
  layout->addWidget(page);
  page->addWordmark(36);
  page->addText(&AppLocalizations::setNewPassword);
  _password = new PasswordField(&AppLocalizations::newPassword, page);
  page->column()->addWidget(_password);
  _save = new BusyButton(QString(), false, page);
  followText(_save, &AppLocalizations::save);
  page->column()->addWidget(_save);
  page->column()->addStretch(1);
  connect(_save, &QPushButton::clicked, this, [this] { runDetached(submit(), lcAuthScreens(), QStringLiteral("wachtwoord")); });
  connect(_password, &QLineEdit::returnPressed, this,
          [this] { runDetached(submit(), lcAuthScreens(), QStringLiteral("wachtwoord")); });
  setFocusProxy(_password);
}

QCoro::Task<> NewPasswordScreen::submit() {
  const QString password = _password->text();
  // A password that is too short ends here without a message: 7 characters do nothing, 8 are sent.
  // Only the length is checked, with the same lower limit as passwordScore().
  if (_busy || password.size() < minimumLength) co_return;
  QPointer<NewPasswordScreen> self(this);
  _busy = true;
  _save->setBusy(true);
  // Pointers copied out of the context, because the second request below runs without a check that
  // the screen still exists.
  BackendClient *backend = _context.backend;
  Clock *clock = _context.clock;
  // The address is read before the password changes, for the sign-in afterwards. Without a user it
  // stays empty and that sign-in is skipped.
  const std::optional<AuthUser> user = backend->auth().currentUser();
  const QString email = user ? user->email : QString();
  try {
    Json attributes = Json::object();
    attributes["password"] = toStd(password);
    co_await backend->auth().updateUser(attributes);
  } catch (const std::exception &error) {
    if (self) {
      _busy = false;
      _save->setBusy(false);
      showAuthMessage(this, humanizeError(error), *clock);
    }
    co_return;
  }
  if (!email.isEmpty()) {
    try {
      co_await backend->auth().signInWithPassword(email, password);
    } catch (const std::exception &) {
      // The password is changed; signing in with it again is only a convenience.
    }
  }
  // The check comes after both requests, so the new sign-in is still attempted when the screen has
  // closed; only the message and _onDone depend on the screen.
  if (!self) co_return;
  showAuthMessage(this, authTexts(this).passwordUpdated(), *clock);
  if (_onDone) _onDone();
}

AcceptLegalScreen::AcceptLegalScreen(AuthScreenContext context, std::function<void()> onAccepted, QWidget *parent)
    : QWidget(parent), _context(std::move(context)), _onAccepted(std::move(onAccepted)) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new AuthPage(_context.chrome, &AppLocalizations::legalGateTitle, 480, this);
  layout->addWidget(page);
  page->addWordmark(38);
  page->addText(&AppLocalizations::legalGateBody);
  std::tie(_terms, _privacy) = makeLegalConsentChecks(_context, page);
  page->column()->addWidget(_terms);
  page->column()->addWidget(_privacy);
  _error = page->addErrorLine();
  _error->setAlignment(Qt::AlignHCenter);
  _accept = new BusyButton(QString(), false, page);
  followText(_accept, &AppLocalizations::accept);
  page->column()->addWidget(_accept);
  _signOut = makeLinkButton(&AppLocalizations::signOut, page);
  page->column()->addWidget(_signOut, 0, Qt::AlignHCenter);
  page->column()->addStretch(1);
  connect(_terms, &ConsentCheck::changed, this, &AcceptLegalScreen::refresh);
  connect(_privacy, &ConsentCheck::changed, this, &AcceptLegalScreen::refresh);
  connect(_accept, &QPushButton::clicked, this, [this] { runDetached(accept(), lcAuthScreens(), QStringLiteral("aanvaarden")); });
  connect(_signOut, &QPushButton::clicked, this,
          [this] { runDetached(_context.backend->auth().signOut(), lcAuthScreens(), QStringLiteral("afmelden")); });
  // Needs the ticks and both buttons to exist, so it comes last; it sets their state before the
  // first tick arrives.
  refresh();
}

void AcceptLegalScreen::refresh() {
  // Derives both buttons from _busy and the ticks, so accept() only changes the flag and calls
  // this. Signing out is blocked while the consent is being recorded.
  _accept->setBusy(_busy);
  _accept->setAllowed(_terms->value() && _privacy->value());
  _signOut->setEnabled(!_busy);
}

QCoro::Task<> AcceptLegalScreen::accept() {
  const std::optional<AuthUser> user = _context.backend->auth().currentUser();
  // Without a signed-in user there is no id to record the consent for, so nothing is sent and
  // nothing is shown.
  if (!user || _busy) co_return;
  QPointer<AcceptLegalScreen> self(this);
  _busy = true;
  _error->hide();
  refresh();
  Json body = Json::object();
  body["user_id"] = toStd(user->id);
  body["terms_version"] = currentTermsVersion;
  body["privacy_version"] = currentPrivacyVersion;
  body["lang"] = toStd(authLanguage(this));
  BackendClient *backend = _context.backend;
  bool ok = false;
  try {
    // Unlike the sign-up screen, which keeps a failed consent for later, this one has to know the
    // outcome: only a recorded consent leads to _onAccepted.
    co_await invokeEdgeFunction(*backend, QStringLiteral("record-consent"), body);
    ok = true;
  } catch (const std::exception &error) {
    // The category starts at warning level, so this info line appears only when logging is turned
    // up.
    qCInfo(lcAuthScreens).noquote() << "aanvaarding vastleggen mislukt:" << error.what();
  }
  if (!self) co_return;
  if (ok) {
    // _onAccepted may replace this screen, so no member is touched after it.
    if (_onAccepted) _onAccepted();
    co_return;
  }
  _busy = false;
  _error->setText(authTexts(this).genericErrorRetry());
  _error->show();
  refresh();
}

OnboardingController::OnboardingController(std::function<QCoro::Task<>()> markOnboarded, Clock &clock, QObject *parent)
    : QObject(parent), _mark(std::move(markOnboarded)), _clock(clock) {}

QCoro::Task<bool> OnboardingController::getStarted() {
  // A call during a running one answers false at once, without a signal, and leaves the running
  // one alone. False therefore does not always mean that the attempts failed.
  if (_busy) co_return false;
  QPointer<OnboardingController> self(this);
  _busy = true;
  Q_EMIT changed();
  // The function and the clock are taken out of the object because the controller can be destroyed
  // while mark() or the sleep is pending. The local copy also keeps the callable alive as long as
  // its task runs.
  auto mark = _mark;
  Clock &clock = _clock;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    bool ok = false;
    try {
      co_await mark();
      ok = true;
    } catch (const std::exception &) {
    }
    // Busy stays set after a success: the gate replaces the screen once the user is updated.
    if (ok) co_return true;
    // The wait follows the last failure too, so with three failures `failed` comes after 3 × 700 =
    // 2100 ms of waiting plus the time of the calls.
    co_await clock.sleep(retryDelayMs);
    if (!self) co_return false;
  }
  _busy = false;
  // Sent before `failed`, so the button is released by the time the message appears.
  Q_EMIT changed();
  Q_EMIT failed();
  co_return false;
}

WelcomePlansScreen::WelcomePlansScreen(AuthScreenContext context, QWidget *parent)
    : QWidget(parent), _context(std::move(context)) {
  BackendClient *backend = _context.backend;
  // The function captures the backend pointer and not the screen, so an update under way does not
  // depend on the widget. The controller is a child of the screen and is destroyed with it.
  _controller = new OnboardingController(
      [backend]() -> QCoro::Task<> {
        Json attributes = Json::object();
        // The nested braces build the object {"onboarded": true}. It sets the flag that
        // signUpMetadata() sends as false at sign-up.
        attributes["data"] = Json{{"onboarded", true}};
        co_await backend->auth().updateUser(attributes);
      },
      *_context.clock, this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto *page = new AuthPage(_context.chrome, &AppLocalizations::welcomeTitle, 480, this);
  layout->addWidget(page);
  page->addWordmark(38);
  QLabel *heading = page->addText(&AppLocalizations::welcomeHeading, false);
  QFont f = heading->font();
  f.setPixelSize(24);  // the small headline, made bold
  f.setBold(true);
  heading->setFont(f);
  _start = new BusyButton(QString(), false, page);
  followText(_start, &AppLocalizations::getStarted);
  page->column()->addWidget(_start);
  page->column()->addStretch(1);
  connect(_start, &QPushButton::clicked, this,
          [this] { runDetached(_controller->getStarted(), lcAuthScreens(), QStringLiteral("onboarding")); });
  // The button has no state of its own: it copies busy() at each change, and a click while busy is
  // refused by getStarted().
  connect(_controller, &OnboardingController::changed, this, [this] { _start->setBusy(_controller->busy()); });
  connect(_controller, &OnboardingController::failed, this,
          [this] { showAuthMessage(this, authTexts(this).genericErrorRetry(), *_context.clock); });
}

AuthLoadingView::AuthLoadingView(QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  auto *ring = new BusyRing(36, this);
  ring->setObjectName(QStringLiteral("loadingRing"));
  // Equal stretches above and below keep the ring in the middle at any height.
  layout->addStretch(1);
  layout->addWidget(ring, 0, Qt::AlignHCenter);
  layout->addStretch(1);
}
