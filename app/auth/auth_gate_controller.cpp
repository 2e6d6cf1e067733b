/*
 * Works out the screen from the session and from what two asynchronous probes found for its user.
 * decide() walks the checks in a fixed order and returns at the first one that is not met. If an
 * answer is missing it starts the probe and returns loading; the probe stores its result and emits
 * rebuildRequested, so that decide() is asked again. Generation counters and the probed user's id
 * tell a late result from a current one.
 */
#include "app/auth/auth_gate_controller.h"

#include <QLoggingCategory>
#include <QPointer>

#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcAuthGate, "AuthGate", QtWarningMsg)

AuthGateController::AuthGateController(GateProbes probes, QObject *parent) : QObject(parent), _probes(std::move(probes)) {}

AuthGateController::~AuthGateController() = default;

QString AuthGateController::sessionEmail() const {
  const std::optional<GateSession> session = _probes.session();
  return session ? session->email : QString();
}

GateScreen AuthGateController::decide() {
  // Recovery goes before the session checks, so even a fully signed-in user sets the new password
  // first.
  if (_recoveryMode) return GateScreen::newPassword;
  const std::optional<GateSession> session = _probes.session();
  if (!session) return GateScreen::login;
  if (!session->emailConfirmed) return GateScreen::verifyCode;
  // Tested before the level: a session that reaches aal2 during enrolment would otherwise take the
  // screen away before onEnrollDone().
  if (_enrolmentShown) return GateScreen::mfaEnroll;
  if (!session->aal2) {
    if (_mfaUser != session->userId) {
      runDetached(probeMfa(session->userId), lcAuthGate(), QStringLiteral("2FA-probe"));
      return GateScreen::loading;
    }
    if (_challengeRequired == Tri::pending) return GateScreen::loading;
    if (_challengeRequired == Tri::yes) return GateScreen::mfaChallenge;
    // With a TOTP factor the challenge has already won above. An administrator without one lands
    // here; anyone else goes on to consent.
    if (_enrolmentForced == Tri::yes) {
      _enrolmentShown = true;
      return GateScreen::mfaEnroll;
    }
  }
  if (_consentUser != session->userId) {
    if (_probes.consentPending && _probes.consentPending()) {
      // Whether the recording succeeds or is retried at the next sign-in, the user has consented.
      _consentUser = session->userId;
      // Makes a consent probe still under way stale, so its answer cannot overwrite this yes.
      ++_consentGeneration;
      _consentGiven = Tri::yes;
    } else {
      runDetached(probeConsent(session->userId), lcAuthGate(), QStringLiteral("aanvaardingsprobe"));
      return GateScreen::loading;
    }
  }
  if (_consentGiven == Tri::pending) return GateScreen::loading;
  if (_consentGiven == Tri::no) return GateScreen::acceptLegal;
  // Only a boolean false asks for the welcome screen. A missing key, a null or the text "false"
  // leads to the home.
  const auto onboarded = session->userMetadata.is_object() ? session->userMetadata.find("onboarded") : session->userMetadata.end();
  if (session->userMetadata.is_object() && onboarded != session->userMetadata.end() && onboarded->is_boolean() &&
      !onboarded->get<bool>())
    return GateScreen::welcome;
  return GateScreen::home;
}

QCoro::Task<> AuthGateController::probeMfa(QString userId) {
  // Set before the first wait, so rebuilds meanwhile show the loading view and start no second probe.
  _mfaUser = userId;
  _challengeRequired = Tri::pending;
  _enrolmentForced = Tri::pending;
  ++_mfaProbes;
  const int generation = ++_mfaGeneration;
  QPointer<AuthGateController> self(this);
  // This copy lives in the coroutine, so the probe functions outlast the waits even if the
  // controller is destroyed.
  GateProbes probes = _probes;
  bool challenge = false, forced = false;
  try {
    challenge = co_await probes.hasTotp();
    // The probes reach into the gate's repository: nothing more once the gate is gone.
    if (!self) co_return;
    forced = co_await probes.isAdmin();
  } catch (const std::exception &) {
    // A failure of either probe ends here: if hasTotp() gave true and isAdmin() throws, the local
    // rule replaces that true.
    challenge = probes.mfaChallengeRequired ? probes.mfaChallengeRequired() : false;
    forced = false;
  }
  // Example: started as generation 3, a sign-out raises the counter to 4 and this result is
  // dropped.
  if (!self || self->_mfaGeneration != generation || self->_mfaUser != userId) co_return;
  _challengeRequired = challenge ? Tri::yes : Tri::no;
  _enrolmentForced = forced ? Tri::yes : Tri::no;
  Q_EMIT rebuildRequested();
}

QCoro::Task<> AuthGateController::probeConsent(QString userId) {
  _consentUser = userId;
  _consentGiven = Tri::pending;
  ++_consentProbes;
  const int generation = ++_consentGeneration;
  QPointer<AuthGateController> self(this);
  GateProbes probes = _probes;
  bool given = true;
  try {
    given = co_await probes.hasCurrentConsent();
  } catch (const std::exception &) {
    // Offline or refused: the probe never blocks the user.
    given = true;
  }
  if (!self || self->_consentGeneration != generation || self->_consentUser != userId) co_return;
  _consentGiven = given ? Tri::yes : Tri::no;
  Q_EMIT rebuildRequested();
}

// _recoveryMode is left alone, so a signedIn event during recovery does not end it.
void AuthGateController::resetProbes() {
  ++_mfaGeneration;
  ++_consentGeneration;
  _mfaUser.reset();
  _challengeRequired = Tri::pending;
  _enrolmentForced = Tri::pending;
  _consentUser.reset();
  _consentGiven = Tri::pending;
  _enrolmentShown = false;
}

void AuthGateController::onAuthEvent(AuthChangeEvent event) {
  if (event == AuthChangeEvent::passwordRecovery) _recoveryMode = true;
  if (event == AuthChangeEvent::signedIn || event == AuthChangeEvent::signedOut) resetProbes();
  Q_EMIT rebuildRequested();
}

void AuthGateController::onNewPasswordDone() {
  _recoveryMode = false;
  Q_EMIT rebuildRequested();
}

void AuthGateController::onChallengeDone() {
  // Forgets the old answer: a session still below aal2 is probed again instead of being judged by
  // it.
  ++_mfaGeneration;
  _mfaUser.reset();
  Q_EMIT rebuildRequested();
}

void AuthGateController::onEnrollDone() {
  _enrolmentShown = false;
  Q_EMIT rebuildRequested();
}

void AuthGateController::onConsentGiven() {
  _consentGiven = Tri::yes;
  Q_EMIT rebuildRequested();
}
