// The entries of a tab's menu (a right click on the tab in the strip), each clicked as a person
// clicks it in the home window, with the open tabs read back afterwards.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "app/note_session/note_session.h"
#include "app/note_session/tabs_controller.h"
#include "app/shell/shell_repo.h"
#include "tests/app/shell/shell_on_screen.h"

namespace tab_menu_window_test {

using shell_on_screen::ShellOnScreen;

struct TabCase {
  const char *value;
  // The titles of the tabs left open, in order, with "*" after a pinned one.
  QStringList left;
};

void PrintTo(const TabCase &c, std::ostream *os) { *os << c.value; }

class TabMenuEntries : public ::testing::TestWithParam<TabCase> {};

// Four notes open in tabs; the entry is chosen on the second one's menu.
TEST_P(TabMenuEntries, ClickedOnATabChangesTheOpenTabs) {
  const TabCase &c = GetParam();
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world);
  ShellController &ctl = s.controller();
  QStringList ids;
  for (const char *title : {"One", "Two", "Three", "Four"}) {
    const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QString::fromLatin1(title)));
    await(ctl.selectNote(note, true));
    ids.append(note.id);
  }
  s.frame();
  QWidget *tab = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (tab = s.shell->findChild<QWidget *>(QStringLiteral("tab-") + ids[1])); }));
  ASSERT_TRUE(settleUntil([&] { return tab->isVisible(); }));

  QTest::mouseClick(tab, Qt::RightButton, {}, tab->rect().center());
  ASSERT_TRUE(shell_on_screen::clickMenuEntry(world.clock, QString::fromLatin1(c.value)));

  auto openTabs = [&] {
    QStringList titles;
    for (const OpenTab &open : ctl.tabs().tabs()) {
      const int at = ids.indexOf(open.noteId);
      if (at < 0) continue;  // a note the start opened itself
      titles.append(QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three"),
                                QStringLiteral("Four")}.value(at) +
                    (open.pinned ? QStringLiteral("*") : QString()));
    }
    return titles;
  };
  EXPECT_TRUE(settleUntil([&] { return openTabs() == c.left; })) << openTabs().join(u',').toStdString();
  s.shoot(QStringLiteral("tab_menu_") + QString::fromLatin1(c.value));
}

INSTANTIATE_TEST_SUITE_P(HomeWindow, TabMenuEntries,
                         ::testing::Values(TabCase{"close", {"One", "Three", "Four"}},
                                           TabCase{"others", {"Two"}},
                                           TabCase{"right", {"One", "Two"}},
                                           TabCase{"all", {}},
                                           TabCase{"pin", {"One", "Two*", "Three", "Four"}}),
                         [](const ::testing::TestParamInfo<TabCase> &info) { return std::string(info.param.value); });

// A tab's close button closes that tab; the strip's add button opens a new note in a tab of its own.
TEST(TabStripButtons, CloseAndAddChangeTheOpenTabs) {
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world);
  ShellController &ctl = s.controller();
  const NoteMeta one = await(ctl.repo().createNote(std::nullopt, QStringLiteral("One")));
  const NoteMeta two = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Two")));
  await(ctl.selectNote(one, true));
  await(ctl.selectNote(two, true));
  s.frame();
  QWidget *tab = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (tab = s.shell->findChild<QWidget *>(QStringLiteral("tab-") + one.id)); }));
  auto *close = tab->findChild<QToolButton *>(QStringLiteral("tabClose"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return ctl.tabs().indexOfNote(one.id) < 0 && ctl.tabs().indexOfNote(two.id) >= 0; }));

  const int before = ctl.tabs().tabs().size();
  auto *add = s.shell->findChild<QToolButton *>(QStringLiteral("tabNew"));
  ASSERT_NE(add, nullptr);
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] {
    return ctl.tabs().tabs().size() == before + 1 && ctl.session() && ctl.session()->meta().id != two.id;
  }));
}

}  // namespace tab_menu_window_test
