/*
 * Checks the plain rules behind sign-in, sign-up and account data by comparing inputs with
 * expected results, mostly from tables. Nothing here needs a window or a backend; only the pending
 * consent passes through a store, and that one is in memory. Several tests share the current
 * versions of the legal documents, some through the constants and some as written-out dates. A new
 * version of a document therefore means changing the dates in the sign-up metadata and consent
 * record checks as well.
 */
#include <gtest/gtest.h>

#include "app/data/account_records.h"
#include "app/auth/legal_documents.h"
#include "app/auth/sign_up_rules.h"
#include "app/auth/single_sign_on.h"
#include "app/auth/code_input.h"
#include "app/platform/key_value_store.h"

// The rows fit one sum: nothing below eight characters, then one point, plus one for each further
// character class and one from twelve characters, capped at 3. So "abcdefghijk1" gets 1 + 1 + 1 =
// 3, and "abcdefghij1!" would reach 4 but stays at 3. Length is counted in UTF-16 units: six
// letters and an emoji make eight.
TEST(SignUpRules, PasswordScoreFollowsLengthAndCharacterClasses) {
  struct Case { QString password; int score; };
  const Case cases[] = {
      {QStringLiteral("abcdefg"), 0},                  // seven characters
      {QStringLiteral("abcdefgh"), 1},                 // eight letters
      {QStringLiteral("abcdefg1"), 2},                 // letters and a digit
      {QStringLiteral("abcdefg1!"), 3},                // and a symbol
      {QStringLiteral("abcdefghijkl"), 2},             // twelve letters
      {QStringLiteral("abcdefghijk1"), 3},             // eleven letters and a digit
      {QStringLiteral("12345678!"), 2},                // digits and a symbol
      {QStringLiteral("abcdefgé"), 2},                 // an accented letter is a symbol
      {QStringLiteral("abcdef") + QString::fromUcs4(U"\U0001F600"), 2},  // outside the BMP counts two
      {QStringLiteral("abcdefghij1!"), 3},             // never above 3
  };
  for (const Case &c : cases) EXPECT_EQ(passwordScore(c.password), c.score) << c.password.toStdString();
}

TEST(SignUpRules, SubmitNeedsNamesAnAtSignAPasswordAndBothConsents) {
  // A form that only just passes: the middle field is empty, the address has spaces around it and
  // no dot, and the password has exactly eight characters.
  const SignUpForm good{QStringLiteral("Ann"), {}, QStringLiteral("Smit"), QStringLiteral(" a@b "), QStringLiteral("abcdefgh"), true, true};
  EXPECT_TRUE(canSubmitSignUp(good));
  // Each check changes one field of a fresh copy of `good`, so a refusal can only come from that
  // field.
  auto with = [&](auto change) { SignUpForm f = good; change(f); return canSubmitSignUp(f); };
  EXPECT_FALSE(with([](SignUpForm &f) { f.firstName = QStringLiteral("  "); }));
  EXPECT_FALSE(with([](SignUpForm &f) { f.lastName.clear(); }));
  EXPECT_FALSE(with([](SignUpForm &f) { f.email = QStringLiteral("ann.example"); }));
  EXPECT_FALSE(with([](SignUpForm &f) { f.password = QStringLiteral("abcdefg"); }));
  EXPECT_FALSE(with([](SignUpForm &f) { f.termsAccepted = false; }));
  EXPECT_FALSE(with([](SignUpForm &f) { f.privacyAccepted = false; }));
  const Json meta = signUpMetadata(SignUpForm{QStringLiteral(" Ann "), {}, QStringLiteral("Smit "), {}, {}, true, true}, QStringLiteral("de"));
  // Names are trimmed and the empty infix is kept as an empty string. The address and password do
  // not appear in the metadata, and `onboarded` starts as false, which later sends the new account
  // to the welcome screen.
  EXPECT_EQ(meta.dump(), Json::parse(R"({"first_name":"Ann","infix":"","last_name":"Smit","onboarded":false,"lang":"de",)"
                                     R"("terms_version":"2026-07-29","privacy_version":"2026-07-30"})").dump());
}

TEST(LegalDocuments, AddressesPerLanguageAndTheConsentLabel) {
  const QString base = QStringLiteral("https://legal.example");
  // Dutch has its own path without a language part, the other languages have theirs in front, and
  // a language without documents, here Swedish, falls back to English.
  EXPECT_EQ(legalUrl(base, QStringLiteral("nl"), LegalDoc::terms), base + QStringLiteral("/voorwaarden"));
  EXPECT_EQ(legalUrl(base, QStringLiteral("fr"), LegalDoc::refund), base + QStringLiteral("/fr/refund/"));
  EXPECT_EQ(legalUrl(base, QStringLiteral("sv"), LegalDoc::privacy), base + QStringLiteral("/en/privacy/"));
  // Without a marker the whole label becomes the first part. With two markers only the first one
  // splits, and the second stays in the text as it is.
  EXPECT_EQ(splitConsentLabel(QStringLiteral("No marker")), (QStringList{QStringLiteral("No marker"), QString()}));
  EXPECT_EQ(splitConsentLabel(QStringLiteral("A $doc and $doc")), (QStringList{QStringLiteral("A "), QStringLiteral(" and $doc")}));
}

TEST(LegalDocuments, OnlyAPendingConsentToTheCurrentVersionsCountsAsGiven) {
  InMemoryKeyValueStore store;
  EXPECT_FALSE(holdsPendingCurrentConsent(store));
  rememberPendingConsent(store, QStringLiteral("nl"));
  EXPECT_TRUE(holdsPendingCurrentConsent(store));
  // The stored form is the terms version, a bar and the privacy version. Both must be current for
  // the consent to count.
  const QString current = QLatin1String(currentTermsVersion) + QLatin1Char('|') + QLatin1String(currentPrivacyVersion);
  const std::pair<QString, bool> cases[] = {
      {current, true},                                                   // stored without a language
      {QStringLiteral("2020-01-01|") + QLatin1String(currentPrivacyVersion), false},  // an older terms version
      {QLatin1String(currentTermsVersion), false},                       // malformed: dropped unsent
      {QString(), false},
  };
  for (const auto &[value, counts] : cases) {
    // Written straight under the key, past rememberPendingConsent, to reach values that function
    // would not produce.
    store.setValue(QStringLiteral("pendingConsent"), value);
    EXPECT_EQ(holdsPendingCurrentConsent(store), counts) << value.toStdString();
  }
}

TEST(AccountRecords, ProfileDefaultsNamesAndTheConsentRule) {
  // Role and active are left out to show their defaults, and the count arrives as 3.0 to show that
  // a number with a fraction part is read as the integer 3.
  const Profile p = Profile::fromJson(Json::parse(R"({"id":"u","email":"a@b.c","first_name":"","last_name":"Smit","vault_notes":3.0})"));
  EXPECT_EQ(p.role, UserRole::user);
  EXPECT_TRUE(p.active);
  EXPECT_EQ(p.vaultNotes, 3);
  // The empty first name is skipped, leaving no space in front of the last name. With no names at
  // all name() has no value, and displayName() falls back to the address.
  EXPECT_EQ(p.name(), QStringLiteral("Smit"));
  const Profile empty = Profile::fromJson(Json::parse(R"({"id":"u","email":"a@b.c","role":"company_admin"})"));
  EXPECT_FALSE(empty.name().has_value());
  EXPECT_EQ(empty.displayName(), QStringLiteral("a@b.c"));
  EXPECT_TRUE(empty.isAdmin());
  // The id has no default: a record without one is refused.
  EXPECT_THROW(Profile::fromJson(Json::parse(R"({"email":"a@b.c"})")), std::exception);
  EXPECT_FALSE(holdsCurrentConsent(Json::parse(R"([{"doc":"terms","doc_version":"2026-07-29"}])")));
  // An outdated row beside a current one does no harm; what counts is a current row for both
  // documents.
  EXPECT_TRUE(holdsCurrentConsent(Json::parse(R"([{"doc":"terms","doc_version":"2025-01-01"},{"doc":"terms","doc_version":"2026-07-29"},)"
                                              R"({"doc":"privacy","doc_version":"2026-07-30"}])")));
  RetentionRun trash{QStringLiteral("trash"), UtcTime(), true, Json::parse(R"({"notes":3})")};
  // Counts absent from the details are shown as 0, while a run without any details gives a dash.
  EXPECT_EQ(trash.summary(), QStringLiteral("3 / 0 / 0"));
  EXPECT_EQ((RetentionRun{QStringLiteral("x"), UtcTime(), true, std::nullopt}).summary(), QStringLiteral("—"));
}

// Separate given and family names win; otherwise the full name is split at its first space, so
// "Ann van Smit" gives "Ann" and "van Smit". In the fourth row the empty given_name counts as
// absent, and the result comes from `name`, not from first_name.
TEST(SingleSignOn, NameFromProviderMetadata) {
  struct Case { const char *json; std::optional<QString> first, last; };
  const Case cases[] = {
      {R"({"given_name":" Ann ","family_name":"Smit"})", QStringLiteral("Ann"), QStringLiteral("Smit")},
      {R"({"full_name":"Ann van Smit"})", QStringLiteral("Ann"), QStringLiteral("van Smit")},
      {R"({"name":"Ann"})", QStringLiteral("Ann"), std::nullopt},
      {R"({"given_name":"","first_name":"X","name":"Bo Li"})", QStringLiteral("Bo"), QStringLiteral("Li")},
      {R"({})", std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    const auto [first, last] = oauthNameFromMetadata(Json::parse(c.json));
    EXPECT_EQ(first, c.first) << c.json;
    EXPECT_EQ(last, c.last) << c.json;
  }
}

TEST(CodeInputRules, DigitsOnlyUpToTheLength) {
  // Other characters are dropped before the cut: 123456789 remains, of which the first six digits
  // are kept.
  EXPECT_EQ(CodeInput::digitsOnly(QStringLiteral("12a3-45 6789"), 6), QStringLiteral("123456"));
  EXPECT_EQ(CodeInput::digitsOnly(QStringLiteral("abc"), 6), QString());
}
