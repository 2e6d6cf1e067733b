#pragma once
// Counts attempts of one kind per key (an address, an account) over a sliding window, so that
// guessing a code or a password, or having mail sent, cannot go faster than a person would.
// Kept in the database: a restart of the server does not reset a count.
#include <QString>
#include <cstdint>
#include <optional>

namespace localbackend {

class ServerClock;
class SqliteDb;

class AttemptLimiter {
 public:
  AttemptLimiter(SqliteDb &db, ServerClock &clock);

  void record(const QString &kind, const QString &key);
  void clear(const QString &kind, const QString &key);
  // Seconds until fewer than `limit` attempts lie in the window; nothing when fewer already do.
  std::optional<int64_t> waitFor(const QString &kind, const QString &key, int limit, int64_t windowSeconds) const;

 private:
  int64_t nowSeconds() const;

  SqliteDb &_db;
  ServerClock &_clock;
};

}  // namespace localbackend
