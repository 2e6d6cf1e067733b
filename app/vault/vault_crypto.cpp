#include "app/vault/vault_crypto.h"

#include <QtConcurrent/QtConcurrentRun>
#include <argon2.h>
#include <array>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <qcoro/qcorofuture.h>
#include <sys/mman.h>

#include "app/vault/vault_errors.h"

namespace detail_vault_crypto {

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter>;

// Argon2's 19 MiB work area is mapped and unmapped directly: through malloc its release would
// raise the allocator's mapping threshold, so that every later buffer below 19 MiB (a backup's
// 4 MiB pieces) stays in the heap once freed instead of going back to the system.
int mapWorkArea(uint8_t **memory, size_t bytes) {
  void *area = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return ARGON2_MEMORY_ALLOCATION_ERROR;
  *memory = static_cast<uint8_t *>(area);
  return ARGON2_OK;
}

void unmapWorkArea(uint8_t *memory, size_t bytes) { ::munmap(memory, bytes); }

auto bytes(const QByteArray &b) { return reinterpret_cast<const unsigned char *>(b.constData()); }
auto bytes(QByteArray &b) { return reinterpret_cast<unsigned char *>(b.data()); }

// The one cipher description, looked up once and shared by every call.
const EVP_CIPHER *aes() {
  static const EVP_CIPHER *cipher = EVP_aes_256_gcm();
  return cipher;
}

// The value of each standard Base64 symbol; -1 for every other character ("=" is handled apart).
constexpr std::array<int8_t, 128> base64Values = [] {
  std::array<int8_t, 128> values{};
  values.fill(-1);
  const char *alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i) values[size_t(alphabet[i])] = int8_t(i);
  return values;
}();

void checkKey(const VaultKey &key) {
  if (key.bytes().size() != VaultCrypto::keySize)
    throw VaultCryptoError(VaultCryptoError::Kind::argument, "the key is not 32 bytes long");
}

}  // namespace detail_vault_crypto

using namespace detail_vault_crypto;

// A deep copy, so that wiping it cannot touch a buffer shared with someone else.
VaultKey::VaultKey(const QByteArray &bytes) : _bytes(bytes.constData(), bytes.size()) {}

VaultKey::~VaultKey() {
  if (!_bytes.isEmpty()) OPENSSL_cleanse(const_cast<char *>(_bytes.constData()), size_t(_bytes.size()));
}

bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size()) return false;
  return a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray VaultCrypto::randomBytes(int count) {
  QByteArray out(count, '\0');
  if (count > 0 && RAND_bytes(bytes(out), count) != 1) throw std::runtime_error("no secure random bytes");
  return out;
}

VaultKeyPtr VaultCrypto::newKey() {
  QByteArray raw = randomBytes(keySize);
  VaultKeyPtr key = keyFromBytes(raw);
  OPENSSL_cleanse(raw.data(), size_t(raw.size()));
  return key;
}

VaultKeyPtr VaultCrypto::keyFromBytes(const QByteArray &raw) { return std::make_shared<const VaultKey>(raw); }

VaultKeyPtr VaultCrypto::deriveKeyNow(const QString &secret, const QByteArray &salt) {
  QByteArray password = secret.toUtf8();
  QByteArray out(keySize, '\0');
  // The work area is taken for this one call and given back on every path.
  argon2_context context{};
  context.out = reinterpret_cast<uint8_t *>(out.data());
  context.outlen = uint32_t(out.size());
  context.pwd = reinterpret_cast<uint8_t *>(password.data());
  context.pwdlen = uint32_t(password.size());
  context.salt = reinterpret_cast<uint8_t *>(const_cast<char *>(salt.constData()));
  context.saltlen = uint32_t(salt.size());
  context.t_cost = argonPasses;
  context.m_cost = argonMemoryKiB;
  context.lanes = argonLanes;
  context.threads = argonLanes;
  context.version = ARGON2_VERSION_13;
  context.allocate_cbk = &mapWorkArea;
  context.free_cbk = &unmapWorkArea;
  context.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&context, Argon2_id);
  OPENSSL_cleanse(password.data(), size_t(password.size()));
  if (rc != ARGON2_OK) throw std::runtime_error(argon2_error_message(rc));
  VaultKeyPtr key = keyFromBytes(out);
  OPENSSL_cleanse(out.data(), size_t(out.size()));
  return key;
}

QCoro::Task<VaultKeyPtr> VaultCrypto::deriveKey(QString secret, QByteArray salt) {
  QFuture<VaultKeyPtr> running = QtConcurrent::run(&VaultCrypto::deriveKeyNow, secret, salt);
  co_return co_await running;
}

QByteArray VaultCrypto::sealRawAad(const VaultKey &key, const QByteArray &plain, const QByteArray &aad) {
  checkKey(key);
  const QByteArray nonce = randomBytes(nonceSize);
  QByteArray tag(tagSize, '\0');
  QByteArray cipherText(plain.size(), '\0');
  Cipher c(EVP_CIPHER_CTX_new());
  int length = 0, final = 0;
  const bool ok = c && EVP_EncryptInit_ex(c.get(), aes(), nullptr, nullptr, nullptr) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) == 1 &&
                  EVP_EncryptInit_ex(c.get(), nullptr, nullptr, bytes(key.bytes()), bytes(nonce)) == 1 &&
                  (aad.isEmpty() || EVP_EncryptUpdate(c.get(), nullptr, &length, bytes(aad), int(aad.size())) == 1) &&
                  EVP_EncryptUpdate(c.get(), bytes(cipherText), &length, bytes(plain), int(plain.size())) == 1 &&
                  EVP_EncryptFinal_ex(c.get(), bytes(cipherText) + length, &final) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) == 1;
  if (!ok) throw std::runtime_error("sealing failed");
  return nonce + tag + cipherText;
}

QString VaultCrypto::seal(const VaultKey &key, const QByteArray &plain) {
  return QString::fromLatin1(sealRaw(key, plain).toBase64());
}

QByteArray VaultCrypto::openRawAad(const VaultKey &key, QByteArray blob, const QByteArray &aad) {
  if (blob.size() < overhead) throw VaultCryptoError(VaultCryptoError::Kind::format, "the sealed data is too short");
  checkKey(key);
  // Opened where it lies: the ciphertext becomes the plain text in the same buffer, and the nonce
  // and tag in front are dropped without moving it.
  unsigned char *data = bytes(blob);
  unsigned char tag[tagSize];
  std::memcpy(tag, data + nonceSize, tagSize);
  unsigned char *text = data + overhead;
  const int textLength = int(blob.size() - overhead);
  Cipher c(EVP_CIPHER_CTX_new());
  int length = 0, final = 0;
  if (!c || EVP_DecryptInit_ex(c.get(), aes(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1 ||
      EVP_DecryptInit_ex(c.get(), nullptr, nullptr, bytes(key.bytes()), data) != 1)
    throw std::runtime_error("opening failed");
  const bool ok = (aad.isEmpty() || EVP_DecryptUpdate(c.get(), nullptr, &length, bytes(aad), int(aad.size())) == 1) &&
                  EVP_DecryptUpdate(c.get(), text, &length, text, textLength) == 1 &&
                  EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag) == 1 &&
                  EVP_DecryptFinal_ex(c.get(), text + length, &final) == 1;
  if (!ok) {
    OPENSSL_cleanse(text, size_t(textLength));
    throw VaultCryptoError(VaultCryptoError::Kind::authentication, "the sealed data does not open with this key");
  }
  blob.remove(0, overhead);
  return blob;
}

QByteArray VaultCrypto::unb64(const QString &text) {
  // Standard Base64 only: a multiple of four symbols of the standard alphabet, "=" only as the last
  // one or two. Checked and decoded in one pass, since every opened vault note comes this way.
  const auto fail = [] { return VaultCryptoError(VaultCryptoError::Kind::format, "not standard Base64"); };
  const qsizetype n = text.size();
  if (n % 4 != 0) throw fail();
  const char16_t *in = reinterpret_cast<const char16_t *>(text.utf16());
  const qsizetype padding = n == 0 || in[n - 1] != u'=' ? 0 : in[n - 2] == u'=' ? 2 : 1;
  // Negative for every character outside the alphabet, also those beyond 127.
  const auto value = [](char16_t ch) -> int { return base64Values[ch & 0x7f] | -int(ch >> 7); };
  QByteArray out(n / 4 * 3 - padding, Qt::Uninitialized);
  char *o = out.data();
  const qsizetype whole = padding ? n - 4 : n;
  for (qsizetype at = 0; at < whole; at += 4) {
    const int a = value(in[at]), b = value(in[at + 1]), c = value(in[at + 2]), d = value(in[at + 3]);
    if ((a | b | c | d) < 0) throw fail();
    const uint32_t group = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
    o[0] = char(group >> 16);
    o[1] = char(group >> 8);
    o[2] = char(group);
    o += 3;
  }
  if (padding) {
    const int a = value(in[n - 4]), b = value(in[n - 3]), c = padding == 2 ? 0 : value(in[n - 2]);
    if ((a | b | c) < 0) throw fail();
    const uint32_t group = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6;
    *o++ = char(group >> 16);
    if (padding == 1) *o = char(group >> 8);
  }
  return out;
}

VaultKeyPtr VaultCrypto::unwrapKey(const VaultKey &wrapping, const QString &wrapped) {
  QByteArray raw = open(wrapping, wrapped);
  VaultKeyPtr key = keyFromBytes(raw);
  OPENSSL_cleanse(raw.data(), size_t(raw.size()));
  return key;
}

QString VaultCrypto::makeRecoveryCode() {
  const QByteArray raw = randomBytes(20);
  QString code;
  for (int i = 0; i < raw.size(); ++i) {
    if (i > 0 && i % 4 == 0) code += QLatin1Char('-');
    code += QLatin1Char(recoveryAlphabet[static_cast<unsigned char>(raw[i]) % 32]);
  }
  return code;
}
