/*
 * Keeps the second factor of sign-in in four SQLite tables: authenticator-app factors, their
 * challenges, one-time recovery codes and recent failures. A factor is enrolled unverified, a
 * challenge is issued for it, and verifying a code against that challenge marks it verified.
 * Verification and recovery draw on one failure count per user, so wrong guesses at either slow
 * down both. Refusals leave as thrown AuthFailure values carrying an HTTP status. Factor creation
 * times are in microseconds, while challenge and failure times are in whole seconds.
 */
#include "localbackend/mfa_service.h"

#include <QCryptographicHash>
#include <QUrl>

#include "localbackend/auth_failure.h"
#include "localbackend/secret_box.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/token_signer.h"
#include "localbackend/totp.h"

namespace localbackend {

namespace detail_mfa_service {

// The user id is part of the hashed text, so the same code gives different digests for two
// accounts. Case and spaces do not matter, but the hyphen does: "abcde-fgh23" equals
// "ABCDE-FGH23", not "ABCDEFGH23". Changing this form would make every stored digest unmatchable.
QByteArray recoveryDigest(const QString &userId, const QString &code) {
  const QString normal = code.trimmed().toUpper().remove(QLatin1Char(' '));
  return QCryptographicHash::hash((userId + QLatin1Char(':') + normal).toUtf8(), QCryptographicHash::Sha256).toHex();
}

AuthFailure invalidCode() {
  return AuthFailure{422, QStringLiteral("mfa_verification_failed"), QStringLiteral("Invalid TOTP code entered")};
}

// Also the answer for a factor that belongs to another user, so a caller does not learn that the
// id exists.
AuthFailure factorNotFound() {
  return AuthFailure{404, QStringLiteral("mfa_factor_not_found"), QStringLiteral("Factor not found")};
}

}  // namespace detail_mfa_service

using namespace detail_mfa_service;

// Creates missing tables, then seals any factor key still stored as plain text. last_step starts
// at -1, below every real time step, so a new factor's first code is not taken for a repeat.
MfaService::MfaService(SqliteDb &db, ServerClock &clock, const SecretBox &box) : _db(db), _clock(clock), _box(box) {
  _db.exec(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS auth_factors (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, factor_type TEXT NOT NULL,"
      " status TEXT NOT NULL, secret TEXT NOT NULL, friendly_name TEXT, last_step INTEGER NOT NULL DEFAULT -1,"
      " created_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS auth_challenges (id TEXT PRIMARY KEY, factor_id TEXT NOT NULL, created_at INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS auth_recovery_codes (user_id TEXT NOT NULL, digest TEXT NOT NULL, used INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS auth_mfa_failures (user_id TEXT NOT NULL, at INTEGER NOT NULL);"));
  SqlTransaction transaction(_db);
  for (const SqlRow &row : _db.query(QStringLiteral("SELECT id, secret FROM auth_factors"))) {
    const QString secret = std::get<QString>(row[1]);
    // Sealing twice would make a single open() return sealed text instead of the key, so rows
    // already sealed are left alone and this can run at every start.
    if (!SecretBox::isSealed(secret))
      _db.query(QStringLiteral("UPDATE auth_factors SET secret = ? WHERE id = ?"), {_box.seal(secret), std::get<QString>(row[0])});
  }
  transaction.commit();
}

int64_t MfaService::nowSeconds() const { return _clock.now().micros() / 1'000'000; }

// Lists unverified factors too, and never selects the secret. The table holds no time of change,
// so updated_at repeats the creation time.
Json MfaService::factorsJson(const QString &userId) const {
  Json list = Json::array();
  const auto rows = _db.query(
      QStringLiteral("SELECT id, factor_type, status, friendly_name, created_at FROM auth_factors WHERE user_id = ? ORDER BY created_at, id"),
      {userId});
  for (const SqlRow &row : rows) {
    Json factor = Json::object();
    factor["id"] = toStd(std::get<QString>(row[0]));
    factor["factor_type"] = toStd(std::get<QString>(row[1]));
    factor["status"] = toStd(std::get<QString>(row[2]));
    // A factor without a name has SQL null here, for which get_if gives a null pointer, and the
    // field is left out.
    if (auto name = std::get_if<QString>(&row[3])) factor["friendly_name"] = toStd(*name);
    const QString created = UtcTime::fromMicros(std::get<int64_t>(row[4])).toIsoMicros();
    factor["created_at"] = toStd(created);
    factor["updated_at"] = toStd(created);
    list.push_back(factor);
  }
  return list;
}

// An enrolment that was started but never completed does not count.
bool MfaService::hasVerifiedFactor(const QString &userId) const {
  return !_db.query(QStringLiteral("SELECT 1 FROM auth_factors WHERE user_id = ? AND status = 'verified'"), {userId}).empty();
}

bool MfaService::isVerifiedFactor(const QString &userId, const QString &factorId) const {
  return !_db.query(QStringLiteral("SELECT 1 FROM auth_factors WHERE id = ? AND user_id = ? AND status = 'verified'"),
                    {factorId, userId})
              .empty();
}

// Answers the key in plain text, both by itself and within the URI; the table receives only its
// sealed form. The factor stays unverified until verify() accepts a first code.
Json MfaService::enroll(const QString &userId, const QString &email, const QString &issuer, const QString &friendlyName) {
  // Only given names must be unique per user; an empty one is stored as null, so several unnamed
  // factors can coexist.
  if (!friendlyName.isEmpty() &&
      !_db.query(QStringLiteral("SELECT 1 FROM auth_factors WHERE user_id = ? AND friendly_name = ?"), {userId, friendlyName})
           .empty())
    throw AuthFailure{422, QStringLiteral("mfa_factor_name_conflict"),
                      QStringLiteral("A factor with the friendly name \"%1\" for this user already exists").arg(friendlyName)};
  const QString id = newUuid();
  // 20 bytes are 160 bits, which is exactly 32 base32 characters with no padding needed.
  const QString secret = base32Encode(randomBytes(20));
  _db.query(QStringLiteral("INSERT INTO auth_factors (id, user_id, factor_type, status, secret, friendly_name, created_at)"
                           " VALUES (?, ?, 'totp', 'unverified', ?, ?, ?)"),
            {id, userId, _box.seal(secret), friendlyName.isEmpty() ? SqlValue() : SqlValue(friendlyName), int64_t(_clock.now().micros())});
  const QString label = issuer.isEmpty() ? email : issuer + QLatin1Char(':') + email;
  // "@" and ":" stay literal in the label: issuer "My App" with ann@host gives
  // "My%20App:ann@host".
  QString uri = QStringLiteral("otpauth://totp/") + QString::fromLatin1(QUrl::toPercentEncoding(label, "@:")) +
                QStringLiteral("?secret=") + secret;
  if (!issuer.isEmpty()) uri += QStringLiteral("&issuer=") + QString::fromLatin1(QUrl::toPercentEncoding(issuer));
  Json totp = Json::object();
  totp["qr_code"] = "";
  totp["secret"] = toStd(secret);
  totp["uri"] = toStd(uri);
  Json answer = Json::object();
  answer["id"] = toStd(id);
  answer["type"] = "totp";
  answer["totp"] = totp;
  if (!friendlyName.isEmpty()) answer["friendly_name"] = toStd(friendlyName);
  return answer;
}

// Accepts unverified factors as well, because completing an enrolment goes through a challenge
// too.
Json MfaService::challenge(const QString &userId, const QString &factorId) {
  if (_db.query(QStringLiteral("SELECT 1 FROM auth_factors WHERE id = ? AND user_id = ?"), {factorId, userId}).empty())
    throw factorNotFound();
  const QString id = newUuid();
  const int64_t now = nowSeconds();
  // Clears expired challenges of all users. The bound matches the one in verify(): a challenge
  // aged exactly challengeSeconds is kept here and still accepted there.
  _db.query(QStringLiteral("DELETE FROM auth_challenges WHERE created_at < ?"), {now - challengeSeconds});
  _db.query(QStringLiteral("INSERT INTO auth_challenges (id, factor_id, created_at) VALUES (?, ?, ?)"), {id, factorId, now});
  Json answer = Json::object();
  answer["id"] = toStd(id);
  answer["type"] = "totp";
  answer["expires_at"] = now + challengeSeconds;
  return answer;
}

// Counts failures over a sliding minute: one recorded at second 100 counts through 159 and is
// deleted at 160. As old rows go first, the count needs no time condition. Success does not reset
// it.
void MfaService::refuseWhenLimited(const QString &userId) {
  const int64_t now = nowSeconds();
  _db.query(QStringLiteral("DELETE FROM auth_mfa_failures WHERE at <= ?"), {now - 60});
  const auto rows = _db.query(QStringLiteral("SELECT COUNT(*) FROM auth_mfa_failures WHERE user_id = ?"), {userId});
  if (std::get<int64_t>(rows.front()[0]) >= failuresPerMinute)
    throw AuthFailure{429, QStringLiteral("over_request_rate_limit"),
                      QStringLiteral("Too many attempts. Please wait a minute and try again.")};
}

void MfaService::recordFailure(const QString &userId) {
  _db.query(QStringLiteral("INSERT INTO auth_mfa_failures (user_id, at) VALUES (?, ?)"), {userId, nowSeconds()});
}

// Returns normally when the code is accepted and throws otherwise. Factor, challenge and rate
// limit are checked before the challenge is spent, so a caller refused by the limit can still use
// it once the minute has passed.
void MfaService::verify(const QString &userId, const QString &factorId, const QString &challengeId, const QString &code) {
  const auto factors = _db.query(
      QStringLiteral("SELECT secret, last_step FROM auth_factors WHERE id = ? AND user_id = ?"), {factorId, userId});
  if (factors.empty()) throw factorNotFound();
  const int64_t now = nowSeconds();
  const auto challenges = _db.query(QStringLiteral("SELECT created_at FROM auth_challenges WHERE id = ? AND factor_id = ?"),
                                    {challengeId, factorId});
  if (challenges.empty() || std::get<int64_t>(challenges.front()[0]) < now - challengeSeconds)
    throw AuthFailure{422, QStringLiteral("mfa_challenge_expired"), QStringLiteral("Challenge has expired or does not exist")};
  refuseWhenLimited(userId);
  // A challenge answers one attempt, right or wrong.
  _db.query(QStringLiteral("DELETE FROM auth_challenges WHERE id = ?"), {challengeId});

  const std::optional<QString> key = _box.open(std::get<QString>(factors.front()[0]));
  if (!key) throw AuthFailure{500, QStringLiteral("unexpected_failure"), QStringLiteral("The factor's key cannot be read")};
  const QByteArray secret = base32Decode(*key);
  const int64_t lastStep = std::get<int64_t>(factors.front()[1]);
  const QByteArray given = code.trimmed().toLatin1();
  const int64_t current = totpStep(now);
  // One step of drift either way; every candidate is compared, so the time does not tell which matched.
  int64_t matched = -1;
  // A step must be later than the last accepted one, so a code works once. With last_step 100 and
  // current step 101, candidates are 100, 101 and 102, and the code of 100 is refused although it
  // matches. The comparison stands before && so that it runs for every step.
  for (int64_t step = current - 1; step <= current + 1; ++step)
    if (constantTimeEquals(totpCode(secret, step).toLatin1(), given) && step > lastStep) matched = step;
  if (matched < 0) {
    recordFailure(userId);
    throw invalidCode();
  }
  // The same update completes an enrolment and records a later sign-in; storing the matched step
  // is what blocks its reuse.
  _db.query(QStringLiteral("UPDATE auth_factors SET status = 'verified', last_step = ? WHERE id = ?"), {matched, factorId});
}

void MfaService::unenroll(const QString &userId, const QString &factorId) {
  if (_db.query(QStringLiteral("SELECT 1 FROM auth_factors WHERE id = ? AND user_id = ?"), {factorId, userId}).empty())
    throw factorNotFound();
  _db.query(QStringLiteral("DELETE FROM auth_challenges WHERE factor_id = ?"), {factorId});
  _db.query(QStringLiteral("DELETE FROM auth_factors WHERE id = ?"), {factorId});
}

// Replaces the user's whole set, so earlier codes stop working. The plain codes exist only in the
// returned list; the table gets digests.
QStringList MfaService::generateRecoveryCodes(const QString &userId) {
  // 32 characters, without the easily confused I, O, 0 and 1. As 256 is a multiple of 32, the
  // remainder of a random byte picks each equally often.
  static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QStringList codes;
  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("DELETE FROM auth_recovery_codes WHERE user_id = ?"), {userId});
  for (int i = 0; i < recoveryCodeCount; ++i) {
    const QByteArray random = randomBytes(10);
    QString code;
    for (int j = 0; j < 10; ++j) {
      if (j == 5) code += QLatin1Char('-');
      // The cast matters where char is signed: byte 0xFD would be -3 and index before the array,
      // while as 253 it gives 253 % 32 = 29, the character "7".
      code += QLatin1Char(alphabet[uint8_t(random[j]) % 32]);
    }
    codes << code;
    _db.query(QStringLiteral("INSERT INTO auth_recovery_codes (user_id, digest) VALUES (?, ?)"),
              {userId, QString::fromLatin1(recoveryDigest(userId, code))});
  }
  transaction.commit();
  return codes;
}

// Spends one code and removes all the user's factors, so that someone who lost the authenticator
// can enrol again. The other unused codes remain valid.
void MfaService::redeemRecoveryCode(const QString &userId, const QString &code) {
  refuseWhenLimited(userId);
  const QByteArray given = recoveryDigest(userId, code);
  const auto rows =
      _db.query(QStringLiteral("SELECT rowid, digest FROM auth_recovery_codes WHERE user_id = ? AND used = 0"), {userId});
  std::optional<int64_t> matched;
  // Runs through all rows even after a match, so the time taken does not reveal which one matched.
  for (const SqlRow &row : rows)
    if (constantTimeEquals(std::get<QString>(row[1]).toLatin1(), given)) matched = std::get<int64_t>(row[0]);
  if (!matched) {
    recordFailure(userId);
    throw AuthFailure{400, QStringLiteral("invalid_recovery_code"), QStringLiteral("Invalid or already used recovery code")};
  }
  // One transaction, so a code is not marked used while the factors it should remove stay behind.
  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("UPDATE auth_recovery_codes SET used = 1 WHERE rowid = ?"), {*matched});
  // Challenges go before factors, because the subquery finds them through the factor rows; the
  // other way round they would be left over.
  _db.query(QStringLiteral("DELETE FROM auth_challenges WHERE factor_id IN (SELECT id FROM auth_factors WHERE user_id = ?)"), {userId});
  _db.query(QStringLiteral("DELETE FROM auth_factors WHERE user_id = ?"), {userId});
  transaction.commit();
}

void MfaService::clearRecoveryCodes(const QString &userId) {
  _db.query(QStringLiteral("DELETE FROM auth_recovery_codes WHERE user_id = ?"), {userId});
}

// Removes factors, challenges and recovery codes together. Failure rows stay and age out in
// refuseWhenLimited(), so this does not lift a rate limit.
void MfaService::removeAll(const QString &userId) {
  SqlTransaction transaction(_db);
  _db.query(QStringLiteral("DELETE FROM auth_challenges WHERE factor_id IN (SELECT id FROM auth_factors WHERE user_id = ?)"), {userId});
  _db.query(QStringLiteral("DELETE FROM auth_factors WHERE user_id = ?"), {userId});
  _db.query(QStringLiteral("DELETE FROM auth_recovery_codes WHERE user_id = ?"), {userId});
  transaction.commit();
}

}  // namespace localbackend
