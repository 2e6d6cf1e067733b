// The "⋮" of a note's tile and of a folder's row, clicked as a person clicks it in a short window
// low on the screen: the menu opens against the button (below it, or above it where below has no
// room), never over it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>

#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_list_view.h"
#include "app/shell/notelist/note_tile_delegate.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/folder_tree_model.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace row_menu_place_window_test {

using shell_on_screen::ShellOnScreen;

// Whether `menu` lies against `button` (global rectangles): touching its lower or upper edge,
// across from it, and not over it.
::testing::AssertionResult liesAgainst(const QRect &menu, const QRect &button) {
  const bool below = menu.top() == button.bottom() + 1;
  const bool above = menu.bottom() == button.top() - 1;
  const bool across = menu.left() <= button.right() && menu.right() >= button.left();
  if ((below || above) && across && !menu.intersects(button)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "menu " << menu.x() << "," << menu.y() << " " << menu.width() << "x"
                                       << menu.height() << " for the button at " << button.x() << "," << button.y()
                                       << " " << button.width() << "x" << button.height();
}

struct Row {
  const char *name;
  // The row's "⋮": the view it is drawn in and its rectangle there.
  std::function<std::pair<QWidget *, QRect>(ShellOnScreen &, const QString &noteId, const QString &folderId)> dotsOf;
};
void PrintTo(const Row &r, std::ostream *os) { *os << r.name; }

class RowMenuPlace : public ::testing::TestWithParam<Row> {};

TEST_P(RowMenuPlace, OpensAgainstItsDots) {
  AppWorld world;
  world.signIn();
  world.start();
  ShellOnScreen s(world, QSize(1100, 420));
  ASSERT_NE(s.shell, nullptr);
  ShellController &ctl = s.controller();
  const Folder folder = await(ctl.repo().createFolder(QStringLiteral("Garden"), std::nullopt));
  const NoteMeta note = await(ctl.repo().createNote(std::nullopt, QStringLiteral("Beds")));
  await(ctl.refreshSidebar());
  await(ctl.selectFolder(std::nullopt, true));
  ASSERT_TRUE(settleUntil([&] {
    auto *list = s.shell->findChild<NoteListView *>();
    return list && list->model()->rowOfNote(note.id) >= 0 && GetParam().dotsOf(s, note.id, folder.id).first;
  }));
  // The window low on its screen, the button just above the screen's bottom: a long menu has no
  // room below it, nor above it inside the window.
  QWidget *window = s.shell->window();
  const QRect screen = window->screen()->availableGeometry();
  auto [view, local] = GetParam().dotsOf(s, note.id, folder.id);
  const QPoint inWindow = view->mapTo(window, local.bottomLeft());
  window->move(screen.left() + 20, screen.bottom() - 20 - inWindow.y());
  s.frame();
  std::tie(view, local) = GetParam().dotsOf(s, note.id, folder.id);
  const QRect dots(view->mapToGlobal(local.topLeft()), local.size());

  // Some menus wait for their choice inside the click: the menu is read, then closed, from a timer.
  std::optional<QRect> shown;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible()) return;
    poll.stop();
    shown = menu->geometry();
    menu->close();
  });
  poll.start();
  QTest::mouseClick(view, Qt::LeftButton, {}, local.center());
  ASSERT_TRUE(settleUntil([&] { return shown.has_value(); }));
  EXPECT_GT(shown->height(), screen.bottom() - dots.bottom()) << "a menu longer than the room below";
  EXPECT_TRUE(liesAgainst(*shown, dots));
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, RowMenuPlace,
    ::testing::Values(
        Row{"noteTile",
            [](ShellOnScreen &s, const QString &noteId, const QString &) -> std::pair<QWidget *, QRect> {
              auto *list = s.shell->findChild<NoteListView *>();
              QListView *view = list->listView();
              const QRect tile = view->visualRect(list->model()->index(list->model()->rowOfNote(noteId), 0));
              return {view->viewport(), QRect(tile.right() - NoteTileDelegate::menuButtonWidth + 1, tile.top(),
                                              NoteTileDelegate::menuButtonWidth, tile.height())};
            }},
        Row{"folderRow",
            [](ShellOnScreen &s, const QString &, const QString &folderId) -> std::pair<QWidget *, QRect> {
              for (FolderTreeView *t : s.shell->findChildren<FolderTreeView *>())
                for (int r = 0; t->isVisible() && r < t->treeModel()->rowCount(); ++r)
                  if (const FolderTreeRow *at = t->treeModel()->rowAt(r);
                      at && at->kind == FolderTreeRow::FolderKind && at->folder.id == folderId) {
                    const QRect rect = t->visualRect(t->model()->index(r, 0));
                    return {t->viewport(), QRect(rect.right() - 27, rect.top(), 28, rect.height())};
                  }
              return {nullptr, QRect()};
            }}),
    [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

}  // namespace row_menu_place_window_test
