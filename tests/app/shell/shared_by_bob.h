#pragma once
// Ann's window and Bob, who shares with her: what Bob lays on the server before Ann's app starts,
// and the shares he offers and she accepts, written as each of them through the local backend.
#include <QString>
#include <QTest>
#include <memory>
#include <optional>

#include "app/shell/sidebar/folder_tree_model.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/shell/shell_on_screen.h"

namespace shared_by_bob {

inline QString idOf(const Json &rows) { return fromStd(rows[0]["id"].get<std::string>()); }

struct BobSharesWithAnn {
  AppWorld world;
  QString ann;
  QString bob;
  std::unique_ptr<shell_on_screen::ShellOnScreen> s;

  BobSharesWithAnn() {
    bob = world.backend.createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-pass"));
    ann = world.signIn();
  }
  // Starts Ann's app on what the server holds now and waits for her home window.
  void open() {
    world.start();
    s = std::make_unique<shell_on_screen::ShellOnScreen>(world);
  }
  ShellController &ctl() { return s->controller(); }
  QString bobsNote(const char *title, const std::optional<QString> &folder = std::nullopt) {
    Json row{{"title", title}};
    if (folder) row["folder_id"] = toStd(*folder);
    return idOf(world.backend.insertAs(bob, QStringLiteral("notes"), row));
  }
  QString bobsFolder(const char *name, const std::optional<QString> &parent = std::nullopt) {
    Json row{{"name", name}};
    if (parent) row["parent_id"] = toStd(*parent);
    return idOf(world.backend.insertAs(bob, QStringLiteral("folders"), row));
  }
  // Bob offers Ann the note or folder (`column` "note_id" or "folder_id"); the share's id.
  QString offer(const char *column, const QString &id, const char *permission) {
    return idOf(world.backend.insertAs(
        bob, QStringLiteral("shares"),
        Json{{column, toStd(id)}, {"invited_email", "ann@example.nl"}, {"permission", permission}}));
  }
  void accept(const QString &shareId) {
    world.backend.updateAs(ann, QStringLiteral("shares"), QStringLiteral("id=eq.") + shareId,
                           Json{{"grantee_id", toStd(ann)}, {"status", "accepted"}});
  }
  // Bob ends the share; Ann's app is not told.
  void revoke(const QString &shareId) {
    world.backend.deleteAs(bob, QStringLiteral("shares"), QStringLiteral("id=eq.") + shareId);
  }

  SidebarView *sidebar() {
    for (SidebarView *v : s->shell->findChildren<SidebarView *>())
      if (v->isVisible()) return v;
    return nullptr;
  }
  bool sharedFolderShown(const QString &folderId) {
    for (const Folder &f : ctl().state().sharedFolders)
      if (f.id == folderId) return true;
    return false;
  }
  // Clicks the row of the shared folder tree for `folderId` with `button`, as a person does; false
  // when the row does not show.
  bool clickSharedFolder(const QString &folderId, Qt::MouseButton button = Qt::LeftButton) {
    FolderTreeView *tree = nullptr;
    int row = -1;
    if (!settleUntil([&] {
          for (FolderTreeView *t : sidebar() ? sidebar()->findChildren<FolderTreeView *>() : QList<FolderTreeView *>())
            for (int r = 0; t != sidebar()->folderTree() && t->isVisible() && r < t->treeModel()->rowCount(); ++r)
              if (const FolderTreeRow *at = t->treeModel()->rowAt(r);
                  at && at->kind == FolderTreeRow::FolderKind && at->folder.id == folderId) {
                tree = t;
                row = r;
              }
          return tree != nullptr;
        }))
      return false;
    QTest::mouseClick(tree->viewport(), button, {}, tree->visualRect(tree->model()->index(row, 0)).center());
    return true;
  }
  // The row of the shared folder tree for `folderId`, right-clicked, and its entry `label` clicked.
  bool chooseOnSharedFolder(const QString &folderId, const QString &label) {
    shell_on_screen::MenuChoice choice(label);
    return clickSharedFolder(folderId, Qt::RightButton) && choice.chosen;
  }
};

}  // namespace shared_by_bob
