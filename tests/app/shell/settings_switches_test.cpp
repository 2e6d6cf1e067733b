// Language and theme switches made from the settings page of the running app while its pages are
// opened and closed. The control that makes a switch (a language menu entry, the theme toggle, a
// theme card) must outlive its own event: the page it sits on is rebuilt only afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/l10n/localization_scope.h"
#include "app/lock/app_lock_gate.h"
#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/startup/marlowen_app.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "app/settings_screen/theme_picker.h"
#include "app/widgets/app_chrome_actions.h"
#include "app/widgets/app_switch.h"
#include "app/widgets/shell_dialogs.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/shell_on_screen.h"

namespace settings_switches_test {

struct RunningApp {
  AppWorld world;
  MarlowenApp *root = nullptr;

  RunningApp() {
    world.signIn();
    world.start();
    world.waitForHome();
    root = world.app->root();
    root->window()->resize(1200, 800);
    root->window()->show();
    settle();
  }
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  SettingsScreen *settingsPage() const {
    for (SettingsScreen *s : root->findChildren<SettingsScreen *>())
      if (s->isVisible()) return s;
    return nullptr;
  }
  // The account menu, then its settings entry, as a person clicks them.
  void openSettings() {
    chooseFromAccountMenu(QStringLiteral("settings"));
    // The menu hands over its choice one tick of the window's clock later.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          world.clock.advance(1);
          return settingsPage() != nullptr;
        },
        2000));
  }
  void chooseFromAccountMenu(const QString &value) {
    auto *menuButton = root->findChild<QToolButton *>(QStringLiteral("accountMenu"));
    ASSERT_NE(menuButton, nullptr);
    QTest::mouseClick(menuButton, Qt::LeftButton);
    QMenu *menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())); }, 2000));
    QAction *entry = nullptr;
    for (QAction *a : menu->actions())
      if (a->data().toString() == value) entry = a;
    ASSERT_NE(entry, nullptr) << value.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
  }
  void closePage() {
    // The settings page's own back arrow closes it.
    QWidget *back = nullptr;
    for (QWidget *b : root->findChildren<QWidget *>(QStringLiteral("settingsBack")))
      if (b->isVisible()) back = b;
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    settle();
    EXPECT_EQ(settingsPage(), nullptr);
  }
  QStringList labels() const {
    QStringList out;
    if (SettingsScreen *page = settingsPage())
      for (QLabel *l : page->findChildren<QLabel *>()) out << l->text();
    return out;
  }
};

// The settings page follows a change of language and of light/dark while it is open (its top bar
// carries only the back arrow and the title), and its theme cards pick the palette.
TEST(SettingsSwitches, ThePageFollowsLanguageAndThemeWhilePagesOpenAndClose) {
  RunningApp app;
  AppSettings &settings = *app.world.app->settings();
  const struct Step {
    const char *language;
    bool toggleTheme;
    AppPalette card;
  } steps[] = {
      {"nl", true, AppPalette::warm},
      {"de", false, AppPalette::rust},
      {"fr", true, AppPalette::bank},
      {"en", true, AppPalette::kantoor},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.language);
    app.openSettings();
    EXPECT_EQ(app.settingsPage()->findChild<AppChromeActions *>(), nullptr) << "no language or theme buttons";
    const QString code = QString::fromLatin1(step.language);
    settings.setLocale(LocaleId(code));
    app.settle();
    const std::unique_ptr<AppLocalizations> texts = lookupAppLocalizations(LocaleId(code));
    EXPECT_TRUE(app.labels().contains(texts->settings())) << app.labels().join(u'|').toStdString();

    if (step.toggleTheme) {
      const ThemeMode before = settings.values().themeMode;
      settings.setThemeMode(before == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark);
      app.settle();
      EXPECT_NE(settings.values().themeMode, before);
      ASSERT_NE(app.settingsPage(), nullptr);
    }

    ThemeCard *card = nullptr;
    for (ThemeCard *c : app.settingsPage()->findChildren<ThemeCard *>())
      if (c->appPalette() == step.card) card = c;
    ASSERT_NE(card, nullptr);
    QPointer<ThemeCard> clicked = card;
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_FALSE(clicked.isNull()) << "the theme card was deleted inside its own click";
    app.settle();
    EXPECT_EQ(settings.values().appTheme, step.card);
    // The cards outlive the page's rebuilds: the clicked one is the chosen one now.
    ASSERT_FALSE(clicked.isNull());
    EXPECT_TRUE(clicked->selected());

    app.closePage();
  }
}

// Types `pin` on the keyboard into the PIN pad that opens (waiting for it) and lets the pad hand it on.
void typeIntoPinPad(AppWorld &world, const QString &pin) { shell_on_screen::typeIntoPinPad(world.clock, pin); }

// Turned on without a PIN, the App lock switch stays off while the new PIN is asked for, and a
// cancelled question leaves it off with nothing written.
TEST(SettingsSwitches, TheAppLockSwitchStaysOffUntilAPinExists) {
  RunningApp app;
  AppSettings &settings = *app.world.app->settings();
  app.openSettings();
  auto lockSwitch = [&]() -> AppSwitch * {
    for (AppSwitch *box : app.settingsPage()->findChildren<AppSwitch *>())
      if (box->accessibleName() == QStringLiteral("App lock") && box->isVisible()) return box;
    return nullptr;
  };
  ASSERT_NE(lockSwitch(), nullptr);
  ASSERT_FALSE(settings.hasPin());
  QTest::mouseClick(lockSwitch(), Qt::LeftButton);
  PinPadDialog *asked = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) asked = d;
    return asked != nullptr;
  }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_NE(lockSwitch(), nullptr);
  EXPECT_FALSE(lockSwitch()->isChecked()) << "off while the PIN is asked for";
  asked->reject();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(lockSwitch()->isChecked());
  EXPECT_FALSE(settings.values().appLockEnabled);
  EXPECT_FALSE(settings.hasPin());
}

TEST(SettingsSwitches, APinSetInTheSettingsLocksTheWindowFromTheMenuAndTypingItUnlocks) {
  RunningApp app;
  AppSettings &settings = *app.world.app->settings();
  AppLockGate *gate = app.root->lockGate();
  ASSERT_NE(gate, nullptr);
  app.openSettings();
  auto row = [&](const QString &title) -> QPushButton * {
    for (QPushButton *b : app.settingsPage()->findChildren<QPushButton *>())
      for (QLabel *l : b->findChildren<QLabel *>())
        if (b->property("settingsRow").toBool() && l->text() == title) return b;
    return nullptr;
  };
  QPushButton *setPin = row(QStringLiteral("Set PIN"));
  ASSERT_NE(setPin, nullptr);
  ASSERT_TRUE(setPin->isEnabled());
  QTest::mouseClick(setPin, Qt::LeftButton);
  typeIntoPinPad(app.world, QStringLiteral("2580"));  // "Set PIN"
  typeIntoPinPad(app.world, QStringLiteral("2580"));  // "Confirm PIN"
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings.hasPin(); }, 10000));
  EXPECT_FALSE(settings.values().appLockPinHash->contains(QStringLiteral("2580")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return row(QStringLiteral("Change PIN")) != nullptr; }, 2000));

  // Switching the lock on locks at once and asks for the PIN.
  AppSwitch *lockSwitch = nullptr;
  for (AppSwitch *box : app.settingsPage()->findChildren<AppSwitch *>())
    if (box->accessibleName() == QStringLiteral("App lock")) lockSwitch = box;
  ASSERT_NE(lockSwitch, nullptr);
  QTest::mouseClick(lockSwitch, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate->covering(); }, 10000));
  typeIntoPinPad(app.world, QStringLiteral("2580"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !gate->covering(); }, 10000));
  EXPECT_TRUE(settings.values().appLockEnabled);
  app.closePage();

  // "Lock app now" from the main menu, then the lock screen's "Unlock" and the PIN typed.
  app.chooseFromAccountMenu(QStringLiteral("lockApp"));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        app.world.clock.advance(1);
        return gate->covering();
      },
      2000));
  QPointer<QWidget> lockScreen = gate->lockScreen();
  ASSERT_TRUE(lockScreen && lockScreen->isVisible());
  EXPECT_EQ(lockScreen->geometry(), gate->rect());
  auto *unlock = lockScreen->findChild<QPushButton *>(QStringLiteral("appLockUnlock"));
  ASSERT_NE(unlock, nullptr);
  QTest::mouseClick(unlock, Qt::LeftButton);
  typeIntoPinPad(app.world, QStringLiteral("1111"));
  EXPECT_TRUE(gate->covering());
  typeIntoPinPad(app.world, QStringLiteral("2580"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !gate->covering(); }, 10000));
  EXPECT_TRUE(!lockScreen || !lockScreen->isVisible());
}

}  // namespace settings_switches_test
