// The two buttons of a row in the trash (restore, delete for good), found by their tooltips and
// clicked as a person clicks them in the app's window, with the note read back from the store.
#include <gtest/gtest.h>

#include <QListView>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/trash_panel.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace trash_rows_window_test {

using shell_on_screen::ShellOnScreen;

// Each case joins a button's tooltip to a check of the stored note, and a shared body bins a note,
// opens the trash from the sidebar, clicks the button and polls store and list. A separate test
// bins a note with an empty title and reads its row's text from the model. In both, the note is
// deleted through the repository and the sidebar refreshed before the trash is opened, and the
// wait for exactly one row makes row 0 that note.
struct RowButton {
  const char *name;
  // A function and not a string, because the cases are built before any window exists; the text is
  // asked for once the controller can supply its localizations.
  std::function<QString(const AppLocalizations &)> tooltip;
  // Holds once the button did its work on the note (none: the note is no longer stored).
  std::function<bool(const std::optional<NoteMeta> &)> done;
};

void PrintTo(const RowButton &b, std::ostream *os) { *os << b.name; }

class TrashRowButtons : public ::testing::TestWithParam<RowButton> {};

TEST_P(TrashRowButtons, ClickedOnTheNotesRowDoesItsWork) {
  const RowButton &b = GetParam();
  AppWorld world;
  const QString user = world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Binned")));
  await(ctl.repo().notes()->softDeleteNote(note.id));
  await(ctl.refreshSidebar());

  // The trash entry at the foot of the sidebar.
  QToolButton *trashEntry = nullptr;
  for (SidebarView *sidebar : s.shell->findChildren<SidebarView *>())
    for (QToolButton *button : sidebar->findChildren<QToolButton *>())
      if (button->isVisible() && button->text() == ctl.texts().trash()) trashEntry = button;
  ASSERT_NE(trashEntry, nullptr);
  QTest::mouseClick(trashEntry, Qt::LeftButton);
  QListView *rows = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    auto *panel = s.shell->findChild<TrashPanel *>();
    rows = panel && panel->isVisible() ? panel->findChild<QListView *>() : nullptr;
    return rows && rows->isVisible() && rows->model()->rowCount() == 1;
  }));
  s.frame();

  // Maps each tooltip found over the row to a point where it shows, and that point is then clicked
  // in the viewport. If the wanted one is missing, the assertion prints those found, joined by
  // "|".
  const QMap<QString, QPoint> tips = shell_on_screen::tooltipsOver(rows, rows->visualRect(rows->model()->index(0, 0)));
  const QString tooltip = b.tooltip(ctl.texts());
  ASSERT_TRUE(tips.contains(tooltip)) << QStringList(tips.keys()).join(u'|').toStdString();
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, tips.value(tooltip));

  // Store and list must agree in the same poll: a restored note that still has its row in the
  // trash does not pass yet.
  EXPECT_TRUE(settleUntil([&] {
    const QList<NoteMeta> stored = await(ctl.repo().notes()->fetchNotesByIds(QStringList(note.id)));
    // The explicit optional gives both branches of the conditional a common type; nullopt and a
    // bare NoteMeta have none.
    return b.done(stored.isEmpty() ? std::nullopt : std::optional<NoteMeta>(stored.first())) &&
           rows->model()->rowCount() == 0;
  }));
  s.shoot(QStringLiteral("trash_row_") + QString::fromLatin1(b.name));
}

// The checks exclude each other: "restore" needs a stored note without deletedAt, so a vanished
// note fails it, while "deleteForever" needs no note at all, so one still in the trash fails it.
INSTANTIATE_TEST_SUITE_P(
    HomeWindow, TrashRowButtons,
    ::testing::Values(RowButton{"restore", [](const AppLocalizations &t) { return t.restore(); },
                                [](const std::optional<NoteMeta> &n) { return n && !n->deletedAt; }},
                      RowButton{"deleteForever", [](const AppLocalizations &t) { return t.deletePermanently(); },
                                [](const std::optional<NoteMeta> &n) { return !n.has_value(); }}),
    [](const ::testing::TestParamInfo<RowButton> &info) { return std::string(info.param.name); });

// A note stored without a title is in the trash under the name every list gives it.
TEST(TrashRows, ANoteWithoutATitleReadsUntitled) {
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world);
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QString()));
  // Makes sure the store kept the title empty; otherwise the row's text could come from a name
  // given at creation and not from the list.
  ASSERT_TRUE(note.title.isEmpty());
  await(ctl.repo().notes()->softDeleteNote(note.id));
  await(ctl.refreshSidebar());
  QToolButton *trashEntry = nullptr;
  for (SidebarView *sidebar : s.shell->findChildren<SidebarView *>())
    for (QToolButton *button : sidebar->findChildren<QToolButton *>())
      if (button->isVisible() && button->text() == ctl.texts().trash()) trashEntry = button;
  ASSERT_NE(trashEntry, nullptr);
  QTest::mouseClick(trashEntry, Qt::LeftButton);
  QListView *rows = nullptr;
  // Unlike the button test, this does not wait for the rows to be visible, since it reads the
  // model and never clicks a row.
  ASSERT_TRUE(settleUntil([&] {
    auto *panel = s.shell->findChild<TrashPanel *>();
    rows = panel && panel->isVisible() ? panel->findChild<QListView *>() : nullptr;
    return rows && rows->model()->rowCount() == 1;
  }));
  EXPECT_EQ(rows->model()->index(0, 0).data().toString(), ctl.texts().untitled());
}

}  // namespace trash_rows_window_test
