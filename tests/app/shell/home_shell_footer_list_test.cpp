// The sidebar footer (Templates, Vault, Trash and its menu) and the note list's sort menu and long
// press, each reached as a person reaches them in the home window, narrow and wide.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/l10n/localization_scope.h"
#include "app/note_actions/note_actions.h"
#include "app/settings/app_settings.h"
#include "app/note_session/tabs_controller.h"
#include "app/shell/shell_note_actions.h"
#include "app/note_actions/templates_panel.h"
#include "app/note_actions/trash_panel.h"
#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace home_shell_footer_list_test {

using shell_on_screen::ShellOnScreen;

// The member order matters: `user` is initialised by calling `world.signIn()`, so `world` must be
// declared before it, and `screen`, declared last, is destroyed before the world it was built on.
// Signing in happens in the initialiser list, so it precedes `world.start()`, and the window is
// made only after both.
struct SignedInHome {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> screen;
  explicit SignedInHome(QSize size) : user(world.signIn()) {
    world.start();
    screen = std::make_unique<ShellOnScreen>(world, user, size);
  }
};

// Matches on the label shown, so callers pass the English text. Gives null when there is no
// sidebar or no visible button has that label, which callers assert on before clicking.
QToolButton *footerEntry(ShellOnScreen &s, const QString &text) {
  auto *sidebar = s.shell->findChild<SidebarView *>();
  if (!sidebar) return nullptr;
  for (auto *b : sidebar->findChildren<QToolButton *>())
    if (b->text() == text && b->isVisible()) return b;
  return nullptr;
}

// Looks through the application's top-level widgets, so the test needs no pointer from the code
// that opens the dialog. Null while none is visible, which lets a caller poll it.
QDialog *visibleDialog() {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible()) return d;
  return nullptr;
}

// Clicks `button`, whose menu runs its own event loop, and inside it the entry `pick` chooses
// (none: the menu is only looked at and closed); `look` sees the open menu first.
void clickMenuButton(QToolButton *button, const std::function<void(QMenu &)> &look,
                     const std::function<QAction *(QMenu &)> &pick) {
  bool opened = false;
  // Has to be queued before the click below: `mouseClick` does not return while the menu's own
  // loop runs, so only something already waiting in the event queue can act on the open menu. It
  // fires during that click, which is why capturing the locals by reference holds.
  QTimer::singleShot(0, button, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    // With no menu open, `opened` stays false and the expectation at the end reports it.
    if (!menu) return;
    opened = true;
    look(*menu);
    QAction *entry = pick(*menu);
    // Either branch has to end the menu, or its loop would keep the outer click from returning.
    // The entry is clicked at its place in the menu rather than triggered directly, so the menu's
    // mouse handling is covered too.
    if (entry)
      QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    else
      menu->close();
  });
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(opened) << "the menu opened";
}

// `entry` serves as both the label to click and the test's name suffix, so it must stay a plain
// word that gtest accepts in a name.
struct FooterEntryCase {
  const char *entry;
  MiddleMode mode;
  bool trash;  // else the templates panel
};

class PhoneFooterEntry : public ::testing::TestWithParam<FooterEntryCase> {};

TEST_P(PhoneFooterEntry, ShowsItsListOnTheNarrowWindow) {
  SignedInHome home(QSize(600, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.isPhoneLayout());
  s.frame();
  QToolButton *entry = footerEntry(s, QString::fromLatin1(GetParam().entry));
  ASSERT_NE(entry, nullptr);
  // Without a point the click would land in the middle of the button; this one lands 40 pixels
  // from its left edge, at half its height.
  QTest::mouseClick(entry, Qt::LeftButton, {}, QPoint(40, entry->height() / 2));
  s.frame();
  EXPECT_EQ(ctl.state().middleMode, GetParam().mode);
  EXPECT_EQ(ctl.phoneLevel(), 1);
  // The casts bring two different panel types to the common `QWidget *` that the conditional
  // expression needs.
  QWidget *panel = GetParam().trash ? static_cast<QWidget *>(s.shell->findChild<TrashPanel *>())
                                    : static_cast<QWidget *>(s.shell->findChild<TemplatesPanel *>());
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible()) << "the list is on screen";
  EXPECT_FALSE(s.shell->findChild<SidebarView *>()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(HomeShellEndToEnd, PhoneFooterEntry,
                         ::testing::Values(FooterEntryCase{"Templates", MiddleMode::templates, false},
                                           FooterEntryCase{"Trash", MiddleMode::trash, true}),
                         [](const auto &info) { return std::string(info.param.entry); });

// Puts one note in the trash through the repo, picks "Empty trash" from the row's own button,
// accepts the question, then follows the result from the store to the list.
TEST(HomeShellEndToEnd, TheTrashRowsMenuButtonEmptiesTheTrashOnTheNarrowWindow) {
  SignedInHome home(QSize(600, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  NoteActions &actions = s.shell->noteActions()->actions();
  const NoteMeta gone = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Gone")));
  await(ctl.repo().notes()->softDeleteNote(gone.id));
  s.frame();

  auto *sidebar = s.shell->findChild<SidebarView *>();
  ASSERT_NE(sidebar, nullptr);
  auto *dots = sidebar->findChild<QToolButton *>(QStringLiteral("trashMenu"));
  ASSERT_NE(dots, nullptr);
  ASSERT_TRUE(dots->isVisible()) << "offered on the row, not only on a right click";
  clickMenuButton(
      dots, [](QMenu &) {},
      [](QMenu &menu) -> QAction * {
        for (QAction *a : menu.actions())
          if (a->text() == QStringLiteral("Empty trash")) return a;
        return nullptr;
      });
  QDialog *ask = nullptr;
  // The predicate also stores the dialog it finds, so `ask` is ready for the checks once the wait
  // ends.
  s.settle([&] { return (ask = visibleDialog()) != nullptr; });
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->windowTitle(), QStringLiteral("Empty trash?"));
  ask->accept();
  // Two separate effects are awaited: the note can no longer be fetched from the store, and then
  // the trash list held by the note actions is empty as well.
  s.settle([&] { return await(ctl.repo().notes()->fetchNotesByIds(QStringList(gone.id))).isEmpty(); });
  s.settle([&] { return actions.trash.items().isEmpty(); });
}

TEST(HomeShellEndToEnd, ClosingTheVaultPageReadsTheNoteListAgain) {
  SignedInHome home(QSize(1400, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  new LocalizationScope(LocaleId(QStringLiteral("en")), s.shell.get());
  // The first load has to be over before the note is created below; one still running could pick
  // the note up by itself, and the list would then prove nothing about the back button.
  s.settle([&] { return !ctl.columns().list().loading(); });
  QToolButton *vault = footerEntry(s, QStringLiteral("Vault"));
  ASSERT_NE(vault, nullptr);
  QTest::mouseClick(vault, Qt::LeftButton, {}, QPoint(40, vault->height() / 2));
  QToolButton *back = nullptr;
  s.settle([&] {
    for (auto *b : s.shell->findChildren<QToolButton *>(QStringLiteral("vaultBack")))
      if (b->isVisible()) back = b;
    return back != nullptr;
  });
  ASSERT_NE(back, nullptr);
  // What the vault page does meanwhile (a note moved out of it) lands in the current folder.
  const NoteMeta out = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Out of the vault")));
  auto listed = [&] {
    for (const NoteMeta &n : ctl.state().notes)
      if (n.id == out.id) return true;
    return false;
  };
  // Creating the note through the repo does not list it. Checking this first ties its later
  // appearance to the click on the back button.
  ASSERT_FALSE(listed());
  QTest::mouseClick(back, Qt::LeftButton);
  s.settle(listed);
}

// Finds the button by its `iconName` property, not by a label; null if the list or the button is
// absent.
QToolButton *sortButton(ShellOnScreen &s) {
  auto *list = s.shell->findChild<NoteListView *>();
  if (!list) return nullptr;
  for (auto *b : list->findChildren<QToolButton *>())
    if (b->property("iconName").toString() == QLatin1String("sort")) return b;
  return nullptr;
}

// The parameter is the setting's value before the first click, so the flip is tested in both
// directions.
class SortMenuDotNotesRow : public ::testing::TestWithParam<bool> {};

TEST_P(SortMenuDotNotesRow, IsTickedAfterTheSettingAndAClickFlipsIt) {
  SignedInHome home(QSize(1400, 900));
  ShellOnScreen &s = *home.screen;
  AppSettings &settings = *home.world.app->settings();
  settings.setShowDotNotes(GetParam());
  s.frame();
  QToolButton *sort = sortButton(s);
  ASSERT_NE(sort, nullptr);
  const QString rowText = QStringLiteral("Show · notes (cleanup copies)");
  auto dotsRow = [&](QMenu &menu) -> QAction * {
    for (QAction *a : menu.actions())
      if (a->text() == rowText) return a;
    return nullptr;
  };
  // Empty means the row was not found, which a plain bool could not tell apart from an unticked
  // row.
  std::optional<bool> ticked;
  clickMenuButton(sort, [&](QMenu &menu) { if (QAction *a = dotsRow(menu)) ticked = a->isCheckable() && a->isChecked(); }, dotsRow);
  ASSERT_TRUE(ticked.has_value()) << "the menu has the row";
  EXPECT_EQ(*ticked, GetParam());
  // The menu is opened again only after the setting has changed, so the second look does not read
  // the old value.
  s.settle([&] { return settings.values().showDotNotes != GetParam(); });

  // Cleared so that the value from the first opening cannot pass for one read in the second.
  ticked.reset();
  // Picks nothing, so this opening closes without flipping the setting back.
  clickMenuButton(sort, [&](QMenu &menu) { if (QAction *a = dotsRow(menu)) ticked = a->isChecked(); },
                  [](QMenu &) -> QAction * { return nullptr; });
  ASSERT_TRUE(ticked.has_value());
  EXPECT_EQ(*ticked, !GetParam()) << "the tick follows the click";
}

INSTANTIATE_TEST_SUITE_P(HomeShellEndToEnd, SortMenuDotNotesRow, ::testing::Bool());

struct HoldCase {
  const char *name;
  int heldMs;
  bool marked;  // else opened, as a click
};

class NoteTileHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(NoteTileHold, ALongPressMarksTheNoteAndAShortOneOpensIt) {
  SignedInHome home(QSize(1400, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Held")));
  // A note made through the repo is not in the list until the list is loaded again, and without a
  // row there would be no tile to press.
  await(ctl.loadNotes(std::nullopt));
  s.frame();
  auto *list = s.shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  const int row = list->model()->rowOfNote(note.id);
  ASSERT_GE(row, 0);
  // `visualRect` is in viewport coordinates, so the mouse events below go to the viewport and not
  // to the list view itself.
  const QRect tile = list->listView()->visualRect(list->model()->index(row, 0));
  const QPoint at(tile.left() + 60, tile.center().y());
  QWidget *viewport = list->listView()->viewport();
  QTest::mousePress(viewport, Qt::LeftButton, {}, at);
  // Moves the test world's clock between press and release, so the hold takes no real time: 600 ms
  // must mark the note, 100 ms must open it.
  home.world.clock.advance(GetParam().heldMs);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
  s.frame();
  if (GetParam().marked) {
    EXPECT_EQ(ctl.state().selectedNoteIds, QSet<QString>({note.id}));
    // The anchor counts notes, not rows, so the row is converted before comparing.
    EXPECT_EQ(ctl.state().selectionAnchor, std::optional<int>(list->model()->noteIndexOfRow(row)));
    EXPECT_TRUE(ctl.tabs().tabs().isEmpty()) << "a long press opens nothing";
  } else {
    s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == note.id; });
    EXPECT_TRUE(ctl.state().selectedNoteIds.isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(HomeShellEndToEnd, NoteTileHold,
                         ::testing::Values(HoldCase{"long", 600, true}, HoldCase{"short", 100, false}),
                         [](const auto &info) { return std::string(info.param.name); });

struct TitleOrderCase {
  const char *entry;
  QStringList titles;
};

class TitleOrder : public ::testing::TestWithParam<TitleOrderCase> {};

TEST_P(TitleOrder, ChosenInTheSortMenuIgnoresCaseAndKeepsAccentsByTheirLetters) {
  SignedInHome home(QSize(1400, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  // Created in neither expected order. Plain code-point order would give Apple, Zebra, banana,
  // cherry, éclair; the expected order puts banana before Zebra and éclair between cherry and
  // Zebra.
  for (const char *title : {"banana", "Zebra", "éclair", "Apple", "cherry"})
    await(ctl.repo().createNote(std::nullopt, QString::fromUtf8(title)));
  await(ctl.loadNotes(std::nullopt));
  s.frame();
  QToolButton *sort = sortButton(s);
  ASSERT_NE(sort, nullptr);
  const QString label = QString::fromUtf8(GetParam().entry);
  clickMenuButton(sort, [](QMenu &) {}, [&](QMenu &menu) -> QAction * {
    for (QAction *a : menu.actions())
      if (a->text() == label) return a;
    return nullptr;
  });
  // Keeps only the titles of this case, so other notes in the list cannot disturb the comparison.
  auto shown = [&] {
    QStringList titles;
    for (const NoteMeta &n : ctl.state().notes)
      if (GetParam().titles.contains(n.title)) titles.append(n.title);
    return titles;
  };
  s.settle([&] { return shown() == GetParam().titles; });
  // Repeats the awaited condition so that a mismatch prints both lists.
  EXPECT_EQ(shown(), GetParam().titles);
}

// The labels hold spaces and a dash, which gtest does not allow in test names, so each is mapped
// to a plain word.
INSTANTIATE_TEST_SUITE_P(
    HomeShellEndToEnd, TitleOrder,
    ::testing::Values(TitleOrderCase{"Title A–Z", {"Apple", "banana", "cherry", QString::fromUtf8("éclair"), "Zebra"}},
                      TitleOrderCase{"Title Z–A", {"Zebra", QString::fromUtf8("éclair"), "cherry", "banana", "Apple"}}),
    [](const auto &info) { return info.param.entry == std::string("Title A–Z") ? std::string("ascending") : std::string("descending"); });

}  // namespace home_shell_footer_list_test
