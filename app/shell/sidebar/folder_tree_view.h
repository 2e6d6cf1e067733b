#pragma once
// The rows of a folder tree (own or shared), painted by one delegate: expander, folder icon,
// name, AI badge, lock and the row menu. A tap selects the folder, a double tap on a folder with
// children toggles it, the expander toggles it, the menu runs the folder operations.
#include <QListView>

#include "app/shell/sidebar/folder_tree_model.h"

class FolderOperations;
class SidebarController;

class FolderTreeView : public QListView {
  Q_OBJECT
 public:
  static constexpr int rowHeight = 32;

  FolderTreeView(SidebarController &sidebar, FolderOperations &ops, FolderTreeModel::Tree tree,
                 QWidget *parent = nullptr);
  FolderTreeModel *treeModel() const { return _model; }
  // The height all rows need (for a tree that does not scroll itself).
  int contentHeight() const { return _model->rowCount() * rowHeight; }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  // The row's menu, opened at `at` (global: the "⋮" button, or the point a right click hit).
  void showMenu(const FolderTreeRow &row, const QRect &at);

  SidebarController &_sidebar;
  FolderOperations &_ops;
  FolderTreeModel *_model;
};
