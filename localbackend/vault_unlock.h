#pragma once
// The edge function "vault-unlock": peppers a PIN key ({"dk": Base64} answers {"pdk": Base64},
// the same for the same user and key) and clears the attempt count ({"action": "reset"}). The
// pepper is this installation's own key, kept owner-only in the data folder, never sent out: a
// stolen key row alone cannot be tried against PINs offline. Too many PIN keys without a reset
// answer 429 {"error": "locked", "locked_until"} until the oldest attempt leaves the window;
// beyond that, a daily number of PIN keys that no reset clears keeps a caller who resets after
// every guess from trying all PINs.
#include <QByteArray>

#include "localbackend/attempt_limiter.h"
#include "localbackend/caller.h"
#include "localbackend/server_request.h"

namespace localbackend {

class ServerClock;
class SqliteDb;

class VaultUnlock {
 public:
  static constexpr int attemptsPerWindow = 5;
  static constexpr int64_t windowSeconds = 15 * 60;
  static constexpr int attemptsPerDay = 50;

  VaultUnlock(SqliteDb &db, ServerClock &clock, QByteArray pepper);

  ServerResponse handle(const Json &body, const Caller &caller);

 private:
  ServerResponse lockedAnswer(int64_t waitSeconds) const;

  ServerClock &_clock;
  AttemptLimiter _attempts;
  QByteArray _pepper;
};

}  // namespace localbackend
