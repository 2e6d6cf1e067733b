/*
 * Checks which text the editor shows for a locale: the one from a matching message table, or the
 * default built into the getter. Loading goes through the localization delegate, which sets the
 * current locale and registers a table if one matches; the getters then look their text up by that
 * locale. All of this is state shared by the whole process, so the fixture resets it around each
 * test. A last test reads the generated tables directly and pins down which keys each one holds.
 */
#include "engine/l10n/app_localization_delegate.h"
#include "engine/l10n/locale_id.h"
#include "engine/l10n/message_catalogue.h"
#include "engine/l10n/message_locale.h"
#include "engine/l10n/message_lookup.h"
#include "engine/l10n/messages_all.h"
#include "engine/l10n/tessel_editor_l10n.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

class EngineMessages : public ::testing::Test {
protected:
  // Reset on both sides, so a test neither inherits a loaded locale nor leaves one for tests
  // outside this fixture.
  void SetUp() override { resetEngineMessagesForTesting(); }
  void TearDown() override { resetEngineMessagesForTesting(); }

  static void load(const char* locale) {
    AppLocalizationDelegate::instance().load(LocaleId::parse(QString::fromUtf8(locale)));
  }
  static const TesselEditorL10n& l10n() { return TesselEditorL10n::current(); }
};

TEST_F(EngineMessages, BeforeAnyLoadTheDefaultsAreShownAndTheLocaleIsEnUs) {
  EXPECT_EQ(l10n().cmdToggleH1(), u"toggle into Heading 1"_qs);
  EXPECT_EQ(l10n().slashPlaceHolder(), u"Enter a / to insert a block, or start typing"_qs);
  EXPECT_EQ(currentMessageLocale(), u"en_US"_qs);
}

TEST_F(EngineMessages, AppLanguagesShowEnglishTexts) {
  struct Case {
    const char* locale;
    const char* toggleH1;
  };
  // Only English finds a table; the other six use the getters' defaults, which differ from
  // the English table in the three heading toggles alone.
  const Case cases[] = {
      {"de", "toggle into Heading 1"}, {"en", "toggle H1"}, {"es", "toggle into Heading 1"},
      {"fr", "toggle into Heading 1"}, {"it", "toggle into Heading 1"},
      {"nl", "toggle into Heading 1"}, {"pt", "toggle into Heading 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    load(c.locale);
    // The current locale follows the request even when no table was found for it.
    EXPECT_EQ(currentMessageLocale(), QString::fromUtf8(c.locale));
    EXPECT_EQ(l10n().quote(), u"Quote"_qs);
    EXPECT_EQ(l10n().cmdToggleH1(), QString::fromUtf8(c.toggleH1));
    // Derives the expected text for heading 3: "toggle H1" becomes "toggle H3". This works because
    // the digit occurs once in each text.
    EXPECT_EQ(l10n().cmdToggleH3(), QString::fromUtf8(c.toggleH1).replace(u'1', u'3'));
    EXPECT_EQ(l10n().auto_(), u"Auto"_qs);
    EXPECT_EQ(l10n().uploadImage(), u"Upload"_qs);
    EXPECT_EQ(l10n().upload(), u"Upload"_qs);
    EXPECT_EQ(l10n().heading2(), u"H2"_qs);
  }
}

TEST_F(EngineMessages, SwitchingBackToEnglishReusesItsTable) {
  load("en");
  EXPECT_EQ(l10n().cmdToggleH2(), u"toggle H2"_qs);
  // Loading "de" does not remove the English table, so the lookup has to go by the current locale
  // and not by what happens to be registered.
  load("de");
  EXPECT_EQ(l10n().cmdToggleH2(), u"toggle into Heading 2"_qs);
  load("en");
  EXPECT_EQ(l10n().cmdToggleH2(), u"toggle H2"_qs);
}

TEST_F(EngineMessages, InitializeMessagesRegistersTheMatchingTable) {
  struct Case {
    const char* name;
    bool result;
    const char* registered;  // "" when nothing is registered
  };
  // A region that has no table falls back to its language, so en_US finds "en". It does not work
  // the other way: "de" finds nothing although there is a de_DE table. Hyphens are accepted and a
  // script part is skipped, which takes zh-Hans-CN to zh_CN.
  const Case cases[] = {
      {"de", false, ""},       {"sv", false, ""},       {"pt_BR", true, "pt_BR"},
      {"en_US", true, "en"},   {"fr-CA", true, "fr_CA"}, {"zh-Hans-CN", true, "zh_CN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, a table registered by an earlier case would still be there and the check for
    // no catalogue would fail.
    resetEngineMessagesForTesting();
    EXPECT_EQ(MessagesAll::initializeMessages(QString::fromUtf8(c.name)), c.result);
    MessageCatalogue* catalogue = MessageCatalogue::instance();
    if (*c.registered == 0) {
      // A name without a match does not even create the catalogue.
      EXPECT_EQ(catalogue, nullptr);
    } else {
      ASSERT_NE(catalogue, nullptr);
      EXPECT_TRUE(catalogue->isRegistered(QString::fromUtf8(c.registered)));
    }
  }
}

TEST_F(EngineMessages, RegionalTablesAreFoundAndMissingKeysFallBack) {
  struct Case {
    const char* locale;
    const char* quote;
    const char* toggleH1;
    const char* listItem;
  };
  const Case cases[] = {
      // pt_BR lacks only the heading toggles and body toggle
      {"pt_BR", "Citação", "toggle into Heading 1", "Item da lista"},
      // a retired region is replaced before matching
      {"de_DD", "Zitat", "toggle into Heading 1", "List item"},
      {"zh_Hans_CN", "引用", "toggle into Heading 1", "List item"},
      // a table's empty text is shown as it is, not replaced by the default
      {"ca", "", "toggle into Heading 1", "List item"},
      {"ja_JP", "", "toggle into Heading 1", "List item"},
  };
  // There is no reset between the cases: tables pile up, and each load must still switch to its
  // own.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    load(c.locale);
    EXPECT_EQ(l10n().quote(), QString::fromUtf8(c.quote));
    EXPECT_EQ(l10n().cmdToggleH1(), QString::fromUtf8(c.toggleH1));
    EXPECT_EQ(l10n().listItemPlaceholder(), QString::fromUtf8(c.listItem));
  }
  EXPECT_EQ(currentMessageLocale(), u"ja_JP"_qs);
}

TEST_F(EngineMessages, ARegistrationClearsAStaleMissForTheSameName) {
  // Registering any table creates the catalogue; "da" serves here because it leaves "en"
  // unregistered.
  MessagesAll::initializeMessages(u"da"_qs);
  // Switches the locale without loading, so the next lookup misses.
  setCurrentMessageLocale(u"en"_qs);
  EXPECT_EQ(l10n().cmdToggleH1(), u"toggle into Heading 1"_qs);  // no "en" table yet
  MessagesAll::initializeMessages(u"en"_qs);
  // If that miss were remembered past the registration, the default text would still be shown
  // here.
  EXPECT_EQ(l10n().cmdToggleH1(), u"toggle H1"_qs);
}

TEST_F(EngineMessages, DelegateSupportsByCanonicalLanguage) {
  // Retired language codes are replaced before the check: "in" counts as "id" and is supported,
  // "iw" counts as "he" and is not. Region and script play no part.
  const std::pair<const char*, bool> cases[] = {
      {"de", true},  {"en", true},    {"es", true},  {"fr", true},  {"it", true},
      {"nl", true},  {"pt", true},    {"in", true},  {"id", true},  {"zh_Hant_TW", true},
      {"sv", false}, {"he", false},   {"iw", false}, {"", false},
  };
  for (const auto& [locale, supported] : cases)
    EXPECT_EQ(AppLocalizationDelegate::instance().isSupported(LocaleId::parse(QString::fromUtf8(locale))),
              supported)
        << locale;
  // Being handed the same delegate again is no reason to reload.
  EXPECT_FALSE(AppLocalizationDelegate::instance().shouldReload(AppLocalizationDelegate::instance()));
}

TEST(EngineMessageTables, KeySetsAreThoseOfTheCatalogue) {
  QHash<QString, QSet<QString>> keys;
  QSet<QString> empty;
  for (const MessageTableSource& table : generatedMessageTables()) {
    const QString name = QString::fromLatin1(table.localeName);
    for (std::size_t i = 0; i < table.count; ++i) {
      // Sets drop duplicates, so the sizes checked below count distinct keys.
      keys[name].insert(QString::fromLatin1(table.entries[i].key));
      // Empty texts are collected as "locale.key", for example "nl_NL.link".
      if (*table.entries[i].text == 0) empty.insert(name + u'.' + QString::fromLatin1(table.entries[i].key));
    }
  }
  ASSERT_EQ(keys.size(), 23);
  // This refers to a set stored inside keys. Later uses of keys[...] must name tables that exist,
  // because a new name would insert an entry and could move the set.
  const QSet<QString>& english = keys[u"en"_qs];
  EXPECT_EQ(english.size(), 183);
  // Every table's keys must be a subset of the English ones; a stray or misspelt key fails here.
  for (auto it = keys.cbegin(); it != keys.cend(); ++it)
    EXPECT_TRUE(english.contains(it.value())) << it.key().toStdString();

  // Together with "en" these 22 make up the 23 tables counted above. pt_BR has 179 of the 183
  // keys, short of the three heading toggles and the body toggle.
  const std::pair<const char*, int> sizes[] = {
      {"bn_BN", 16}, {"ca", 16},    {"cs_CZ", 16}, {"da", 55},    {"de_DE", 16}, {"es_VE", 16},
      {"fr_CA", 16}, {"fr_FR", 16}, {"hi_IN", 16}, {"hu_HU", 16}, {"id_ID", 16}, {"it_IT", 16},
      {"ja_JP", 16}, {"ml_IN", 16}, {"nl_NL", 16}, {"pl_PL", 16}, {"pt_BR", 179}, {"pt_PT", 24},
      {"ru_RU", 16}, {"tr_TR", 16}, {"zh_CN", 117}, {"zh_TW", 117}};
  for (const auto& [name, size] : sizes) EXPECT_EQ(keys[QString::fromUtf8(name)].size(), size) << name;

  // In these five tables every text is empty, so the editor shows blanks for their keys instead of
  // the defaults.
  for (const char* name : {"ca", "es_VE", "ja_JP", "pl_PL", "tr_TR"}) {
    for (const QString& key : keys[QString::fromUtf8(name)])
      EXPECT_TRUE(empty.contains(QString::fromUtf8(name) + u'.' + key)) << name;
  }
  QSet<QString> otherEmpty;
  for (const QString& e : empty)
    if (!e.startsWith(u"ca.") && !e.startsWith(u"es_VE.") && !e.startsWith(u"ja_JP.") &&
        !e.startsWith(u"pl_PL.") && !e.startsWith(u"tr_TR."))
      otherEmpty.insert(e);
  // Outside those five a single text is empty. Another one appearing would blank out a label
  // without any other sign.
  EXPECT_EQ(otherEmpty, QSet<QString>{u"nl_NL.link"_qs});

  // Works in both directions: the excluded keys must be absent and all others present. zh_CN has
  // 117 of the 183 keys, so the 66 it lacks are the "cmd" ones and the two placeholders.
  for (const QString& key : english)
    EXPECT_EQ(keys[u"zh_CN"_qs].contains(key),
              !key.startsWith(u"cmd") && key != u"listItemPlaceholder" && key != u"toDoPlaceholder")
        << key.toStdString();
}

}  // namespace
