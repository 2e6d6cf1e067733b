/*
 * Checks the vault's cryptography on its own, without session or backend. Stored known answers pin
 * down the blob layout and the key derivation, so data sealed elsewhere stays readable; the other
 * tests use fresh random keys and nonces and therefore check sizes, round trips and kinds of
 * failure instead of exact bytes. Additional data is part of what a seal authenticates, so opening
 * needs the same key, the same blob and the same additional data.
 */
#include <QSet>
#include <gtest/gtest.h>

#include "app/vault/vault_crypto.h"
#include "app/vault/vault_errors.h"
#include "engine/infra/json.h"
#include "tests/support/await_task.h"
#include "tests/support/fixtures.h"

namespace {

Json knownAnswers() { return Json::parse(readFixture(QStringLiteral("vault/known_answers.json")).toStdString()); }

// fromHex skips characters that are not hex digits, so a typing error in the fixture shows up as
// wrong bytes and not as a parse error.
QByteArray hex(const Json &j, const char *key) { return QByteArray::fromHex(QByteArray::fromStdString(j[key].get<std::string>())); }

VaultKeyPtr fixtureKey() { return VaultCrypto::keyFromBytes(hex(knownAnswers(), "key_hex")); }

// Returns the kind of error that opening throws. If the blob opens after all, ADD_FAILURE has
// already failed the test, so the returned format is just a filler, even for a case that expects
// format.
VaultCryptoError::Kind openFailure(const VaultKey &key, const QByteArray &blob, const QByteArray &aad = {}) {
  try {
    VaultCrypto::openRawAad(key, blob, aad);
  } catch (const VaultCryptoError &e) {
    return e.kind();
  }
  ADD_FAILURE() << "opened";
  return VaultCryptoError::Kind::format;
}

TEST(VaultCryptoTest, OpensBlobsSealedElsewhereAndSealsWhatOpensTheSameWay) {
  const VaultKeyPtr key = fixtureKey();
  const Json answers = knownAnswers();
  for (const Json &c : answers["blobs"]) {
    const QString text = QString::fromStdString(c["blob"].get<std::string>());
    const QByteArray plain = hex(c, "plain_hex"), aad = hex(c, "aad_hex");
    // Our seal cannot be compared with the fixture's blob byte by byte, because the nonce differs
    // from seal to seal; it is checked by its size and by opening it again.
    EXPECT_EQ(VaultCrypto::openRawAad(*key, VaultCrypto::unb64(text), aad), plain) << text.toStdString();
    // Our own seal has the same layout: nonce, tag, ciphertext, 28 bytes more than the plain text.
    const QByteArray ours = VaultCrypto::sealRawAad(*key, plain, aad);
    EXPECT_EQ(ours.size(), plain.size() + 28);
    EXPECT_EQ(VaultCrypto::openRawAad(*key, ours, aad), plain);
  }
}

TEST(VaultCryptoTest, DerivesTheKnownArgon2idKeys) {
  const Json answers = knownAnswers();
  for (const Json &c : answers["argon2id"]) {
    const QString secret = QString::fromStdString(c["secret"].get<std::string>());
    EXPECT_EQ(await(VaultCrypto::deriveKey(secret, hex(c, "salt_hex")))->bytes().toHex(), hex(c, "key_hex").toHex())
        << secret.toStdString();
  }
  // A text that differs in case, spaces or hyphens gives another key.
  const QByteArray salt(16, '\x07');
  // A set drops equal keys, so four entries mean that no two of the texts were normalised to the
  // same secret.
  QSet<QByteArray> keys;
  for (const char *text : {"abcd-efgh", "ABCD-EFGH", " abcd-efgh", "abcdefgh"})
    keys.insert(VaultCrypto::deriveKeyNow(QString::fromLatin1(text), salt)->bytes());
  EXPECT_EQ(keys.size(), 4);
}

TEST(VaultCryptoTest, EveryTamperingFailsToOpen) {
  const VaultKeyPtr key = fixtureKey();
  const QByteArray plain("a private line");
  const QByteArray blob = VaultCrypto::sealRawAad(*key, plain, "aad");
  // Same key, text and additional data as the first seal, so the nonce is what sets the two apart.
  const QByteArray other = VaultCrypto::sealRawAad(*key, plain, "aad");
  using K = VaultCryptoError::Kind;
  // The text has 14 bytes, so the blob has 42: flips at 0 to 11 hit the nonce, at 12 to 27 the tag
  // and at 28 to 41 the ciphertext.
  for (int i = 0; i < blob.size(); ++i) {
    QByteArray flipped = blob;
    flipped[i] = char(flipped[i] ^ 0x01);
    EXPECT_EQ(openFailure(*key, flipped, "aad"), K::authentication) << "byte " << i;
  }
  struct Case {
    const char *name;
    QByteArray blob;
    VaultKeyPtr key;
    QByteArray aad;
    K kind;
  };
  const QByteArray swappedNonce = other.left(12) + blob.mid(12);
  // 27 bytes is one short of nonce plus tag, which is a format error; with one byte cut, 41
  // remain, enough to try, and the tag check fails. A 16-byte key is turned down when it is used,
  // as a wrong argument and not as a failed authentication.
  const Case cases[] = {
      {"cut to 27 bytes", blob.left(27), key, "aad", K::format},
      {"last byte cut", blob.chopped(1), key, "aad", K::authentication},
      {"nonce of another seal", swappedNonce, key, "aad", K::authentication},
      {"wrong key", blob, VaultCrypto::newKey(), "aad", K::authentication},
      {"other additional data", blob, key, "add", K::authentication},
      {"no additional data", blob, key, {}, K::authentication},
      {"short key", blob, VaultCrypto::keyFromBytes(QByteArray(16, 'k')), "aad", K::argument},
  };
  for (const Case &c : cases) EXPECT_EQ(openFailure(*c.key, c.blob, c.aad), c.kind) << c.name;
}

TEST(VaultCryptoTest, TextFormsWrapsSaltsAndCodesHaveTheirShapes) {
  const VaultKeyPtr key = VaultCrypto::newKey();
  const QString empty = VaultCrypto::seal(*key, {});
  // An empty text still gives 12 + 16 = 28 bytes, which is 40 characters in base64.
  EXPECT_EQ(empty.size(), 40);
  EXPECT_TRUE(VaultCrypto::open(*key, empty).isEmpty());
  EXPECT_NE(VaultCrypto::sealText(*key, QStringLiteral("x")), VaultCrypto::sealText(*key, QStringLiteral("x")));
  EXPECT_EQ(VaultCrypto::openText(*key, VaultCrypto::sealText(*key, QStringLiteral("Kluis 🔒"))), QStringLiteral("Kluis 🔒"));

  const VaultKeyPtr inner = VaultCrypto::newKey();
  const QString wrapped = VaultCrypto::wrapKey(*key, *inner);
  // A 32-byte key sealed is 60 bytes, and 60 / 3 * 4 = 80 characters.
  EXPECT_EQ(wrapped.size(), 80);
  EXPECT_EQ(VaultCrypto::unwrapKey(*key, wrapped)->bytes(), inner->bytes());
  EXPECT_THROW(VaultCrypto::unwrapKey(*inner, wrapped), VaultCryptoError);

  EXPECT_EQ(VaultCrypto::randomBytes(16).toBase64().size(), 24);
  // "=" inside, three of them, and letters beyond ASCII whose low bits look like the alphabet.
  for (const QString &bad :
       {QStringLiteral("abc"), QStringLiteral("ab!="), QStringLiteral("YWJj\n"), QStringLiteral("YQ"),
        QStringLiteral("Y=Jj"), QStringLiteral("YQ=a"), QStringLiteral("Y==="), QStringLiteral("YWJ\u00e9"),
        QStringLiteral("\u0141WJj"), QStringLiteral("YWJjYW\u00c2=")})
    EXPECT_THROW(VaultCrypto::unb64(bad), VaultCryptoError) << bad.toStdString();
  // Lengths 0 to 39 pass through the three endings of base64: no padding, two "=" and one "=".
  for (int length = 0; length < 40; ++length) {
    const QByteArray raw = VaultCrypto::randomBytes(length);
    EXPECT_EQ(VaultCrypto::unb64(QString::fromLatin1(raw.toBase64())), raw) << length;
  }

  // Codes are random, so fifty are drawn. Five groups of four characters and four hyphens make 24,
  // with the hyphens at 4, 9, 14 and 19.
  for (int n = 0; n < 50; ++n) {
    const QString code = VaultCrypto::makeRecoveryCode();
    ASSERT_EQ(code.size(), 24);
    for (int i = 0; i < code.size(); ++i) {
      if (i == 4 || i == 9 || i == 14 || i == 19) EXPECT_EQ(code[i], QLatin1Char('-'));
      else EXPECT_TRUE(QByteArray(VaultCrypto::recoveryAlphabet).contains(char(code[i].unicode()))) << code.toStdString();
    }
  }
}

TEST(VaultCryptoTest, ComparesInConstantTimeByValue) {
  EXPECT_TRUE(constantTimeEquals("123456", "123456"));
  EXPECT_FALSE(constantTimeEquals("123456", "123457"));
  // Inputs of unequal length are simply unequal, even when one is the beginning of the other.
  EXPECT_FALSE(constantTimeEquals("12345", "123456"));
  EXPECT_TRUE(constantTimeEquals({}, {}));
}

}  // namespace
