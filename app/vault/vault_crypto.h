#pragma once
// The application's symmetric cryptography, stateless: AES-256-GCM sealed blobs (nonce 12 bytes,
// tag 16 bytes, then the ciphertext) and their standard Base64 text form, Argon2id keys from a
// PIN, recovery code or password, random keys, key wrapping and recovery codes.
#include <QByteArray>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

// 32 key bytes, wiped when the last holder lets go (the vault key goes when the vault locks).
class VaultKey {
 public:
  explicit VaultKey(const QByteArray &bytes);
  ~VaultKey();
  VaultKey(const VaultKey &) = delete;
  VaultKey &operator=(const VaultKey &) = delete;
  const QByteArray &bytes() const { return _bytes; }

 private:
  QByteArray _bytes;
};
using VaultKeyPtr = std::shared_ptr<const VaultKey>;

class VaultCrypto {
 public:
  static constexpr int nonceSize = 12;
  static constexpr int tagSize = 16;
  static constexpr int overhead = nonceSize + tagSize;
  static constexpr int keySize = 32;
  static constexpr int saltSize = 16;
  // Argon2id: 19 MiB of 1 KiB blocks, 3 passes, 1 lane (the backup container's header names them).
  static constexpr int argonMemoryKiB = 19456;
  static constexpr int argonPasses = 3;
  static constexpr int argonLanes = 1;
  static constexpr const char *schemeTag = "aesgcm256/argon2id-v1";
  static constexpr const char *recoveryAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

  static QByteArray randomBytes(int count);
  static VaultKeyPtr newKey();
  // No length check: a key of another length fails where it is used.
  static VaultKeyPtr keyFromBytes(const QByteArray &bytes);

  // Argon2id (v1.3, 1 lane, 19 MiB, 3 passes, 32 bytes) of the text's UTF-8 bytes; on a worker.
  static QCoro::Task<VaultKeyPtr> deriveKey(QString secret, QByteArray salt);
  // The same on the calling thread.
  static VaultKeyPtr deriveKeyNow(const QString &secret, const QByteArray &salt);

  static QByteArray sealRawAad(const VaultKey &key, const QByteArray &plain, const QByteArray &aad);
  static QByteArray sealRaw(const VaultKey &key, const QByteArray &plain) { return sealRawAad(key, plain, {}); }
  static QString seal(const VaultKey &key, const QByteArray &plain);
  static QString sealText(const VaultKey &key, const QString &text) { return seal(key, text.toUtf8()); }

  // Throw VaultCryptoError: authentication (wrong key, data or additional data), argument (a key
  // that is not 32 bytes), format (shorter than a blob, or not Base64).
  // Opens in the blob's own buffer (a blob handed over as a temporary is not copied).
  static QByteArray openRawAad(const VaultKey &key, QByteArray blob, const QByteArray &aad);
  static QByteArray openRaw(const VaultKey &key, QByteArray blob) { return openRawAad(key, std::move(blob), {}); }
  static QByteArray unb64(const QString &text);
  static QByteArray open(const VaultKey &key, const QString &text) { return openRaw(key, unb64(text)); }
  static QString openText(const VaultKey &key, const QString &text) { return QString::fromUtf8(open(key, text)); }

  static QString wrapKey(const VaultKey &wrapping, const VaultKey &key) { return seal(wrapping, key.bytes()); }
  static VaultKeyPtr unwrapKey(const VaultKey &wrapping, const QString &wrapped);

  // Five groups of four symbols of the alphabet above, joined by "-".
  static QString makeRecoveryCode();
};

// Equal length and bytes, in time that does not depend on where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
