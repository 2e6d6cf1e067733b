#pragma once
// The signed-in user and the tokens of one sign-in, as the authentication service answers them.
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
};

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
