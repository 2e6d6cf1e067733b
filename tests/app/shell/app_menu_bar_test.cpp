/*
 * Tests the application menus in three layers: the model appMenuModel() makes from a language's
 * texts, the AppMenuBar that turns such menus into actions, and the MenuChannel that carries out
 * commands on the window. A triggered item ends in one of the bar's three callbacks, the third of
 * which receives the command's name. The last two tests run the whole application through
 * AppWorld; there signIn() must come before start(), which finds the stored session and can then
 * show the home.
 */
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/platform/menu_channel.h"
#include "app/settings_screen/settings_screen.h"
#include "app/shell/app_menu_bar.h"
#include "app/shell/home_shell.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/app_world.h"

namespace {

std::unique_ptr<AppLocalizations> texts(const char *locale) {
  return AppLocalizations::delegate().load(LocaleId(QString::fromLatin1(locale)));
}

// Whether the window shows its settings screen.
bool showsSettings(const QWidget *window) {
  // Looks at visibility and not just existence, since a settings screen may be in the tree without
  // being shown. isVisible() is also false while a parent is hidden.
  for (SettingsScreen *screen : window->findChildren<SettingsScreen *>())
    if (screen->isVisible()) return true;
  return false;
}

}  // namespace

TEST(AppMenuBar, MenusKeysAndMethodsPerLanguage) {
  struct Case {
    const char *locale;
    const char *settings;
    const char *window;
  };
  for (const Case &c : {Case{"en", "Settings…", "Window"}, Case{"de", "Einstellungen…", "Fenster"}}) {
    const QList<AppMenu> menus = appMenuModel(*texts(c.locale));
    ASSERT_EQ(menus.size(), 2) << c.locale;
    EXPECT_EQ(menus[0].title, QStringLiteral("Marlowen")) << "never localised";
    EXPECT_EQ(menus[1].title, QString::fromUtf8(c.window));
    EXPECT_EQ(menus[0].items[1].label, QString::fromUtf8(c.settings));
    QStringList actions, keys;
    QList<int> groups;
    for (const AppMenu &menu : menus)
      for (const AppMenuItem &item : menu.items) {
        actions << item.action;
        // The portable form reads the same on every platform. On macOS Qt takes Ctrl as the
        // Command key and Meta as the Control key.
        keys << item.keys.toString(QKeySequence::PortableText);
        groups << item.group;
      }
    // Actions, keys and groups are the same for both languages; only titles and labels are
    // translated. The commands can therefore be matched by name whatever the language.
    EXPECT_EQ(actions, (QStringList{"about", "settings", "hide", "hideOthers", "showAll", "quit", "minimize", "zoom", "fullScreen"}));
    EXPECT_EQ(keys, (QStringList{"", "Ctrl+,", "Ctrl+H", "Ctrl+Alt+H", "", "Ctrl+Q", "Ctrl+M", "", "Meta+Ctrl+F"}));
    // Groups are numbered per menu: the first six belong to the application menu, and the count
    // starts again at 1 for the window menu.
    EXPECT_EQ(groups, (QList<int>{1, 2, 3, 3, 3, 4, 1, 1, 2}));
  }
}

TEST(AppMenuBar, ItemsRunTheirActionsAndTheMenusAreBuiltOncePerLanguage) {
  QMainWindow window;
  QStringList ran;
  // The third callback gets the command's name, so a single list shows both which callback ran and
  // in what order.
  AppMenuBar bar(&window, {[&] { ran << "about"; }, [&] { ran << "settings"; }, [&](const QString &m) { ran << m; }});
  const auto en = texts("en");
  bar.follow(*en);
  QMenu *first = bar.menuBar()->actions().front()->menu();
  bar.follow(*en);
  EXPECT_EQ(bar.menuBar()->actions().front()->menu(), first) << "the same language builds nothing again";
  for (QAction *menu : bar.menuBar()->actions())
    for (QAction *item : menu->menu()->actions())
      if (!item->isSeparator()) item->trigger();
  EXPECT_EQ(ran, (QStringList{"about", "settings", "hide", "hideOthers", "showAll", "quit", "minimize", "zoom", "fullScreen"}));
  // These texts are destroyed at the end of the statement, so the checks below rest on what the
  // bar has taken from them.
  bar.follow(*texts("de"));
  EXPECT_EQ(bar.localeName(), QStringLiteral("de"));
  EXPECT_EQ(bar.menuBar()->actions()[1]->text(), QStringLiteral("Fenster"));
  // Without a system menu bar the menus take no row of the window.
  if (!bar.menuBar()->isNativeMenuBar()) {
    EXPECT_FALSE(bar.menuBar()->isVisible());
  }
}

TEST(MenuChannel, SevenMethodsAreCarriedOutAndAnythingElseIsNotImplemented) {
  auto window = std::make_unique<QWidget>();
  window->show();
  int quits = 0;
  // Quitting goes through a callback, so the test can count it without ending its own process.
  MenuChannel channel(window.get(), [&] { ++quits; });
  // Zoom is a toggle: the first call maximises the window and the second restores it.
  EXPECT_EQ(channel.call(QStringLiteral("zoom")), MenuCallResult::done);
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(channel.call(QStringLiteral("zoom")), MenuCallResult::done);
  EXPECT_FALSE(window->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(channel.call(QStringLiteral("fullScreen")), MenuCallResult::done);
  EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(channel.call(QStringLiteral("fullScreen")), MenuCallResult::done);
  EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen) << "the command toggles";
  EXPECT_EQ(channel.call(QStringLiteral("minimize")), MenuCallResult::done);
  EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);
  EXPECT_EQ(channel.call(QStringLiteral("hide")), MenuCallResult::done);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(channel.call(QStringLiteral("showAll")), MenuCallResult::done);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(channel.call(QStringLiteral("hideOthers")), MenuCallResult::notImplemented) << "no such command here";
  // Names are matched exactly: "Hide" and "QUIT" differ from real commands only in case and must
  // neither hide the window nor quit, which the two checks after this confirm.
  for (const char *other : {"Hide", "QUIT", "close", ""}) EXPECT_EQ(channel.call(QString::fromLatin1(other)), MenuCallResult::notImplemented);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(quits, 0);
  EXPECT_EQ(channel.call(QStringLiteral("quit")), MenuCallResult::done);
  EXPECT_EQ(quits, 1);
  // The window has gone: its commands send nothing and are done.
  window.reset();
  EXPECT_EQ(channel.call(QStringLiteral("minimize")), MenuCallResult::done);
}

// In the running app: the home window puts the menus on the application window, and choosing an
// item does what it says, the system commands through the app's own menu channel.
TEST(AppMenuBar, TheHomeWindowsMenusOpenSettingsAndCommandTheWindow) {
  AppWorld w;
  w.signIn();
  w.start();
  w.waitForHome();
  ASSERT_NE(w.home(), nullptr);
  QMainWindow *window = w.app->window();
  ASSERT_NE(window->menuBar(), nullptr);
  // Finds an item by its visible text and gives null when there is none, so the labels must be in
  // the language the app runs in.
  auto item = [&](const QString &label) -> QAction * {
    for (QAction *menu : window->menuBar()->actions())
      for (QAction *action : menu->menu()->actions())
        if (action->text() == label) return action;
    return nullptr;
  };
  const auto en = texts("en");
  ASSERT_NE(item(en->macMenuSettings()), nullptr);
  item(en->macMenuSettings())->trigger();
  // The screen may appear only after events have been handled, so this waits, while the window's
  // state is read directly after each trigger below.
  EXPECT_TRUE(QTest::qWaitFor([&] { return showsSettings(window); }));
  item(en->macMenuZoom())->trigger();
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
  item(en->macMenuFullScreen())->trigger();
  EXPECT_TRUE(window->windowState() & Qt::WindowFullScreen);
  item(en->macMenuFullScreen())->trigger();
  EXPECT_FALSE(window->windowState() & Qt::WindowFullScreen);
}

// Where the desktop has no system menu bar the menus are out of sight, yet Ctrl+, pressed in the
// home window opens Settings.
TEST(AppMenuBar, CtrlCommaInTheHomeWindowOpensSettings) {
  AppWorld w;
  w.signIn();
  w.start();
  w.waitForHome();
  ASSERT_NE(w.home(), nullptr);
  QMainWindow *window = w.app->window();
  ASSERT_NE(window->menuBar(), nullptr);
  if (window->menuBar()->isNativeMenuBar()) GTEST_SKIP() << "the system's bar carries the keys";
  // Qt matches a window's shortcuts only while that window is active, so a key sent earlier would
  // be lost.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  // The key goes to the window and not to the menu bar, so the shortcut has to work while the
  // menus are out of sight.
  QTest::keyClick(window, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return showsSettings(window); }));
}
