#pragma once
// HS256 JSON Web Tokens: the access tokens of the authentication service and the tokens of
// signed storage addresses. The secret is generated on first start and kept in the data folder.
#include <QByteArray>
#include <QString>
#include <optional>

#include "engine/infra/json.h"

namespace localbackend {

class TokenSigner {
 public:
  explicit TokenSigner(QByteArray secret) : _secret(std::move(secret)) {}

  // The secret in `dir`/jwt_secret, created with 32 random bytes when missing.
  static QByteArray loadOrCreateSecret(const QString &dir);

  QByteArray sign(const Json &claims) const;
  // The claims of a well-formed token with a valid signature whose "exp" (seconds since the epoch)
  // lies after `nowSeconds`; nothing otherwise.
  std::optional<Json> verify(const QByteArray &token, int64_t nowSeconds) const;
  // An HMAC-SHA-256 of `data` under the secret: a value only this server can derive.
  QByteArray keyedDigest(const QByteArray &data) const { return mac(data); }

 private:
  QByteArray mac(const QByteArray &data) const;
  QByteArray _secret;
};

QByteArray randomBytes(int count);
// A random version-4 identifier in its usual text form.
QString newUuid();

}  // namespace localbackend
