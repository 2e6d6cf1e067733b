/*
 * Checks how the app settles on a language and finds the table of texts for it. A configured
 * language decides first, then the system's list in order, then English; the locale chosen that
 * way goes straight into the table lookup, which looks at the language alone. The lookup throws
 * for a language without a table, so callers need a resolved locale or must handle the error. The
 * delegate answers beforehand whether a locale is supported.
 */
#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/lookup_app_localizations.h"

#include <gtest/gtest.h>

namespace {

// Returns an optional so that a case can also pass std::nullopt: system({}) is a list that is
// present but empty, which is a different input from no list at all.
std::optional<QList<LocaleId>> system(std::initializer_list<const char*> names) {
  QList<LocaleId> list;
  for (const char* n : names) list.append(LocaleId::parse(QString::fromUtf8(n)));
  return list;
}

TEST(LanguageChoice, SettingsFirstThenSystemThenEnglish) {
  struct Case {
    const char* what;
    std::optional<LocaleId> configured;
    std::optional<QList<LocaleId>> preferred;
    const char* expected;
  };
  // A configured language that is unsupported ends the search: "ja" gives English even though the
  // system offers German. In the system list unsupported entries are skipped, so ja_JP, fr_CA,
  // de_DE stops at fr_CA, which is reduced to "fr", and German is not reached.
  const Case cases[] = {
      {"settings win over the system", LocaleId(u"nl"_qs), system({"de_DE"}), "nl"},
      {"unsupported setting gives English, system ignored", LocaleId(u"ja"_qs), system({"de_DE"}), "en"},
      {"first supported system locale", std::nullopt, system({"ja_JP", "fr_CA", "de_DE"}), "fr"},
      {"region dropped", std::nullopt, system({"pt_BR"}), "pt"},
      {"script dropped", std::nullopt, system({"sr_Latn_RS", "it_Latn_IT"}), "it"},
      {"system in hyphen form", std::nullopt, system({"es-419"}), "es"},
      {"no supported system locale", std::nullopt, system({"zh_CN"}), "en"},
      {"empty system list", std::nullopt, system({}), "en"},
      {"no system list", std::nullopt, std::nullopt, "en"},
      {"setting without system list", LocaleId(u"de"_qs), std::nullopt, "de"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LocaleId chosen = resolveAppLocale(c.configured, c.preferred);
    EXPECT_EQ(chosen.toString(), QString::fromUtf8(c.expected));
    // Ties the two steps together: each language the resolution can choose here must have a table
    // under the same name, or the lookup would throw.
    EXPECT_EQ(lookupAppLocalizations(chosen)->localeName(), QString::fromUtf8(c.expected));
  }
}

TEST(LanguageChoice, LookupIgnoresRegionAndScript) {
  struct Case {
    const char* locale;
    const char* localeName;
  };
  const Case cases[] = {{"en", "en"}, {"en_GB", "en"}, {"en_US", "en"}, {"de_AT", "de"},
                        {"pt_BR", "pt"}, {"fr_Latn_CA", "fr"}, {"nl_BE", "nl"}};
  for (const Case& c : cases) {
    auto table = lookupAppLocalizations(LocaleId::parse(QString::fromUtf8(c.locale)));
    EXPECT_EQ(table->localeName(), QString::fromUtf8(c.localeName)) << c.locale;
  }
  // The cast checks the concrete class of the table, which a matching localeName alone would not
  // prove.
  EXPECT_NE(dynamic_cast<AppLocalizationsEn*>(lookupAppLocalizations(LocaleId(u"en"_qs, {}, u"AU"_qs)).get()),
            nullptr);
  EXPECT_NE(dynamic_cast<AppLocalizationsPt*>(lookupAppLocalizations(LocaleId(u"pt"_qs)).get()), nullptr);
}

TEST(LanguageChoice, LookupOfAnUnsupportedLanguageFails) {
  struct Case {
    LocaleId locale;
    const char* shown;
  };
  const Case cases[] = {{LocaleId(u"sv"_qs), "sv"},
                        {LocaleId(u"sv"_qs, {}, u"SE"_qs), "sv_SE"},
                        {LocaleId(u"zh"_qs, u"Hans"_qs, u"CN"_qs), "zh_Hans_CN"}};
  for (const Case& c : cases) {
    try {
      lookupAppLocalizations(c.locale);
      // Reached only when the lookup returns normally; without it a missing error would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.shown;
    } catch (const UnsupportedLocaleError& e) {
      const std::string expected =
          std::string("AppLocalizations.delegate failed to load unsupported locale \"") + c.shown + "\". ";
      // Compares only the opening of the message, up to the quoted locale with its parts joined by
      // underscores, as in zh_Hans_CN. The rest may change as long as it mentions a reproducible
      // sample.
      EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
      EXPECT_NE(std::string(e.what()).find("reproducible sample"), std::string::npos);
    }
  }
}

// Region does not count here either: fr_CA is supported because "fr" is.
TEST(LanguageChoice, DelegateSupportsTheSevenLanguagesByCanonicalCode) {
  const std::pair<const char*, bool> cases[] = {
      {"de", true}, {"en_US", true}, {"es", true}, {"fr_CA", true}, {"it", true},
      {"nl", true}, {"pt_BR", true}, {"sv", false}, {"ja", false}, {"in", false}, {"", false}};
  for (const auto& [locale, supported] : cases)
    EXPECT_EQ(AppLocalizations::delegate().isSupported(LocaleId::parse(QString::fromUtf8(locale))), supported)
        << locale;
  EXPECT_FALSE(AppLocalizations::delegate().shouldReload(AppLocalizations::delegate()));
}

}  // namespace
