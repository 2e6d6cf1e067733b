// The buttons above the note list (up a folder, gallery, and the bar of a selection) and the
// sidebar's new-folder button, each clicked as a person clicks it in the app's window, with what
// it asks answered on screen and its effect read back from the store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/data/notes_repo.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace note_list_header_window_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::shownDialog;

// The visible button of a `Column` of the window that shows the icon `iconName`.
template <class Column>
QToolButton *iconButtonOf(QWidget *shell, const char *iconName) {
  // Returns the first match that is visible. A button that exists but is hidden, itself or through
  // a parent, is passed over, so null means that the icon is not on screen now, not that the
  // button was never built.
  for (Column *column : shell->findChildren<Column *>())
    for (QToolButton *b : column->template findChildren<QToolButton *>())
      if (b->isVisible() && b->property("iconName").toString() == QLatin1String(iconName)) return b;
  return nullptr;
}

// Starts each test from the same place: a signed-in window showing Outer, which holds Inner, Alpha
// and Beta, with Target beside it as a place to move to. The world is declared first because the
// user id is taken from it while the members are built, and so that it outlives the window, which
// is destroyed before it.
struct Home {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> s;
  Folder outer;
  Folder inner;
  Folder target;
  NoteMeta alpha;
  NoteMeta beta;

  Home() : user(world.signIn()) {
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    outer = await(ctl().repo().createFolder(QStringLiteral("Outer"), std::nullopt));
    inner = await(ctl().repo().createFolder(QStringLiteral("Inner"), outer.id));
    target = await(ctl().repo().createFolder(QStringLiteral("Target"), std::nullopt));
    alpha = await(ctl().repo().createNote(outer.id, QStringLiteral("Alpha")));
    beta = await(ctl().repo().createNote(outer.id, QStringLiteral("Beta")));
    // The reading of the sidebar and the choice of the folder come after the last creation, so the
    // window starts from the finished set of folders and notes.
    await(ctl().refreshSidebar());
    await(ctl().selectFolder(outer.id, true));
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
  NoteListView *list() { return s->shell->findChild<NoteListView *>(); }
  // Asks the repository instead of the list's model, so a check on the result cannot pass on what
  // the window merely shows. No value means that the fetch found no such note.
  std::optional<NoteMeta> stored(const QString &id) {
    const QList<NoteMeta> found = await(ctl().repo().notes()->fetchNotesByIds(QStringList(id)));
    return found.isEmpty() ? std::nullopt : std::optional<NoteMeta>(found.first());
  }
  // Takes the null that iconButtonOf may return and turns it into false, so a missing button ends
  // the test at its assertion instead of crashing in the click.
  bool clickIcon(QToolButton *button) {
    if (!button) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
  }
  // Alpha's tile clicked with Ctrl held: the list turns to choosing notes.
  bool markAlpha() {
    NoteListView *view = list();
    // The row has to be there before its rectangle is asked for: with a negative row the index
    // would be invalid and the click would land nowhere useful.
    if (!settleUntil([&] { return view->model()->rowOfNote(alpha.id) >= 0; })) return false;
    const QRect tile = view->listView()->visualRect(view->model()->index(view->model()->rowOfNote(alpha.id), 0));
    // visualRect answers in the coordinates of the viewport, so the click is sent to the viewport
    // and not to the view around it.
    QTest::mouseClick(view->listView()->viewport(), Qt::LeftButton, Qt::ControlModifier, tile.center());
    // Compares the whole set, so this holds when Alpha alone is marked and fails if Beta came
    // along.
    return settleUntil([&] { return ctl().state().selectedNoteIds == QSet<QString>{alpha.id}; });
  }
};

// One case of the selection bar. An empty reply stands for a button that asks nothing; done is
// polled, so it must be able to run many times without changing anything.
struct BarButton {
  const char *icon;
  // What the click asks, answered as a person answers it.
  std::function<bool(Home &)> reply;
  // Holds once the button did its work.
  std::function<bool(Home &)> done;
};

// GoogleTest finds this by the argument's type and prints the icon name in a failure instead of
// the raw bytes of the struct.
void PrintTo(const BarButton &b, std::ostream *os) { *os << b.icon; }

class SelectionBarButtons : public ::testing::TestWithParam<BarButton> {};

// Alpha is marked before the button is looked up, because iconButtonOf passes over hidden buttons
// and the ones tested here belong to the bar of a selection.
TEST_P(SelectionBarButtons, ClickedWithANoteMarkedDoesItsWork) {
  const BarButton &b = GetParam();
  Home h;
  ASSERT_TRUE(h.markAlpha());
  ASSERT_TRUE(h.clickIcon(iconButtonOf<NoteListView>(h.s->shell.get(), b.icon)));
  // Calling an empty std::function would throw, hence the test first.
  if (b.reply) { ASSERT_TRUE(b.reply(h)); }
  EXPECT_TRUE(settleUntil([&] { return b.done(h); }));
  h.s->shoot(QStringLiteral("selection_bar_") + QString::fromLatin1(b.icon));
}

// The icon name also becomes the name of the test, so each icon may appear once here and may hold
// letters, digits and underscores, nothing else.
INSTANTIATE_TEST_SUITE_P(
    HomeWindow, SelectionBarButtons,
    ::testing::Values(
        BarButton{"select_all", {},
                  [](Home &h) { return h.ctl().state().selectedNoteIds == QSet<QString>{h.alpha.id, h.beta.id}; }},
        BarButton{"close", {}, [](Home &h) { return h.ctl().state().selectedNoteIds.isEmpty(); }},
        BarButton{"drive_file_move",
                  [](Home &h) {
                    // Set inside the polled condition, so that once the wait succeeds it points at
                    // the dialog that was found.
                    QDialog *chooser = nullptr;
                    if (!settleUntil([&] {
                          return (chooser = shownDialog(
                                      [](QDialog &d) { return d.objectName() == QLatin1String("folderChooser"); }));
                        }))
                      return false;
                    // The row is found by the folder's id in its object name, so the order in
                    // which the chooser lists the folders does not matter.
                    QWidget *row = chooser->findChild<QWidget *>(QStringLiteral("chooserRow-") + h.target.id);
                    if (!row) return false;
                    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
                    return true;
                  },
                  [](Home &h) {
                    // Beta is checked too: it must still be in Outer, which shows that the move
                    // took the marked note and not the whole folder.
                    const std::optional<NoteMeta> a = h.stored(h.alpha.id);
                    const std::optional<NoteMeta> b = h.stored(h.beta.id);
                    return a && a->folderId == std::optional<QString>(h.target.id) && b &&
                           b->folderId == std::optional<QString>(h.outer.id);
                  }},
        BarButton{"delete_outline", {},
                  [](Home &h) {
                    // Alpha counts as deleted whether the store no longer returns it or returns it
                    // with a deletion time. Beta must still be there without one, and Alpha's row
                    // must be gone from the list.
                    const std::optional<NoteMeta> a = h.stored(h.alpha.id);
                    const std::optional<NoteMeta> b = h.stored(h.beta.id);
                    return (!a || a->deletedAt) && b && !b->deletedAt && h.list()->model()->rowOfNote(h.alpha.id) < 0;
                  }}),
    [](const ::testing::TestParamInfo<BarButton> &info) { return std::string(info.param.icon); });

TEST(NoteListHeader, TheUpArrowShowsTheParentFolder) {
  Home h;
  // The fixture opens on Outer, which was made without a parent. Inner is chosen first so that
  // there is a folder to go up to.
  await(h.ctl().selectFolder(h.inner.id, true));
  h.s->frame();
  ASSERT_TRUE(h.clickIcon(iconButtonOf<NoteListView>(h.s->shell.get(), "arrow_upward")));
  EXPECT_TRUE(settleUntil([&] { return h.ctl().state().selectedFolderId == std::optional<QString>(h.outer.id); }));
}

TEST(NoteListHeader, TheGalleryButtonOpensTheGallery) {
  Home h;
  ASSERT_TRUE(h.clickIcon(iconButtonOf<NoteListView>(h.s->shell.get(), "photo_library")));
  EXPECT_TRUE(settleUntil(
      [&] { return shownDialog([](QDialog &d) { return d.objectName() == QLatin1String("gallery"); }) != nullptr; }));
}

TEST(SidebarFolders, TheNewFolderButtonMakesAFolderWithTheTypedName) {
  Home h;
  ASSERT_TRUE(h.clickIcon(iconButtonOf<SidebarView>(h.s->shell.get(), "create_new_folder_outlined")));
  QDialog *ask = nullptr;
  // The dialog is recognised by having a text field, since the lambda's pointer counts as true
  // when one is found.
  ASSERT_TRUE(settleUntil([&] { return (ask = shownDialog([](QDialog &d) { return d.findChild<QLineEdit *>(); })); }));
  auto *field = ask->findChild<QLineEdit *>();
  QTest::keyClicks(field, QStringLiteral("Recipes"));
  QTest::keyClick(field, Qt::Key_Return);
  // Looks at the window's own folder list, so the test also needs the new folder to reach the
  // state after it was made.
  EXPECT_TRUE(settleUntil([&] {
    for (const Folder &f : h.ctl().state().folders)
      if (f.name == QLatin1String("Recipes")) return true;
    return false;
  }));
}

}  // namespace note_list_header_window_test
