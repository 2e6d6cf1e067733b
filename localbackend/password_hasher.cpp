/*
 * Makes and checks Argon2id hashes through the argon2 library, with a fresh 16-byte salt for each
 * hash. The encoded text carries its own costs and salt, so stored hashes can still be checked
 * after the constants below change.
 */
#include "localbackend/password_hasher.h"

#include <argon2.h>
#include <atomic>
#include <stdexcept>

#include "localbackend/token_signer.h"

namespace localbackend {

namespace {

// Modest costs: the server runs on loopback for tests and local use.
constexpr uint32_t timeCost = 2;
// 19456 KiB, so each running check of such a hash takes 19 MiB.
constexpr uint32_t memoryKiB = 19 * 1024;
constexpr uint32_t lanes = 1;
constexpr size_t hashBytes = 32;

std::atomic<quint64> verificationsRun{0};

}  // namespace

QString hashPassword(const QString &password) {
  const QByteArray pwd = password.toUtf8();
  const QByteArray salt = randomBytes(16);
  // The length counts the closing zero byte, at which the conversion to QString below stops.
  const size_t length = argon2_encodedlen(timeCost, memoryKiB, lanes, uint32_t(salt.size()), hashBytes, Argon2_id);
  QByteArray encoded(qsizetype(length), '\0');
  const int rc = argon2id_hash_encoded(timeCost, memoryKiB, lanes, pwd.constData(), size_t(pwd.size()), salt.constData(),
                                       size_t(salt.size()), hashBytes, encoded.data(), length);
  if (rc != ARGON2_OK) throw std::runtime_error(argon2_error_message(rc));
  return QString::fromLatin1(encoded.constData());
}

bool verifyPassword(const QString &password, const QString &encodedHash) {
  // Counted before the outcome is known, so failed checks and malformed hashes count too.
  ++verificationsRun;
  const QByteArray pwd = password.toUtf8();
  return argon2id_verify(encodedHash.toLatin1().constData(), pwd.constData(), size_t(pwd.size())) == ARGON2_OK;
}

quint64 passwordVerifications() { return verificationsRun.load(); }

const QString &decoyPasswordHash() {
  // Made once, on the first call, which therefore costs a whole hash more than later ones.
  static const QString hash = hashPassword(QString::fromLatin1(randomBytes(18).toBase64()));
  return hash;
}

}  // namespace localbackend
