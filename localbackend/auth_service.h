#pragma once
// The authentication service under /auth/v1: sign-up (confirmed at once, or by an e-mailed code),
// one-time codes for confirmation and password recovery, password, refresh-token and PKCE grants,
// the signed-in user and its updates, TOTP factors with the session's assurance level, the local
// identity provider page of single sign-on, sign-out and health. Passwords are kept only as
// Argon2id hashes, refresh tokens and one-time codes only as SHA-256 digests; each refresh token
// and each code can be used once.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "engine/infra/json.h"
#include "localbackend/auth_failure.h"
#include "localbackend/caller.h"
#include "localbackend/server_request.h"
#include "localbackend/sqlite_db.h"

namespace localbackend {

class AttemptLimiter;
class PasswordChecks;
class IdentityProvider;
class MfaService;
class OneTimeCodes;
class Outbox;
class SecretBox;
class ServerClock;
class TokenSigner;
struct ProviderIdentity;

// How many access tokens this process has checked (signature, expiry and session); realtime
// channels must not cost one per channel for every change.
quint64 accessTokenChecks();

struct AuthServiceOptions {
  // A password sign-up waits for the e-mailed code before it may sign in.
  bool confirmEmail = false;
  // Where single sign-on may return to: the app's own callback link, plus any loopback address
  // the app registers. Compared without the query.
  QStringList redirectUrls = {QStringLiteral("marlowen://login-callback")};
};

class AuthService {
 public:
  static constexpr int accessTokenSeconds = 3600;
  // A rotated refresh token sent again within this time is a retry of a lost answer; later it
  // is taken as stolen, and the whole session it belongs to ends.
  static constexpr int refreshReuseSeconds = 10;
  static constexpr int signInFailuresPerWindow = 10;
  // Password sign-ins of one client (peer address) over all addresses in the window, but those of
  // a client that shows a device token of the account.
  static constexpr int signInGuessesPerClient = 30;
  static constexpr int64_t signInWindowSeconds = 900;
  // The clients an account remembers as having signed in to it; the least recently used goes first.
  static constexpr int devicesPerUser = 20;
  // How long the address for linking a provider stays usable.
  static constexpr int64_t linkTokenSeconds = 600;

  AuthService(SqliteDb &db, ServerClock &clock, const TokenSigner &signer, Outbox &outbox, const SecretBox &box,
              AuthServiceOptions options = {});
  ~AuthService();

  // Answers a request whose path starts with /auth/v1, but a password sign-in (`signInWithPassword`).
  ServerResponse handle(const ServerRequest &request);
  // True for POST /auth/v1/token?grant_type=password.
  static bool isPasswordSignIn(const ServerRequest &request);
  // Answers a password sign-in through `respond`, once its hash is checked off this thread.
  void signInWithPassword(const ServerRequest &request, std::function<void(const ServerResponse &)> respond);

  // The caller of an access token; nothing when the token is not valid (bad signature, expired,
  // or its session ended).
  std::optional<Caller> callerOf(const QByteArray &accessToken) const;

  // Creates a confirmed user and answers its id. Throws AuthFailure.
  QString createUser(const QString &email, const QString &password, const Json &metadata = Json::object());
  // Told of every new account (the sign-up event of the e-mail sequence service).
  void setUserCreatedHook(std::function<void(const QString &userId, const QString &email, const Json &metadata)> hook) {
    _userCreated = std::move(hook);
  }
  // Told whenever sessions end other than by expiring (sign-out, deactivation, a new password, a
  // reused refresh token, a deleted account), so that what runs on them can stop.
  void setSessionsEndedHook(std::function<void()> hook) { _sessionsEnded = std::move(hook); }
  // A new session for the user: {access_token, token_type, expires_in, expires_at, refresh_token,
  // user, device_token}. The device token marks the client as one that signed in to the account:
  // `presentedDevice` when it is one of the account's, else a new one.
  Json startSession(const QString &userId, const QString &presentedDevice = {});
  std::optional<Caller> findUser(const QString &userId) const;
  std::optional<QString> userIdByEmail(const QString &email) const;

  // "aal1" or "aal2".
  QString sessionAal(const QString &sessionId) const;
  // Role ("system_admin", "company_admin", "user"), company and active flag, for administration.
  void setRole(const QString &userId, const QString &role);
  void setCompany(const QString &userId, const std::optional<QString> &companyId);
  void setActive(const QString &userId, bool active);
  void setNames(const QString &userId, const Json &names);
  void deleteUser(const QString &userId);
  // Every user's profile row, for the administration list.
  Json allProfiles() const;
  // Keeps the readable "profiles_dec" row of the user in step with the account.
  void syncProfile(const QString &userId);

  MfaService &mfa() const { return *_mfa; }

 private:
  Json userJson(const QString &userId) const;
  // `row`: email, user_metadata, created_at, last_sign_in_at, email_confirmed_at, providers, role.
  Json userJson(const QString &userId, const SqlRow &row) const;
  // What a sign-up for a new address answers, for an address that has an account.
  Json newAccountDecoy(const QString &email, const Json &metadata) const;
  // `email` as validated; `confirmed` false: the account waits for its mailed code.
  QString insertUser(const QString &email, const QString &passwordHash, const Json &metadata, bool confirmed);
  Json issue(const QString &userId, const QString &sessionId);
  bool isDeviceOf(const QString &deviceToken, const QString &userId) const;
  // The device token to answer a sign-in with: `presented` when it is the account's, else a new one.
  QString rememberDevice(const QString &userId, const QString &presented);
  // The backend account a provider's account reaches: its linked identity, else the account with
  // the same (provider-confirmed) address, else a new one; the identity is linked to it.
  QString linkedAccount(const ProviderIdentity &identity);
  bool acceptableRedirect(const QString &url) const;
  // GET /auth/v1/user/identities/authorize: the provider page's address for linking, carrying a
  // one-time link token bound to the signed-in user.
  ServerResponse startLink(const ServerRequest &request);
  // The user a link token was made for, with the provider's account linked to it; throws when the
  // token is unknown or old, or that provider account already belongs to someone else.
  QString linkTo(const QString &linkToken, const ProviderIdentity &identity);
  // DELETE /auth/v1/user/identities/<identity id>: never the last way in.
  ServerResponse unlink(const ServerRequest &request, const QString &identityId);
  QString identityIdOf(const QString &userId, const QString &provider) const;
  Json providersOf(const QString &userId) const;
  ServerResponse refreshGrant(const Json &body);
  // What a password sign-in does once its password is checked.
  ServerResponse finishPasswordGrant(const std::vector<SqlRow> &rows, const QString &kind, const QString &key, const QString &device,
                                     bool verified);
  ServerResponse signUp(const ServerRequest &request);
  ServerResponse token(const ServerRequest &request);
  ServerResponse verify(const ServerRequest &request);
  ServerResponse resend(const ServerRequest &request);
  ServerResponse recover(const ServerRequest &request);
  ServerResponse user(const ServerRequest &request);
  // PUT /auth/v1/user: the signed-in user's metadata and password.
  ServerResponse updateUser(const ServerRequest &request);
  ServerResponse factors(const ServerRequest &request, const QString &rest);
  ServerResponse authorizePage(const ServerRequest &request);
  ServerResponse authorizeSubmit(const ServerRequest &request);
  ServerResponse logout(const ServerRequest &request);
  std::optional<Caller> bearerCaller(const ServerRequest &request) const;
  void sessionsEnded() const {
    if (_sessionsEnded) _sessionsEnded();
  }

  SqliteDb &_db;
  ServerClock &_clock;
  const TokenSigner &_signer;
  Outbox &_outbox;
  AuthServiceOptions _options;
  std::unique_ptr<MfaService> _mfa;
  std::unique_ptr<AttemptLimiter> _limiter;
  std::unique_ptr<OneTimeCodes> _codes;
  std::unique_ptr<IdentityProvider> _provider;
  std::function<void(const QString &, const QString &, const Json &)> _userCreated;
  std::function<void()> _sessionsEnded;
  // Last, so it goes first: no check's outcome arrives after the rest is gone.
  std::unique_ptr<PasswordChecks> _checks;
};

}  // namespace localbackend
