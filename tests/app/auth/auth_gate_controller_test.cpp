/*
 * Checks which screen AuthGateController chooses, and in what order, with probes that the test
 * answers by hand. World gives the controller lambdas that read its own fields, so a changed field
 * is seen on the next call. decide() both answers and triggers: it returns a screen and starts a
 * probe that is still needed, which makes the usual rhythm decide, resolve, decide again. A probe
 * stays suspended on Deferred's signal until resolve() fires it. Answers are not stored, so one
 * given before decide() has started the probe is lost.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <qcoro/qcorosignal.h>

#include "app/auth/auth_gate_controller.h"

namespace auth_gate_controller_test {

// A probe answer the test gives when it likes.
class Deferred : public QObject {
  Q_OBJECT
 public:
  QCoro::Task<bool> wait() {
    ++waiting;
    // Awaiting a signal with one argument yields that argument. Every coroutine suspended here at
    // the time of the signal gets the same value.
    const bool value = co_await qCoro(this, &Deferred::resolved);
    co_return value;
  }
  void resolve(bool value) {
    Q_EMIT resolved(value);
    // Runs whatever the signal left queued, so that the controller has taken in the answer by the
    // time resolve() returns.
    QCoreApplication::processEvents();
  }
  int waiting = 0;
 Q_SIGNALS:
  void resolved(bool value);
};

// The lambdas capture `this`, so the order of the fields matters: `gate` is declared last and
// therefore destroyed first, while the session and the Deferred objects its probes use still
// exist.
struct World {
  std::optional<GateSession> session;
  Deferred totp, admin, consent;
  bool localChallenge = false;
  bool consentPending = false;
  std::unique_ptr<AuthGateController> gate;
  World() {
    GateProbes probes;
    probes.session = [this] { return session; };
    probes.hasTotp = [this] { return totp.wait(); };
    probes.isAdmin = [this] { return admin.wait(); };
    probes.mfaChallengeRequired = [this] { return localChallenge; };
    probes.hasCurrentConsent = [this] { return consent.wait(); };
    probes.consentPending = [this] { return consentPending; };
    gate = std::make_unique<AuthGateController>(probes);
  }
  void signIn(const QString &id, const Json &metadata = Json::object(), bool aal2 = false) {
    // The session is stored before the event is sent, because the controller reads it through its
    // probe. The third value, true, lets the session past the code screen; with false, as in the
    // test of the earlier steps, decide() answers verifyCode.
    session = GateSession{id, id + QStringLiteral("@x.nl"), true, aal2, metadata};
    gate->onAuthEvent(AuthChangeEvent::signedIn);
  }
};

// Runs each row through both stages in a fresh World. For "user with a factor", totp answers true,
// decide() gives mfaChallenge at once, and the consent probe is never answered.
TEST(AuthGateController, DecisionTableThroughBothProbes) {
  struct Case {
    const char *name;
    bool totp, admin, consent;
    const char *metadata;
    GateScreen afterMfa, final;
  };
  const Case cases[] = {
      {"plain user, consent, onboarded", false, false, true, R"({"onboarded":true})", GateScreen::loading, GateScreen::home},
      {"plain user, no consent", false, false, false, "{}", GateScreen::loading, GateScreen::acceptLegal},
      {"plain user not onboarded", false, false, true, R"({"onboarded":false})", GateScreen::loading, GateScreen::welcome},
      {"user with a factor", true, false, true, "{}", GateScreen::mfaChallenge, GateScreen::mfaChallenge},
      {"admin without a factor", false, true, true, "{}", GateScreen::mfaEnroll, GateScreen::mfaEnroll},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    EXPECT_EQ(w.gate->decide(), GateScreen::login);
    EXPECT_EQ(w.gate->mfaProbesStarted(), 0);
    w.signIn(QStringLiteral("u1"), Json::parse(c.metadata));
    EXPECT_EQ(w.gate->decide(), GateScreen::loading);
    EXPECT_EQ(w.gate->decide(), GateScreen::loading);  // a rebuild meanwhile starts no second probe
    EXPECT_EQ(w.gate->mfaProbesStarted(), 1);
    // Answering totp before admin works whether the controller asks both together or one after the
    // other.
    w.totp.resolve(c.totp);
    w.admin.resolve(c.admin);
    const GateScreen afterMfa = w.gate->decide();
    // Loading here means the second-factor step is passed and the consent probe is now waiting, so
    // it can be answered. In the row without consent, resolve(false) turns the next decide() into
    // acceptLegal.
    if (afterMfa == GateScreen::loading) w.consent.resolve(c.consent);
    else EXPECT_EQ(afterMfa, c.afterMfa);
    EXPECT_EQ(w.gate->decide(), c.final);
  }
}

TEST(AuthGateController, EarlierStepsAndTheEnrolmentThatOutlivesLevelTwo) {
  World w;
  // Set directly, without an event: decide() reads the session afresh. An unconfirmed session
  // stops at the code screen before any probe starts.
  w.session = GateSession{QStringLiteral("u"), QString(), false, false, Json::object()};
  EXPECT_EQ(w.gate->decide(), GateScreen::verifyCode);
  EXPECT_EQ(w.gate->mfaProbesStarted(), 0);
  // Recovery is remembered by the controller, not read from the session. It outranks the code
  // screen and lasts until onNewPasswordDone().
  w.gate->onAuthEvent(AuthChangeEvent::passwordRecovery);
  EXPECT_EQ(w.gate->decide(), GateScreen::newPassword);
  w.session.reset();
  EXPECT_EQ(w.gate->decide(), GateScreen::newPassword);  // even without a session
  w.gate->onNewPasswordDone();
  EXPECT_EQ(w.gate->decide(), GateScreen::login);

  // An administrator enrols: level 2 arrives, the enrolment stays until its completion.
  w.signIn(QStringLiteral("admin"));
  // The result is not needed, but the call is: it starts the probes that the next two lines
  // answer.
  w.gate->decide();
  w.totp.resolve(false);
  w.admin.resolve(true);
  EXPECT_EQ(w.gate->decide(), GateScreen::mfaEnroll);
  w.session->aal2 = true;
  w.gate->onAuthEvent(AuthChangeEvent::mfaChallengeVerified);
  EXPECT_EQ(w.gate->decide(), GateScreen::mfaEnroll);
  w.gate->onEnrollDone();
  // The consent step begins only after the enrolment is done, so this call starts the consent
  // probe and has to report loading first.
  EXPECT_EQ(w.gate->decide(), GateScreen::loading);
  w.consent.resolve(true);
  EXPECT_EQ(w.gate->decide(), GateScreen::home);
  EXPECT_EQ(w.gate->mfaProbesStarted(), 1);
}

// The first user's probe is still suspended when the second signs in. The count of 2 shows that
// the newcomer gets a probe of their own rather than waiting on the old one, and that dropping the
// old result starts no third.
TEST(AuthGateController, ALateProbeResultOfAnEarlierUserIsDropped) {
  World w;
  w.signIn(QStringLiteral("first"));
  EXPECT_EQ(w.gate->decide(), GateScreen::loading);
  w.gate->onAuthEvent(AuthChangeEvent::signedOut);
  w.signIn(QStringLiteral("second"));
  EXPECT_EQ(w.gate->decide(), GateScreen::loading);
  EXPECT_EQ(w.gate->mfaProbesStarted(), 2);
  // Both probes wait on the same answers: the first user's result must not decide for the second.
  w.totp.resolve(true);
  w.admin.resolve(false);
  EXPECT_EQ(w.gate->decide(), GateScreen::mfaChallenge);
  EXPECT_EQ(w.gate->mfaProbesStarted(), 2);
}

// Builds its own controller with probes that finish without help; World only lends its session
// field.
TEST(AuthGateController, FailedProbesFallBackToTheLocalRuleAndNeverBlockConsent) {
  World w;
  GateProbes probes;
  probes.session = [&] { return w.session; };
  // The unreachable co_return makes the lambda a coroutine. The exception is then kept in the task
  // and thrown where it is awaited, as with a failed request, not at the call itself.
  probes.hasTotp = []() -> QCoro::Task<bool> { throw std::runtime_error("offline"); co_return false; };
  probes.isAdmin = []() -> QCoro::Task<bool> { co_return true; };
  probes.mfaChallengeRequired = [] { return false; };
  probes.hasCurrentConsent = []() -> QCoro::Task<bool> { throw std::runtime_error("offline"); co_return false; };
  AuthGateController gate(probes);
  w.session = GateSession{QStringLiteral("admin"), QString(), true, false, Json::object()};
  EXPECT_EQ(gate.decide(), GateScreen::loading);
  QCoreApplication::processEvents();
  // An administrator is not forced to enrol after a failed probe; the consent counts as given.
  EXPECT_EQ(gate.decide(), GateScreen::loading);
  // Lets the failing consent probe, started by the decide() just above, run to its end. The empty
  // metadata then asks for no onboarding, so home follows.
  QCoreApplication::processEvents();
  EXPECT_EQ(gate.decide(), GateScreen::home);
}

TEST(AuthGateController, AConsentGivenAtSignUpAndStillBeingRecordedPassesTheConsentStep) {
  struct Case {
    const char *name;
    bool pending;
    GateScreen final;
  };
  const Case cases[] = {
      // The backend does not hold it yet: asking the probe would send the person to the acceptance screen.
      {"consent pending from the sign-up", true, GateScreen::welcome},
      {"nothing pending (single sign-on from the sign-in screen)", false, GateScreen::acceptLegal},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    w.consentPending = c.pending;
    w.signIn(QStringLiteral("new"), Json::parse(R"({"onboarded":false})"));
    EXPECT_EQ(w.gate->decide(), GateScreen::loading);
    w.totp.resolve(false);
    w.admin.resolve(false);
    // With a consent pending no consent probe starts, so there is nobody to answer and the step is
    // skipped. Otherwise decide() first starts the probe and reports loading.
    if (!c.pending) {
      EXPECT_EQ(w.gate->decide(), GateScreen::loading);
      w.consent.resolve(false);
    }
    EXPECT_EQ(w.gate->decide(), c.final);
    EXPECT_EQ(w.gate->consentProbesStarted(), c.pending ? 0 : 1);
    // The recording finishing meanwhile changes nothing for this sign-in.
    w.consentPending = false;
    EXPECT_EQ(w.gate->decide(), c.final);
  }
}

}  // namespace auth_gate_controller_test

#include "auth_gate_controller_test.moc"
