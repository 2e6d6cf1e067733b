/*
 * Signs JSON claims into three-part HS256 tokens and checks such tokens again. Signing and
 * checking run the same HMAC over the encoded header and payload, so a token passes only under the
 * secret that signed it. That secret has to outlive a restart, which is why it is read back from
 * disk before a new one is made.
 */
#include "localbackend/token_signer.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace localbackend {

namespace {

constexpr auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

}  // namespace

QByteArray randomBytes(int count) {
  QByteArray out(count, '\0');
  // A failure throws, so that no caller goes on with the zero bytes the array was filled with.
  if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), count) != 1)
    throw std::runtime_error("no random bytes");
  return out;
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray TokenSigner::loadOrCreateSecret(const QString &dir) {
  QFile file(QDir(dir).filePath(QStringLiteral("jwt_secret")));
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray secret = QByteArray::fromBase64(file.readAll().trimmed());
    // A stored secret that decodes to fewer than 32 bytes counts as missing and is replaced;
    // tokens signed with the old one then no longer verify.
    if (secret.size() >= 32) return secret;
    file.close();
  }
  const QByteArray secret = randomBytes(32);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw std::runtime_error("cannot write the signing secret");
  // Access is narrowed while the file is still empty, before the secret goes in.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  file.write(secret.toBase64());
  return secret;
}

QByteArray TokenSigner::mac(const QByteArray &data) const {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), _secret.constData(), int(_secret.size()), reinterpret_cast<const unsigned char *>(data.constData()),
       size_t(data.size()), out, &length);
  return QByteArray(reinterpret_cast<const char *>(out), int(length));
}

QByteArray TokenSigner::sign(const Json &claims) const {
  static const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})").toBase64(base64url);
  const QByteArray body = header + '.' + QByteArray::fromStdString(jsonText(claims)).toBase64(base64url);
  return body + '.' + mac(body).toBase64(base64url);
}

std::optional<Json> TokenSigner::verify(const QByteArray &token, int64_t nowSeconds) const {
  const QList<QByteArray> parts = token.split('.');
  if (parts.size() != 3) return std::nullopt;
  // One spelling per token: padding or other base64 variants would make a second token with
  // the same signature, so only the exact unpadded base64url form is accepted.
  for (const QByteArray &part : parts)
    if (part.isEmpty() || QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding).toBase64(base64url) != part)
      return std::nullopt;
  const auto header = QByteArray::fromBase64Encoding(parts[0], base64url);
  const auto payload = QByteArray::fromBase64Encoding(parts[1], base64url);
  const auto signature = QByteArray::fromBase64Encoding(parts[2], base64url);
  if (!header || !payload || !signature) return std::nullopt;
  // The MAC covers the encoded text as received, so the JSON is parsed only after the signature
  // matches.
  const QByteArray expected = mac(parts[0] + '.' + parts[1]);
  if (expected.size() != signature.decoded.size() ||
      CRYPTO_memcmp(expected.constData(), signature.decoded.constData(), size_t(expected.size())) != 0)
    return std::nullopt;
  const Json head = parseJson(header.decoded.toStdString(), false);
  if (!head.is_object() || head.value("alg", "") != "HS256") return std::nullopt;
  Json claims = parseJson(payload.decoded.toStdString(), false);
  if (!claims.is_object()) return std::nullopt;
  auto exp = claims.find("exp");
  // A token without a numeric "exp" is refused, and sign() does not add one. The limit itself is
  // already too late: with exp 1000 the token passes at 999 and fails at 1000.
  if (exp == claims.end() || !exp->is_number() || exp->get<double>() <= double(nowSeconds)) return std::nullopt;
  return claims;
}

}  // namespace localbackend
