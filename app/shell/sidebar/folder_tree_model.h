#pragma once
// The folder tree as the rows it shows: the tree flattened through the expanded folders, one row
// per visible folder with its depth. The own tree starts with the "Home" row and ends with a
// status row until the first load succeeded; the shared tree lists the folders of the accepted
// folder shares, each row carrying its share. Folders in a parent cycle appear at most once.
#include <QAbstractListModel>
#include <QList>
#include <optional>

#include "app/data/folder.h"
#include "app/data/share.h"

class SidebarController;

struct FolderTreeRow {
  enum Kind { Root, FolderKind, Status };
  Kind kind = FolderKind;
  Folder folder;
  int depth = 0;
  bool hasChildren = false;
  bool expanded = false;
  std::optional<Share> sharedVia;
};

class FolderTreeModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum class Tree { own, shared };
  enum Role { SelectedRole = Qt::UserRole + 1 };

  FolderTreeModel(SidebarController &sidebar, Tree tree, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  const FolderTreeRow *rowAt(int row) const;
  bool isSelected(const FolderTreeRow &row) const;
  void reload();

  // The rows the tree shows now (also what the tests read).
  static QList<FolderTreeRow> ownRows(const SidebarController &sidebar);
  static QList<FolderTreeRow> sharedRows(const SidebarController &sidebar);

 private:
  SidebarController &_sidebar;
  Tree _tree;
  QList<FolderTreeRow> _rows;
};
