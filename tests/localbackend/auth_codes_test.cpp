/*
 * Checks the code and base32 helpers against fixed values, then the rules for account rows over
 * HTTP. The helper test needs no backend; the other signs up two users and uses one to try what is
 * forbidden and the other to see what leaks. Writes to server-kept rows are refused through the
 * data API, while the consent function accepts them for the caller alone.
 */
#include <gtest/gtest.h>

#include "localbackend/totp.h"
#include "tests/localbackend/backend_fixture.h"

TEST(Totp, MatchesTheReferenceVectorsAndBase32RoundTrips) {
  // RFC 6238's SHA-1 secret; the six low digits of its published eight-digit codes.
  const QByteArray secret("12345678901234567890");
  struct Case { int64_t time; const char *code; };
  // Steps last 30 seconds, so time 59 falls in step 1. The second and third codes start with a
  // zero, which catches a missing pad.
  const Case cases[] = {{59, "287082"}, {1111111109, "081804"}, {1234567890, "005924"}, {2000000000, "279037"}};
  for (const Case &c : cases)
    EXPECT_EQ(localbackend::totpCode(secret, localbackend::totpStep(c.time)), QString::fromLatin1(c.code)) << c.time;
  // Twenty bytes are 160 bits, which is exactly 32 characters of five bits, so no padding appears.
  EXPECT_EQ(localbackend::base32Encode(secret), QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"));
  // People type keys in lower case and in groups, so case and spaces are ignored; any other
  // character makes the whole result empty.
  EXPECT_EQ(localbackend::base32Decode(QStringLiteral("gezdgnbvgy3tqojq gezdgnbvgy3tqojq")), secret);
  EXPECT_TRUE(localbackend::base32Decode(QStringLiteral("not base32!")).isEmpty());
}

class AccountRowsTest : public BackendTest {};

TEST_F(AccountRowsTest, ProfilesAndConsentsAreReadOnlyForClientsAndConsentIsOnlyOwn) {
  const User ann = signUp(QStringLiteral("ann@example.org"));
  const User bob = signUp(QStringLiteral("bob@example.org"));
  // Raising one's own role through the data API is refused: only the server writes these rows.
  const HttpAnswer raise = call("PATCH", QStringLiteral("/rest/v1/profiles_dec?id=eq.") + ann.id,
                                Json{{"role", "system_admin"}}, {{"Prefer", "return=representation"}}, ann.token);
  // A refusal may be a 403 or an update that matched no row; the role read back afterwards settles
  // that nothing changed.
  EXPECT_TRUE(raise.status == 403 || (raise.status == 200 && raise.json().empty())) << raise.status;
  const HttpAnswer insert = call("POST", QStringLiteral("/rest/v1/legal_consents"),
                                 Json{{"doc", "terms"}, {"doc_version", "2026-07-29"}}, {}, ann.token);
  EXPECT_EQ(insert.status, 403);
  const HttpAnswer profile = call("GET", QStringLiteral("/rest/v1/profiles_dec?select=role"), Json(), {}, ann.token);
  ASSERT_EQ(profile.status, 200);
  EXPECT_EQ(profile.json(), Json::parse(R"([{"role":"user"}])"));

  // Consent is recorded for the caller only.
  const HttpAnswer forOther = call("POST", QStringLiteral("/functions/v1/record-consent"),
                                   Json{{"user_id", toStd(bob.id)}, {"terms_version", "a"}, {"privacy_version", "b"}}, {}, ann.token);
  EXPECT_EQ(forOther.status, 403);
  const HttpAnswer own = call("POST", QStringLiteral("/functions/v1/record-consent"),
                              Json{{"user_id", toStd(ann.id)}, {"terms_version", "a"}, {"privacy_version", "b"}, {"lang", "nl"}},
                              {}, ann.token);
  EXPECT_EQ(own.status, 200);
  // Read as bob after ann's consent was stored: an empty list shows both that her row is hidden
  // from him and that her refused attempt recorded nothing in his name.
  const HttpAnswer rows = call("GET", QStringLiteral("/rest/v1/legal_consents?select=doc,doc_version&order=doc"), Json(), {}, bob.token);
  EXPECT_EQ(rows.json(), Json::array());
  // Recovery codes can only be made once the second factor was passed in this session.
  const HttpAnswer generate = call("POST", QStringLiteral("/functions/v1/mfa-recovery"), Json{{"action", "generate"}}, {}, ann.token);
  EXPECT_EQ(generate.status, 403);
  // Administration is for administrators.
  const HttpAnswer list = call("POST", QStringLiteral("/functions/v1/admin-users"), Json{{"action", "list"}}, {}, ann.token);
  EXPECT_EQ(list.status, 403);
}
