#pragma once
// The authentication service under /auth/v1: sign-up, password and refresh-token grants, the
// signed-in user and its updates, sign-out and health. Passwords are kept only as Argon2id hashes, refresh tokens
// only as SHA-256 digests; each refresh token can be used once.
#include <QString>
#include <optional>

#include "engine/infra/json.h"
#include "localbackend/caller.h"
#include "localbackend/server_request.h"

namespace localbackend {

class ServerClock;
class SqliteDb;
class TokenSigner;

// A refusal of the authentication service: {"code", "error_code", "msg"}.
struct AuthFailure {
  int status;
  QString errorCode;
  QString message;
  ServerResponse toResponse() const;
};

class AuthService {
 public:
  static constexpr int accessTokenSeconds = 3600;

  AuthService(SqliteDb &db, ServerClock &clock, const TokenSigner &signer);

  // Answers a request whose path starts with /auth/v1.
  ServerResponse handle(const ServerRequest &request);

  // The caller of an access token; nothing when the token is not valid (bad signature, expired,
  // or its session ended).
  std::optional<Caller> callerOf(const QByteArray &accessToken) const;

  // Creates a confirmed user and answers its id. Throws AuthFailure.
  QString createUser(const QString &email, const QString &password, const Json &metadata = Json::object());
  // A new session for the user: {access_token, token_type, expires_in, expires_at, refresh_token, user}.
  Json startSession(const QString &userId);
  std::optional<Caller> findUser(const QString &userId) const;

 private:
  Json userJson(const QString &userId) const;
  Json issue(const QString &userId, const QString &sessionId);
  ServerResponse signUp(const ServerRequest &request);
  ServerResponse token(const ServerRequest &request);
  ServerResponse user(const ServerRequest &request);
  // PUT /auth/v1/user: the signed-in user's metadata and password.
  ServerResponse updateUser(const ServerRequest &request);
  ServerResponse logout(const ServerRequest &request);
  std::optional<Caller> bearerCaller(const ServerRequest &request) const;

  SqliteDb &_db;
  ServerClock &_clock;
  const TokenSigner &_signer;
};

}  // namespace localbackend
