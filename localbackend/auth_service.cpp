#include "localbackend/auth_service.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include "localbackend/json_nesting.h"
#include "localbackend/password_hasher.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/token_signer.h"

namespace localbackend {

namespace {

QString digest(const QString &token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString isoTime(int64_t micros) { return UtcTime::fromMicros(micros).toIsoMicros(); }

Json parseBody(const ServerRequest &request) {
  if (jsonNestsDeeperThan(request.body))
    throw AuthFailure{400, QStringLiteral("bad_json"),
                      QStringLiteral("Could not parse request body as JSON: nested deeper than %1 levels").arg(maxJsonNesting)};
  Json body = parseJson(request.body.toStdString(), false);
  if (!body.is_object()) throw AuthFailure{400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON")};
  return body;
}


const QString &unknownUserHash() {
  // Checked against when the address is unknown, so that sign-in costs the same either way.
  static const QString hash = hashPassword(QString::fromLatin1(randomBytes(18).toBase64()));
  return hash;
}

void checkPasswordStrength(const QString &password) {
  if (password.size() < 6)
    throw AuthFailure{422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters.")};
}

AuthFailure badJwtFailure() {
  return AuthFailure{401, QStringLiteral("bad_jwt"),
                     QStringLiteral("invalid JWT: unable to parse or verify signature, token is expired or its session ended")};
}

}  // namespace

ServerResponse AuthFailure::toResponse() const {
  Json body = Json::object();
  body["code"] = status;
  body["error_code"] = toStd(errorCode);
  body["msg"] = toStd(message);
  return ServerResponse::json(status, body);
}

AuthService::AuthService(SqliteDb &db, ServerClock &clock, const TokenSigner &signer)
    : _db(db), _clock(clock), _signer(signer) {
  _db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS auth_users (id TEXT PRIMARY KEY, email TEXT UNIQUE NOT NULL, password_hash TEXT NOT NULL,"
      " user_metadata TEXT NOT NULL, created_at INTEGER NOT NULL, last_sign_in_at INTEGER);"
      "CREATE TABLE IF NOT EXISTS auth_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (digest TEXT PRIMARY KEY, session_id TEXT NOT NULL,"
      " user_id TEXT NOT NULL, used INTEGER NOT NULL DEFAULT 0);"));
  unknownUserHash();
}

ServerResponse AuthService::handle(const ServerRequest &request) {
  try {
    const QString path = request.path.mid(int(qstrlen("/auth/v1")));
    if (path == QLatin1String("/health") && (request.method == "GET" || request.method == "HEAD")) {
      Json body = Json::object();
      body["version"] = "local";
      body["name"] = "auth";
      body["description"] = "Marlowen local authentication service";
      return ServerResponse::json(200, body);
    }
    if (path == QLatin1String("/signup") && request.method == "POST") return signUp(request);
    if (path == QLatin1String("/token") && request.method == "POST") return token(request);
    if (path == QLatin1String("/user") && request.method == "GET") return user(request);
    if (path == QLatin1String("/user") && request.method == "PUT") return updateUser(request);
    if (path == QLatin1String("/logout") && request.method == "POST") return logout(request);
    return AuthFailure{404, QStringLiteral("not_found"), QStringLiteral("Not found")}.toResponse();
  } catch (const AuthFailure &failure) {
    return failure.toResponse();
  }
}

QString AuthService::createUser(const QString &emailText, const QString &password, const Json &metadata) {
  static const QRegularExpression emailPattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  const QString email = emailText.trimmed().toLower();
  if (!emailPattern.match(email).hasMatch())
    throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format")};
  checkPasswordStrength(password);
  if (!_db.query(QStringLiteral("SELECT 1 FROM auth_users WHERE email = ?"), {email}).empty())
    throw AuthFailure{422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered")};
  const QString id = newUuid();
  _db.query(QStringLiteral("INSERT INTO auth_users (id, email, password_hash, user_metadata, created_at) VALUES (?, ?, ?, ?, ?)"),
            {id, email, hashPassword(password), fromStd(jsonText(metadata.is_object() ? metadata : Json::object())),
             int64_t(_clock.now().micros())});
  return id;
}

Json AuthService::userJson(const QString &userId) const {
  const auto rows = _db.query(
      QStringLiteral("SELECT email, user_metadata, created_at, last_sign_in_at FROM auth_users WHERE id = ?"), {userId});
  if (rows.empty()) throw AuthFailure{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
  const SqlRow &row = rows.front();
  const QString created = isoTime(std::get<int64_t>(row[2]));
  Json user = Json::object();
  user["id"] = toStd(userId);
  user["aud"] = "authenticated";
  user["role"] = "authenticated";
  user["email"] = toStd(std::get<QString>(row[0]));
  user["email_confirmed_at"] = toStd(created);
  user["phone"] = "";
  user["confirmed_at"] = toStd(created);
  if (auto last = std::get_if<int64_t>(&row[3])) user["last_sign_in_at"] = toStd(isoTime(*last));
  user["app_metadata"] = Json{{"provider", "email"}, {"providers", Json::array({"email"})}};
  user["user_metadata"] = parseJson(std::get<QString>(row[1]).toStdString(), false);
  user["identities"] = Json::array();
  user["created_at"] = toStd(created);
  user["updated_at"] = toStd(created);
  return user;
}

std::optional<Caller> AuthService::findUser(const QString &userId) const {
  const auto rows = _db.query(QStringLiteral("SELECT email FROM auth_users WHERE id = ?"), {userId});
  if (rows.empty()) return std::nullopt;
  return Caller{userId, std::get<QString>(rows.front().front()), {}};
}

Json AuthService::issue(const QString &userId, const QString &sessionId) {
  const Json user = userJson(userId);
  const int64_t now = _clock.now().micros() / 1'000'000;
  Json claims = Json::object();
  claims["aud"] = "authenticated";
  claims["exp"] = now + accessTokenSeconds;
  claims["iat"] = now;
  claims["sub"] = toStd(userId);
  claims["email"] = user["email"];
  claims["role"] = "authenticated";
  claims["session_id"] = toStd(sessionId);
  claims["app_metadata"] = user["app_metadata"];
  claims["user_metadata"] = user["user_metadata"];
  const QString refresh = QString::fromLatin1(randomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  _db.query(QStringLiteral("INSERT INTO auth_refresh_tokens (digest, session_id, user_id) VALUES (?, ?, ?)"),
            {digest(refresh), sessionId, userId});
  Json session = Json::object();
  session["access_token"] = _signer.sign(claims).toStdString();
  session["token_type"] = "bearer";
  session["expires_in"] = accessTokenSeconds;
  session["expires_at"] = now + accessTokenSeconds;
  session["refresh_token"] = toStd(refresh);
  session["user"] = user;
  return session;
}

Json AuthService::startSession(const QString &userId) {
  const QString sessionId = newUuid();
  const int64_t now = _clock.now().micros();
  _db.query(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"), {sessionId, userId, now});
  _db.query(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"), {now, userId});
  return issue(userId, sessionId);
}

ServerResponse AuthService::signUp(const ServerRequest &request) {
  const Json body = parseBody(request);
  const QString email = jsonString(body, "email");
  const QString password = jsonString(body, "password");
  const QString id = createUser(email, password, body.value("data", Json::object()));
  return ServerResponse::json(200, startSession(id));
}

ServerResponse AuthService::token(const ServerRequest &request) {
  const QString grant = request.queryValue(QStringLiteral("grant_type"));
  const Json body = parseBody(request);
  if (grant == QLatin1String("password")) {
    const QString email = jsonString(body, "email").trimmed().toLower();
    const auto rows = _db.query(QStringLiteral("SELECT id, password_hash FROM auth_users WHERE email = ?"), {email});
    // The same answer, after the same work, for an unknown address and a wrong password.
    const bool verified =
        verifyPassword(jsonString(body, "password"), rows.empty() ? unknownUserHash() : std::get<QString>(rows.front()[1]));
    if (rows.empty() || !verified)
      throw AuthFailure{400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")};
    return ServerResponse::json(200, startSession(std::get<QString>(rows.front()[0])));
  }
  if (grant == QLatin1String("refresh_token")) {
    const QString refresh = jsonString(body, "refresh_token");
    const auto rows = _db.query(
        QStringLiteral("SELECT t.session_id, t.user_id, t.used FROM auth_refresh_tokens t JOIN auth_sessions s ON s.id = t.session_id"
                       " WHERE t.digest = ?"),
        {digest(refresh)});
    if (rows.empty())
      throw AuthFailure{400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found")};
    if (std::get<int64_t>(rows.front()[2]) != 0)
      throw AuthFailure{400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used")};
    _db.query(QStringLiteral("UPDATE auth_refresh_tokens SET used = 1 WHERE digest = ?"), {digest(refresh)});
    return ServerResponse::json(200, issue(std::get<QString>(rows.front()[1]), std::get<QString>(rows.front()[0])));
  }
  throw AuthFailure{400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type")};
}

std::optional<Caller> AuthService::callerOf(const QByteArray &accessToken) const {
  const auto claims = _signer.verify(accessToken, _clock.now().micros() / 1'000'000);
  if (!claims || claims->value("role", "") != "authenticated") return std::nullopt;
  const QString userId = jsonString(*claims, "sub");
  const QString sessionId = jsonString(*claims, "session_id");
  if (_db.query(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?"), {sessionId, userId}).empty())
    return std::nullopt;
  std::optional<Caller> caller = findUser(userId);
  if (caller) caller->sessionId = sessionId;
  return caller;
}

std::optional<Caller> AuthService::bearerCaller(const ServerRequest &request) const {
  const QByteArray token = request.bearerToken();
  if (token.isEmpty()) return std::nullopt;
  return callerOf(token);
}

ServerResponse AuthService::user(const ServerRequest &request) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  return ServerResponse::json(200, userJson(caller->userId));
}

ServerResponse AuthService::updateUser(const ServerRequest &request) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  const Json body = parseBody(request);
  const auto rows = _db.query(QStringLiteral("SELECT email, password_hash, user_metadata FROM auth_users WHERE id = ?"),
                              {caller->userId});
  if (rows.empty()) throw AuthFailure{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};

  // A new address would have to be confirmed by mail, which this server cannot send.
  const Json email = body.value("email", Json());
  if (!email.is_null() && (!email.is_string() || fromStd(email.get<std::string>()).trimmed().toLower() != std::get<QString>(rows.front()[0])))
    throw AuthFailure{422, QStringLiteral("email_change_not_supported"),
                      QStringLiteral("Changing the e-mail address needs a confirmation mail, which this server does not send")};

  // Metadata keys are merged in; a null value removes its key.
  Json metadata = parseJson(std::get<QString>(rows.front()[2]).toStdString(), false);
  if (!metadata.is_object()) metadata = Json::object();
  const Json data = body.value("data", Json());
  if (!data.is_null() && !data.is_object())
    throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("data must be an object")};
  if (data.is_object())
    for (auto it = data.begin(); it != data.end(); ++it) {
      if (it.value().is_null()) metadata.erase(it.key());
      else metadata[it.key()] = it.value();
    }

  std::optional<QString> newHash;
  const Json password = body.value("password", Json());
  if (!password.is_null()) {
    const QString text = password.is_string() ? fromStd(password.get<std::string>()) : QString();
    checkPasswordStrength(text);
    if (verifyPassword(text, std::get<QString>(rows.front()[1])))
      throw AuthFailure{422, QStringLiteral("same_password"), QStringLiteral("New password should be different from the old password.")};
    newHash = hashPassword(text);
  }

  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("UPDATE auth_users SET user_metadata = ? WHERE id = ?"), {fromStd(jsonText(metadata)), caller->userId});
  if (newHash) {
    // A new password ends every other session of the user.
    _db.query(QStringLiteral("UPDATE auth_users SET password_hash = ? WHERE id = ?"), {*newHash, caller->userId});
    const std::vector<SqlValue> others = {caller->userId, caller->sessionId};
    _db.query(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE session_id IN"
                             " (SELECT id FROM auth_sessions WHERE user_id = ? AND id <> ?)"),
              others);
    _db.query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?"), others);
  }
  transaction.commit();
  return ServerResponse::json(200, userJson(caller->userId));
}

ServerResponse AuthService::logout(const ServerRequest &request) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  const QString scope = request.hasQuery(QStringLiteral("scope")) ? request.queryValue(QStringLiteral("scope")) : QStringLiteral("global");
  QString where;
  std::vector<SqlValue> params;
  if (scope == QLatin1String("local")) {
    where = QStringLiteral("id = ?");
    params = {caller->sessionId};
  } else if (scope == QLatin1String("others")) {
    where = QStringLiteral("user_id = ? AND id <> ?");
    params = {caller->userId, caller->sessionId};
  } else {
    where = QStringLiteral("user_id = ?");
    params = {caller->userId};
  }
  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE session_id IN (SELECT id FROM auth_sessions WHERE ") + where +
                QLatin1Char(')'),
            params);
  _db.query(QStringLiteral("DELETE FROM auth_sessions WHERE ") + where, params);
  transaction.commit();
  return ServerResponse::empty(204);
}

}  // namespace localbackend
