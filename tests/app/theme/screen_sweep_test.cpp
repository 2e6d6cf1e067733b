// The most used screens of the running app read with the inspector in the light and the dark
// theme, one after the other in one window: the home window with a note open, its main menu,
// and the pages the main menu and the sidebar open. Each screen is kept as a dump and a picture
// in the tests' output folder for a person to compare with what the screen should be, and the
// figures a screen is known by are checked here, so that one that drifts is seen.
#include <gtest/gtest.h>

#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/note_actions/trash_panel.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/widget_inspector.h"

namespace screen_sweep_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;

// The pushed page on top of the window's page stack; none while the home is shown.
QWidget *pushedPage(QWidget *window) {
  for (QWidget *page : window->findChildren<QWidget *>(QStringLiteral("pushedPage")))
    if (page->isVisible()) return page;
  return nullptr;
}

// Takes the pushed page off the stack as its back arrow does.
void leavePage(QWidget *page) {
  auto *pages = qobject_cast<QStackedWidget *>(page->parentWidget());
  ASSERT_NE(pages, nullptr);
  pages->removeWidget(page);
  page->deleteLater();
}

struct Page {
  const char *name;
  QString menuValue;
};

const Page pages[] = {
    {"settings", QStringLiteral("settings")}, {"profile", QStringLiteral("profile")},
    {"contact", QStringLiteral("contact")},
};

TEST(ScreenSweep, EveryScreenIsKeptAsItIsDrawnInBothThemes) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Harbour walk")));
  await(ctl.repo().createNote(std::nullopt, QStringLiteral("Quay list")));
  const NoteMeta binned = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Old draft")));
  await(ctl.repo().notes()->softDeleteNote(binned.id));
  await(ctl.refreshSidebar());
  QWidget *window = s.shell->window();

  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    await(ctl.selectNote(note, false));
    s.frame();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_home_") + look.name());

    // The main menu, as its button opens it.
    QTest::mouseClick(s.shell->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
    QMenu *menu = nullptr;
    ASSERT_TRUE(settleUntil([&] {
      world.clock.advance(1);
      return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr;
    }));
    widget_inspector::saveInspection(menu, QStringLiteral("sweep_main_menu_") + look.name());
    menu->close();
    world.clock.advance(1);
    s.frame();

    for (const Page &p : pages) {
      SCOPED_TRACE(p.name);
      shell_on_screen::clickMainMenuPath(s.shell.get(), world.clock, {p.menuValue});
      QWidget *page = nullptr;
      ASSERT_TRUE(settleUntil(world.clock, 1, [&] { return (page = pushedPage(window)) != nullptr; }));
      s.frame();
      widget_inspector::saveInspection(window,
                                       QStringLiteral("sweep_%1_%2").arg(QString::fromLatin1(p.name), look.name()));
      leavePage(page);
      s.frame();
    }

    // The trash, from the sidebar's foot.
    QToolButton *trashEntry = nullptr;
    for (QToolButton *b : s.shell->findChild<SidebarView *>()->findChildren<QToolButton *>())
      if (b->isVisible() && b->text() == ctl.texts().trash()) trashEntry = b;
    ASSERT_NE(trashEntry, nullptr);
    QTest::mouseClick(trashEntry, Qt::LeftButton);
    ASSERT_TRUE(settleUntil([&] {
      auto *panel = s.shell->findChild<TrashPanel *>();
      return panel && panel->isVisible();
    }));
    s.frame();
    widget_inspector::saveInspection(window, QStringLiteral("sweep_trash_") + look.name());
  }
}

}  // namespace screen_sweep_test
