#pragma once
// The six-digit codes mailed to an address (confirming a sign-up, recovering a password,
// confirming an account at the identity provider). A code is kept only as a digest, used once,
// valid for an hour and for five tries; across all codes of an address at most ten wrong tries an
// hour are answered, and a code of one kind is sent at most once every 45 seconds, codes of all kinds six times an hour, so
// that asking for new codes does not reset the guessing.
#include <QString>

#include "engine/infra/json.h"

namespace localbackend {

class AttemptLimiter;
class Outbox;
class ServerClock;
class SqliteDb;

class OneTimeCodes {
 public:
  static constexpr int64_t validSeconds = 3600;
  static constexpr int triesPerCode = 5;
  static constexpr int failuresPerHour = 10;
  static constexpr int64_t resendSeconds = 45;
  static constexpr int sendsPerHour = 6;

  OneTimeCodes(SqliteDb &db, ServerClock &clock, AttemptLimiter &limiter, Outbox &outbox);

  // Mails a new code that replaces the earlier one of its kind; `payload` travels with it and is
  // handed to whoever redeems it. Throws AuthFailure 429 when the address had codes too recently.
  void send(const QString &email, const QString &kind, const Json &payload = Json());
  // Counts a request for a code that is not sent (an address without an account), so that the
  // answer does not tell the two apart. Throws like `send`.
  void throttle(const QString &email, const QString &kind);
  // Uses up the matching code and answers its payload. Throws AuthFailure: "otp_expired" for a
  // wrong, used or old code, 429 once the address has had too many wrong tries.
  Json redeem(const QString &email, const QString &kind, const QString &code);

 private:
  SqliteDb &_db;
  ServerClock &_clock;
  AttemptLimiter &_limiter;
  Outbox &_outbox;
};

}  // namespace localbackend
