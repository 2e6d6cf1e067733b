#pragma once
// Which screen fills the window for the authentication state: the decision table of the gate and
// its two probes per signed-in user (two-factor state, legal consent). No widgets: the view asks
// `decide()` on every rebuild and rebuilds when `rebuildRequested` is sent. A probe result that
// arrives for a user who is no longer the probed one, or after the controller is gone, is dropped.
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/backend/auth_session.h"
#include "engine/infra/json.h"

enum class GateScreen { newPassword, login, verifyCode, mfaChallenge, mfaEnroll, acceptLegal, welcome, home, loading };

// What the gate reads of the session on every rebuild.
struct GateSession {
  QString userId;
  QString email;
  bool emailConfirmed = true;
  bool aal2 = false;
  Json userMetadata = Json::object();
};

struct GateProbes {
  std::function<std::optional<GateSession>()> session;
  std::function<QCoro::Task<bool>()> hasTotp;
  std::function<QCoro::Task<bool>()> isAdmin;
  // The local rule when the probe fails: level 1 now, level 2 reachable.
  std::function<bool()> mfaChallengeRequired;
  std::function<QCoro::Task<bool>()> hasCurrentConsent;
  // A consent to the current versions given at sign-up that is still on its way to the backend
  // (it is sent after every sign-in). It counts as given: asking again would show the acceptance
  // screen to someone who has just ticked both boxes. Unset means none is ever pending.
  std::function<bool()> consentPending;
};

class AuthGateController : public QObject {
  Q_OBJECT
 public:
  explicit AuthGateController(GateProbes probes, QObject *parent = nullptr);
  ~AuthGateController() override;

  GateScreen decide();
  // The e-mail for the code screen.
  QString sessionEmail() const;

  void onAuthEvent(AuthChangeEvent event);
  void onNewPasswordDone();
  void onChallengeDone();
  void onEnrollDone();
  void onConsentGiven();

  int mfaProbesStarted() const { return _mfaProbes; }
  int consentProbesStarted() const { return _consentProbes; }

 Q_SIGNALS:
  void rebuildRequested();

 private:
  enum class Tri { pending, yes, no };
  QCoro::Task<> probeMfa(QString userId);
  QCoro::Task<> probeConsent(QString userId);
  void resetProbes();

  GateProbes _probes;
  bool _recoveryMode = false;
  std::optional<QString> _mfaUser;
  Tri _challengeRequired = Tri::pending;
  Tri _enrolmentForced = Tri::pending;
  std::optional<QString> _consentUser;
  Tri _consentGiven = Tri::pending;
  bool _enrolmentShown = false;
  // Raised whenever a probe's state is reset, so a probe started before finds its result stale.
  int _mfaGeneration = 0;
  int _consentGeneration = 0;
  int _mfaProbes = 0;
  int _consentProbes = 0;
};
