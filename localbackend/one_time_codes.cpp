/*
 * Issues and redeems mailed codes, keeping one row per address and kind in `auth_codes`. `send`
 * first passes `throttle`, then stores the code's digest with its expiry and payload, and last
 * hands the plain code to the outbox. `redeem` asks the limiter before it reads the row, then
 * checks expiry, tries and digest in that order. Failures are counted both in the row and in the
 * limiter; the limiter's count outlives the row.
 */
#include "localbackend/one_time_codes.h"

#include <QCryptographicHash>

#include "localbackend/attempt_limiter.h"
#include "localbackend/auth_failure.h"
#include "localbackend/outbox.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/token_signer.h"
#include "localbackend/totp.h"

namespace localbackend {

namespace {

// Sends and wrong tries are counted apart, so asking for codes does not use up the tries at
// redeeming them.
const QString codeSentKind = QStringLiteral("code-sent");
const QString codeFailedKind = QStringLiteral("code-failed");

// The address is hashed with the code, so equal codes of two addresses give different digests. Its
// spelling counts: `redeem` must get the address exactly as `send` did.
QString codeDigest(const QString &email, const QString &code) {
  return QString::fromLatin1(QCryptographicHash::hash((email + QLatin1Char(':') + code).toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

OneTimeCodes::OneTimeCodes(SqliteDb &db, ServerClock &clock, AttemptLimiter &limiter, Outbox &outbox)
    : _db(db), _clock(clock), _limiter(limiter), _outbox(outbox) {
  _db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS auth_codes (email TEXT NOT NULL, kind TEXT NOT NULL, digest TEXT NOT NULL,"
                          " expires_at INTEGER NOT NULL, attempts INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (email, kind));"));
  // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so a missing `payload` column is
  // added here. The second field of a `table_info` row is the column's name.
  QStringList columns;
  for (const SqlRow &row : _db.query(QStringLiteral("PRAGMA table_info(auth_codes)"))) columns << std::get<QString>(row[1]);
  if (!columns.contains(QStringLiteral("payload"))) _db.exec(QStringLiteral("ALTER TABLE auth_codes ADD COLUMN payload TEXT;"));
}

void OneTimeCodes::throttle(const QString &email, const QString &kind) {
  // The pause is per kind of mail (a recovery right after a sign-up is fine); the hourly count
  // covers them all, as do the wrong tries.
  const QString kindKey = email + QLatin1Char(':') + kind;
  // Both limits are asked before anything is recorded, so a refused request does not lengthen the
  // wait.
  std::optional<int64_t> wait = _limiter.waitFor(codeSentKind, kindKey, 1, resendSeconds);
  if (!wait) wait = _limiter.waitFor(codeSentKind, email, sendsPerHour, 3600);
  if (wait)
    throw AuthFailure{429, QStringLiteral("over_email_send_rate_limit"),
                      QStringLiteral("For security purposes, you can only request this after %1 seconds.").arg(*wait)};
  _limiter.record(codeSentKind, kindKey);
  _limiter.record(codeSentKind, email);
}

void OneTimeCodes::send(const QString &email, const QString &kind, const Json &payload) {
  throttle(email, kind);
  const QByteArray random = randomBytes(8);
  uint64_t n = 0;
  for (const char c : random) n = (n << 8) | uint8_t(c);
  // The remainder is padded to six digits: n = 5000042 gives 42, mailed as "000042". With 64
  // random bits the remainder's bias is negligible.
  const QString code = QStringLiteral("%1").arg(n % 1'000'000u, 6, 10, QLatin1Char('0'));
  // The primary key (email, kind) makes this overwrite the earlier code and start its tries at 0.
  // A null payload is stored as SQL NULL, which `redeem` answers as a null Json.
  _db.query(QStringLiteral("INSERT OR REPLACE INTO auth_codes (email, kind, digest, expires_at, attempts, payload)"
                           " VALUES (?, ?, ?, ?, 0, ?)"),
            {email, kind, codeDigest(email, code), int64_t(_clock.now().micros() / 1'000'000 + validSeconds),
             payload.is_null() ? SqlValue() : SqlValue(fromStd(jsonText(payload)))});
  _outbox.deliver(email, kind, code);
}

Json OneTimeCodes::redeem(const QString &email, const QString &kind, const QString &code) {
  // During the wait even the right code is refused. Seconds are rounded up to minutes: 61 gives
  // (61 + 59) / 60 = 2.
  if (const auto wait = _limiter.waitFor(codeFailedKind, email, failuresPerHour, 3600))
    throw AuthFailure{429, QStringLiteral("over_request_rate_limit"),
                      QStringLiteral("Too many attempts. Please try again in %1 minutes.").arg((*wait + 59) / 60)};
  const auto rows = _db.query(QStringLiteral("SELECT digest, expires_at, attempts, payload FROM auth_codes WHERE email = ? AND kind = ?"),
                              {email, kind});
  // An address without a code fails and counts just as a wrong code does, so the answer does not
  // tell them apart.
  if (rows.empty()) {
    _limiter.record(codeFailedKind, email);
    throw otpFailure();
  }
  const int64_t now = _clock.now().micros() / 1'000'000;
  // A code still works in the very second it expires. After five wrong tries `attempts` is 5, so
  // the sixth try deletes the row even if its code is right.
  if (std::get<int64_t>(rows.front()[1]) < now || std::get<int64_t>(rows.front()[2]) >= triesPerCode) {
    _db.query(QStringLiteral("DELETE FROM auth_codes WHERE email = ? AND kind = ?"), {email, kind});
    _limiter.record(codeFailedKind, email);
    throw otpFailure();
  }
  if (!constantTimeEquals(std::get<QString>(rows.front()[0]).toLatin1(), codeDigest(email, code).toLatin1())) {
    _db.query(QStringLiteral("UPDATE auth_codes SET attempts = attempts + 1 WHERE email = ? AND kind = ?"), {email, kind});
    _limiter.record(codeFailedKind, email);
    throw otpFailure();
  }
  // Deleted before the payload is answered, so a second redeem finds no row.
  _db.query(QStringLiteral("DELETE FROM auth_codes WHERE email = ? AND kind = ?"), {email, kind});
  const QString *payload = std::get_if<QString>(&rows.front()[3]);
  return payload ? parseJson(payload->toStdString(), false) : Json();
}

}  // namespace localbackend
