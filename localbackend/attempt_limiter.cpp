#include "localbackend/attempt_limiter.h"

#include <algorithm>

#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"

namespace localbackend {

namespace {

// Nothing is limited over more than a day; older rows are dropped as new ones come.
constexpr int64_t keptSeconds = 24 * 3600;

}  // namespace

AttemptLimiter::AttemptLimiter(SqliteDb &db, ServerClock &clock) : _db(db), _clock(clock) {
  _db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS auth_attempts (kind TEXT NOT NULL, key TEXT NOT NULL, at INTEGER NOT NULL);"
                          "CREATE INDEX IF NOT EXISTS auth_attempts_key ON auth_attempts (kind, key, at);"));
}

int64_t AttemptLimiter::nowSeconds() const { return _clock.now().micros() / 1'000'000; }

void AttemptLimiter::record(const QString &kind, const QString &key) {
  const int64_t now = nowSeconds();
  _db.query(QStringLiteral("DELETE FROM auth_attempts WHERE at < ?"), {now - keptSeconds});
  _db.query(QStringLiteral("INSERT INTO auth_attempts (kind, key, at) VALUES (?, ?, ?)"), {kind, key, now});
}

void AttemptLimiter::clear(const QString &kind, const QString &key) {
  _db.query(QStringLiteral("DELETE FROM auth_attempts WHERE kind = ? AND key = ?"), {kind, key});
}

std::optional<int64_t> AttemptLimiter::waitFor(const QString &kind, const QString &key, int limit, int64_t windowSeconds) const {
  const int64_t now = nowSeconds();
  // The newest `limit` attempts in the window: the oldest of them must leave it first.
  const auto rows = _db.query(QStringLiteral("SELECT at FROM auth_attempts WHERE kind = ? AND key = ? AND at > ?"
                                             " ORDER BY at DESC LIMIT ?"),
                              {kind, key, now - windowSeconds, int64_t(limit)});
  if (int(rows.size()) < limit) return std::nullopt;
  return std::max<int64_t>(1, std::get<int64_t>(rows.back()[0]) + windowSeconds - now);
}

}  // namespace localbackend
