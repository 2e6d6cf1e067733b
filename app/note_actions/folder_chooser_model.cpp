/*
 * Turns a flat list of folders, linked by parentId, into the indented rows of a tree. The
 * constructor chooses the list and the ids that start expanded; toggle changes that set, and
 * rows() builds the rows from it anew on every call, so a view asks again after a toggle. Parent
 * links may loop or lead out of the list, so the walks along them remember the ids they have met.
 */
#include "app/note_actions/folder_chooser_model.h"

#include <QHash>
#include <algorithm>
#include <utility>

bool isDescendantFolder(const QList<Folder> &folders, const QString &folderId, const QString &ancestorId) {
  QHash<QString, const Folder *> byId;
  for (const Folder &f : folders) byId.insert(f.id, &f);
  QSet<QString> visited;
  std::optional<QString> current = folderId;
  while (current) {
    // Tested before the lookup, so a folder counts as inside itself even when its id is not in the
    // list.
    if (*current == ancestorId) return true;
    if (visited.contains(*current)) return false;
    visited.insert(*current);
    const Folder *folder = byId.value(*current, nullptr);
    if (!folder) return false;
    current = folder->parentId;
  }
  return false;
}

FolderChooserModel::FolderChooserModel(QList<Folder> ownFolders, std::optional<QList<Folder>> source, bool allowRoot,
                                       std::optional<QString> excludeFolderId,
                                       std::optional<QString> lastChosenFolderId)
    : _own(std::move(ownFolders)),
      _fromSource(source.has_value()),
      _allowRoot(allowRoot),
      _exclude(std::move(excludeFolderId)),
      _lastChosen(std::move(lastChosenFolderId)) {
  _list = source ? *source : _own;
  if (_fromSource) {
    for (const Folder &f : _list) _expanded.insert(f.id);
    return;
  }
  // The path to the folder chosen last, up the parent chain of the own folders.
  QHash<QString, const Folder *> byId;
  for (const Folder &f : _own) byId.insert(f.id, &f);
  std::optional<QString> current = _lastChosen;
  // _expanded doubles as the record of visited ids: a looping chain stops at the first id already
  // in it.
  while (current && !_expanded.contains(*current)) {
    const Folder *folder = byId.value(*current, nullptr);
    if (!folder) break;
    _expanded.insert(*current);
    current = folder->parentId;
  }
}

bool FolderChooserModel::isExcluded(const Folder &folder) const {
  // Looked up in the own folders even when the rows come from a given list; a folder unknown there
  // is excluded only when it is the excluded one itself.
  return _exclude && isDescendantFolder(_own, folder.id, *_exclude);
}

QList<Folder> FolderChooserModel::childrenOf(const std::optional<QString> &parentId) const {
  QList<Folder> out;
  for (const Folder &f : _list)
    if (f.parentId == parentId && !isExcluded(f)) out.append(f);
  // Stable, so names that differ only in case keep their list order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Folder &a, const Folder &b) { return a.name.toLower() < b.name.toLower(); });
  return out;
}

void FolderChooserModel::appendRows(QList<FolderChooserRow> &out, const std::optional<QString> &parentId, int depth,
                                    QSet<QString> &seen) const {
  for (const Folder &f : childrenOf(parentId)) {
    if (seen.contains(f.id)) continue;  // a parent cycle in synced data
    seen.insert(f.id);
    FolderChooserRow row;
    row.folder = f;
    row.depth = depth;
    row.hasChildren = !childrenOf(f.id).isEmpty();
    row.expanded = _expanded.contains(f.id);
    row.marked = _lastChosen && *_lastChosen == f.id;
    row.workspace = workspaceRootFor(f, _list).has_value();
    out.append(row);
    // Going down before the next sibling puts the children directly under their folder's row.
    if (row.expanded && row.hasChildren) appendRows(out, f.id, depth + 1, seen);
  }
}

QList<FolderChooserRow> FolderChooserModel::rows() const {
  QList<FolderChooserRow> out;
  QSet<QString> seen;
  if (!_fromSource) {
    appendRows(out, std::nullopt, 0, seen);
    return out;
  }
  QSet<QString> listed;
  for (const Folder &f : _list) listed.insert(f.id);
  QList<std::optional<QString>> tops;
  for (const Folder &f : _list) {
    // A given list may start below a parent it does not contain. With A under X and B under A, and
    // X not listed, X becomes the starting point: A gets depth 0 and B depth 1.
    if (f.parentId && listed.contains(*f.parentId)) continue;
    if (!tops.contains(f.parentId)) tops.append(f.parentId);
  }
  for (const auto &parent : tops) appendRows(out, parent, 0, seen);
  return out;
}

void FolderChooserModel::toggle(const QString &folderId) {
  if (!_expanded.remove(folderId)) _expanded.insert(folderId);
}
