// Entries of the main menu (the button at the top right) clicked as a person clicks them in the
// app's window, with their effect read back from the window, the store and the backend.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>

#include "app/auth/login_screen.h"
#include "app/data/welcome_notes.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/shell_on_screen.h"

namespace main_menu_window_test {

using shell_on_screen::ShellOnScreen;

QDialog *shownDialog() {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible()) return d;
  return nullptr;
}

TEST(MainMenu, SignOutShowsTheSignInScreenAndWhatWasJustTypedIsOnTheServer) {
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  const NoteMeta note = await(s.controller().repo().createNote(std::nullopt, QStringLiteral("Last")));
  await(s.controller().selectNote(note, false));
  s.frame();
  // Typed, and the menu clicked before the save's pause has passed.
  s.type(QStringLiteral("typed just before leaving"));
  shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("logout")});

  auto loginShown = [&] {
    QWidget *window = world.app->window();
    for (LoginScreen *login : window ? window->findChildren<LoginScreen *>() : QList<LoginScreen *>())
      if (login->isVisible()) return true;
    return false;
  };
  EXPECT_TRUE(settleUntil(world.clock, 50, loginShown));
  EXPECT_FALSE(world.app->services()->backend.auth().currentUser().has_value());
  const Json rows =
      world.backend.requestAs(user, "GET", QStringLiteral("notes?select=content&id=eq.") + note.id).second;
  EXPECT_NE(rows.dump().find("typed just before leaving"), std::string::npos) << rows.dump();
}

TEST(MainMenu, WelcomeNotesFromTheHelpMenuAskTheLanguageAndMakeTheWelcomeFolder) {
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {QStringLiteral("grp_help"), QStringLiteral("welcome")});
  QDialog *ask = nullptr;
  // The menu hands over its choice a tick of the clock after it closed.
  ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return (ask = shownDialog()) != nullptr; }));
  EXPECT_EQ(ask->windowTitle(), s.controller().texts().welcomeLangTitle());
  ask->accept();
  EXPECT_TRUE(settleUntil([&] {
    for (const Folder &f : await(s.controller().repo().notes()->fetchFolders()))
      if (f.name == welcomeFolderName(QStringLiteral("en"))) return true;
    return false;
  }));
}

}  // namespace main_menu_window_test
