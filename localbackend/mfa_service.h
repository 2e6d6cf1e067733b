#pragma once
// Second factors of the authentication service: TOTP factors (enrol, challenge, verify, remove)
// and the recovery codes that turn two-factor authentication off when the authenticator is lost.
//
// Codes are compared in constant time; a TOTP code is accepted once (a step at or before the last
// accepted one is refused) and failed attempts are limited per account and minute. Recovery codes
// are kept only as digests, TOTP keys only sealed by the data folder's `SecretBox`.
#include <QString>
#include <QStringList>

#include "engine/infra/json.h"

namespace localbackend {

class SecretBox;
class ServerClock;
class SqliteDb;

class MfaService {
 public:
  static constexpr int failuresPerMinute = 5;
  static constexpr int recoveryCodeCount = 10;
  static constexpr int challengeSeconds = 300;

  // Seals any key that an earlier version kept in the clear.
  MfaService(SqliteDb &db, ServerClock &clock, const SecretBox &box);

  // The user's factors as the user object lists them.
  Json factorsJson(const QString &userId) const;
  bool hasVerifiedFactor(const QString &userId) const;
  bool isVerifiedFactor(const QString &userId, const QString &factorId) const;

  // Throw AuthFailure.
  Json enroll(const QString &userId, const QString &email, const QString &issuer, const QString &friendlyName);
  Json challenge(const QString &userId, const QString &factorId);
  // Checks the code against the challenge; the factor is verified from then on.
  void verify(const QString &userId, const QString &factorId, const QString &challengeId, const QString &code);
  void unenroll(const QString &userId, const QString &factorId);

  // New codes replace all earlier ones; answered once, stored only as digests.
  QStringList generateRecoveryCodes(const QString &userId);
  // A matching unused code is used up and every factor and code of the user is removed.
  void redeemRecoveryCode(const QString &userId, const QString &code);
  void clearRecoveryCodes(const QString &userId);
  // Removes every factor and recovery code (an administrator turning two-factor off).
  void removeAll(const QString &userId);

 private:
  void refuseWhenLimited(const QString &userId);
  void recordFailure(const QString &userId);
  int64_t nowSeconds() const;

  SqliteDb &_db;
  ServerClock &_clock;
  const SecretBox &_box;
};

}  // namespace localbackend
