// The settings page as a person reads it in each interface language: the version line of its
// "About" row in that language, a tooltip on its back arrow as every other page's arrow has, and
// the text sizes of its rows, none of them cut.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QToolButton>

#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/shell_on_screen.h"

namespace settings_page_texts_window_test {

using shell_on_screen::ShellOnScreen;

QLabel *labelWithText(QWidget *in, const QString &text) {
  for (QLabel *l : in->findChildren<QLabel *>())
    if (l->isVisibleTo(in) && l->text() == text) return l;
  return nullptr;
}

class SettingsPageTexts : public ::testing::TestWithParam<const char *> {};

TEST_P(SettingsPageTexts, AreInTheInterfaceLanguageAndReadAlike) {
  const auto t = lookupAppLocalizations(LocaleId(QString::fromLatin1(GetParam())));
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  world.app->settings()->setLocale(LocaleId(QString::fromLatin1(GetParam())));
  SettingsScreen *screen = shell_on_screen::openSettings(world, s.shell.get());
  ASSERT_NE(screen, nullptr);
  // The idle-lock choice shows while the app lock is on.
  world.app->settings()->setAppLockEnabled(true);
  ASSERT_TRUE(settleUntil([&] { return labelWithText(screen, t->appLockIdle()) != nullptr; }));

  QWidget *about = screen->findChild<QWidget *>(QStringLiteral("settingsAboutRow"));
  ASSERT_NE(about, nullptr);
  QStringList lines;
  for (QLabel *l : about->findChildren<QLabel *>())
    if (!l->text().isEmpty()) lines << l->text();
  EXPECT_TRUE(lines.contains(t->whatsNewVersion(QStringLiteral("1.2.1")))) << lines.join(u'|').toStdString();
  if (QLatin1String(GetParam()) != QLatin1String("nl")) {
    EXPECT_FALSE(lines.join(u'|').contains(QStringLiteral("Versie"))) << lines.join(u'|').toStdString();
  }

  auto *back = screen->findChild<QToolButton *>(QStringLiteral("settingsBack"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->toolTip(), t->back());

  // Every row's title in the large body style, its subtitle or description in the medium one, the
  // intros in the small one: switch rows, list rows and drop-down rows alike.
  const std::pair<QString, int> sizes[] = {
      {t->pinFormatBar(), 16},          {t->pinFormatBarDesc(), 14},     {t->settingReopenPinned(), 16},
      {t->appLockDesc(), 14},          {t->appLockIdle(), 16},          {t->appLockIdleDesc(), 14},
      {t->vaultIdleLock(), 16},         {t->backupReminderSetting(), 16}, {t->settingAttPreview(), 16},
      {t->settingAttPreviewDesc(), 14}, {t->backupPassphraseLabel(), 16}, {t->backupPassphraseDesc(), 14},
      {t->aboutApp(), 16},              {t->mcpConnectionsDesc(), 14},   {t->settingsTabsIntro(), 12}};
  for (const auto &[text, pixels] : sizes) {
    QLabel *label = labelWithText(screen, text);
    ASSERT_NE(label, nullptr) << text.toStdString();
    EXPECT_EQ(QFontInfo(label->font()).pixelSize(), pixels) << text.toStdString();
  }
  // No wrapped text is cut: each has the height its lines take at its width, in every row.
  for (QLabel *label : screen->findChildren<QLabel *>()) {
    if (label->isVisibleTo(screen) && label->wordWrap() && !label->text().isEmpty()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HomeWindow, SettingsPageTexts, ::testing::Values("en", "de", "fr", "nl"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

}  // namespace settings_page_texts_window_test
