// The home window's sidebar rows, note list, tags bar, folder chooser and versions on close, each
// reached as a person reaches it: mouse buttons, keys and the window going away.
#include <gtest/gtest.h>

#include <QApplication>
#include <csignal>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "app/data/local_notes_repository.h"
#include "app/backup/backup_reminder_banner.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/data/verbinding.h"
#include "app/note_actions/note_actions.h"
#include "app/note_actions/note_actions_store.h"
#include "app/shell/shell_note_actions.h"
#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/note_title_field.h"
#include "app/shell/shell_indicators.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "app/shell/tab_bar_strip.h"
#include "app/note_session/tabs_controller.h"
#include "app/widgets/section_splitter.h"
#include "engine/core/document/node.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/infra/json.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/widget_inspector.h"

namespace home_shell_sidebar_test {

using shell_on_screen::ShellOnScreen;

// Tests await this to have local changes and the backend level at a known point. The bar test also
// runs it while the backend refuses connections: that failed attempt is what brings the window to
// the offline state it checks.
QCoro::Task<> syncNow(AppWorld &w) { co_await w.app->services()->repositories.flushSyncNow(); }

// Dialogs are windows of their own, so they are looked for among the application's top-level
// widgets and not under the shell. A hidden dialog of the same name does not count, and nullptr
// means "not yet", which lets a settle condition call this again and again.
QDialog *openDialog(const QString &objectName) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && d->objectName() == objectName) return d;
  return nullptr;
}

// Asks the backend directly under the user's account, past the app and its local store, so a row
// found here has really reached the server. The path is written without a leading slash. A status
// other than 200 is recorded as a failure, but the body is still returned and the test goes on.
Json serverRows(AppWorld &w, const QString &user, const QString &pathAndQuery) {
  const auto [status, body] = w.backend.requestAs(user, "GET", pathAndQuery);
  EXPECT_EQ(status, 200) << body.dump();
  return body;
}

// A signed-in user's home window on screen.
struct SignedInHome {
  // The order of the members matters: the user comes from the world's sign-in, so the world is
  // built first, and on destruction the window goes before the world it runs in.
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> screen;
  // The sign-in happens in the initialiser list, before the app starts, so the app comes up with a
  // session already there. The window needs both the started world and the user and is therefore
  // made last, in the body.
  explicit SignedInHome(QSize size) : user(world.signIn()) {
    world.start();
    screen = std::make_unique<ShellOnScreen>(world, user, size);
  }
};

// One case of the test below: the key of a sidebar section, as sectionBody() takes it, and the
// mouse button pressed on a row of that section.
struct SecondaryClick {
  const char *section;
  Qt::MouseButton button;
};

class SidebarRowSecondaryClick : public ::testing::TestWithParam<SecondaryClick> {};

// "Other" is made both a shortcut and a recently opened note, so the same body serves either
// section. Only "Open" has a tab at first; the click has to raise the count from 1 to 2 and select
// "Other", which a click that merely reused the open tab would not do.
TEST_P(SidebarRowSecondaryClick, OpensTheRowsNoteInANewTab) {
  SignedInHome home(QSize(1400, 900));
  AppWorld &w = home.world;
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  const NoteMeta open = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Open")));
  const NoteMeta other = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Other")));
  await(syncNow(w));
  await(ctl.repo().notes()->addShortcut(other.id));
  await(ctl.repo().notes()->touchOpened(other.id));
  // With false the note opens without asking for a further tab, which gives the single tab
  // asserted below; other tests pass true to get a second one.
  await(ctl.selectNote(open, false));
  // The shortcut and the opened mark were written through the repository and not through the
  // sidebar, so its rows are read again before one is looked up.
  await(ctl.refreshSidebar());
  s.frame();
  ASSERT_EQ(ctl.tabs().tabs().size(), 1);

  auto *sidebar = s.shell->findChild<SidebarView *>();
  ASSERT_NE(sidebar, nullptr);
  auto *rows = qobject_cast<QListWidget *>(sidebar->sectionBody(QString::fromLatin1(GetParam().section)));
  ASSERT_NE(rows, nullptr);
  QListWidgetItem *row = nullptr;
  // The row is found by the note id it carries and not by its text or position, since the list may
  // hold "Open" as well. If no row carries the id, the pointer stays null and the assertion says
  // so before the click.
  for (int i = 0; i < rows->count(); ++i)
    if (rows->item(i)->data(Qt::UserRole).toString() == other.id) row = rows->item(i);
  ASSERT_NE(row, nullptr);
  const QRect at = rows->visualItemRect(row);
  // On the row's label, not on its buttons.
  QTest::mouseClick(rows->viewport(), GetParam().button, {}, QPoint(at.left() + 60, at.center().y()));
  // Opening a note goes on after the click has returned, so the selection is read only once the
  // second tab is there.
  s.settle([&] { return ctl.tabs().tabs().size() == 2; });
  ASSERT_TRUE(ctl.selectedNote().has_value());
  EXPECT_EQ(ctl.selectedNote()->id, other.id);
}

// Two sections with two buttons each make four cases; the section keys must be ones the sidebar's
// sectionBody() knows.
INSTANTIATE_TEST_SUITE_P(HomeShellEndToEnd, SidebarRowSecondaryClick,
                         ::testing::Values(SecondaryClick{"shortcuts", Qt::RightButton},
                                           SecondaryClick{"shortcuts", Qt::MiddleButton},
                                           SecondaryClick{"recent", Qt::RightButton},
                                           SecondaryClick{"recent", Qt::MiddleButton}));

// Bob's note and the accepted share are written on the backend before the app starts, so the
// window can know of them only from the server. The test then follows the row in the sidebar to
// the opened note and checks that the read permission reaches the title field.
TEST(HomeShellEndToEnd, AClickOnANoteSharedWithMeOpensItReadOnly) {
  AppWorld w;
  const QString bob = w.backend.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
  const QString ann = w.signIn();
  Json note = Json::object();
  note["title"] = "Bob's plan";
  note["content"] = Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"from bob"}]}}]}})");
  const QString noteId = fromStd(w.backend.insertAs(bob, QStringLiteral("notes"), note)[0]["id"].get<std::string>());
  Json share = Json::object();
  share["note_id"] = toStd(noteId);
  share["invited_email"] = "ann@example.nl";
  share["permission"] = "read";
  const Json offered = w.backend.insertAs(bob, QStringLiteral("shares"), share);
  // The acceptance is written under Ann's own account. The row Bob inserted names only an e-mail
  // address; this update adds her user id as the grantee and sets the status.
  w.backend.updateAs(ann, QStringLiteral("shares"), QStringLiteral("id=eq.") + fromStd(offered[0]["id"].get<std::string>()),
                     Json{{"grantee_id", toStd(ann)}, {"status", "accepted"}});
  w.start();
  ShellOnScreen s(w, ann, QSize(1400, 900));
  ShellController &ctl = s.controller();
  // The shared note must be in the state before the row is looked up, because findChild below asks
  // once and does not wait. The frame after it gives the new row its place on screen.
  s.settle([&] { return ctl.state().sharedNotes.contains(noteId); });
  s.frame();

  auto *row = s.shell->findChild<QWidget *>(QStringLiteral("sharedNote-") + noteId);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->isVisibleTo(s.shell.get()));
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(60, row->height() / 2));
  s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == noteId; });
  ASSERT_TRUE(ctl.selectedNote().has_value());
  EXPECT_EQ(ctl.selectedNote()->title, QStringLiteral("Bob's plan"));
  EXPECT_TRUE(s.shell->editorPane()->titleField()->isReadOnly()) << "shared for reading only";
  s.shoot(QStringLiteral("home_shell_shared_note"));
}

// The phone layout's app bar and body at the note list level, offline with a backup due, and the
// desktop's bar for comparison: the back button says "Back", the offline badge is the cloud alone,
// the bar ends 4 px after the account menu (8 on the desktop), and the reminder stands between the
// bar and the content.
TEST(HomeShellEndToEnd, ThePhoneBarAndTheBackupReminderStandWhereTheirPlacesSay) {
  // One layout with its window size and the expected values. barEnd is the number of free pixels
  // between the last visible button and the right edge of the bar.
  struct Case {
    const char *name;
    QSize size;
    bool phone;
    int barEnd;
  };
  const Case cases[] = {{"phone", QSize(500, 800), true, 4}, {"desktop", QSize(1400, 900), false, 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SignedInHome home(c.size);
    AppWorld &w = home.world;
    ShellOnScreen &s = *home.screen;
    ShellController &ctl = s.controller();
    // The layout follows from the window's width: 500 gives the phone and 1400 the desktop. The
    // remaining expectations depend on it, so a wrong layout stops the case here.
    ASSERT_EQ(ctl.isPhoneLayout(), c.phone);
    // Connections are refused only now, after the sign-in and the start, which need the backend.
    // The sync that follows then fails and turns the connection state to offline, without which
    // there would be no badge to look at.
    w.backend.setRefuseConnections(true);
    await(syncNow(w));
    ASSERT_EQ(w.app->context().verbinding.value(), Verbinding::offline);
    // Choosing the root folder takes the phone from the sidebar to level 1, the note list. The
    // back button is expected at that level.
    await(ctl.selectFolder(std::nullopt, true));
    s.frame();
    if (c.phone) {
      ASSERT_EQ(ctl.phoneLevel(), 1);
    }
    QWidget *bar = s.shell->findChild<QWidget *>(QStringLiteral("appBar"));
    ASSERT_NE(bar, nullptr);
    const widget_inspector::WindowInspection look(s.shell->window());
    const widget_inspector::InspectedWidget *back = look.named(QStringLiteral("phoneBack"));
    if (c.phone) {
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(back->toolTip, QStringLiteral("Back"));
    } else {
      EXPECT_EQ(back, nullptr);
    }
    auto *badge = s.shell->findChild<OfflineBadge *>(QStringLiteral("offlineBadge"));
    ASSERT_NE(badge, nullptr);
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->isCompact(), c.phone);
    // The badge's cloud is a label too, one with a pixmap. Only a visible label without a pixmap
    // counts as text, so the flag stays false when the cloud stands alone.
    bool labelShown = false;
    for (QLabel *label : badge->findChildren<QLabel *>())
      labelShown = labelShown || (label->isVisibleTo(badge) && label->pixmap().isNull());
    EXPECT_EQ(labelShown, !c.phone) << "the label goes, the cloud stays";
    if (c.phone) {
      // The chip holds the 16-px cloud with 8 px on either side.
      EXPECT_EQ(badge->findChild<QWidget *>(QStringLiteral("offlineChip"))->width(), 8 + 16 + 8);
    }
    // The last button of the bar is the account menu; after it the bar's end gap.
    QToolButton *last = nullptr;
    // The order of findChildren follows the object tree and not the layout, so the last button is
    // the visible one with the greatest right edge.
    for (QToolButton *b : bar->findChildren<QToolButton *>())
      if (b->isVisibleTo(bar) && (!last || b->geometry().right() > last->geometry().right())) last = b;
    ASSERT_NE(last, nullptr);
    // QRect::right() is the last column inside the rectangle, hence the 1 taken off the width. In
    // a bar 500 wide with its last button ending at column 495, 500 - 1 - 495 leaves 4.
    EXPECT_EQ(bar->width() - 1 - last->geometry().right(), c.barEnd);
    // The reminder lies under the bar's accent line, above the content.
    auto *banner = s.shell->findChild<BackupReminderBanner *>();
    ASSERT_NE(banner, nullptr);
    // Whether a reminder is due is the settings' business; here only its place counts.
    banner->show();
    // Showing the banner only asks for a new layout; the positions below are right once a frame
    // has passed.
    s.frame();
    // Both rectangles are mapped to the shell, so that they can be compared whatever parents the
    // two widgets have.
    const QRect barRect(bar->mapTo(s.shell.get(), QPoint(0, 0)), bar->size());
    const QRect bannerRect(banner->mapTo(s.shell.get(), QPoint(0, 0)), banner->size());
    EXPECT_GT(bannerRect.top(), barRect.bottom());
    // The bottom of a QRect is its last row, so two widgets that touch already differ by 1. With
    // the bar ending at row 55 and the line on rows 56 and 57, the banner starts at 58, and 58 -
    // 55 is the 3 allowed.
    EXPECT_LE(bannerRect.top() - barRect.bottom(), 3) << "only the 2 px accent line between";
    widget_inspector::saveInspection(s.shell->window(), QStringLiteral("home_bar_") + QString::fromLatin1(c.name));
  }
}

// At 600 by 700 the sidebar shows one summary row in place of its footer entries. A tap on it
// unfolds them, and a window 900 high shows them without the summary. The width stays at 600
// throughout, so only the height decides between the two.
TEST(HomeShellEndToEnd, TheCompactFooterOfALowPhoneWindowFoldsItsEntriesUntilTapped) {
  SignedInHome home(QSize(600, 700));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  ASSERT_TRUE(ctl.isPhoneLayout());
  s.frame();
  auto *sidebar = s.shell->findChild<SidebarView *>();
  ASSERT_NE(sidebar, nullptr);
  QWidget *summary = sidebar->compactFooterRow();
  ASSERT_TRUE(summary->isVisible());
  QToolButton *trash = nullptr;
  // The entry is found by its English text. It must exist while folded, since the same button is
  // expected hidden now, visible after the tap and visible again in the tall window.
  for (auto *b : sidebar->findChildren<QToolButton *>())
    if (b->text() == QStringLiteral("Trash")) trash = b;
  ASSERT_NE(trash, nullptr);
  EXPECT_FALSE(trash->isVisible());
  s.shoot(QStringLiteral("home_shell_compact_footer"));

  QTest::mouseClick(summary, Qt::LeftButton, {}, QPoint(40, summary->height() / 2));
  s.frame();
  ASSERT_TRUE(trash->isVisible());
  // On the phone this click does two things: it switches the middle column to the trash and leaves
  // the sidebar for level 1, where that column is shown.
  QTest::mouseClick(trash, Qt::LeftButton);
  s.frame();
  EXPECT_EQ(ctl.state().middleMode, MiddleMode::trash);
  EXPECT_EQ(ctl.phoneLevel(), 1) << "the trash list shows";

  // Back on the sidebar, a tall window has room for the whole footer.
  await(ctl.phoneBack());
  s.shell->resize(600, 900);
  s.frame();
  EXPECT_FALSE(summary->isVisible());
  EXPECT_TRUE(trash->isVisible());
}

// Forty notes are more than a window 700 high can show, so the tile of the last one is in view
// only if the list was scrolled to it. The tab click has to change the folder, fill the list and
// scroll, in that order.
TEST(HomeShellEndToEnd, ClickingATabOfANoteInAnotherFolderShowsThatFolderScrolledToTheNote) {
  SignedInHome home(QSize(1400, 700));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  const Folder deep = await(ctl.repo().createFolder(QStringLiteral("Deep"), std::nullopt));
  NoteMeta last;
  // The numbers are padded to two digits, from "Note 00" to "Note 39", so the titles sort in the
  // order of creation. After the loop the variable holds the last note made, "Note 39".
  for (int i = 0; i < 40; ++i) last = await(ctl.repo().createNote(deep.id, QStringLiteral("Note %1").arg(i, 2, 10, QLatin1Char('0'))));
  const NoteMeta atHome = await(ctl.repo().createNote(std::nullopt, QStringLiteral("At home")));
  await(ctl.refreshSidebar());
  await(ctl.selectNote(last, false));
  await(ctl.selectNote(atHome, true));
  // The list must have finished loading the root before the tab is clicked; otherwise the wait
  // after the click could be mixed up with the loading of an earlier selection. An empty folder id
  // stands for the root.
  s.settle([&] { return !ctl.columns().list().loading() && ctl.state().selectedFolderId == std::nullopt; });
  s.frame();
  ASSERT_EQ(ctl.tabs().tabs().size(), 2);

  auto *strip = s.shell->findChild<TabBarStrip *>();
  ASSERT_NE(strip, nullptr);
  QWidget *tab = strip->findChild<QWidget *>(QStringLiteral("tab-") + last.id);
  ASSERT_NE(tab, nullptr);
  QTest::mouseClick(tab, Qt::LeftButton, {}, QPoint(20, tab->height() / 2));
  // The folder id alone is not enough to wait for: the row and its place can be asked for only
  // when all 40 notes are in the list.
  s.settle([&] { return ctl.state().selectedFolderId == std::optional<QString>(deep.id) && ctl.state().notes.size() == 40; });
  s.frame();

  auto *list = s.shell->findChild<NoteListView *>();
  ASSERT_NE(list, nullptr);
  const int row = list->model()->rowOfNote(last.id);
  ASSERT_GE(row, 0);
  const QRect tile = list->listView()->visualRect(list->model()->index(row, 0));
  // A tile that is partly in view is enough here. The scroll position below adds that the list has
  // really moved and does not stand at its top.
  EXPECT_TRUE(list->listView()->viewport()->rect().intersects(tile)) << "the tile is in view";
  EXPECT_GT(list->listView()->verticalScrollBar()->value(), 0);
}

// A tab keeps its widget when another note is opened in it: its click and its close button then
// act on the note it shows now.
TEST(HomeShellEndToEnd, ATabThatNowShowsAnotherNoteOpensAndClosesThatNote) {
  SignedInHome home(QSize(1400, 700));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  const NoteMeta first = await(ctl.repo().createNote(std::nullopt, QStringLiteral("First")));
  const NoteMeta second = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Second")));
  const NoteMeta third = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Third")));
  await(ctl.refreshSidebar());
  await(ctl.selectNote(first, false));
  await(ctl.selectNote(second, true));
  s.frame();
  auto *strip = s.shell->findChild<TabBarStrip *>();
  ASSERT_NE(strip, nullptr);
  // A tab's widget is named after the note it shows. The pointer is kept in order to tell later
  // whether the same widget has taken over the name of the third note.
  QWidget *secondTab = strip->findChild<QWidget *>(QStringLiteral("tab-") + second.id);
  ASSERT_NE(secondTab, nullptr);
  // The second tab now shows the third note, in the same widget.
  await(ctl.selectNote(third, false));
  s.frame();
  ASSERT_EQ(ctl.tabs().tabs().size(), 2);
  EXPECT_EQ(strip->findChild<QWidget *>(QStringLiteral("tab-") + third.id), secondTab);

  QWidget *firstTab = strip->findChild<QWidget *>(QStringLiteral("tab-") + first.id);
  ASSERT_NE(firstTab, nullptr);
  // The click lands 20 px from the left edge, on the title's side of the tab. The selection has to
  // return to the first note, which also leaves the other tab in the background for the next step.
  QTest::mouseClick(firstTab, Qt::LeftButton, {}, QPoint(20, firstTab->height() / 2));
  s.settle([&] { return ctl.selectedNote() && ctl.selectedNote()->id == first.id; });
  EXPECT_EQ(ctl.selectedNote()->id, first.id);

  // The first note is selected by now, so this closes a tab that is not in front. The button must
  // therefore know its own note: going by the selection would close the first tab, and going by
  // the second note would find no tab at all.
  QWidget *thirdTab = strip->findChild<QWidget *>(QStringLiteral("tab-") + third.id);
  ASSERT_NE(thirdTab, nullptr);
  auto *close = thirdTab->findChild<QToolButton *>(QStringLiteral("tabClose"));
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  s.settle([&] { return ctl.tabs().tabs().size() == 1; });
  ASSERT_EQ(ctl.tabs().tabs().size(), 1);
  EXPECT_EQ(ctl.tabs().tabs().front().noteId, first.id);
}

TEST(HomeShellEndToEnd, TagsTypedOneAfterTheOtherAreAllKeptAndTheFocusStaysInTheBar) {
  SignedInHome home(QSize(1400, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Tagged")));
  await(ctl.selectNote(note, false));
  s.frame();
  // QApplication::focusWidget() is null as long as no window of the application is active, and the
  // keys below are sent to whatever it returns.
  s.shell->activateWindow();

  // "Add tag" clicked, or typing straight on after the tag before.
  const struct {
    // False means that no click comes first: the focus that the tag before has left on the chip
    // must be enough for the first letter to open the field.
    bool clickAdd;
    QString tag;
  } steps[] = {{true, QStringLiteral("work")}, {false, QStringLiteral("home")}, {true, QStringLiteral("later")}};
  for (const auto &step : steps) {
    auto *add = s.shell->findChild<QToolButton *>(QStringLiteral("addTagChip"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(add->isVisible());
    if (step.clickAdd) QTest::mouseClick(add, Qt::LeftButton);
    // Each key goes where the focus is at that moment, as typing does.
    for (QChar c : step.tag) {
      // The focus is asked for again at every key because it moves during the word: without a
      // click, the first letter goes to the chip and the following ones to the field.
      QWidget *target = QApplication::focusWidget();
      ASSERT_NE(target, nullptr) << step.tag.toStdString();
      QTest::keyClick(target, c.toLatin1());
    }
    auto *field = s.shell->findChild<QLineEdit *>(QStringLiteral("addTagField"));
    ASSERT_TRUE(field->isVisible()) << step.tag.toStdString();
    // The whole word must be there, including the letter that opened the field: "home" and not
    // "ome".
    EXPECT_EQ(field->text(), step.tag);
    QTest::keyClick(field, Qt::Key_Return);
    s.frame();
    QWidget *focused = QApplication::focusWidget();
    // Compared with the chip found before the typing, so the chip has to survive the saving of the
    // tag as the same widget.
    EXPECT_EQ(focused, add) << "the focus stays in the tags bar after " << step.tag.toStdString();
  }
  const QStringList all{QStringLiteral("work"), QStringLiteral("home"), QStringLiteral("later")};
  // The lists are compared as a whole, so the tags must also stand in the order they were typed.
  // The store is read separately below, since the selected note alone does not show what was kept.
  s.settle([&] { return ctl.selectedNote()->tags == all; });
  const QList<NoteMeta> stored = await(ctl.repo().notes()->fetchNotesByIds(QStringList(note.id)));
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().tags, all);
}

// "Inner" lies inside "Outer", and the chooser opens with "Outer" closed. The arrow must only
// unfold the folder and leave the dialog open, while a click on a row makes the choice.
TEST(HomeShellEndToEnd, TheArrowInMoveToOpensAFolderAndARowClickMovesTheNoteThere) {
  SignedInHome home(QSize(1400, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  const Folder outer = await(ctl.repo().createFolder(QStringLiteral("Outer"), std::nullopt));
  const Folder inner = await(ctl.repo().createFolder(QStringLiteral("Inner"), outer.id));
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Mover")));
  await(ctl.refreshSidebar());
  await(ctl.selectFolder(std::nullopt, true));
  s.frame();

  // The note menu of the tile, then its "Move to…".
  QAction *move = s.noteMenuEntry(note.id, QStringLiteral("move"));
  ASSERT_NE(move, nullptr);
  move->trigger();
  QDialog *chooser = nullptr;
  s.settle([&] { return (chooser = openDialog(QStringLiteral("folderChooser"))) != nullptr; });
  ASSERT_NE(chooser, nullptr);
  // Rows inside a closed folder are not built at all, which is why the test waits for this one to
  // appear after the arrow is clicked.
  EXPECT_EQ(chooser->findChild<QWidget *>(QStringLiteral("chooserRow-") + inner.id), nullptr);

  auto *arrow = chooser->findChild<QToolButton *>(QStringLiteral("chooserExpand-") + outer.id);
  ASSERT_NE(arrow, nullptr);
  QTest::mouseClick(arrow, Qt::LeftButton);
  s.frame();
  ASSERT_TRUE(chooser->isVisible()) << "the arrow opens the folder, it does not choose it";
  QWidget *innerRow = nullptr;
  s.settle([&] { return (innerRow = chooser->findChild<QWidget *>(QStringLiteral("chooserRow-") + inner.id)) != nullptr; });
  ASSERT_NE(innerRow, nullptr);
  QTest::mouseClick(innerRow, Qt::LeftButton, {}, QPoint(innerRow->width() / 2, innerRow->height() / 2));
  // The result is read from the store at every round, because the move goes on after the click.
  // The note must end up in "Inner"; landing in "Outer" would not do.
  s.settle([&] {
    const QList<NoteMeta> moved = await(ctl.repo().notes()->fetchNotesByIds(QStringList(note.id)));
    return moved.size() == 1 && moved.first().folderId == std::optional<QString>(inner.id);
  });
}

TEST(HomeShellEndToEnd, ATemplateOpensWithTheAmberTitle) {
  SignedInHome home(QSize(1400, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  const NoteMeta plain = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Plain")));
  const NoteMeta daily =
      await(s.shell->noteActions()->actions().env().store->createTemplate(Json::object(), QStringLiteral("Daily")));
  await(ctl.refreshSidebar());
  // Where the title has no text: its background.
  auto background = [&] {
    // The sample is taken 14 px from the right edge at mid-height, clear of a short title. The
    // frame comes first, so that the picture shows the style of the note just selected.
    NoteTitleField *title = s.shell->editorPane()->titleField();
    s.frame();
    return title->grab().toImage().pixelColor(title->width() - 14, title->height() / 2);
  };
  await(ctl.selectNote(plain, false));
  const QColor untinted = background();
  await(ctl.selectNote(daily, false));
  const QColor tinted = background();
  s.shoot(QStringLiteral("home_shell_template_title"));
  // A neutral grey has as much red as blue, and amber has clearly more red. A background of (255,
  // 243, 224), for instance, differs by 31 and passes the limit of 20. Comparing the difference
  // leaves the exact shade open.
  EXPECT_EQ(untinted.red(), untinted.blue()) << "no tint on a plain note";
  EXPECT_GT(tinted.red() - tinted.blue(), 20) << "amber behind a template's title";
}

TEST(HomeShellEndToEnd, ARightClickInTheNoteShowsTheScrollingMenuWhosePastePastes) {
  SignedInHome home(QSize(1400, 900));
  ShellOnScreen &s = *home.screen;
  ShellController &ctl = s.controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Menu")));
  await(ctl.selectNote(note, false));
  s.frame();
  s.type(QStringLiteral("start"));
  QGuiApplication::clipboard()->setText(QStringLiteral(" pasted"));

  EditorPage *page = s.activePage();
  QWidget *viewport = page->editor()->viewport();
  // The view that draws the first paragraph is reached through the renderer's registry by its
  // node, since the blocks are not looked up by widget name.
  BlockView *line = page->editorState()->renderer()->viewRegistry().viewOf(*page->editorState()->getNodeAtPath(Path{0}));
  ASSERT_NE(line, nullptr);
  // On the note's first line.
  const QRectF box = line->globalRect();
  // The point lies 20 px inside the right end of the line, to the right of the short word "start".
  const QPoint at = QPointF(box.right() - 20, box.center().y()).toPoint();
  QTest::mouseClick(viewport, Qt::RightButton, {}, at);
  s.frame();
  auto *menu = s.shell->findChild<ScrollableContextMenu *>(QStringLiteral("scrollableContextMenu"));
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->width(), 240);
  s.shoot(QStringLiteral("home_shell_context_menu"));
  QPushButton *paste = nullptr;
  for (QPushButton *b : menu->findChildren<QPushButton *>())
    if (b->text() == QStringLiteral("Paste")) paste = b;
  ASSERT_NE(paste, nullptr);
  QTest::mouseClick(paste, Qt::LeftButton);
  // Gives an empty text when the first block or its delta is missing, so the wait below can keep
  // asking while the document changes.
  auto firstText = [&] {
    const NodePtr first = page->editorState()->getNodeAtPath(Path{0});
    return first && first->delta() ? first->delta()->toPlainText() : QString();
  };
  // Where the right click put the caret is the selection's own rule; the paste lands there.
  s.settle([&] { return firstText().contains(QStringLiteral(" pasted")) && firstText().contains(QStringLiteral("start")); });
}

// A version of every note edited since the last one is kept on the backend when the window goes:
// the app's exit, a quit by the signal a desktop sends at logout, and the window being minimised.
// What was typed is in the note at the next start.
enum class Leave { exit, terminated, minimise };

class VersionOnLeave : public ::testing::TestWithParam<Leave> {};

TEST_P(VersionOnLeave, KeepsAVersionOfTheNoteJustTyped) {
  AppWorld w;
  // Set before the start, and only for the case that raises a signal; the other two do not need
  // the app to listen for one.
  w.quitOnSignals = GetParam() == Leave::terminated;
  const QString user = w.signIn();
  w.start();
  // This test uses the app's own window and not one put up by ShellOnScreen, because the leaving
  // of that very window is what is tested.
  w.waitForHome();
  HomeShell *home = w.home();
  ASSERT_NE(home, nullptr);
  ShellController &ctl = home->controller();
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Versioned")));
  // The new note is synced first, so that the typed text is the change still outstanding when the
  // window goes.
  await(syncNow(w));
  await(ctl.selectNote(note, false));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  auto *page = qobject_cast<EditorPage *>(home->editorPane()->stack()->currentWidget());
  ASSERT_NE(page, nullptr);
  page->editorState()->updateSelectionWithReason(Selection::single(Path{0}, 0), SelectionUpdateReason::uiEvent);
  // The events carry the letter as text and 0 as the key code; the editor has to take what was
  // typed from the text.
  for (QChar c : QStringLiteral("last words")) {
    QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(page->editor(), &key);
  }
  // The premise of the test: the words are not saved yet. With nothing pending, the version found
  // later would say nothing about the leaving.
  ASSERT_TRUE(ctl.session()->hasPendingChange());

  const QString versions = QStringLiteral("note_versions?select=title,content&note_id=eq.") + note.id;
  if (GetParam() == Leave::exit) {
    w.stop();
  } else if (GetParam() == Leave::terminated) {
    ::raise(SIGTERM);
    // Leaving through the signal runs through the event loop, so the loop is kept going until the
    // app reports its exit, for at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.app->hasExited(); }, 10000));
  } else {
    // A minimised app goes on running and has no exit to wait for, so the server is asked until
    // the version appears or ten seconds have passed.
    home->window()->showMinimized();
    QDeadlineTimer allowance(10000);
    while (serverRows(w, user, versions).empty() && !allowance.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  const Json kept = serverRows(w, user, versions);
  // Exactly one row: leaving must keep the version once, and not once for each event that comes
  // with it.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["title"], "Versioned");
  EXPECT_NE(kept[0]["content"].dump().find("last words"), std::string::npos);

  // After an exit or a signal the app is started again, so the text must come from what was
  // stored. For the exit case this is the second stop in a row. The minimised app is still running
  // and is asked as it is.
  if (GetParam() != Leave::minimise) {
    w.stop();
    w.start();
    w.waitForHome();
    ASSERT_NE(w.home(), nullptr);
  }
  const Json stored = await(w.home()->controller().repo().notes()->fetchNoteContent(note.id));
  EXPECT_NE(stored.dump().find("last words"), std::string::npos) << stored.dump();
}

INSTANTIATE_TEST_SUITE_P(HomeShellEndToEnd, VersionOnLeave, ::testing::Values(Leave::exit, Leave::terminated, Leave::minimise));

}  // namespace home_shell_sidebar_test
