/*
 * Flattens a folder tree into list rows that a plain list view can show with indentation. The
 * static functions build the rows from the controller's current state, and reload swaps the whole
 * set in within a model reset. Expansion and selection live in that state, so a change there
 * appears only after a reload for the rows, but at once for isSelected.
 */
#include "app/shell/sidebar/folder_tree_model.h"

#include <QSet>

#include "app/shell/sidebar/folder_queries.h"
#include "app/shell/sidebar/sidebar_controller.h"

namespace detail_folder_tree_model {

// Depth first: a folder's row is followed directly by its subtree, and only if it is expanded.
// onPath holds the folders being descended through, and each is taken out again on the way back,
// so it describes one branch and not everything listed so far.
void appendSubtree(const QList<Folder> &folders, const QSet<QString> &expanded, const std::optional<QString> &parent,
                   int depth, const std::optional<Share> &share, QSet<QString> &onPath, QList<FolderTreeRow> &out) {
  for (const Folder &f : childFolders(folders, parent)) {
    if (onPath.contains(f.id)) continue;
    FolderTreeRow row;
    row.folder = f;
    row.depth = depth;
    row.hasChildren = hasChildFolders(folders, f.id);
    row.expanded = expanded.contains(f.id);
    row.sharedVia = share;
    out.append(row);
    if (row.expanded) {
      onPath.insert(f.id);
      appendSubtree(folders, expanded, f.id, depth + 1, share, onPath, out);
      onPath.remove(f.id);
    }
  }
}

}  // namespace detail_folder_tree_model

FolderTreeModel::FolderTreeModel(SidebarController &sidebar, Tree tree, QObject *parent)
    : QAbstractListModel(parent), _sidebar(sidebar), _tree(tree) {
  reload();
}

QList<FolderTreeRow> FolderTreeModel::ownRows(const SidebarController &sidebar) {
  const ShellState &s = sidebar.state();
  QList<FolderTreeRow> rows;
  FolderTreeRow root;
  root.kind = FolderTreeRow::Root;
  rows.append(root);
  QSet<QString> onPath;
  detail_folder_tree_model::appendSubtree(s.folders, s.expandedFolders, std::nullopt, 0, std::nullopt, onPath, rows);
  if (!s.sidebarLoaded) {
    FolderTreeRow status;
    status.kind = FolderTreeRow::Status;
    rows.append(status);
  }
  return rows;
}

QList<FolderTreeRow> FolderTreeModel::sharedRows(const SidebarController &sidebar) {
  const ShellState &s = sidebar.state();
  QList<FolderTreeRow> rows;
  for (const Share &share : s.incomingShares) {
    // A share of a single note has no folder and gets no row here.
    if (share.status != QLatin1String("accepted") || !share.folderId) continue;
    const Folder *top = findFolder(s.sharedFolders, *share.folderId);
    if (!top) continue;
    FolderTreeRow row;
    row.folder = *top;
    row.hasChildren = hasChildFolders(s.sharedFolders, top->id);
    row.expanded = s.expandedFolders.contains(top->id);
    row.sharedVia = share;
    rows.append(row);
    if (row.expanded) {
      // The top folder is on the path from the start. If its parents form a loop A > B > A, the
      // walk lists A and B and skips the second A.
      QSet<QString> onPath{top->id};
      detail_folder_tree_model::appendSubtree(s.sharedFolders, s.expandedFolders, top->id, 1, share, onPath, rows);
    }
  }
  return rows;
}

void FolderTreeModel::reload() {
  beginResetModel();
  // The old rows are destroyed here, so pointers obtained from rowAt must not be kept across a
  // reload.
  _rows = _tree == Tree::own ? ownRows(_sidebar) : sharedRows(_sidebar);
  endResetModel();
}

// A flat list: only the invisible root index has rows, and a valid parent has none.
int FolderTreeModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

const FolderTreeRow *FolderTreeModel::rowAt(int row) const {
  return row >= 0 && row < _rows.size() ? &_rows.at(row) : nullptr;
}

bool FolderTreeModel::isSelected(const FolderTreeRow &row) const {
  const ShellState &s = _sidebar.state();
  // Outside folder mode no row is selected, even though a folder identifier may still be set.
  // Within it, no identifier means the Home row.
  if (s.middleMode != MiddleMode::folder) return false;
  if (row.kind == FolderTreeRow::Root) return !s.selectedFolderId;
  return row.kind == FolderTreeRow::FolderKind && s.selectedFolderId == row.folder.id;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const {
  const FolderTreeRow *row = rowAt(index.row());
  if (!row) return {};
  if (role == Qt::DisplayRole) return row->folder.name;
  if (role == SelectedRole) return isSelected(*row);
  return {};
}
