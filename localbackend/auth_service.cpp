/*
 * Answers the authentication requests under /auth/v1 and keeps accounts, sessions and sign-in
 * state in one SQLite database. handle picks a method by path and verb, and a refusal travels as a
 * thrown AuthFailure that becomes the JSON answer. Password sign-in takes its own, callback-driven
 * way through signInWithPassword and finishPasswordGrant. New sign-ins end in startSession, which
 * calls issue for the tokens; callerOf goes the other way, from an access token back to a user
 * whose session still exists. Changes to auth_users have to be followed by syncProfile, which
 * copies the row into profiles_dec, and refresh, device, link and flow tokens are stored as
 * digests.
 */
#include "localbackend/auth_service.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>
#include <atomic>

#include "localbackend/attempt_limiter.h"
#include "localbackend/identity_provider.h"
#include "engine/infra/json_nesting.h"
#include "localbackend/mfa_service.h"
#include "localbackend/one_time_codes.h"
#include "localbackend/outbox.h"
#include "localbackend/password_checks.h"
#include "localbackend/password_hasher.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/token_signer.h"
#include "localbackend/totp.h"

namespace localbackend {

namespace {

// Gives the 64 hex digits of a token's SHA-256. The tables hold this value as their key, so a
// presented token is hashed first and then looked up. It takes no salt: the same token must give
// the same digest each time, or no stored row would be found again.
QString digest(const QString &token) {
  return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Takes microseconds, the unit of created_at, last_sign_in_at, email_confirmed_at and the devices'
// last_used_at. The expires_at and used_at columns count seconds and would come out near 1970
// here.
QString isoTime(int64_t micros) { return UtcTime::fromMicros(micros).toIsoMicros(); }

// Handlers call value() on the result, which throws a JSON type error on anything but an object,
// so arrays, bare values and text that did not parse to an object are refused here with a 400.
Json parseBody(const ServerRequest &request) {
  // The depth is measured on the raw bytes, before the parser builds a tree from them.
  if (jsonNestsDeeperThan(request.body))
    throw AuthFailure{400, QStringLiteral("bad_json"),
                      QStringLiteral("Could not parse request body as JSON: nested deeper than %1 levels").arg(maxJsonNesting)};
  Json body = parseJson(request.body.toStdString(), false);
  if (!body.is_object()) throw AuthFailure{400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON")};
  return body;
}


// The address as accounts are kept by: trimmed and in lower case. Throws AuthFailure when it is
// not an address.
QString validEmail(const QString &text) {
  static const QRegularExpression emailPattern(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  const QString email = text.trimmed().toLower();
  if (!emailPattern.match(email).hasMatch())
    throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("Unable to validate email address: invalid format")};
  return email;
}

// size() counts UTF-16 units, so three characters outside the basic plane already make 6. This
// looks at the plain text and therefore has to run before hashing.
void checkPasswordStrength(const QString &password) {
  if (password.size() < 6)
    throw AuthFailure{422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters.")};
}

QString existingAccountMail(const QString &to) {
  return QStringLiteral("To: %1\nSubject: Someone tried to sign up with your address\n\n"
                        "Someone asked to create a Marlowen account with this address, which already has one. "
                        "Nothing was changed. If it was you, sign in; if you forgot your password, reset it from the "
                        "sign-in screen. If it was not you, you can ignore this message.\n")
      .arg(to);
}

AuthFailure insufficientAal() {
  return AuthFailure{403, QStringLiteral("insufficient_aal"),
                     QStringLiteral("This account uses two-factor authentication: verify the second factor first.")};
}

// The kinds keep separate counts because their keys differ: a failure from an unknown client is
// kept under the e-mail address, one from a remembered device under the digest of its token. The
// third kind is kept under the client's peer address.
const QString signInFailedKind = QStringLiteral("signin-failed");
const QString signInFailedOnDeviceKind = QStringLiteral("signin-failed-device");
// Password sign-ins of one client over all addresses.
const QString signInByClientKind = QStringLiteral("signin-client");

// The S256 transformation of PKCE: SHA-256 of the verifier in base64url without padding, 43
// characters long. The app computes its challenge the same way, so a trailing equals sign or the
// ordinary base64 alphabet would make matching verifiers fail.
QString s256(const QString &verifier) {
  return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// One answer for a missing token, a bad signature, an expired token, an ended session and a
// deleted user, since bearerCaller reports each of these as no caller.
AuthFailure badJwtFailure() {
  return AuthFailure{401, QStringLiteral("bad_jwt"),
                     QStringLiteral("invalid JWT: unable to parse or verify signature, token is expired or its session ended")};
}

}  // namespace

// The body's code repeats the HTTP status as a number, while error_code is the text a client can
// branch on.
ServerResponse AuthFailure::toResponse() const {
  Json body = Json::object();
  body["code"] = status;
  body["error_code"] = toStd(errorCode);
  body["msg"] = toStd(message);
  return ServerResponse::json(status, body);
}

// Runs in three steps: the tables in their first form, then the columns added since, then the
// helpers that work on the same database. A new store passes through the same ALTER statements as
// an old one, so a column belongs either in CREATE TABLE or in the additions, not in both.
AuthService::AuthService(SqliteDb &db, ServerClock &clock, const TokenSigner &signer, Outbox &outbox, const SecretBox &box,
                         AuthServiceOptions options)
    : _db(db), _clock(clock), _signer(signer), _outbox(outbox), _options(std::move(options)) {
  _db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS auth_users (id TEXT PRIMARY KEY, email TEXT UNIQUE NOT NULL, password_hash TEXT NOT NULL,"
      " user_metadata TEXT NOT NULL, created_at INTEGER NOT NULL, last_sign_in_at INTEGER);"
      "CREATE TABLE IF NOT EXISTS auth_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, created_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS auth_refresh_tokens (digest TEXT PRIMARY KEY, session_id TEXT NOT NULL,"
      " user_id TEXT NOT NULL, used INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS auth_identities (provider TEXT NOT NULL, subject TEXT NOT NULL, user_id TEXT NOT NULL,"
      " email TEXT NOT NULL, created_at INTEGER NOT NULL, PRIMARY KEY (provider, subject));"
      "CREATE TABLE IF NOT EXISTS auth_flow_states (code_digest TEXT PRIMARY KEY, challenge TEXT NOT NULL,"
      " user_id TEXT NOT NULL, expires_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS auth_link_states (token_digest TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
      " expires_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS auth_devices (digest TEXT PRIMARY KEY, user_id TEXT NOT NULL, last_used_at INTEGER NOT NULL);"));
  // Columns added after the first stores were made: earlier users count as confirmed.
  QStringList userColumns;
  // Field 1 of a table_info row is the column's name. SQLite's ADD COLUMN fails on a name that is
  // already there, hence the look beforehand. email_confirmed_at stands for its whole group of
  // five columns; a further column needs a check of its own, because stores that already have this
  // one skip the block.
  for (const SqlRow &row : _db.query(QStringLiteral("PRAGMA table_info(auth_users)"))) userColumns << std::get<QString>(row[1]);
  if (!userColumns.contains(QStringLiteral("email_confirmed_at")))
    _db.exec(QStringLiteral("ALTER TABLE auth_users ADD COLUMN email_confirmed_at INTEGER;"
                            "UPDATE auth_users SET email_confirmed_at = created_at;"
                            "ALTER TABLE auth_users ADD COLUMN role TEXT NOT NULL DEFAULT 'user';"
                            "ALTER TABLE auth_users ADD COLUMN company_id TEXT;"
                            "ALTER TABLE auth_users ADD COLUMN active INTEGER NOT NULL DEFAULT 1;"
                            "ALTER TABLE auth_users ADD COLUMN providers TEXT NOT NULL DEFAULT '[\"email\"]';"));
  QStringList sessionColumns;
  for (const SqlRow &row : _db.query(QStringLiteral("PRAGMA table_info(auth_sessions)"))) sessionColumns << std::get<QString>(row[1]);
  // Sessions that existed before the column start at aal1, so an account with a second factor has
  // to pass it again.
  if (!sessionColumns.contains(QStringLiteral("aal")))
    _db.exec(QStringLiteral("ALTER TABLE auth_sessions ADD COLUMN aal TEXT NOT NULL DEFAULT 'aal1';"));
  QStringList refreshColumns;
  for (const SqlRow &row : _db.query(QStringLiteral("PRAGMA table_info(auth_refresh_tokens)"))) refreshColumns << std::get<QString>(row[1]);
  // Tokens marked used before this column existed keep a null time, which refreshGrant treats as
  // used too long ago to be a retry.
  if (!refreshColumns.contains(QStringLiteral("used_at")))
    _db.exec(QStringLiteral("ALTER TABLE auth_refresh_tokens ADD COLUMN used_at INTEGER;"));
  // The order matters: the codes are given the limiter, and the provider is given both the limiter
  // and the codes, each by dereferencing a pointer that has to be set by then.
  _mfa = std::make_unique<MfaService>(_db, _clock, box);
  _limiter = std::make_unique<AttemptLimiter>(_db, _clock);
  _codes = std::make_unique<OneTimeCodes>(_db, _clock, *_limiter, _outbox);
  _provider = std::make_unique<IdentityProvider>(_db, _clock, *_limiter, *_codes);
  decoyPasswordHash();
  _checks = std::make_unique<PasswordChecks>();
}

// Defined here and not in the header because deleting the helpers behind the unique_ptr members
// needs their complete types, which the includes above provide.
AuthService::~AuthService() = default;

// Cuts the first 8 characters off the path without comparing them, so it must be given paths below
// /auth/v1 only. /auth/v1/user becomes /user. A known path with another verb falls through to the
// 404. Just AuthFailure is caught; a database or JSON exception goes on to whoever called this.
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
    if (path == QLatin1String("/verify") && request.method == "POST") return verify(request);
    if (path == QLatin1String("/resend") && request.method == "POST") return resend(request);
    if (path == QLatin1String("/recover") && request.method == "POST") return recover(request);
    if (path == QLatin1String("/user") && request.method == "GET") return user(request);
    if (path == QLatin1String("/user") && request.method == "PUT") return updateUser(request);
    // Any verb is passed on, and factors sorts them out itself. mid(8) drops the word /factors:
    // /factors/abc/verify arrives as /abc/verify, and /factors alone as an empty rest.
    if (path == QLatin1String("/factors") || path.startsWith(QLatin1String("/factors/"))) return factors(request, path.mid(8));
    if (path == QLatin1String("/authorize") && request.method == "GET") return authorizePage(request);
    if (path == QLatin1String("/authorize") && request.method == "POST") return authorizeSubmit(request);
    if (path == QLatin1String("/logout") && request.method == "POST") return logout(request);
    if (path == QLatin1String("/user/identities/authorize") && request.method == "GET") return startLink(request);
    if (path.startsWith(QLatin1String("/user/identities/")) && request.method == "DELETE")
      return unlink(request, path.mid(int(qstrlen("/user/identities/"))));
    return AuthFailure{404, QStringLiteral("not_found"), QStringLiteral("Not found")}.toResponse();
  } catch (const AuthFailure &failure) {
    return failure.toResponse();
  }
}

// Makes an account that counts as confirmed at once, so its callers must not need proof by mail:
// signUp does this when confirmation is switched off, linkedAccount after the provider has vouched
// for the address. The lookup turns a duplicate into a 422 before the UNIQUE constraint would fail
// the insert.
QString AuthService::createUser(const QString &emailText, const QString &password, const Json &metadata) {
  const QString email = validEmail(emailText);
  checkPasswordStrength(password);
  if (!_db.query(QStringLiteral("SELECT 1 FROM auth_users WHERE email = ?"), {email}).empty())
    throw AuthFailure{422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered")};
  return insertUser(email, hashPassword(password), metadata, true);
}

// Expects an address already in its trimmed, lower-case form and a finished hash, as it checks
// neither. Metadata that is not an object is stored as an empty one. An unconfirmed account gets a
// null email_confirmed_at, the mark that sign-up, verification and password sign-in look for.
QString AuthService::insertUser(const QString &email, const QString &passwordHash, const Json &metadata, bool confirmed) {
  const QString id = newUuid();
  const int64_t now = _clock.now().micros();
  const Json data = metadata.is_object() ? metadata : Json::object();
  _db.query(QStringLiteral("INSERT INTO auth_users (id, email, password_hash, user_metadata, created_at, email_confirmed_at)"
                           " VALUES (?, ?, ?, ?, ?, ?)"),
            {id, email, passwordHash, fromStd(jsonText(data)), now, confirmed ? SqlValue(now) : SqlValue()});
  // The profile row is written before the hook runs, so the hook finds it. Both can run inside the
  // transaction that linkedAccount holds open.
  syncProfile(id);
  if (_userCreated) _userCreated(id, email, data);
  return id;
}

// Folds case and spaces as validEmail does but checks no format, so malformed text simply finds
// nothing. Unconfirmed accounts are found too.
std::optional<QString> AuthService::userIdByEmail(const QString &email) const {
  const auto rows = _db.query(QStringLiteral("SELECT id FROM auth_users WHERE email = ?"), {email.trimmed().toLower()});
  if (rows.empty()) return std::nullopt;
  return std::get<QString>(rows.front()[0]);
}

// The column order is a contract with the overload below, which reads the row by position: 0
// email, 1 metadata, 2 created, 3 last sign-in, 4 confirmed, 5 providers, 6 role. newAccountDecoy
// builds a row in this order as well.
Json AuthService::userJson(const QString &userId) const {
  const auto rows = _db.query(QStringLiteral("SELECT email, user_metadata, created_at, last_sign_in_at, email_confirmed_at,"
                                             " providers, role FROM auth_users WHERE id = ?"),
                              {userId});
  if (rows.empty()) throw AuthFailure{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
  return userJson(userId, rows.front());
}

// Works from a given row rather than loading one, so that newAccountDecoy can have an invented
// account described by the same code and no field differs in shape from a real answer.
Json AuthService::userJson(const QString &userId, const SqlRow &row) const {
  const QString created = isoTime(std::get<int64_t>(row[2]));
  Json providers = parseJson(std::get<QString>(row[5]).toStdString(), false);
  // A list that cannot be read counts as a password account. A readable but empty list stays
  // empty: the main provider is then still given as email, while the identities come out as an
  // empty array.
  if (!providers.is_array()) providers = Json::array({"email"});
  Json user = Json::object();
  user["id"] = toStd(userId);
  user["aud"] = "authenticated";
  // This role is the same for all accounts and is what callerOf demands in a token. The account's
  // own role, such as company_admin, stands under app_metadata.
  user["role"] = "authenticated";
  user["email"] = toStd(std::get<QString>(row[0]));
  // For an unconfirmed account the column is null, get_if gives no pointer and both keys are left
  // out rather than sent as null.
  if (auto confirmed = std::get_if<int64_t>(&row[4])) {
    user["email_confirmed_at"] = toStd(isoTime(*confirmed));
    user["confirmed_at"] = toStd(isoTime(*confirmed));
  }
  user["phone"] = "";
  if (auto last = std::get_if<int64_t>(&row[3])) user["last_sign_in_at"] = toStd(isoTime(*last));
  user["app_metadata"] = Json{{"provider", providers.empty() ? Json("email") : providers.front()},
                              {"providers", providers},
                              {"role", toStd(std::get<QString>(row[6]))}};
  user["user_metadata"] = parseJson(std::get<QString>(row[1]).toStdString(), false);
  Json identities = Json::array();
  for (const Json &provider : providers) {
    Json identity = Json::object();
    identity["identity_id"] = toStd(identityIdOf(userId, fromStd(provider.get<std::string>())));
    identity["id"] = toStd(userId);
    identity["user_id"] = toStd(userId);
    identity["provider"] = provider;
    // An identity shows the account's address unless a linked provider reported its own; a
    // provider without a row in auth_identities falls back to the account's address.
    Json email = user["email"];
    if (provider != Json("email")) {
      const auto linked = _db.query(QStringLiteral("SELECT email FROM auth_identities WHERE user_id = ? AND provider = ?"),
                                    {userId, fromStd(provider.get<std::string>())});
      if (!linked.empty()) email = toStd(std::get<QString>(linked.front()[0]));
    }
    identity["identity_data"] = Json{{"email", email}, {"sub", toStd(userId)}};
    identities.push_back(identity);
  }
  user["identities"] = identities;
  user["factors"] = _mfa->factorsJson(userId);
  user["created_at"] = toStd(created);
  user["updated_at"] = toStd(created);
  return user;
}

// Brings the profile in line with the auth_users row, and deletes it when that row is gone, which
// is how deleteUser clears it. Call it after the change, since it reads what is stored at that
// moment. The row is replaced whole: a profile column not listed in the statement would fall back
// to its default.
void AuthService::syncProfile(const QString &userId) {
  const auto rows = _db.query(QStringLiteral("SELECT email, user_metadata, created_at, last_sign_in_at, role, company_id,"
                                             " active, providers FROM auth_users WHERE id = ?"),
                              {userId});
  if (rows.empty()) {
    _db.query(QStringLiteral("DELETE FROM profiles_dec WHERE id = ?"), {userId});
    return;
  }
  const SqlRow &row = rows.front();
  const Json metadata = parseJson(std::get<QString>(row[1]).toStdString(), false);
  // A name that is missing or empty is stored as null, so the profile has one form for no name.
  auto name = [&](const char *key) -> SqlValue {
    const QString text = metadata.is_object() ? jsonString(metadata, key) : QString();
    return text.isEmpty() ? SqlValue() : SqlValue(text);
  };
  // last_active_at becomes the later of the last sign-in and the value the profile already had,
  // which the inner SELECT reads before the row is replaced. SQLite's max of two values is null if
  // either is, so nulls count as 0 and a final 0 turns back into null: sign-in 500 and stored 900
  // give 900, two nulls give null.
  _db.query(QStringLiteral("INSERT OR REPLACE INTO profiles_dec (id, email, role, company_id, first_name, infix, last_name, active,"
                           " mfa, vault_notes, vault_attachments, created_at, last_sign_in_at, last_active_at, auth_providers)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, ?, ?,"
                           " nullif(max(coalesce(?, 0), coalesce((SELECT last_active_at FROM profiles_dec WHERE id = ?), 0)), 0), ?)"),
            {userId, row[0], row[4], row[5], name("first_name"), name("infix"), name("last_name"), row[6],
             int64_t(_mfa->hasVerifiedFactor(userId) ? 1 : 0), row[2], row[3], row[3], userId, row[7]});
}

// Reads the copies in profiles_dec, not the accounts, so it shows a change once syncProfile has
// run. Fields are taken by position in the SELECT, and that order differs from the order of the
// output: 11 is the providers, 12 the last activity.
Json AuthService::allProfiles() const {
  Json list = Json::array();
  const auto rows = _db.query(QStringLiteral("SELECT id, email, role, company_id, first_name, infix, last_name, active, mfa,"
                                             " created_at, last_sign_in_at, auth_providers, last_active_at, vault_notes, vault_attachments"
                                             " FROM profiles_dec ORDER BY email"));
  for (const SqlRow &row : rows) {
    Json p = Json::object();
    // Both helpers test the type first because std::get throws on a null column; a null comes out
    // as JSON null.
    auto text = [&](int i) { return std::holds_alternative<QString>(row[i]) ? Json(toStd(std::get<QString>(row[i]))) : Json(); };
    auto time = [&](int i) { return std::holds_alternative<int64_t>(row[i]) ? Json(toStd(isoTime(std::get<int64_t>(row[i])))) : Json(); };
    p["id"] = text(0);
    p["email"] = text(1);
    p["role"] = text(2);
    p["company_id"] = text(3);
    p["first_name"] = text(4);
    p["infix"] = text(5);
    p["last_name"] = text(6);
    // With no stored value an account counts as active and as having no second factor.
    p["active"] = std::holds_alternative<int64_t>(row[7]) ? std::get<int64_t>(row[7]) != 0 : true;
    p["mfa"] = std::holds_alternative<int64_t>(row[8]) && std::get<int64_t>(row[8]) != 0;
    p["created_at"] = time(9);
    p["last_sign_in_at"] = time(10);
    p["last_active_at"] = time(12);
    p["vault_notes"] = std::holds_alternative<int64_t>(row[13]) ? std::get<int64_t>(row[13]) : 0;
    p["vault_attachments"] = std::holds_alternative<int64_t>(row[14]) ? std::get<int64_t>(row[14]) : 0;
    Json providers = std::holds_alternative<QString>(row[11]) ? parseJson(std::get<QString>(row[11]).toStdString(), false) : Json();
    p["auth_providers"] = providers.is_array() ? providers : Json::array();
    list.push_back(p);
  }
  return list;
}

// The three names must match those the SQL conditions of the access policy compare with, or a role
// would give no rights. For an id without an account the update touches nothing, and syncProfile
// removes any profile left under that id.
void AuthService::setRole(const QString &userId, const QString &role) {
  static const QStringList roles{QStringLiteral("system_admin"), QStringLiteral("company_admin"), QStringLiteral("user")};
  if (!roles.contains(role)) throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("Unknown role")};
  _db.query(QStringLiteral("UPDATE auth_users SET role = ? WHERE id = ?"), {role, userId});
  syncProfile(userId);
}

// No company is stored as null. A company administrator reaches users through an equal, non-null
// company_id, so null takes the user out of that reach.
void AuthService::setCompany(const QString &userId, const std::optional<QString> &companyId) {
  _db.query(QStringLiteral("UPDATE auth_users SET company_id = ? WHERE id = ?"), {companyId ? SqlValue(*companyId) : SqlValue(), userId});
  syncProfile(userId);
}

// The flag and the removal of sessions are committed together, so no session is left behind on a
// deactivated account. Activating it again restores no session; the user signs in anew.
void AuthService::setActive(const QString &userId, bool active) {
  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("UPDATE auth_users SET active = ? WHERE id = ?"), {int64_t(active ? 1 : 0), userId});
  if (!active) {
    // A deactivated account is signed out everywhere.
    _db.query(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE user_id = ?"), {userId});
    // Deleting the session rows also stops access tokens that have not expired yet, because
    // callerOf looks for the row at each check.
    _db.query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ?"), {userId});
  }
  transaction.commit();
  syncProfile(userId);
  // Comes after the commit, when the sessions are really gone from the database.
  if (!active) sessionsEnded();
}

// Changes the three name keys and leaves other metadata as it is. A key absent from names keeps
// its old value; a null is stored as null, whereas updateUser would remove the key.
void AuthService::setNames(const QString &userId, const Json &names) {
  const auto rows = _db.query(QStringLiteral("SELECT user_metadata FROM auth_users WHERE id = ?"), {userId});
  if (rows.empty()) throw AuthFailure{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
  Json metadata = parseJson(std::get<QString>(rows.front()[0]).toStdString(), false);
  if (!metadata.is_object()) metadata = Json::object();
  for (const char *key : {"first_name", "infix", "last_name"})
    if (names.contains(key)) metadata[key] = names[key];
  _db.query(QStringLiteral("UPDATE auth_users SET user_metadata = ? WHERE id = ?"), {fromStd(jsonText(metadata)), userId});
  syncProfile(userId);
}

// The second factors go first, before the transaction is opened. The rows that refer to the user
// and the account itself are then removed as one unit.
void AuthService::deleteUser(const QString &userId) {
  _mfa->removeAll(userId);
  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE user_id = ?"), {userId});
  _db.query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ?"), {userId});
  _db.query(QStringLiteral("DELETE FROM auth_identities WHERE user_id = ?"), {userId});
  _db.query(QStringLiteral("DELETE FROM auth_link_states WHERE user_id = ?"), {userId});
  _db.query(QStringLiteral("DELETE FROM auth_devices WHERE user_id = ?"), {userId});
  _db.query(QStringLiteral("DELETE FROM auth_users WHERE id = ?"), {userId});
  transaction.commit();
  // Finds no account row any more and therefore deletes the profile.
  syncProfile(userId);
  sessionsEnded();
}

// Fills in the id and the address alone; callerOf adds what belongs to a session. The linking
// methods use it as a test that an account still exists.
std::optional<Caller> AuthService::findUser(const QString &userId) const {
  const auto rows = _db.query(QStringLiteral("SELECT email FROM auth_users WHERE id = ?"), {userId});
  if (rows.empty()) return std::nullopt;
  return Caller{userId, std::get<QString>(rows.front().front()), {}};
}

// A session that is not found gets the lower level, so a missing row can never count as a passed
// second factor.
QString AuthService::sessionAal(const QString &sessionId) const {
  const auto rows = _db.query(QStringLiteral("SELECT aal FROM auth_sessions WHERE id = ?"), {sessionId});
  return rows.empty() ? QStringLiteral("aal1") : std::get<QString>(rows.front()[0]);
}

// Makes an access token and a refresh token for a session that is already stored. The level is
// read from the session row, so a change to it has to be written before this call, as factors
// does. The user is loaded first: for a missing account it throws before a refresh token is
// inserted.
Json AuthService::issue(const QString &userId, const QString &sessionId) {
  const Json user = userJson(userId);
  // Token times are whole seconds, while the clock and the account columns count microseconds.
  const int64_t now = _clock.now().micros() / 1'000'000;
  const QString aal = sessionAal(sessionId);
  Json claims = Json::object();
  claims["aud"] = "authenticated";
  claims["exp"] = now + accessTokenSeconds;
  claims["iat"] = now;
  claims["sub"] = toStd(userId);
  claims["email"] = user["email"];
  claims["role"] = "authenticated";
  claims["aal"] = toStd(aal);
  Json amr = Json::array({Json{{"method", "password"}, {"timestamp", now}}});
  if (aal == QLatin1String("aal2")) amr.push_back(Json{{"method", "totp"}, {"timestamp", now}});
  claims["amr"] = amr;
  claims["session_id"] = toStd(sessionId);
  claims["app_metadata"] = user["app_metadata"];
  claims["user_metadata"] = user["user_metadata"];
  // 24 random bytes give exactly 32 base64url characters. The plain text leaves in the answer and
  // is not kept; the table receives its digest.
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

// Sign-up, code verification, password and PKCE sign-ins meet here, so this is where a deactivated
// account is turned away, before any row is written. A refresh does not pass through, as it
// continues a session that exists. The new row takes the default level aal1.
Json AuthService::startSession(const QString &userId, const QString &presentedDevice) {
  const auto active = _db.query(QStringLiteral("SELECT active FROM auth_users WHERE id = ?"), {userId});
  if (!active.empty() && std::get<int64_t>(active.front()[0]) == 0)
    throw AuthFailure{400, QStringLiteral("user_banned"), QStringLiteral("User is banned")};
  const QString sessionId = newUuid();
  const int64_t now = _clock.now().micros();
  _db.query(QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"), {sessionId, userId, now});
  // Written before issue loads the user, so the answer already carries the time of this sign-in.
  _db.query(QStringLiteral("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"), {now, userId});
  syncProfile(userId);
  Json session = issue(userId, sessionId);
  session["device_token"] = toStd(rememberDevice(userId, presentedDevice));
  return session;
}

// The token must belong to this very account: one given out for another account does not count. A
// missing token is answered without a query.
bool AuthService::isDeviceOf(const QString &deviceToken, const QString &userId) const {
  return !deviceToken.isEmpty() &&
         !_db.query(QStringLiteral("SELECT 1 FROM auth_devices WHERE digest = ? AND user_id = ?"), {digest(deviceToken), userId}).empty();
}

// A device that shows its own valid token keeps it and has its time renewed. Anything else,
// including a token dropped from the table, is answered with a new one.
QString AuthService::rememberDevice(const QString &userId, const QString &presented) {
  const int64_t now = _clock.now().micros();
  if (isDeviceOf(presented, userId)) {
    _db.query(QStringLiteral("UPDATE auth_devices SET last_used_at = ? WHERE digest = ?"), {now, digest(presented)});
    return presented;
  }
  const QString token = QString::fromLatin1(randomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  _db.query(QStringLiteral("INSERT INTO auth_devices (digest, user_id, last_used_at) VALUES (?, ?, ?)"), {digest(token), userId, now});
  // Keeps the devicesPerUser most recently used rows. The row just added has the newest time, so
  // the one that falls out is the device unused for longest; that client can still sign in but is
  // then counted as an unknown one.
  _db.query(QStringLiteral("DELETE FROM auth_devices WHERE user_id = ? AND digest NOT IN"
                           " (SELECT digest FROM auth_devices WHERE user_id = ? ORDER BY last_used_at DESC LIMIT ?)"),
            {userId, userId, int64_t(devicesPerUser)});
  return token;
}

// Without mail confirmation the account is made and signed in at once, and the answer is a
// session. With it the answer is just the user, without tokens, and verify opens the session once
// the mailed code comes back.
ServerResponse AuthService::signUp(const ServerRequest &request) {
  const Json body = parseBody(request);
  const QString password = jsonString(body, "password");
  if (!_options.confirmEmail) {
    const QString id = createUser(jsonString(body, "email"), password, body.value("data", Json::object()));
    return ServerResponse::json(200, startSession(id));
  }
  const QString email = validEmail(jsonString(body, "email"));
  checkPasswordStrength(password);
  const Json data = body.value("data", Json::object());
  const Json metadata = data.is_object() ? data : Json::object();
  const auto existing = _db.query(QStringLiteral("SELECT id, email_confirmed_at FROM auth_users WHERE email = ?"), {email});
  // The password and metadata travel with the code, so the account gets those of whoever asked
  // for the code that confirms it: an earlier, unconfirmed sign-up by someone else keeps nothing.
  Json pending = Json::object();
  // Hashed before it is decided whether the address is taken, so the slow step happens in both
  // cases and the time of the answer does not tell them apart.
  pending["password_hash"] = toStd(hashPassword(password));
  pending["user_metadata"] = metadata;
  // A null column reads as monostate. An address with a confirmed account leaves by this branch;
  // one with an unconfirmed account goes on as a fresh sign-up.
  if (!existing.empty() && !std::holds_alternative<std::monostate>(existing.front()[1])) {
    // An address that has an account is answered as a new one, after the same work and under
    // the same limits, so that sign-up does not tell who has an account. Its owner is told.
    _codes->throttle(email, QStringLiteral("signup"));
    _outbox.deliverText(email, QStringLiteral("account-exists"), existingAccountMail(email));
    return ServerResponse::json(200, newAccountDecoy(email, metadata));
  }
  // Comes before the account is touched: if sending throws, no row has been made or changed.
  _codes->send(email, QStringLiteral("signup"), pending);
  // An unconfirmed account is made anew by each sign-up for its address.
  const QString hash = jsonString(pending, "password_hash");
  QString id;
  if (existing.empty()) {
    id = insertUser(email, hash, metadata, false);
  } else {
    id = std::get<QString>(existing.front()[0]);
    // Keeps the id and sets created_at to now, so repeated sign-ups show a fixed id with a fresh
    // time, just as newAccountDecoy does for a taken address.
    _db.query(QStringLiteral("UPDATE auth_users SET password_hash = ?, user_metadata = ?, created_at = ? WHERE id = ?"),
              {hash, fromStd(jsonText(metadata)), int64_t(_clock.now().micros()), id});
  }
  return ServerResponse::json(200, userJson(id));
}

Json AuthService::newAccountDecoy(const QString &email, const Json &metadata) const {
  // An id of its own for each address, the same at every sign-up as a waiting account's is, that
  // nobody without the server's secret can tell from a random one.
  QByteArray bytes = _signer.keyedDigest("sign-up decoy:" + email.toUtf8()).left(16);
  // Sets the version and variant bits of a random UUID, which would otherwise give the computed id
  // away. Byte 6 gets a high half of 4, so 0xA7 becomes 0x47; byte 8 gets 10 as its top two bits,
  // so 0xF3 becomes 0xB3.
  bytes[6] = char((bytes[6] & 0x0f) | 0x40);
  bytes[8] = char((bytes[8] & 0x3f) | 0x80);
  const QString id = QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
  // Follows the column order of userJson. The last sign-in and the confirmation are null, as on an
  // account waiting for its code, and nothing is stored.
  const SqlRow row = {email, fromStd(jsonText(metadata)), int64_t(_clock.now().micros()), SqlValue(), SqlValue(),
                      QStringLiteral("[\"email\"]"), QStringLiteral("user")};
  return userJson(id, row);
}

// Trades a mailed code for a session. The type email is taken as signup. A recovery code changes
// no password itself: it opens a session in which updateUser can set a new one.
ServerResponse AuthService::verify(const ServerRequest &request) {
  const Json body = parseBody(request);
  QString kind = jsonString(body, "type");
  if (kind == QLatin1String("email")) kind = QStringLiteral("signup");
  if (kind != QLatin1String("signup") && kind != QLatin1String("recovery"))
    throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires a verification type")};
  const QString email = jsonString(body, "email").trimmed().toLower();
  const QString code = jsonString(body, "token").trimmed();
  const Json pending = _codes->redeem(email, kind, code);
  const std::optional<QString> userId = userIdByEmail(email);
  // An address without an account gives the same answer as a wrong code.
  if (!userId) throw otpFailure();
  // The password that travelled with the code is taken over only while the account is unconfirmed.
  // If it was confirmed in the meantime, for instance through a provider, its present password and
  // metadata stay.
  if (kind == QLatin1String("signup") && pending.is_object() && !jsonString(pending, "password_hash").isEmpty() &&
      std::holds_alternative<std::monostate>(
          _db.query(QStringLiteral("SELECT email_confirmed_at FROM auth_users WHERE id = ?"), {*userId}).front()[0]))
    _db.query(QStringLiteral("UPDATE auth_users SET password_hash = ?, user_metadata = ? WHERE id = ?"),
              {jsonString(pending, "password_hash"), fromStd(jsonText(pending.value("user_metadata", Json::object()))), *userId});
  // Either code proves control of the mailbox.
  _db.query(QStringLiteral("UPDATE auth_users SET email_confirmed_at = COALESCE(email_confirmed_at, ?) WHERE id = ?"),
            {int64_t(_clock.now().micros()), *userId});
  // The updates above reach the profile through this call too, since startSession runs
  // syncProfile.
  return ServerResponse::json(200, startSession(*userId));
}

ServerResponse AuthService::resend(const ServerRequest &request) {
  const Json body = parseBody(request);
  const QString email = jsonString(body, "email").trimmed().toLower();
  if (jsonString(body, "type") != QLatin1String("signup"))
    throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported resend type")};
  const auto rows = _db.query(QStringLiteral("SELECT 1 FROM auth_users WHERE email = ? AND email_confirmed_at IS NULL"), {email});
  // Unknown and already confirmed addresses land here alike. They get the same empty object as a
  // waiting sign-up, and the request is throttled under the same kind.
  if (rows.empty()) {
    _codes->throttle(email, QStringLiteral("signup"));
    return ServerResponse::json(200, Json::object());
  }
  // A new code for the sign-up that is waiting: it confirms the password that sign-up gave.
  const auto waiting = _db.query(QStringLiteral("SELECT payload FROM auth_codes WHERE email = ? AND kind = 'signup'"), {email});
  // Null when no code is waiting or the code carries no payload. The new code then has no password
  // with it, and verify leaves the one stored on the account. The pointer looks into waiting,
  // which has to outlive its use.
  const QString *payload = waiting.empty() ? nullptr : std::get_if<QString>(&waiting.front()[0]);
  _codes->send(email, QStringLiteral("signup"), payload ? parseJson(payload->toStdString(), false) : Json());
  return ServerResponse::json(200, Json::object());
}

// Unconfirmed accounts are served too, and redeeming the code in verify confirms them.
ServerResponse AuthService::recover(const ServerRequest &request) {
  const Json body = parseBody(request);
  const QString email = jsonString(body, "email").trimmed().toLower();
  // The same answer whether or not the address has an account.
  if (userIdByEmail(email)) _codes->send(email, QStringLiteral("recovery"));
  else _codes->throttle(email, QStringLiteral("recovery"));
  return ServerResponse::json(200, Json::object());
}

// Tells which requests belong to signInWithPassword instead of handle: token knows no password
// grant and would answer unsupported_grant_type. It compares the full path, prefix included.
bool AuthService::isPasswordSignIn(const ServerRequest &request) {
  return request.path == QLatin1String("/auth/v1/token") && request.method == "POST" &&
         request.queryValue(QStringLiteral("grant_type")) == QLatin1String("password");
}

// The answer goes through respond, not through a return value. A refusal known beforehand is given
// before this returns, the result of the password check later from its callback. Exceptions other
// than AuthFailure raised before the check is queued go on to the caller.
void AuthService::signInWithPassword(const ServerRequest &request, std::function<void(const ServerResponse &)> respond) {
  try {
    const Json body = parseBody(request);
    const QString email = jsonString(body, "email").trimmed().toLower();
    const auto rows = _db.query(QStringLiteral("SELECT id, password_hash, email_confirmed_at FROM auth_users WHERE email = ?"), {email});
    // Guessing slows to a person's pace, counted per address, known or not. A client that signed in
    // to the account before (it shows the device token it was given then) is counted on its own:
    // however much others guess, the owner's own client still gets in with the right password.
    const QString device = jsonString(body, "device_token");
    // Takes both an existing account and a device token of that same account. A token of some
    // other account leaves the client counted as unknown, under the address.
    const bool knownDevice = !rows.empty() && isDeviceOf(device, std::get<QString>(rows.front()[0]));
    const QString kind = knownDevice ? signInFailedOnDeviceKind : signInFailedKind;
    const QString key = knownDevice ? digest(device) : email;
    // Rounds the wait up to whole minutes, so that the user is not told to return too early: 1 and
    // 60 seconds give 1 minute, 61 give 2.
    const auto tooMany = [](int64_t wait) {
      return AuthFailure{429, QStringLiteral("over_request_rate_limit"),
                         QStringLiteral("Too many sign-in attempts. Please try again in %1 minutes.").arg((wait + 59) / 60)};
    };
    // Just looks at the count. The failure is recorded in finishPasswordGrant, once the password
    // is known to be wrong.
    if (const auto wait = _limiter->waitFor(kind, key, signInFailuresPerWindow, signInWindowSeconds)) throw tooMany(*wait);
    // Guesses spread over many addresses are bounded per client too, before any hash is checked.
    if (!knownDevice && !request.peer.isEmpty()) {
      if (const auto wait = _limiter->waitFor(signInByClientKind, request.peer, signInGuessesPerClient, signInWindowSeconds))
        throw tooMany(*wait);
      // Counts the attempt before its outcome is known, and a right password does not take it
      // back: clear is called for the failure kinds alone.
      _limiter->record(signInByClientKind, request.peer);
    }
    // The same answer, after the same work, for an unknown address and a wrong password.
    const QString hash = rows.empty() ? decoyPasswordHash() : std::get<QString>(rows.front()[1]);
    // The lambda copies the row, the key and respond, because it can run after this method has
    // returned. The service itself is held as a bare pointer and must still exist then. An unknown
    // device is passed on as empty, so startSession hands out a new token.
    const bool queued = _checks->check(jsonString(body, "password"), hash, knownDevice, [=, this](bool verified) {
      // The outer try no longer covers this code when it runs later, so exceptions are turned into
      // answers here. The details of an unexpected one go to the log, and the client sees a
      // general 500.
      try {
        respond(finishPasswordGrant(rows, kind, key, knownDevice ? device : QString(), verified));
      } catch (const AuthFailure &failure) {
        respond(failure.toResponse());
      } catch (const std::exception &error) {
        qWarning("localbackend: password sign-in failed: %s", error.what());
        respond(ServerResponse::json(500, Json{{"message", "Internal server error"}}));
      }
    });
    // The check was not accepted, so the client is told to come back.
    if (!queued) throw AuthFailure{503, QStringLiteral("over_request_rate_limit"), QStringLiteral("Too many sign-ins at once. Please try again.")};
  } catch (const AuthFailure &failure) {
    respond(failure.toResponse());
  }
}

// With no account row the sign-in fails whatever verified says, since the check then ran against
// the decoy hash. A failure is counted under the kind and key chosen before the check.
ServerResponse AuthService::finishPasswordGrant(const std::vector<SqlRow> &rows, const QString &kind, const QString &key,
                                                const QString &device, bool verified) {
  if (rows.empty() || !verified) {
    _limiter->record(kind, key);
    throw AuthFailure{400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")};
  }
  // A right password wipes the failures of this key alone. This comes before the confirmation
  // test, so whoever knows the password of an unconfirmed account is not slowed down, and nobody
  // else learns that it is unconfirmed.
  _limiter->clear(kind, key);
  if (std::holds_alternative<std::monostate>(rows.front()[2]))
    throw AuthFailure{400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed")};
  return ServerResponse::json(200, startSession(std::get<QString>(rows.front()[0]), device));
}

// Trades a refresh token for a new pair in the same session. The join makes a token whose session
// has ended count as not found, which also covers deactivated accounts, as setActive deletes their
// sessions.
ServerResponse AuthService::refreshGrant(const Json &body) {
  const QString refresh = digest(jsonString(body, "refresh_token"));
  const auto rows = _db.query(
      QStringLiteral("SELECT t.session_id, t.user_id, t.used, t.used_at FROM auth_refresh_tokens t"
                     " JOIN auth_sessions s ON s.id = t.session_id WHERE t.digest = ?"),
      {refresh});
  if (rows.empty())
    throw AuthFailure{400, QStringLiteral("refresh_token_not_found"), QStringLiteral("Invalid Refresh Token: Refresh Token Not Found")};
  const QString sessionId = std::get<QString>(rows.front()[0]);
  const int64_t now = _clock.now().micros() / 1'000'000;
  if (std::get<int64_t>(rows.front()[2]) != 0) {
    const int64_t *usedAt = std::get_if<int64_t>(&rows.front()[3]);
    // A token used at second 1000 is accepted again up to and including 1000 +
    // refreshReuseSeconds; after that, or with no recorded time, it counts as reuse.
    if (!usedAt || now - *usedAt > refreshReuseSeconds) {
      // Someone holds a token that was already traded in: end the session, so that neither the
      // token it was traded for nor any access token of the session works any longer.
      SqlTransaction transaction(_db);
      _db.query(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE session_id = ?"), {sessionId});
      _db.query(QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"), {sessionId});
      // Committed before the throw, so the session stays ended although the request itself is
      // refused.
      transaction.commit();
      sessionsEnded();
      throw AuthFailure{400, QStringLiteral("refresh_token_already_used"), QStringLiteral("Invalid Refresh Token: Already Used")};
    }
    // A retry whose first answer was lost: it gets a token of the same session.
  } else {
    // The time is written at the first use only. A retry does not move it, so repeated retries
    // cannot stretch the window.
    _db.query(QStringLiteral("UPDATE auth_refresh_tokens SET used = 1, used_at = ? WHERE digest = ?"), {now, refresh});
  }
  return ServerResponse::json(200, issue(std::get<QString>(rows.front()[1]), sessionId));
}

ServerResponse AuthService::token(const ServerRequest &request) {
  const QString grant = request.queryValue(QStringLiteral("grant_type"));
  const Json body = parseBody(request);
  if (grant == QLatin1String("refresh_token")) return refreshGrant(body);
  if (grant == QLatin1String("pkce")) {
    const QString code = jsonString(body, "auth_code");
    const QString verifier = jsonString(body, "code_verifier");
    const auto rows = _db.query(QStringLiteral("SELECT challenge, user_id, expires_at FROM auth_flow_states WHERE code_digest = ?"),
                                {digest(code)});
    // Deleted before anything is checked, so a code works at most once: an expired one or a wrong
    // verifier uses it up as well.
    _db.query(QStringLiteral("DELETE FROM auth_flow_states WHERE code_digest = ?"), {digest(code)});
    // The last second still counts: with expires_at 1300 the code is good at 1300 and refused at
    // 1301.
    if (rows.empty() || std::get<int64_t>(rows.front()[2]) < _clock.now().micros() / 1'000'000)
      throw AuthFailure{404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found")};
    // Proves that whoever redeems the code also started the flow: the verifier was never part of
    // the browser's address, just its hash was. The comparison takes the same time wherever the
    // texts differ.
    if (!constantTimeEquals(s256(verifier).toLatin1(), std::get<QString>(rows.front()[0]).toLatin1()))
      throw AuthFailure{400, QStringLiteral("bad_code_verifier"), QStringLiteral("code challenge does not match previously saved code verifier")};
    return ServerResponse::json(200, startSession(std::get<QString>(rows.front()[1])));
  }
  throw AuthFailure{400, QStringLiteral("unsupported_grant_type"), QStringLiteral("unsupported_grant_type")};
}

// The address without its query and fragment must equal a listed one as a whole; a longer path or
// another host does not pass. User info before the host is refused outright, as it can make an
// address look like a different one.
bool AuthService::acceptableRedirect(const QString &text) const {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || !url.userInfo().isEmpty()) return false;
  const QString target = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
  return _options.redirectUrls.contains(target);
}

ServerResponse AuthService::authorizePage(const ServerRequest &request) {
  const ProviderFlow flow{request.queryValue(QStringLiteral("provider")), request.queryValue(QStringLiteral("redirect_to")),
                          request.queryValue(QStringLiteral("code_challenge")), request.queryValue(QStringLiteral("link_token"))};
  if (!acceptableRedirect(flow.redirectTo) || flow.codeChallenge.isEmpty() ||
      request.queryValue(QStringLiteral("code_challenge_method")).compare(QLatin1String("s256"), Qt::CaseInsensitive) != 0)
    throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("A PKCE challenge and the app's callback address are required")};
  return _provider->signInPage(flow);
}

// Handles the provider form. The fields come back from the browser and may differ from what
// authorizePage was given, so the redirect and the challenge are checked again before anything is
// done with them.
ServerResponse AuthService::authorizeSubmit(const ServerRequest &request) {
  // Forms send a space as a plus sign, which QUrlQuery leaves alone. It has to be replaced before
  // parsing, while a real plus is still written %2B: a+b%2Bc ends as a b+c.
  const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
  auto field = [&](const char *name) { return form.queryItemValue(QLatin1String(name), QUrl::FullyDecoded).trimmed(); };
  ProviderFlow flow{field("provider"), field("redirect_to"), field("code_challenge"), field("link_token")};
  if (flow.provider.isEmpty()) flow.provider = QStringLiteral("google");
  if (!acceptableRedirect(flow.redirectTo) || flow.codeChallenge.isEmpty())
    throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("A PKCE challenge and the app's callback address are required")};
  const ProviderStep step = _provider->submit(form, flow);
  // No identity has been established yet, so the provider's page goes back to the browser and no
  // account is touched.
  if (!step.identity) return step.page;
  // Without a link token this is a sign-in, which finds or makes an account. With one, the
  // identity is added to the account that asked for the link.
  const QString userId = flow.linkToken.isEmpty() ? linkedAccount(*step.identity) : linkTo(flow.linkToken, *step.identity);
  const QString code = QString::fromLatin1(randomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  // The row lives 300 seconds and ties the code to the challenge, so the code alone is not enough
  // for token to open a session.
  _db.query(QStringLiteral("INSERT INTO auth_flow_states (code_digest, challenge, user_id, expires_at) VALUES (?, ?, ?, ?)"),
            {digest(code), flow.codeChallenge, userId, int64_t(_clock.now().micros() / 1'000'000 + 300)});
  QUrl target(flow.redirectTo);
  // Starts from the query the redirect address already has, so the app's own parameters survive
  // next to the code.
  QUrlQuery query(target);
  query.addQueryItem(QStringLiteral("code"), code);
  target.setQuery(query);
  ServerResponse response = ServerResponse::empty(302);
  response.setHeader("Location", target.toString(QUrl::FullyEncoded).toUtf8());
  return response;
}

// Finds the account for a provider's identity in three steps: by provider and subject, then by
// e-mail address, and last by making a new one. The subject comes first, so a user whose address
// at the provider changed still reaches the same account.
QString AuthService::linkedAccount(const ProviderIdentity &identity) {
  const auto linked = _db.query(QStringLiteral("SELECT user_id FROM auth_identities WHERE provider = ? AND subject = ?"),
                                {identity.provider, identity.subject});
  // A row that points to a deleted account is passed over and is replaced by the INSERT OR REPLACE
  // further down.
  if (!linked.empty() && findUser(std::get<QString>(linked.front()[0]))) return std::get<QString>(linked.front()[0]);
  SqlTransaction transaction(_db);
  const int64_t now = _clock.now().micros();
  std::optional<QString> userId = userIdByEmail(identity.email);
  if (!userId) {
    Json metadata = Json::object();
    if (!identity.fullName.isEmpty()) metadata["full_name"] = toStd(identity.fullName);
    // The password is random and is not kept or shown, so this account has no usable password
    // login until updateUser sets one. The update that follows names the provider alone for the
    // same reason.
    userId = createUser(identity.email, QString::fromLatin1(randomBytes(24).toBase64()), metadata);
    _db.query(QStringLiteral("UPDATE auth_users SET providers = ? WHERE id = ?"),
              {fromStd(jsonText(Json::array({toStd(identity.provider)}))), *userId});
  } else {
    const auto row = _db.query(QStringLiteral("SELECT email_confirmed_at, providers FROM auth_users WHERE id = ?"), {*userId}).front();
    if (std::holds_alternative<std::monostate>(row[0])) {
      // An unconfirmed sign-up was never proven to be the address's owner; the provider has just
      // proven it. Whatever password and details that sign-up set are not the owner's.
      _db.query(QStringLiteral("UPDATE auth_users SET password_hash = ?, user_metadata = '{}', email_confirmed_at = ?,"
                               " providers = '[]' WHERE id = ?"),
                {hashPassword(QString::fromLatin1(randomBytes(24).toBase64())), now, *userId});
      // Removes the code still waiting from that sign-up; redeemed later, it would open a session
      // on the account that now belongs to the proven owner.
      _db.query(QStringLiteral("DELETE FROM auth_codes WHERE email = ? AND kind = 'signup'"), {identity.email});
    }
    // Read again rather than taken from the row above, which still shows the list before the
    // reset. An unconfirmed account goes from email to none to the provider alone; a confirmed one
    // keeps email and gains the provider.
    Json providers = parseJson(std::get<QString>(_db.query(QStringLiteral("SELECT providers FROM auth_users WHERE id = ?"), {*userId})
                                                      .front()[0])
                                   .toStdString(),
                               false);
    if (!providers.is_array()) providers = Json::array();
    if (std::find(providers.begin(), providers.end(), Json(toStd(identity.provider))) == providers.end())
      providers.push_back(toStd(identity.provider));
    _db.query(QStringLiteral("UPDATE auth_users SET providers = ? WHERE id = ?"), {fromStd(jsonText(providers)), *userId});
  }
  // Provider and subject form the primary key, so an identity belongs to one account at a time and
  // signing in again just renews its row.
  _db.query(QStringLiteral("INSERT OR REPLACE INTO auth_identities (provider, subject, user_id, email, created_at) VALUES (?, ?, ?, ?, ?)"),
            {identity.provider, identity.subject, *userId, identity.email, now});
  transaction.commit();
  syncProfile(*userId);
  return *userId;
}

namespace {
// Shared by all service objects of the process. It is atomic so that checks on several threads
// lose no count.
std::atomic<quint64> tokenChecksRun{0};
}  // namespace

quint64 accessTokenChecks() { return tokenChecksRun.load(); }

// A valid signature and expiry are not enough: the session must still be stored and belong to the
// same user, so logging out or deactivating takes effect before the token expires.
std::optional<Caller> AuthService::callerOf(const QByteArray &accessToken) const {
  ++tokenChecksRun;
  const auto claims = _signer.verify(accessToken, _clock.now().micros() / 1'000'000);
  if (!claims || claims->value("role", "") != "authenticated") return std::nullopt;
  const QString userId = jsonString(*claims, "sub");
  const QString sessionId = jsonString(*claims, "session_id");
  if (_db.query(QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?"), {sessionId, userId}).empty())
    return std::nullopt;
  std::optional<Caller> caller = findUser(userId);
  if (!caller) return caller;
  caller->sessionId = sessionId;
  // Goes by the level written in the token, not by the session row. A token issued before the
  // second factor was passed therefore stays pending, and the client has to use the one factors
  // returned. Accounts without a verified factor are never pending.
  caller->secondFactorPending = claims->value("aal", "") != "aal2" && _mfa->hasVerifiedFactor(userId);
  caller->tokenExpiresAt = claims->value("exp", int64_t(0));
  return caller;
}

std::optional<Caller> AuthService::bearerCaller(const ServerRequest &request) const {
  const QByteArray token = request.bearerToken();
  if (token.isEmpty()) return std::nullopt;
  return callerOf(token);
}

// Also answers a session that still has its second factor to pass, and the user object carries the
// account's factors.
ServerResponse AuthService::user(const ServerRequest &request) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  return ServerResponse::json(200, userJson(caller->userId));
}

ServerResponse AuthService::factors(const ServerRequest &request, const QString &rest) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  // Skipping empty parts turns /abc/verify into abc and verify, and an empty rest or a lone slash
  // into no parts at all.
  const QStringList parts = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  // Before its second factor is passed, a session of a two-factor account may only pass it.
  if (caller->secondFactorPending) {
    // The factor must be one already verified. Otherwise someone with the password alone could
    // enroll a factor of their own and use it to lift the session to aal2.
    const bool passing = parts.size() == 2 && request.method == "POST" &&
                         (parts[1] == QLatin1String("challenge") || parts[1] == QLatin1String("verify")) &&
                         _mfa->isVerifiedFactor(caller->userId, parts[0]);
    if (!passing) throw insufficientAal();
  }
  if (parts.isEmpty() && request.method == "POST") {
    const Json body = parseBody(request);
    if (jsonString(body, "factor_type") != QLatin1String("totp"))
      throw AuthFailure{422, QStringLiteral("mfa_factor_type_not_supported"), QStringLiteral("Only TOTP factors are supported")};
    return ServerResponse::json(200, _mfa->enroll(caller->userId, caller->email, jsonString(body, "issuer"),
                                                  jsonString(body, "friendly_name")));
  }
  if (parts.size() == 1 && request.method == "DELETE") {
    _mfa->unenroll(caller->userId, parts[0]);
    // With the last verified factor gone, all sessions of the user fall back to aal1, so a factor
    // added later has to be passed in them afresh.
    if (!_mfa->hasVerifiedFactor(caller->userId))
      _db.query(QStringLiteral("UPDATE auth_sessions SET aal = 'aal1' WHERE user_id = ?"), {caller->userId});
    syncProfile(caller->userId);
    return ServerResponse::json(200, Json{{"id", toStd(parts[0])}});
  }
  if (parts.size() == 2 && parts[1] == QLatin1String("challenge") && request.method == "POST")
    return ServerResponse::json(200, _mfa->challenge(caller->userId, parts[0]));
  if (parts.size() == 2 && parts[1] == QLatin1String("verify") && request.method == "POST") {
    const Json body = parseBody(request);
    _mfa->verify(caller->userId, parts[0], jsonString(body, "challenge_id"), jsonString(body, "code"));
    // Reached only when verify did not throw. It raises this session alone, and has to come before
    // issue, which reads the level from this row for the new token.
    _db.query(QStringLiteral("UPDATE auth_sessions SET aal = 'aal2' WHERE id = ?"), {caller->sessionId});
    syncProfile(caller->userId);
    return ServerResponse::json(200, issue(caller->userId, caller->sessionId));
  }
  throw AuthFailure{404, QStringLiteral("not_found"), QStringLiteral("Not found")};
}

// Checks the address, metadata and password first and writes afterwards, so a refused request
// changes nothing.
ServerResponse AuthService::updateUser(const ServerRequest &request) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  if (caller->secondFactorPending) throw insufficientAal();
  const Json body = parseBody(request);
  const auto rows = _db.query(QStringLiteral("SELECT email, password_hash, user_metadata FROM auth_users WHERE id = ?"),
                              {caller->userId});
  if (rows.empty()) throw AuthFailure{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};

  // A new address would have to be confirmed by mail, which this server cannot send.
  const Json email = body.value("email", Json());
  // An address equal to the present one is let through, so a client may send the whole user back.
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
      // Stored a=1, b=2 merged with b=null, c=3 leaves a=1, c=3.
      if (it.value().is_null()) metadata.erase(it.key());
      else metadata[it.key()] = it.value();
    }

  std::optional<QString> newHash;
  const Json password = body.value("password", Json());
  if (!password.is_null()) {
    // A password that is not a string becomes an empty text, which the length check then refuses.
    const QString text = password.is_string() ? fromStd(password.get<std::string>()) : QString();
    checkPasswordStrength(text);
    if (verifyPassword(text, std::get<QString>(rows.front()[1])))
      throw AuthFailure{422, QStringLiteral("same_password"), QStringLiteral("New password should be different from the old password.")};
    newHash = hashPassword(text);
  }

  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("UPDATE auth_users SET user_metadata = ? WHERE id = ?"), {fromStd(jsonText(metadata)), caller->userId});
  if (newHash) {
    // A new password ends every other session of the user; giving one also adds the password login.
    _db.query(QStringLiteral("UPDATE auth_users SET password_hash = ? WHERE id = ?"), {*newHash, caller->userId});
    const std::vector<SqlValue> others = {caller->userId, caller->sessionId};
    // The refresh tokens go before the sessions, because the inner SELECT finds them through the
    // session rows. The session making the request keeps both.
    _db.query(QStringLiteral("DELETE FROM auth_refresh_tokens WHERE session_id IN"
                             " (SELECT id FROM auth_sessions WHERE user_id = ? AND id <> ?)"),
              others);
    _db.query(QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?"), others);
    Json providers = parseJson(std::get<QString>(_db.query(QStringLiteral("SELECT providers FROM auth_users WHERE id = ?"),
                                                           {caller->userId}).front()[0]).toStdString(), false);
    // Adds email for an account that came through a provider, so the password login shows up as an
    // identity and unlink counts it.
    if (providers.is_array() && std::find(providers.begin(), providers.end(), Json("email")) == providers.end()) {
      providers.push_back("email");
      _db.query(QStringLiteral("UPDATE auth_users SET providers = ? WHERE id = ?"), {fromStd(jsonText(providers)), caller->userId});
    }
  }
  transaction.commit();
  syncProfile(caller->userId);
  if (newHash) sessionsEnded();
  return ServerResponse::json(200, userJson(caller->userId));
}

// Scope local ends this session, others ends all but this one, and any other text, as well as no
// scope, ends all of them.
ServerResponse AuthService::logout(const ServerRequest &request) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  const QString scope = request.hasQuery(QStringLiteral("scope")) ? request.queryValue(QStringLiteral("scope")) : QStringLiteral("global");
  // One of three fixed conditions, shared with its parameters by both DELETE statements, so they
  // cover the same sessions. The values are bound and not written into the text.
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
  sessionsEnded();
  return ServerResponse::empty(204);
}

// The id is not stored: it is the first 32 hex digits of the hash over user id, colon and
// provider. unlink finds the identity by computing it again, so a change to this formula makes ids
// that clients hold unknown.
QString AuthService::identityIdOf(const QString &userId, const QString &provider) const {
  return digest(userId + QLatin1Char(':') + provider).left(32);
}

// Differs from userJson for an unreadable list: it gives an empty one here, not email.
Json AuthService::providersOf(const QString &userId) const {
  const auto rows = _db.query(QStringLiteral("SELECT providers FROM auth_users WHERE id = ?"), {userId});
  if (rows.empty()) throw AuthFailure{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
  Json providers = parseJson(std::get<QString>(rows.front()[0]).toStdString(), false);
  return providers.is_array() ? providers : Json::array();
}

// Prepares an address that the browser opens without the caller's bearer token, so a one-time link
// token in it stands for the caller until linkTo redeems it.
ServerResponse AuthService::startLink(const ServerRequest &request) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  if (caller->secondFactorPending) throw insufficientAal();
  const QString provider = request.queryValue(QStringLiteral("provider"));
  const QString redirectTo = request.queryValue(QStringLiteral("redirect_to"));
  const QString challenge = request.queryValue(QStringLiteral("code_challenge"));
  if (provider.isEmpty() || provider == QLatin1String("email") || !acceptableRedirect(redirectTo) || challenge.isEmpty())
    throw AuthFailure{400, QStringLiteral("validation_failed"), QStringLiteral("A provider, a PKCE challenge and the app's callback address are required")};
  const QString token = QString::fromLatin1(randomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  _db.query(QStringLiteral("INSERT INTO auth_link_states (token_digest, user_id, expires_at) VALUES (?, ?, ?)"),
            {digest(token), caller->userId, int64_t(_clock.now().micros() / 1'000'000 + linkTokenSeconds)});
  QUrl url(QStringLiteral("http://") + QString::fromLatin1(request.header("Host")) + QStringLiteral("/auth/v1/authorize"));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("provider"), provider);
  query.addQueryItem(QStringLiteral("redirect_to"), redirectTo);
  query.addQueryItem(QStringLiteral("code_challenge"), challenge);
  query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("s256"));
  query.addQueryItem(QStringLiteral("link_token"), token);
  url.setQuery(query);
  return ServerResponse::json(200, Json{{"url", toStd(url.toString(QUrl::FullyEncoded))}});
}

QString AuthService::linkTo(const QString &linkToken, const ProviderIdentity &identity) {
  const auto rows = _db.query(QStringLiteral("SELECT user_id, expires_at FROM auth_link_states WHERE token_digest = ?"), {digest(linkToken)});
  // Used up before it is checked, so a link token serves once even if the link is then refused.
  _db.query(QStringLiteral("DELETE FROM auth_link_states WHERE token_digest = ?"), {digest(linkToken)});
  if (rows.empty() || std::get<int64_t>(rows.front()[1]) < _clock.now().micros() / 1'000'000)
    throw AuthFailure{400, QStringLiteral("flow_state_expired"), QStringLiteral("The link request has expired; start it again")};
  const QString userId = std::get<QString>(rows.front()[0]);
  if (!findUser(userId)) throw AuthFailure{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
  const auto linked = _db.query(QStringLiteral("SELECT user_id FROM auth_identities WHERE provider = ? AND subject = ?"),
                                {identity.provider, identity.subject});
  // An identity held by another existing account is refused. One left by a deleted account is
  // taken over, and linking one's own again just renews the row.
  if (!linked.empty() && std::get<QString>(linked.front()[0]) != userId && findUser(std::get<QString>(linked.front()[0])))
    throw AuthFailure{422, QStringLiteral("identity_already_exists"), QStringLiteral("Identity is already linked to another user")};
  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("INSERT OR REPLACE INTO auth_identities (provider, subject, user_id, email, created_at) VALUES (?, ?, ?, ?, ?)"),
            {identity.provider, identity.subject, userId, identity.email, _clock.now().micros()});
  // Read inside the transaction, so the list and the identity row change together; the search
  // keeps a provider from being listed twice.
  Json providers = providersOf(userId);
  if (std::find(providers.begin(), providers.end(), Json(toStd(identity.provider))) == providers.end())
    providers.push_back(toStd(identity.provider));
  _db.query(QStringLiteral("UPDATE auth_users SET providers = ? WHERE id = ?"), {fromStd(jsonText(providers)), userId});
  transaction.commit();
  syncProfile(userId);
  return userId;
}

ServerResponse AuthService::unlink(const ServerRequest &request, const QString &identityId) {
  const auto caller = bearerCaller(request);
  if (!caller) throw badJwtFailure();
  if (caller->secondFactorPending) throw insufficientAal();
  Json providers = providersOf(caller->userId);
  auto found = std::find_if(providers.begin(), providers.end(), [&](const Json &p) {
    return p.is_string() && identityIdOf(caller->userId, fromStd(p.get<std::string>())) == identityId;
  });
  if (found == providers.end()) throw AuthFailure{404, QStringLiteral("identity_not_found"), QStringLiteral("Identity doesn't exist")};
  // The last way to sign in cannot be removed: with email alone this refuses, with email and one
  // provider either may go, but not both.
  if (providers.size() < 2)
    throw AuthFailure{422, QStringLiteral("single_identity_not_deletable"), QStringLiteral("User must have at least 1 identity after unlinking")};
  // Copied out first, because erase invalidates the iterator.
  const QString provider = fromStd(found->get<std::string>());
  providers.erase(found);
  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("UPDATE auth_users SET providers = ? WHERE id = ?"), {fromStd(jsonText(providers)), caller->userId});
  if (provider == QLatin1String("email")) {
    // Without the password login no password may sign in: the old one is replaced by one nobody knows.
    _db.query(QStringLiteral("UPDATE auth_users SET password_hash = ? WHERE id = ?"),
              {hashPassword(QString::fromLatin1(randomBytes(24).toBase64())), caller->userId});
  } else {
    // Without this the identity row would remain, and linkedAccount would go on signing its holder
    // in to this account.
    _db.query(QStringLiteral("DELETE FROM auth_identities WHERE user_id = ? AND provider = ?"), {caller->userId, provider});
  }
  transaction.commit();
  syncProfile(caller->userId);
  return ServerResponse::json(200, Json::object());
}

}  // namespace localbackend
