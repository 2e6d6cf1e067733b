/*
 * Turns the controller's decisions into pages. The constructor builds probes over the session and
 * the account repository, listens for authentication events and shows the first page. From then on
 * each rebuildRequested runs rebuild(), which asks decide() and replaces the navigator's bottom
 * page only when the decision, or the home's user, has changed. Screens report completion to the
 * controller, whose signal leads back into rebuild().
 */
#include "app/auth/auth_gate.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

#include "app/data/account_repository.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/legal_documents.h"
#include "app/auth/login_screen.h"
#include "app/auth/mfa_screens.h"
#include "app/auth/simple_auth_screens.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"

AuthGate::AuthGate(AuthScreenContext context, HomeFactory homeFactory, QWidget *parent)
    : QWidget(parent), _context(std::move(context)), _homeFactory(std::move(homeFactory)) {
  _repository = std::make_unique<AccountRepository>(*_context.backend);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _navigator = new AuthNavigator(this);
  layout->addWidget(_navigator);
  // Needed before the first rebuild(), because build() hands _context to the screens and they push
  // onto this navigator.
  _context.navigator = _navigator;
  BackendClient *backend = _context.backend;
  AccountRepository *repository = _repository.get();
  GateProbes probes;
  probes.session = [backend]() -> std::optional<GateSession> {
    const std::optional<AuthSession> &session = backend->auth().currentSession();
    if (!session) return std::nullopt;
    GateSession s;
    s.userId = session->user.id;
    s.email = session->user.email;
    s.emailConfirmed = session->user.emailConfirmedAt.has_value();
    // Any level other than "aal2" counts as not reached: with "aal1" decide() goes on to the
    // two-factor probe.
    s.aal2 = session->aal() == QLatin1String("aal2");
    s.userMetadata = session->user.userMetadata;
    return s;
  };
  probes.hasTotp = [repository]() { return repository->hasTotp(); };
  probes.isAdmin = [repository]() -> QCoro::Task<bool> {
    const Profile profile = co_await repository->fetchMyProfile();
    co_return profile.isAdmin();
  };
  probes.mfaChallengeRequired = [repository] { return repository->mfaChallengeRequired(); };
  probes.hasCurrentConsent = [repository]() { return repository->hasCurrentLegalConsent(); };
  // Without a store the probe stays unset, which decide() tests before calling it.
  if (KeyValueStore *store = _context.store) probes.consentPending = [store] { return holdsPendingCurrentConsent(*store); };
  _controller = new AuthGateController(probes, this);
  // Connected before the first rebuild, since decide() may start a probe there whose result
  // arrives through this signal.
  connect(_controller, &AuthGateController::rebuildRequested, this, [this] { rebuild(); });
  connect(&backend->auth(), &AuthClient::authStateChanged, _controller, &AuthGateController::onAuthEvent);
  rebuild(true);
}

AuthGate::~AuthGate() = default;

QWidget *AuthGate::current() const { return _navigator->root(); }

void AuthGate::setChrome(const AppChrome &chrome) {
  // Kept for the screens build() makes later; the navigator takes care of the open ones.
  _context.chrome = chrome;
  // The screens change in place (the home follows the chrome itself and keeps no kept functions).
  _navigator->setChrome(chrome);
}

Q_LOGGING_CATEGORY(lcAuthGateView, "AuthGate.view", QtWarningMsg)

void AuthGate::rebuild(bool force) {
  const GateScreen next = _controller->decide();
  qCDebug(lcAuthGateView) << "beslissing" << int(next) << "was" << int(_shown);
  const std::optional<AuthUser> user = _context.backend->auth().currentUser();
  const QString userId = user ? user->id : QString();
  // Screens with state of their own stay while the decision stays; the home stays for its user.
  if (!force && _built && next == _shown && (next != GateScreen::home || userId == _shownUser)) return;
  // Pages opened above the old screen belong to its step. setRoot() alone would leave them
  // covering the new one.
  if (next != _shown || force) _navigator->popToFirst();
  _navigator->setRoot(build(next));
  _navigator->setCurrentIndex(_navigator->depth() - 1);
  // Recorded before the signal, so a listener calling screen() reads the new value and a further
  // rebuild compares against it.
  _shown = next;
  _shownUser = userId;
  _built = true;
  Q_EMIT screenChanged(next);
}

// The new page belongs to the navigator, and setRoot() deletes it when it is replaced. The
// callbacks hold the controller, not the page.
QWidget *AuthGate::build(GateScreen screen) {
  AuthGateController *controller = _controller;
  switch (screen) {
    case GateScreen::newPassword:
      return new NewPasswordScreen(_context, [controller] { controller->onNewPasswordDone(); }, _navigator);
    case GateScreen::login: return new LoginScreen(_context, _navigator);
    case GateScreen::verifyCode: return new VerifyCodeScreen(_controller->sessionEmail(), _context, _navigator);
    case GateScreen::mfaChallenge:
      return new MfaChallengeScreen(_context, *_repository, [controller] { controller->onChallengeDone(); }, _navigator);
    case GateScreen::mfaEnroll:
      return new MfaEnrollScreen(_context, *_repository, [controller] { controller->onEnrollDone(); }, _navigator);
    case GateScreen::acceptLegal:
      return new AcceptLegalScreen(_context, [controller] { controller->onConsentGiven(); }, _navigator);
    case GateScreen::welcome: return new WelcomePlansScreen(_context, _navigator);
    case GateScreen::home:
      if (_homeFactory) return _homeFactory(_navigator);
      // Without a factory the home is an empty page.
      return new QWidget(_navigator);
    case GateScreen::loading: break;
  }
  return new AuthLoadingView(_navigator);
}
