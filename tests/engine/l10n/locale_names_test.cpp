/*
 * Table-driven checks of how locale names are rewritten and matched. The first tests feed fixed
 * spellings to the string helpers. Later ones hand verifiedLocale a predicate that says which
 * names exist, once backed by the engine's real table list and once by one-entry lists that
 * isolate a single lookup step. The LocaleId tests cover splitting a tag into language, script and
 * country, and replacing old codes. Cases share no state.
 */
#include "engine/l10n/locale_id.h"
#include "engine/l10n/locale_names.h"
#include "engine/l10n/messages_all.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleNames, DerivedForms) {
  struct Case {
    const char* name;
    const char* canonical;
    const char* languageAndRegion;
    const char* language;
  };
  // The columns differ in how much they rewrite. For "zh-Hans-CN" the canonical form changes only
  // the first separator, giving "zh_Hans-CN", while the language-and-region form drops the script,
  // giving "zh_CN". A rest longer than a region code keeps its case, as in "zh_Hant_tw". Language
  // extraction is purely textual, so "invalid" yields "in".
  const Case cases[] = {
      {"de", "de", "de", "de"},
      {"C", "en_ISO", "C", "c"},
      {"pt-br", "pt_BR", "pt-br", "pt"},
      {"en_US", "en_US", "en_US", "en"},
      {"fil_ph", "fil_PH", "fil_ph", "fil"},
      {"zh-Hans-CN", "zh_Hans-CN", "zh_CN", "zh"},
      {"zh_Hant_tw", "zh_Hant_tw", "zh_TW", "zh"},
      {"sr_Latn", "sr_Latn", "sr_Latn", "sr"},
      {"English", "English", "English", "English"},
      {"EN", "EN", "EN", "en"},
      {"invalid", "invalid", "invalid", "in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canonicalizedLocale(QString::fromUtf8(c.name)), QString::fromUtf8(c.canonical));
    EXPECT_EQ(languageAndRegionLocale(QString::fromUtf8(c.name)), QString::fromUtf8(c.languageAndRegion));
    EXPECT_EQ(shortLocale(QString::fromUtf8(c.name)), QString::fromUtf8(c.language));
  }
}

TEST(LocaleNames, AliasesStandForEachOther) {
  const std::pair<const char*, const char*> pairs[] = {
      {"iw", "he"}, {"fil", "tl"}, {"id", "in"}, {"no", "nb"}};
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(aliasLocale(QString::fromUtf8(a)), QString::fromUtf8(b));
    EXPECT_EQ(aliasLocale(QString::fromUtf8(b)), QString::fromUtf8(a));
  }
  // A name without an alias comes back unchanged, not empty.
  EXPECT_EQ(aliasLocale(u"de"_qs), u"de"_qs);
}

TEST(LocaleNames, MatchingAgainstTheEngineTables) {
  const QStringList names = MessagesAll::localeNames();
  // The count is pinned, so adding or removing a message table means updating it along with the
  // cases below.
  ASSERT_EQ(names.size(), 23);
  EXPECT_EQ(names.first(), u"en"_qs);
  auto exists = [&](const QString& n) { return names.contains(n); };
  struct Case {
    const char* name;
    const char* match;  // "" for none
  };
  const Case cases[] = {
      {"en", "en"},
      {"en_US", "en"},        // language-only form
      {"pt_BR", "pt_BR"},     // exact
      {"pt", ""},             // a language never reaches a table with a region
      {"de", ""},
      {"nl", ""},
      {"fr-ca", "fr_CA"},     // canonical form
      {"zh-Hans-CN", "zh_CN"},  // script dropped
      {"da_DK", "da"},
      {"ca_ES", "ca"},
      {"sv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = verifiedLocale(QString::fromUtf8(c.name), exists);
    // An empty match expects no value at all, which is different from an optional holding an empty
    // string.
    if (*c.match == 0)
      EXPECT_FALSE(found.has_value()) << found.value_or(QString()).toStdString();
    else
      EXPECT_EQ(found.value_or(u"<none>"_qs), QString::fromUtf8(c.match));
  }
}

TEST(LocaleNames, AliasAndFallbackAreTried) {
  // The inner lambda captures the list by value because it outlives the parameter it was built
  // from.
  auto only = [](QStringList present) {
    return [present](const QString& n) { return present.contains(n); };
  };
  // Neither "iw_IL" nor its language "iw" is in the list, so only the alias of the shortened name
  // can reach "he".
  EXPECT_EQ(verifiedLocale(u"iw_IL"_qs, only({u"he"_qs})).value_or(QString()), u"he"_qs);
  EXPECT_EQ(verifiedLocale(u"in"_qs, only({u"id"_qs})).value_or(QString()), u"id"_qs);
  // Passes only if the literal name "fallback" is itself put to the predicate.
  EXPECT_EQ(verifiedLocale(u"xx_YY"_qs, only({u"fallback"_qs})).value_or(QString()), u"fallback"_qs);
}

TEST(LocaleId, ParseAndPrint) {
  struct Case {
    const char* text;
    const char* language;
    const char* script;
    const char* country;
  };
  const Case cases[] = {
      {"de", "de", "", ""},
      {"pt_BR", "pt", "", "BR"},
      {"fr-CA", "fr", "", "CA"},
      {"zh_Hans_CN", "zh", "Hans", "CN"},
      {"sr-Latn", "sr", "Latn", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const LocaleId id = LocaleId::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(id.languageCode(), QString::fromUtf8(c.language));
    EXPECT_EQ(id.scriptCode(), QString::fromUtf8(c.script));
    EXPECT_EQ(id.countryCode(), QString::fromUtf8(c.country));
    // Printing uses underscores whichever separator was parsed, so "sr-Latn" is expected back as
    // "sr_Latn".
    QString underscored = QString::fromUtf8(c.text);
    underscored.replace(u'-', u'_');
    EXPECT_EQ(id.toString(), underscored);
  }
}

// Unlike aliasLocale, this mapping runs one way: "iw" becomes "he", but "he" stays.
TEST(LocaleId, CanonicalCodes) {
  const std::pair<const char*, const char*> languages[] = {
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"}, {"jw", "jv"}, {"mo", "ro"},
      {"drh", "khk"}, {"tnf", "prs"}, {"yuu", "yug"},
      // current codes stay, including codes other tables alias
      {"de", "de"}, {"he", "he"}, {"tl", "tl"}, {"no", "no"}, {"sh", "sh"}};
  for (const auto& [from, to] : languages)
    EXPECT_EQ(canonicalLanguageCode(QString::fromUtf8(from)), QString::fromUtf8(to)) << from;
  const std::pair<const char*, const char*> regions[] = {
      {"BU", "MM"}, {"DD", "DE"}, {"FX", "FR"}, {"TP", "TL"}, {"YD", "YE"}, {"ZR", "CD"}, {"BR", "BR"}};
  for (const auto& [from, to] : regions)
    EXPECT_EQ(canonicalCountryCode(QString::fromUtf8(from)), QString::fromUtf8(to)) << from;
}

}  // namespace
