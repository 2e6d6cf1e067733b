/*
 * Checks that one LocalizationScope switches the app's texts, the engine's messages and the
 * toolkit's own translations together. Resolving or setting a locale swaps the current table and
 * emits localeChanged only when the language really changes. Objects reach their texts by walking
 * up their QObject parents to the nearest scope. The engine's messages are shared by the whole
 * process, so the tests reset them around each run.
 */
#include "app/l10n/localization_scope.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/message_catalogue.h"
#include "engine/l10n/message_locale.h"
#include "engine/l10n/tessel_editor_l10n.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

namespace {

// Resets on both sides: before, so that a language left by earlier code does not leak in, and
// after, so that later tests in the same process do not inherit this one.
class LocalizationScopeTest : public ::testing::Test {
protected:
  void SetUp() override { resetEngineMessagesForTesting(); }
  void TearDown() override { resetEngineMessagesForTesting(); }
};

TEST_F(LocalizationScopeTest, SwitchingTheLanguageChangesAppAndEngineTexts) {
  QObject root;
  auto* scope = new LocalizationScope(LocaleId(u"en"_qs), &root);
  // Attached after construction, so the counts below cover only later switches.
  QSignalSpy changed(scope, &LocalizationScope::localeChanged);
  EXPECT_EQ(scope->localizations().settings(), u"Settings"_qs);
  EXPECT_EQ(TesselEditorL10n::current().cmdToggleH1(), u"toggle H1"_qs);

  struct Step {
    std::optional<LocaleId> configured;
    QList<LocaleId> system;
    const char* locale;
    const char* settings;
    const char* toggleH1;
    int signals;
  };
  // The signal counts are running totals over all steps, so the steps depend on their order: the
  // repeated German stays at 1, Dutch makes it 2 and the fall back to English 3. In the last step
  // the unsupported "ja" gives English although the system offers Dutch.
  const Step steps[] = {
      {LocaleId(u"de"_qs), {}, "de", "Einstellungen", "toggle into Heading 1", 1},
      {LocaleId(u"de"_qs), {}, "de", "Einstellungen", "toggle into Heading 1", 1},  // same: no reload
      {std::nullopt, {LocaleId(u"nl"_qs, {}, u"BE"_qs)}, "nl", "Instellingen", "toggle into Heading 1", 2},
      {LocaleId(u"ja"_qs), {LocaleId(u"nl"_qs)}, "en", "Settings", "toggle H1", 3},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.locale);
    scope->resolve(s.configured, s.system);
    EXPECT_EQ(scope->locale().toString(), QString::fromUtf8(s.locale));
    EXPECT_EQ(scope->localizations().localeName(), QString::fromUtf8(s.locale));
    EXPECT_EQ(AppLocalizations::of(&root).settings(), QString::fromUtf8(s.settings));
    EXPECT_EQ(TesselEditorL10n::current().cmdToggleH1(), QString::fromUtf8(s.toggleH1));
    // German and Dutch share the text "toggle into Heading 1", so only this check shows that the
    // engine moved from one to the other.
    EXPECT_EQ(currentMessageLocale(), QString::fromUtf8(s.locale));
    EXPECT_EQ(changed.count(), s.signals);
  }
}

TEST_F(LocalizationScopeTest, ATableInUseStaysReadableAfterASwitchAndComesBackOnReturn) {
  // An open dialog keeps the table it was built with until it closes.
  LocalizationScope scope(LocaleId(u"en"_qs));
  // A reference, not a copy: if a switch destroyed the previous table, the read after the two
  // switches would touch freed memory.
  const AppLocalizations& english = scope.localizations();
  scope.setLocale(LocaleId(u"de"_qs));
  scope.setLocale(LocaleId(u"nl"_qs));
  EXPECT_EQ(english.settings(), u"Settings"_qs);
  EXPECT_EQ(scope.localizations().settings(), u"Instellingen"_qs);
  scope.setLocale(LocaleId(u"en"_qs));
  // Compares addresses, because equal texts would also come from a newly built English table.
  EXPECT_EQ(&scope.localizations(), &english) << "one table per language";
}

// English comes last, after Spanish, so it also shows that the previous translation no longer
// applies: translate() returns the source text "Cancel" when no translation is found.
TEST_F(LocalizationScopeTest, TheToolkitsOwnTextsFollowTheLanguage) {
  // The standard button texts of dialogs come from the toolkit's translations.
  const std::pair<const char*, const char*> cases[] = {
      {"de", "Abbrechen"}, {"fr", "Annuler"}, {"nl", "Annuleren"}, {"pt", "Cancelar"},
      {"it", "Annulla"},   {"es", "Cancelar"}, {"en", "Cancel"}};
  LocalizationScope scope(LocaleId(u"en"_qs));
  for (const auto& [language, cancel] : cases) {
    scope.setLocale(LocaleId(QString::fromUtf8(language)));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString::fromUtf8(cancel)) << language;
  }
}

TEST_F(LocalizationScopeTest, ViewsFindTheNearestScopeAbove) {
  QObject root;
  // The scope is a child of the root and a sibling of the page, so the search from the view has to
  // look among the children of each ancestor, not only at the ancestors themselves.
  auto* rootScope = new LocalizationScope(LocaleId(u"en"_qs), &root);
  auto* page = new QObject(&root);
  auto* view = new QObject(page);
  EXPECT_EQ(LocalizationScope::of(view), rootScope);
  EXPECT_EQ(AppLocalizations::of(view).localeName(), u"en"_qs);

  // Added after the view was already looked up once, so the nearest scope must be found anew at
  // each call. The root keeps English, as a scope on the page only covers what lies below it.
  auto* innerScope = new LocalizationScope(LocaleId(u"fr"_qs), page);
  EXPECT_EQ(LocalizationScope::of(view), innerScope);
  EXPECT_EQ(AppLocalizations::of(view).localeName(), u"fr"_qs);
  EXPECT_EQ(AppLocalizations::of(&root).localeName(), u"en"_qs);
}

// The two lookups differ: asking for the scope gives null, which a caller can test, while asking
// for the texts throws because there is no table to return a reference to.
TEST_F(LocalizationScopeTest, NoScopeAboveIsAProgrammingError) {
  QObject lonely;
  EXPECT_EQ(LocalizationScope::of(&lonely), nullptr);
  EXPECT_THROW(AppLocalizations::of(&lonely), std::logic_error);
  EXPECT_THROW(AppLocalizations::of(nullptr), std::logic_error);
}

// The table must be found before anything is changed or announced; otherwise the throw would leave
// a half-switched scope or a signal for a switch that did not happen.
TEST_F(LocalizationScopeTest, AnUnsupportedLanguageLeavesTheScopeAsItWas) {
  LocalizationScope scope(LocaleId(u"it"_qs));
  QSignalSpy changed(&scope, &LocalizationScope::localeChanged);
  EXPECT_THROW(scope.setLocale(LocaleId(u"sv"_qs)), UnsupportedLocaleError);
  EXPECT_EQ(scope.localizations().localeName(), u"it"_qs);
  EXPECT_EQ(changed.count(), 0);
}

}  // namespace
