/*
 * Encrypts text into a self-contained string and decrypts it again with the same key. seal() makes
 * a fresh nonce, encrypts, and packs nonce, ciphertext and tag behind a version prefix; open()
 * checks the prefix, cuts the three pieces apart by their fixed sizes and releases the text once
 * the tag has verified. The key is the one piece of state, and its length is checked at
 * construction.
 */
#include "localbackend/secret_box.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

#include "localbackend/token_signer.h"

namespace localbackend {

namespace {

// Twelve bytes is the default GCM nonce length in OpenSSL, so neither direction sets it
// explicitly; another size here would need that call.
constexpr int nonceSize = 12;
constexpr int tagSize = 16;
const QLatin1String prefix("v1:");

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

auto bytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }
auto bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }

}  // namespace

SecretBox::SecretBox(QByteArray key) : _key(std::move(key)) {
  // OpenSSL receives the key as a bare pointer and reads 32 bytes from it, so a shorter key must
  // not get past here.
  if (_key.size() != keySize) throw std::invalid_argument("a secret box needs a 32-byte key");
}

bool SecretBox::isSealed(const QString &text) { return text.startsWith(prefix); }

QString SecretBox::seal(const QString &plain) const {
  // A GCM nonce must not repeat under one key, hence a new one per call; sealing the same text
  // twice gives different results.
  const QByteArray nonce = randomBytes(nonceSize);
  const QByteArray input = plain.toUtf8();
  QByteArray out(input.size(), '\0');
  QByteArray tag(tagSize, '\0');
  Cipher c(EVP_CIPHER_CTX_new());
  int length = 0, final = 0;
  if (!c || EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, bytes(_key), bytes(nonce)) != 1 ||
      EVP_EncryptUpdate(c.get(), bytes(out), &length, bytes(input), int(input.size())) != 1 ||
      EVP_EncryptFinal_ex(c.get(), bytes(out) + length, &final) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) != 1)
    throw std::runtime_error("cannot seal a secret");
  const QByteArray sealed = nonce + out + tag;
  // A 6-byte secret makes 12 + 6 + 16 = 34 bytes, so 48 base64 characters and 51 with the prefix.
  return prefix + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SecretBox::open(const QString &sealed) const {
  if (!isSealed(sealed)) return std::nullopt;
  const QByteArray raw = QByteArray::fromBase64(sealed.mid(prefix.size()).toLatin1());
  if (raw.size() < nonceSize + tagSize) return std::nullopt;
  const QByteArray nonce = raw.left(nonceSize);
  const QByteArray body = raw.mid(nonceSize, raw.size() - nonceSize - tagSize);
  QByteArray tag = raw.right(tagSize);
  QByteArray out(body.size(), '\0');
  Cipher c(EVP_CIPHER_CTX_new());
  int length = 0, final = 0;
  // The tag has to be set before the final step, which compares it; until that succeeds the
  // contents of out are unverified and must not be returned.
  if (!c || EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, bytes(_key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(c.get(), bytes(out), &length, bytes(body), int(body.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(c.get(), bytes(out) + length, &final) != 1)
    return std::nullopt;
  return QString::fromUtf8(out);
}

}  // namespace localbackend
