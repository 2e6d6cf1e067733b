#pragma once
// Seals short secrets (the TOTP keys of second factors) for storage: AES-256-GCM under a key kept
// owner-only in the data folder, so a copy of the database alone does not give them away.
#include <QByteArray>
#include <QString>
#include <optional>

namespace localbackend {

class SecretBox {
 public:
  static constexpr int keySize = 32;
  explicit SecretBox(QByteArray key);

  // "v1:" followed by base64 of nonce, ciphertext and tag.
  QString seal(const QString &plain) const;
  // The sealed text's secret; nothing when it was not sealed with this key or was changed.
  std::optional<QString> open(const QString &sealed) const;
  static bool isSealed(const QString &text);

 private:
  QByteArray _key;
};

}  // namespace localbackend
