// The entries of a folder row's menu in the sidebar (a right click on the row), each clicked as a
// person clicks it in the home window, with what it asks answered on screen and the folders read
// back afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/l10n/app_localizations.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/folder_tree_model.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace folder_menu_window_test {

using shell_on_screen::ShellOnScreen;
using shell_on_screen::shownDialog;

struct Home {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> s;
  Folder outer;
  Folder inner;
  Folder other;

  Home() : user(world.signIn()) {
    world.start();
    s = std::make_unique<ShellOnScreen>(world);
    outer = await(ctl().repo().createFolder(QStringLiteral("Outer"), std::nullopt));
    inner = await(ctl().repo().createFolder(QStringLiteral("Inner"), outer.id));
    other = await(ctl().repo().createFolder(QStringLiteral("Other"), std::nullopt));
    await(ctl().refreshSidebar());
    s->frame();
  }
  ShellController &ctl() { return s->controller(); }
  const AppLocalizations &texts() { return ctl().texts(); }
  std::optional<Folder> folder(const QString &id) {
    for (const Folder &f : ctl().state().folders)
      if (f.id == id) return f;
    return std::nullopt;
  }
  // The row of the tree that answers `is`, right-clicked, and its menu's entry `label` clicked
  // inside the menu's own event loop; false when the row or the entry does not show.
  bool chooseOnRow(const std::function<bool(const FolderTreeRow &)> &is, const QString &label) {
    FolderTreeView *tree = nullptr;
    int row = -1;
    const bool found = settleUntil([&] {
      for (FolderTreeView *t : s->shell->findChildren<FolderTreeView *>())
        for (int r = 0; t->isVisible() && r < t->treeModel()->rowCount(); ++r)
          if (const FolderTreeRow *at = t->treeModel()->rowAt(r); at && is(*at)) {
            tree = t;
            row = r;
          }
      return tree != nullptr;
    });
    if (!found) return false;
    shell_on_screen::MenuChoice choice(label);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, tree->visualRect(tree->model()->index(row, 0)).center());
    return choice.chosen;
  }
  bool chooseOnFolder(const QString &id, const QString &label) {
    return chooseOnRow([&](const FolderTreeRow &r) { return r.kind == FolderTreeRow::FolderKind && r.folder.id == id; },
                       label);
  }
};

TEST(FolderRowMenu, RenameStoresTheTypedName) {
  Home h;
  ASSERT_TRUE(h.chooseOnFolder(h.other.id, h.texts().rename()));
  QDialog *ask = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (ask = shownDialog([](QDialog &d) { return d.findChild<QLineEdit *>(); })); }));
  auto *field = ask->findChild<QLineEdit *>();
  EXPECT_EQ(field->text(), QStringLiteral("Other"));
  field->selectAll();
  QTest::keyClicks(field, QStringLiteral("Archive"));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_TRUE(settleUntil([&] {
    const std::optional<Folder> renamed = h.folder(h.other.id);
    return renamed && renamed->name == QLatin1String("Archive");
  }));
}

TEST(FolderRowMenu, MoveToPutsTheFolderInsideTheChosenOne) {
  Home h;
  ASSERT_TRUE(h.chooseOnFolder(h.other.id, h.texts().moveTo()));
  QDialog *chooser = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    return (chooser = shownDialog([](QDialog &d) { return d.objectName() == QLatin1String("folderChooser"); }));
  }));
  QWidget *target = nullptr;
  ASSERT_TRUE(settleUntil(
      [&] { return (target = chooser->findChild<QWidget *>(QStringLiteral("chooserRow-") + h.outer.id)) != nullptr; }));
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
  EXPECT_TRUE(settleUntil([&] {
    const std::optional<Folder> moved = h.folder(h.other.id);
    return moved && moved->parentId == std::optional<QString>(h.outer.id);
  }));
}

TEST(FolderRowMenu, DeleteTakesTheFolderAndWhatIsInsideOutOfTheTree) {
  Home h;
  ASSERT_TRUE(h.chooseOnFolder(h.outer.id, h.texts().delete_()));
  EXPECT_TRUE(settleUntil([&] { return !h.folder(h.outer.id) && !h.folder(h.inner.id) && h.folder(h.other.id); }));
}

// Deleted here, the folder takes the note open from it along: the note's tab closes with what was
// typed saved into it, and nothing says it was deleted elsewhere, also once the deletion has been
// to the server and back on the note's channel.
TEST(FolderRowMenu, DeleteClosesTheNoteOpenFromTheFolderQuietlyKeepingWhatWasTyped) {
  Home h;
  const NoteMeta note = await(h.ctl().repo().createNote(h.inner.id, QStringLiteral("Trip")));
  await(h.ctl().selectNote(note, false));
  h.s->frame();
  // The server row of the note: whether it holds `text`, and is deleted when `deleted` says so.
  auto onServer = [&](const char *text, bool deleted) {
    const Json rows = h.world.backend
                          .requestAs(h.user, "GET", QStringLiteral("notes?select=content,deleted_at&id=eq.") + note.id)
                          .second;
    return rows.is_array() && rows.size() == 1 && rows[0]["deleted_at"].is_null() != deleted &&
           rows[0]["content"].dump().find(text) != std::string::npos;
  };
  auto deletedElsewhereShown = [&] {
    for (QLabel *label : h.s->shell->findChildren<QLabel *>(QStringLiteral("shellMessage")))
      if (label->isVisible() && label->text() == h.texts().deletedElsewhere()) return true;
    return false;
  };
  h.s->type(QStringLiteral("first words "));
  ASSERT_TRUE(settleUntil(h.world.clock, 100, [&] { return onServer("first words", false); }));

  h.s->type(QStringLiteral("typed here "));
  ASSERT_TRUE(h.chooseOnFolder(h.outer.id, h.texts().delete_()));
  EXPECT_TRUE(settleUntil(h.world.clock, 100, [&] { return onServer("typed here", true) || deletedElsewhereShown(); }));
  // The deletion comes back over the note's channel a moment after it reached the server.
  int passes = 0;
  settleUntil(h.world.clock, 100, [&] { return deletedElsewhereShown() || ++passes > 30; });
  EXPECT_FALSE(deletedElsewhereShown());
  EXPECT_EQ(h.ctl().sessionFor(note.id), nullptr) << "the note's tab closed";
  EXPECT_TRUE(onServer("typed here", true));
}

TEST(FolderRowMenu, TheTopRowCollapsesAndExpandsEveryFolder) {
  Home h;
  auto top = [](const FolderTreeRow &r) { return r.kind == FolderTreeRow::Root; };
  h.ctl().setFolderExpanded(h.outer.id, true);
  ASSERT_TRUE(settleUntil([&] { return h.ctl().state().expandedFolders.contains(h.outer.id); }));

  ASSERT_TRUE(h.chooseOnRow(top, h.texts().collapseAll()));
  EXPECT_TRUE(settleUntil([&] { return h.ctl().state().expandedFolders.isEmpty(); }));

  ASSERT_TRUE(h.chooseOnRow(top, h.texts().expandAll()));
  EXPECT_TRUE(settleUntil([&] { return h.ctl().state().expandedFolders.contains(h.outer.id); }));
}

}  // namespace folder_menu_window_test
