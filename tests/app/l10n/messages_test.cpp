/*
 * Checks the texts that the app's message tables return, together with the two helpers for plural
 * choice and value insertion. Most tests take a table for a language code through
 * lookupAppLocalizations, call a message method and compare the whole text. The plural rule and
 * the insertion are also called directly, where single inputs can be set out in a table of cases.
 * No state is shared: each table is looked up anew and dropped after use.
 */
#include "app/l10n/lookup_app_localizations.h"
#include "app/l10n/message_format.h"
#include "engine/l10n/locale_id.h"

#include <gtest/gtest.h>

namespace {

// The caller owns the table, and it is gone at the end of the statement when the result is not
// kept. That is fine for the calls below, since a message comes back as a QString of its own.
std::unique_ptr<AppLocalizations> table(const char* language) {
  return lookupAppLocalizations(LocaleId(QString::fromUtf8(language)));
}

TEST(PluralRule, OneFormByLanguage) {
  struct Case {
    const char* language;
    bool zero, one, two, many;
  };
  // Only French and Portuguese use the one form for 0. All seven use it for 1 and none for 2, so
  // the column for zero is what tells the languages apart.
  const Case cases[] = {
      {"de", false, true, false, false}, {"en", false, true, false, false},
      {"es", false, true, false, false}, {"fr", true, true, false, false},
      {"it", false, true, false, false}, {"nl", false, true, false, false},
      {"pt", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    const QString lang = QString::fromUtf8(c.language);
    EXPECT_EQ(usesOneForm(lang, 0), c.zero);
    EXPECT_EQ(usesOneForm(lang, 1), c.one);
    EXPECT_EQ(usesOneForm(lang, 2), c.two);
    EXPECT_EQ(usesOneForm(lang, 1000000), c.many);  // CLDR "many" takes the other form
  }
}

TEST(PluralMessages, FormsAtZeroOneAndTwo) {
  struct Case {
    const char* language;
    const char* zero;
    const char* one;
    const char* two;
  };
  // Where 0 falls in the one form, the reader sees the digit 1 even for a count of 0, because that
  // text has no placeholder for the count.
  const Case cases[] = {
      {"de", "0 Elemente übersprungen", "1 Element übersprungen", "2 Elemente übersprungen"},
      {"en", "0 items skipped", "1 item skipped", "2 items skipped"},
      {"es", "0 elementos omitidos", "1 elemento omitido", "2 elementos omitidos"},
      // French and Portuguese put 0 in the one category; the one text holds the digit 1.
      {"fr", "1 élément ignoré", "1 élément ignoré", "2 éléments ignorés"},
      {"it", "0 elementi saltati", "1 elemento saltato", "2 elementi saltati"},
      {"nl", "0 onderdelen overgeslagen", "1 onderdeel overgeslagen", "2 onderdelen overgeslagen"},
      {"pt", "1 item ignorado", "1 item ignorado", "2 itens ignorados"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    auto t = table(c.language);
    EXPECT_EQ(t->importErrorsTitle(0), QString::fromUtf8(c.zero));
    EXPECT_EQ(t->importErrorsTitle(1), QString::fromUtf8(c.one));
    EXPECT_EQ(t->importErrorsTitle(2), QString::fromUtf8(c.two));
  }
}

TEST(Messages, IntegersAreInsertedAsPlainDigits) {
  struct Case {
    const char* language;
    qint64 done, total;
    const char* expected;
  };
  // No grouping marks are added, not even in German or French. The total 9876543210 does not fit
  // into 32 bits, so it also shows that the value stays a qint64 all the way, and -3 keeps its
  // sign.
  const Case cases[] = {
      {"en", 12345, 1000000, "12345 of 1000000 notes"},
      {"de", 12345, 1000000, "12345 von 1000000 Notizen"},
      {"fr", 0, 9876543210LL, "0 sur 9876543210 notes"},
      {"nl", -3, 7, "-3 van 7 notities"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(table(c.language)->syncFetchingCount(c.done, c.total), QString::fromUtf8(c.expected))
        << c.language;
}

// Both languages name the receiver twice in one text, in different places of the sentence, and the
// call passes it once.
TEST(Messages, AParameterUsedTwiceGetsTheSameValueAtBothPlaces) {
  auto en = table("en");
  EXPECT_EQ(en->deleteSharedFolderBody(u"Plans"_qs, u"ann@example.org"_qs),
            u"“Plans” and everything in it will go to ann@example.org's trash. "
            u"Only ann@example.org can restore it."_qs);
  auto de = table("de");
  EXPECT_EQ(de->deleteSharedFolderBody(u"Pläne"_qs, u"Ann"_qs),
            u"„Pläne“ und alles darin landen im Papierkorb von Ann. Nur Ann kann sie wiederherstellen."_qs);
}

TEST(Messages, ParameterNotInTheTextIsIgnored) {
  for (const char* language : {"de", "en", "es", "fr", "it", "nl", "pt"}) {
    const QString title = table(language)->appTitleOn(u"Windows"_qs);
    // The argument is another name than the one the text ends in, so this holds only if the fixed
    // text stays and the argument is dropped without an error.
    EXPECT_TRUE(title.endsWith(u"Mac")) << language;
  }
}

TEST(InsertMessageValues, Cases) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // Names and values pair up by position: a is "x" and b is "{b}y". In "{b}{a}{b}" the places
  // become "{b}y", "x" and "{b}y". The {b} that came in with a value stays as it is; scanning the
  // result again would replace it once more.
  const Case cases[] = {
      {"{a} and {b}", "x and {b}y"},    // a value is never scanned again
      {"{b}{a}{b}", "{b}yx{b}y"},
      {"{c} stays", "{c} stays"},       // not a parameter
      {"{ a } {} {", "{ a } {} {"},
      {"no places", "no places"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(insertMessageValues(QString::fromUtf8(c.pattern), {"a", "b"}, {u"x"_qs, u"{b}y"_qs}),
              QString::fromUtf8(c.expected))
        << c.pattern;
}

TEST(Messages, EveryLanguageHasItsOwnTexts) {
  // One word that differs in all seven languages, so a lookup that fell back to another table
  // would show up here.
  const std::pair<const char*, const char*> cases[] = {
      {"de", "Einstellungen"}, {"en", "Settings"}, {"es", "Ajustes"}, {"fr", "Réglages"},
      {"it", "Impostazioni"},  {"nl", "Instellingen"}, {"pt", "Definições"}};
  for (const auto& [language, settings] : cases)
    EXPECT_EQ(table(language)->settings(), QString::fromUtf8(settings)) << language;
}

}  // namespace
