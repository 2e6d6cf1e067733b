#pragma once
// The authentication session of the backend client: sign-up, password sign-in, token refresh,
// sign-out, the current user and the events that tell the application about changes.
//
// Refresh tokens are single-use, so at most one refresh runs at a time and every caller that asks
// meanwhile waits for that one; the new session (with its new refresh token) is stored before
// anyone uses the new access token; a network failure never signs the user out.
#include <QObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/backend/auth_session.h"
#include "app/backend/backend_config.h"
#include "app/backend/shared_call.h"

class Clock;
class ClockTimer;
class KeyValueStore;
class QNetworkAccessManager;

class AuthClient : public QObject {
  Q_OBJECT
 public:
  // The store key of the persisted session.
  static constexpr const char *sessionKey = "backend_session";
  // The store key of the PKCE code verifier of a running single sign-on or recovery.
  static constexpr const char *codeVerifierKey = "backend_code_verifier";
  // The store key of the device tokens sign-ins were answered with, by address: a password
  // sign-in shows its address's token again, so that others guessing the password do not keep
  // this installation out. Kept across sign-outs.
  static constexpr const char *deviceTokensKey = "backend_device_tokens";
  // A token that expires within this margin is refreshed before use and ahead of time.
  static constexpr int refreshMarginMs = 60'000;
  // After a refresh that failed for a passing reason, the next attempt.
  static constexpr int refreshRetryMs = 30'000;

  AuthClient(const BackendConfig &config, QNetworkAccessManager &network, Clock &clock, KeyValueStore &store,
             QObject *parent = nullptr);
  ~AuthClient() override;

  // Reads the stored session, reports `initialSession` and schedules its refresh. A stored session
  // that is expired stays until a refresh succeeds or the server refuses it.
  void restoreSession();

  const std::optional<AuthSession> &currentSession() const { return _session; }
  // Whether the last session ended because the server refused it (a sign-out everywhere, a new
  // password set elsewhere), not by a sign-out here; until the next session begins.
  bool sessionEndedByServer() const { return _endedByServer; }
  std::optional<AuthUser> currentUser() const;

  QCoro::Task<AuthResponse> signUp(QString email, QString password, Json data = Json::object());
  QCoro::Task<AuthSession> signInWithPassword(QString email, QString password);
  // Exchanges the refresh token for a new session; callers during a refresh share it.
  QCoro::Task<AuthSession> refreshSession();
  // Ends this device's session (the server's "local" scope: the account's other devices stay
  // signed in); the server is told when it can be reached, and the local session is forgotten in
  // any case.
  QCoro::Task<> signOut();
  // A request sent with `accessToken` was refused as unauthenticated, or a channel joined with it
  // was ended or refused. The backend may have ended the session (a sign-out everywhere, a new
  // password set elsewhere) while the token still looks valid here: a refresh tells, and one the
  // server refuses for good signs this device out. Once per token, and only for the token in use.
  void accessTokenRefused(const QString &accessToken);
  // The user as the server knows it now (also stored in the session).
  QCoro::Task<AuthUser> fetchUser();

  // --- E-mailed one-time codes ----------------------------------------------------------------
  // Verifies a code of type "signup" or "recovery" for the address; the new session is stored and
  // reported as signedIn, or as passwordRecovery for a recovery code. A wrong or used code throws
  // AuthError.
  QCoro::Task<AuthSession> verifyOtp(QString email, QString code, QString type);
  // Sends the sign-up confirmation code again.
  QCoro::Task<> resendSignUp(QString email);
  // Asks for the password-recovery code (PKCE variant: a verifier is kept for the callback).
  QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo = {});
  // Changes the signed-in user: "data" (metadata merged key by key), "password". Reports userUpdated.
  QCoro::Task<AuthUser> updateUser(Json attributes);

  // --- Second factors --------------------------------------------------------------------------
  // The user's factors as the server knows them now (the session is refreshed first).
  QCoro::Task<QList<AuthFactor>> listFactors();
  QCoro::Task<TotpEnrollment> enrollTotp(QString issuer, QString friendlyName = {});
  // A challenge for the factor; answers its id.
  QCoro::Task<QString> challengeFactor(QString factorId);
  // Verifies the code of a challenge: the session rises to level 2 and mfaChallengeVerified is reported.
  QCoro::Task<AuthSession> verifyFactor(QString factorId, QString challengeId, QString code);
  QCoro::Task<> unenrollFactor(QString factorId);
  // The session's level now and the level it can reach ("aal2" once the user has a verified
  // factor); empty without a session.
  QString currentAal() const;
  QString nextAal() const;

  // --- Single sign-on with PKCE ----------------------------------------------------------------
  // The provider's authorisation address; a new code verifier is stored first.
  QUrl oauthSignInUrl(const QString &provider, const QString &redirectTo);
  // The address at which the signed-in user links another provider (asked of the server).
  QCoro::Task<QUrl> identityLinkUrl(QString provider, QString redirectTo);
  // Whether a deep link is the return of a single sign-on ("code" or "error" in its query).
  static bool isAuthCallback(const QUrl &url);
  // Whether a single sign-on that this app started waits for its return (a code verifier is kept).
  bool signInWaiting() const;
  // Exchanges the callback's code with the stored verifier; reports signedIn (userUpdated when
  // it linked an identity to the signed-in user). An "error" in the link throws AuthError.
  QCoro::Task<AuthSession> exchangeCallback(const QUrl &url);
  QCoro::Task<> unlinkIdentity(QString identityId);

  // The bearer token for a request: the access token (refreshed first when it expires within the
  // margin), or the public API key when nobody is signed in.
  QCoro::Task<QString> bearerToken();

 Q_SIGNALS:
  void authStateChanged(AuthChangeEvent event);

 private:
  QCoro::Task<Json> call(const QByteArray &method, QString path, const QByteArray &query, Json body,
                         QString bearer);
  QCoro::Task<AuthSession> doRefresh();
  void adopt(AuthSession session, AuthChangeEvent event);
  // Keeps the device token a sign-in was answered with, under its user's address.
  void rememberDevice(const Json &answer);
  QString deviceTokenFor(const QString &email) const;
  // A new code verifier, stored; answers its S256 challenge.
  QString newCodeChallenge();
  void forget();
  void scheduleRefresh(int64_t inMs);

  BackendConfig _config;
  QNetworkAccessManager &_network;
  Clock &_clock;
  KeyValueStore &_store;
  std::optional<AuthSession> _session;
  std::shared_ptr<SharedCall<AuthSession>> _refresh;
  std::unique_ptr<ClockTimer> _refreshTimer;
  QString _refusedToken;
  bool _endedByServer = false;
};
