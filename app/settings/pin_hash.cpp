#include "app/settings/pin_hash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace detail_pin_hash {

// Costs of one PIN check: 64 MiB and three passes make each guess of the 10,000 PINs expensive.
constexpr uint32_t timeCost = 3;
constexpr uint32_t memoryCostKiB = 64 * 1024;
constexpr uint32_t parallelism = 1;
constexpr size_t saltLength = 16;
constexpr size_t hashLength = 32;
// The fixed prefix of the earlier form, the same in every installation and in every client of an
// account (a hash another client stored must open here). This app never stored that form itself.
constexpr const char *legacyPrefix = "velantro-pin:";

bool isHexDigest(const QString &text) {
  if (text.size() != 64) return false;
  for (QChar c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  return true;
}

}  // namespace detail_pin_hash

QString hashPinEncoded(const QString &pin) {
  using namespace detail_pin_hash;
  const QByteArray secret = pin.trimmed().toUtf8();
  unsigned char salt[saltLength];
  if (RAND_bytes(salt, static_cast<int>(saltLength)) != 1) throw std::runtime_error("no random salt");
  const size_t encodedLength =
      argon2_encodedlen(timeCost, memoryCostKiB, parallelism, saltLength, hashLength, Argon2_id);
  std::vector<char> encoded(encodedLength);
  const int result = argon2id_hash_encoded(timeCost, memoryCostKiB, parallelism, secret.constData(),
                                           static_cast<size_t>(secret.size()), salt, saltLength, hashLength,
                                           encoded.data(), encoded.size());
  if (result != ARGON2_OK) throw std::runtime_error(argon2_error_message(result));
  return QString::fromLatin1(encoded.data());
}

bool verifyPinEncoded(const QString &stored, const QString &pin) {
  if (stored.startsWith(QLatin1String("$argon2id$"))) {
    const QByteArray encoded = stored.toLatin1();
    const QByteArray secret = pin.trimmed().toUtf8();
    return argon2id_verify(encoded.constData(), secret.constData(), static_cast<size_t>(secret.size())) == ARGON2_OK;
  }
  if (!isLegacyPinHash(stored)) return false;
  const QByteArray expected = legacyPinHash(pin).toLatin1();
  const QByteArray actual = stored.toLatin1();
  return CRYPTO_memcmp(expected.constData(), actual.constData(), static_cast<size_t>(expected.size())) == 0;
}

QString legacyPinHash(const QString &pin) {
  const QByteArray input = QByteArray(detail_pin_hash::legacyPrefix) + pin.trimmed().toUtf8();
  return QString::fromLatin1(QCryptographicHash::hash(input, QCryptographicHash::Sha256).toHex());
}

bool isLegacyPinHash(const QString &stored) { return detail_pin_hash::isHexDigest(stored); }
