/*
 * Seals and opens byte blobs with AES-256-GCM through OpenSSL, and turns a password into a key
 * with Argon2id. The sealing and opening functions must agree on one layout: nonce at offset 0,
 * tag at 12, ciphertext from 28. The additional data is authenticated but not stored in the blob,
 * so the opener has to supply the same bytes again. Sealing and key derivation throw on failure,
 * while a blob that does not open gives none; a key of the wrong length throws in both directions.
 */
#include "app/backup/backup_crypto.h"

#include <argon2.h>
#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace detail_backup_crypto {
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;
CipherContext newContext() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }
const unsigned char *bytes(QByteArrayView v) { return reinterpret_cast<const unsigned char *>(v.data()); }
unsigned char *bytes(QByteArray &v) { return reinterpret_cast<unsigned char *>(v.data()); }
}  // namespace detail_backup_crypto

namespace backup_crypto {
using namespace detail_backup_crypto;

QByteArray randomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  if (RAND_bytes(bytes(out), count) != 1) throw std::runtime_error("geen veilige willekeurige bytes");
  return out;
}

QByteArray deriveKey(const QString &secret, const QByteArray &salt) {
  const QByteArray password = secret.toUtf8();
  QByteArray key(keyBytes, Qt::Uninitialized);
  const int result = argon2id_hash_raw(passes, memoryKiB, lanes, password.constData(), size_t(password.size()),
                                       salt.constData(), size_t(salt.size()), key.data(), size_t(key.size()));
  if (result != ARGON2_OK) throw std::runtime_error(argon2_error_message(result));
  return key;
}

QByteArray sealRawAad(const QByteArray &key, QByteArrayView plain, const QByteArray &aad) {
  if (key.size() != keyBytes) throw std::invalid_argument("sleutel is geen 32 bytes");
  QByteArray blob(blobOverhead + plain.size(), Qt::Uninitialized);
  // Each call draws a fresh nonce, because GCM loses its protection when a nonce repeats under the
  // same key.
  QByteArray nonce = randomBytes(12);
  std::copy(nonce.begin(), nonce.end(), blob.begin());
  CipherContext ctx = newContext();
  int written = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1;
  // A null output buffer tells GCM that these bytes are additional data; they must go in before
  // any plaintext.
  if (ok && !aad.isEmpty()) ok = EVP_EncryptUpdate(ctx.get(), nullptr, &written, bytes(aad), int(aad.size())) == 1;
  if (ok && !plain.isEmpty())
    ok = EVP_EncryptUpdate(ctx.get(), bytes(blob) + blobOverhead, &written, bytes(plain), int(plain.size())) == 1;
  if (ok) ok = EVP_EncryptFinal_ex(ctx.get(), bytes(blob) + blobOverhead + plain.size(), &written) == 1;
  // The tag exists only after the final call; it fills bytes 12 to 27, left open until now.
  if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, bytes(blob) + 12) == 1;
  if (!ok) throw std::runtime_error("versleutelen mislukt");
  return blob;
}

std::optional<QByteArray> openRawAad(const QByteArray &key, QByteArrayView blob, const QByteArray &aad) {
  if (key.size() != keyBytes) throw std::invalid_argument("sleutel is geen 32 bytes");
  if (blob.size() < blobOverhead) return std::nullopt;
  const qsizetype length = blob.size() - blobOverhead;
  QByteArray plain(length, Qt::Uninitialized);
  // A copy, because the control call takes a non-const pointer and the blob is a read-only view.
  QByteArray tag(blob.data() + 12, 16);
  CipherContext ctx = newContext();
  int written = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(blob)) == 1;
  if (ok && !aad.isEmpty()) ok = EVP_DecryptUpdate(ctx.get(), nullptr, &written, bytes(aad), int(aad.size())) == 1;
  if (ok && length > 0)
    ok = EVP_DecryptUpdate(ctx.get(), bytes(plain), &written, bytes(blob) + blobOverhead, int(length)) == 1;
  if (ok) ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, bytes(tag)) == 1;
  // The final call compares the tag. What was decrypted before it is unverified, so the plaintext
  // is returned only after this succeeds.
  if (ok) ok = EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &written) == 1;
  if (!ok) return std::nullopt;
  return plain;
}

}  // namespace backup_crypto
