#pragma once
// The signed-in user and the tokens of one sign-in, as the authentication service answers them.
#include <QList>
#include <QString>
#include <optional>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct AuthUser {
  QString id;
  QString email;
  std::optional<UtcTime> emailConfirmedAt;
  Json userMetadata = Json::object();
  Json appMetadata = Json::object();
  Json raw = Json::object();  // the whole user object, for the fields read elsewhere (factors, identities)

  // Throws AuthError when the object has no "id".
  static AuthUser fromJson(const Json &json);
};

// A second factor of the user, as the user object lists it.
struct AuthFactor {
  QString id;
  QString type;    // "totp", ...
  QString status;  // "verified" or "unverified"
  bool verified() const { return status == QLatin1String("verified"); }
};

// One login method of the user: "email" for the password login, or an identity provider.
struct AuthIdentity {
  QString identityId;
  QString provider;
  Json identityData = Json::object();
};

// The user's factors and identities, read from the whole user object.
QList<AuthFactor> factorsOf(const AuthUser &user);
QList<AuthIdentity> identitiesOf(const AuthUser &user);

// A new, not yet verified TOTP factor.
struct TotpEnrollment {
  QString factorId;
  QString secret;
  QString uri;
};

struct AuthSession {
  QString accessToken;
  QString refreshToken;
  QString tokenType = QStringLiteral("bearer");
  UtcTime expiresAt;
  AuthUser user;

  // A session answer of the token endpoint; `now` fills "expires_at" from "expires_in" when absent.
  // Throws AuthError when a token or the user is missing.
  static AuthSession fromJson(const Json &json, UtcTime now);
  // The persisted form (no secrets beyond what the store must keep to stay signed in).
  Json toJson() const;
  // The authenticator assurance level the access token states ("aal1", "aal2"); empty when none.
  QString aal() const;
};

// The claims of a token's payload (not verified: the server checks the signature); an empty
// object when the token is malformed.
Json unverifiedTokenClaims(const QString &token);

enum class AuthChangeEvent {
  initialSession,
  signedIn,
  signedOut,
  tokenRefreshed,
  userUpdated,
  passwordRecovery,
  mfaChallengeVerified,
};

// The answer of a sign-up: the new user, and a session unless the address must be confirmed first.
struct AuthResponse {
  std::optional<AuthUser> user;
  std::optional<AuthSession> session;
};
