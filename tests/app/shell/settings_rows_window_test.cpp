// The settings page's switches and choice rows that no other window test reaches, each used as a
// person uses it (the page opened from the main menu, a click on the switch, the arrow key on the
// choice), with the setting read back afterwards.
#include <gtest/gtest.h>
#include <QImage>
#include <QVariantAnimation>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <memory>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/setting_dropdown_tile.h"
#include "app/settings_screen/settings_screen.h"
#include "app/settings_screen/theme_picker.h"
#include "app/widgets/app_switch.h"
#include "engine/l10n/locale_id.h"
#include "engine/l10n/message_locale.h"
#include "tests/app/shell/shell_on_screen.h"

namespace settings_rows_window_test {

using shell_on_screen::ShellOnScreen;

struct Row {
  const char *name;
  std::function<QString(const AppLocalizations &)> title;
  // The setting the row changes, as text.
  std::function<QString(const SettingsValues &)> value;
};

void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

QString text(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

void bringIntoView(QWidget *widget) {
  for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget())
    if (auto *scroll = qobject_cast<QScrollArea *>(up)) scroll->ensureWidgetVisible(widget);
  QCoreApplication::processEvents();
}

// The app signed in, its home window shown and the settings page opened from the main menu.
struct SettingsPage {
  AppWorld world;
  std::unique_ptr<ShellOnScreen> home;
  SettingsScreen *screen = nullptr;
  SettingsPage() {
    world.signIn();
    world.start();
    home = std::make_unique<ShellOnScreen>(world);
    if (home->shell) screen = shell_on_screen::openSettings(world, home->shell.get());
  }
};

class SettingsSwitchRows : public ::testing::TestWithParam<Row> {};

TEST_P(SettingsSwitchRows, AClickOnTheSwitchTurnsTheSettingOverAndBack) {
  const Row &r = GetParam();
  SettingsPage page;
  ASSERT_NE(page.screen, nullptr);
  ShellOnScreen &s = *page.home;
  const AppSettings &settings = *page.world.app->settings();
  SettingsScreen *screen = page.screen;
  const QString title = r.title(s.controller().texts());
  auto box = [&] {
    AppSwitch *found = nullptr;
    for (AppSwitch *b : screen->findChildren<AppSwitch *>())
      if (b->isVisible() && b->accessibleName() == title) found = b;
    return found;
  };
  const QString before = r.value(settings.values());
  for (const QString &expected : {before == QLatin1String("on") ? QStringLiteral("off") : QStringLiteral("on"), before}) {
    // The page is built again after each change: the switch is looked up afresh.
    AppSwitch *toggle = nullptr;
    ASSERT_TRUE(settleUntil([&] { return (toggle = box()) != nullptr; })) << title.toStdString();
    bringIntoView(toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_TRUE(settleUntil([&] { return r.value(settings.values()) == expected; })) << expected.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, SettingsSwitchRows,
    ::testing::Values(
        Row{"locationMap", [](const AppLocalizations &t) { return t.settingLocationMap(); },
            [](const SettingsValues &v) { return text(v.locationMap); }},
        Row{"reopenPinned", [](const AppLocalizations &t) { return t.settingReopenPinned(); },
            [](const SettingsValues &v) { return text(v.reopenPinnedTabs); }},
        Row{"reopenOthers", [](const AppLocalizations &t) { return t.settingReopenOthers(); },
            [](const SettingsValues &v) { return text(v.reopenOtherTabs); }},
        Row{"copyBeforeClearing", [](const AppLocalizations &t) { return t.settingClearCheckedCopy(); },
            [](const SettingsValues &v) { return text(v.copyBeforeClearChecked); }},
        Row{"copyCheckedOnly", [](const AppLocalizations &t) { return t.settingCopyCheckedOnly(); },
            [](const SettingsValues &v) { return text(v.copyCheckedOnly); }}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// The keyboard's way through a switch row: Tab reaches the switch, Space turns the setting over and
// back, and the switch keeps the focus, with its ring, though each change builds the page anew.
TEST(SettingsSwitchRowsByKeyboard, TabReachesTheSwitchAndSpaceTurnsItOverAndBack) {
  SettingsPage page;
  ASSERT_NE(page.screen, nullptr);
  ShellOnScreen &s = *page.home;
  const AppSettings &settings = *page.world.app->settings();
  SettingsScreen *screen = page.screen;
  const QString title = s.controller().texts().settingReopenOthers();
  auto focusedSwitch = [&] {
    auto *focused = qobject_cast<AppSwitch *>(QApplication::focusWidget());
    return focused && focused->accessibleName() == title ? focused : nullptr;
  };
  QApplication::setActiveWindow(screen->window());
  screen->setFocus();
  for (int i = 0; i < 60 && !focusedSwitch(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_NE(focusedSwitch(), nullptr) << "reached with Tab";
  const bool before = settings.values().reopenOtherTabs;
  for (const bool expected : {!before, before}) {
    QPointer<AppSwitch> pressed = focusedSwitch();
    ASSERT_TRUE(pressed && pressed->hasKeyboardFocus());
    QTest::keyClick(pressed, Qt::Key_Space);
    EXPECT_TRUE(settleUntil([&] { return settings.values().reopenOtherTabs == expected; }));
    // The page is built anew: the new switch of the row has the focus the pressed one had.
    ASSERT_TRUE(settleUntil([&] { return !pressed && focusedSwitch() && focusedSwitch()->hasKeyboardFocus(); }));
  }
}

class SettingsChoiceRows : public ::testing::TestWithParam<Row> {};

TEST_P(SettingsChoiceRows, TheNextChoiceIsKept) {
  const Row &r = GetParam();
  SettingsPage page;
  ASSERT_NE(page.screen, nullptr);
  ShellOnScreen &s = *page.home;
  const AppSettings &settings = *page.world.app->settings();
  SettingsScreen *screen = page.screen;
  const QString title = r.title(s.controller().texts());
  QComboBox *choice = nullptr;
  for (SettingDropdownTile *tile : screen->findChildren<SettingDropdownTile *>())
    for (QLabel *label : tile->findChildren<QLabel *>())
      if (tile->isVisible() && label->text() == title) choice = tile->findChild<QComboBox *>();
  ASSERT_NE(choice, nullptr) << title.toStdString();
  bringIntoView(choice);
  const QString before = r.value(settings.values());
  // The arrow key moves to the neighbouring choice: down, or up from the last one.
  const bool last = choice->currentIndex() == choice->count() - 1;
  const QString shownNext = choice->itemText(choice->currentIndex() + (last ? -1 : 1));
  choice->setFocus();
  QTest::keyClick(choice, last ? Qt::Key_Up : Qt::Key_Down);
  EXPECT_TRUE(settleUntil([&] { return r.value(settings.values()) != before; })) << before.toStdString();
  // The page built again shows the choice made.
  EXPECT_TRUE(settleUntil([&] {
    for (SettingDropdownTile *tile : screen->findChildren<SettingDropdownTile *>())
      for (QLabel *label : tile->findChildren<QLabel *>())
        if (tile->isVisible() && label->text() == title) return tile->findChild<QComboBox *>()->currentText() == shownNext;
    return false;
  }));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, SettingsChoiceRows,
    ::testing::Values(
        Row{"attachmentPreview", [](const AppLocalizations &t) { return t.settingAttPreview(); },
            [](const SettingsValues &v) { return QString::number(int(v.attachmentPreview)); }},
        Row{"vaultIdleLock", [](const AppLocalizations &t) { return t.vaultIdleLock(); },
            [](const SettingsValues &v) { return QString::number(v.vaultIdleLockMinutes); }},
        Row{"backupReminder", [](const AppLocalizations &t) { return t.backupReminderSetting(); },
            [](const SettingsValues &v) { return QString::number(v.backupReminderDays); }}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// In a narrow home window the four theme cards wrap onto a second row: each stays whole on the
// page, which does not scroll sideways, and a click on a card of the second row picks its palette.
TEST(SettingsThemeCards, WrapInANarrowWindowAndStillPick) {
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  // A home window of its own: the app's window keeps the three columns' width at least.
  ShellOnScreen s(world, user, QSize(1400, 900));
  ASSERT_NE(s.shell, nullptr);
  // Its language, as the app's window gives its own; the process-wide message language it sets is
  // unset again afterwards, so that later tests start as on a fresh machine.
  struct MessageLocaleReset {
    ~MessageLocaleReset() { unsetCurrentMessageLocaleForTesting(); }
  } reset;
  new LocalizationScope(LocaleId(QStringLiteral("en")), s.shell.get());
  shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("settings")});
  SettingsScreen *screen = nullptr;
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] {
    for (SettingsScreen *shown : s.shell->findChildren<SettingsScreen *>())
      if (shown->isVisible()) screen = shown;
    return screen != nullptr;
  }));
  s.shell->resize(440, 900);
  s.frame();
  ASSERT_LE(s.shell->width(), 440);
  QScrollArea *page = screen->findChild<QScrollArea *>();
  ASSERT_NE(page, nullptr);
  QList<ThemeCard *> cards;
  ASSERT_TRUE(settleUntil([&] {
    cards = screen->findChildren<ThemeCard *>();
    return cards.size() == 4 && cards.last()->isVisible();
  }));
  for (ThemeCard *card : cards) {
    const QRect shown(card->mapTo(page->viewport(), QPoint(0, 0)), card->size());
    EXPECT_GE(shown.left(), 0);
    EXPECT_LE(shown.right(), page->viewport()->width() - 1);
  }
  EXPECT_FALSE(page->horizontalScrollBar()->isVisible());
  ThemeCard *last = cards.last();
  EXPECT_GT(last->mapTo(screen, QPoint(0, 0)).y(), cards.first()->mapTo(screen, QPoint(0, last->height() - 1)).y());
  s.shoot(QStringLiteral("settings_theme_cards_narrow"));
  bringIntoView(last);
  const AppPalette wanted = last->appPalette();
  const AppPalette before = world.app->settings()->values().appTheme;
  ASSERT_NE(before, wanted);
  // Held down, the card shows its ink inside its rounded corners, and nothing outside them.
  const QImage resting = last->grab().toImage();
  QTest::mousePress(last, Qt::LeftButton);
  const QImage pressed = last->grab().toImage();
  EXPECT_NE(pressed.pixel(QPoint(54, 60) * pressed.devicePixelRatio()), resting.pixel(QPoint(54, 60) * resting.devicePixelRatio()));
  EXPECT_EQ(pressed.pixel(0, 0), resting.pixel(0, 0)) << "the corner stays outside the ink";
  QTest::mouseRelease(last, Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return world.app->settings()->values().appTheme == wanted; }));
  // The same cards after the page was built again: the newly chosen card's border grows to the
  // chosen look over 150 ms and the card chosen before goes back to the plain one; the others stay.
  ASSERT_TRUE(settleUntil([&] { return last->selected(); }));
  for (ThemeCard *card : screen->findChildren<ThemeCard *>()) {
    SCOPED_TRACE(int(card->appPalette()));
    auto *animation = card->findChild<QVariantAnimation *>();
    const bool moves = card->appPalette() == wanted || card->appPalette() == before;
    ASSERT_EQ(animation != nullptr, moves);
    if (!animation) {
      EXPECT_EQ(card->borderProgress(), 0);
      continue;
    }
    EXPECT_EQ(animation->duration(), ThemeCard::borderMs);
    animation->stop();
    animation->setCurrentTime(ThemeCard::borderMs / 2);
    EXPECT_NEAR(card->borderProgress(), 0.5, 0.01);
    animation->setCurrentTime(ThemeCard::borderMs);
    EXPECT_EQ(card->borderProgress(), card->appPalette() == wanted ? 1 : 0);
  }
  EXPECT_EQ(screen->findChildren<ThemeCard *>().size(), 4);
}

}  // namespace settings_rows_window_test
