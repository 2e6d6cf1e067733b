/*
 * Computes six-digit time-based codes from a shared secret and converts such secrets to and from
 * Base32 text. A caller turns the time into a step with totpStep and passes that step to totpCode.
 */
#include "localbackend/totp.h"

#include <QMessageAuthenticationCode>
#include <openssl/crypto.h>

namespace localbackend {

namespace detail_totp {
const char base32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

QString base32Encode(const QByteArray &bytes) {
  QString out;
  uint32_t buffer = 0;
  int bits = 0;
  for (const char c : bytes) {
    buffer = (buffer << 8) | uint8_t(c);
    bits += 8;
    while (bits >= 5) {
      out += QLatin1Char(detail_totp::base32Alphabet[(buffer >> (bits - 5)) & 31]);
      bits -= 5;
    }
  }
  // The last bits are padded with zeros on the right: byte 0x66 gives 01100 (M), then 110 becomes
  // 11000 (Y), so "MY".
  if (bits > 0) out += QLatin1Char(detail_totp::base32Alphabet[(buffer << (5 - bits)) & 31]);
  return out;
}

QByteArray base32Decode(const QString &text) {
  QByteArray out;
  uint32_t buffer = 0;
  int bits = 0;
  for (const QChar ch : text) {
    if (ch == QLatin1Char(' ') || ch == QLatin1Char('=')) continue;
    const char c = char(ch.toUpper().toLatin1());
    // A character outside Latin-1 becomes 0, which strchr would find at the alphabet's terminator,
    // hence the test first.
    const char *at = c ? strchr(detail_totp::base32Alphabet, c) : nullptr;
    if (!at) return {};
    buffer = (buffer << 5) | uint32_t(at - detail_totp::base32Alphabet);
    bits += 5;
    if (bits >= 8) {
      out += char((buffer >> (bits - 8)) & 0xff);
      bits -= 8;
    }
  }
  return out;
}

int64_t totpStep(int64_t unixSeconds) { return unixSeconds / totpStepSeconds; }

QString totpCode(const QByteArray &secret, int64_t step) {
  // The step is hashed as eight bytes, most significant first.
  QByteArray counter(8, '\0');
  for (int i = 7; i >= 0; --i) {
    counter[i] = char(step & 0xff);
    step >>= 8;
  }
  const QByteArray mac = QMessageAuthenticationCode::hash(counter, secret, QCryptographicHash::Sha1);
  // The low four bits give an offset of 0 to 15, so the four bytes read end at index 18 at most,
  // within SHA-1's 20.
  const int offset = mac[mac.size() - 1] & 0x0f;
  const uint32_t binary = (uint32_t(uint8_t(mac[offset]) & 0x7f) << 24) | (uint32_t(uint8_t(mac[offset + 1])) << 16) |
                          (uint32_t(uint8_t(mac[offset + 2])) << 8) | uint32_t(uint8_t(mac[offset + 3]));
  // The modulus must match totpDigits; a remainder of 1234 becomes "001234".
  return QStringLiteral("%1").arg(binary % 1'000'000u, totpDigits, 10, QLatin1Char('0'));
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace localbackend
