#pragma once
// The sealed-blob layout of the encrypted backup (12-byte nonce, 16-byte tag, ciphertext; AES-256-GCM)
// and the Argon2id key of a backup password. Slow calls (the key) belong off the interface thread.
#include <QByteArray>
#include <QString>
#include <optional>

namespace backup_crypto {

constexpr int keyBytes = 32;
constexpr int saltBytes = 16;
constexpr int blobOverhead = 28;
// Argon2id parameters; the container's header names them too.
constexpr int memoryKiB = 19456;
constexpr int passes = 3;
constexpr int lanes = 1;

QByteArray randomBytes(int count);
// The 32-byte Argon2id key of the text's UTF-8 bytes and the salt. Throws when derivation fails.
QByteArray deriveKey(const QString &secret, const QByteArray &salt);
QByteArray sealRawAad(const QByteArray &key, QByteArrayView plain, const QByteArray &aad);
// None when the blob does not open (wrong key, changed byte, other additional data, too short).
std::optional<QByteArray> openRawAad(const QByteArray &key, QByteArrayView blob, const QByteArray &aad);

}  // namespace backup_crypto
