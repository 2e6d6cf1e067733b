/*
 * Answers questions about folder lists in which a folder knows only its parent's identifier:
 * children are found by scanning, ancestors by following parents upwards. The functions keep no
 * state and work on the lists passed in. The upward walks remember visited identifiers and stop at
 * a repeat, at an unknown folder or at the root.
 */
#include "app/shell/sidebar/folder_queries.h"

#include <algorithm>

// The pointer leads into the caller's list and is valid only while that list lives unchanged. With
// duplicate identifiers the first one wins.
const Folder *findFolder(const QList<Folder> &folders, const QString &id) {
  for (const Folder &f : folders)
    if (f.id == id) return &f;
  return nullptr;
}

QList<Folder> childFolders(const QList<Folder> &folders, const std::optional<QString> &parentId) {
  QList<Folder> children;
  for (const Folder &f : folders)
    if (f.parentId == parentId) children.append(f);
  std::stable_sort(children.begin(), children.end(), [](const Folder &a, const Folder &b) {
    const QString la = a.name.toLower(), lb = b.name.toLower();
    // The identifier breaks ties, so "Work" and "work" keep one order whatever order the list
    // arrives in.
    if (la != lb) return la < lb;
    return a.id < b.id;
  });
  return children;
}

bool hasChildFolders(const QList<Folder> &folders, const QString &id) {
  return std::any_of(folders.begin(), folders.end(), [&](const Folder &f) { return f.parentId == id; });
}

// The identifier itself is put in before it is looked up, so an unknown one still gives a path of
// one element.
QList<QString> folderPathIds(const QList<Folder> &folders, const QString &id) {
  QList<QString> path;
  QSet<QString> seen;
  std::optional<QString> current = id;
  while (current && !seen.contains(*current)) {
    seen.insert(*current);
    path.append(*current);
    const Folder *f = findFolder(folders, *current);
    if (!f) break;
    current = f->parentId;
  }
  return path;
}

bool isFolderOrBelow(const QList<Folder> &folders, const std::optional<QString> &targetId, const QString &folderId) {
  QSet<QString> seen;
  std::optional<QString> current = targetId;
  while (current && !seen.contains(*current)) {
    if (*current == folderId) return true;
    seen.insert(*current);
    const Folder *f = findFolder(folders, *current);
    if (!f) return false;
    current = f->parentId;
  }
  return false;
}

std::optional<Share> folderShareFor(const QList<Share> &shares, const QList<Folder> &sharedFolders,
                                    const std::optional<QString> &folderId) {
  QSet<QString> seen;
  std::optional<QString> current = folderId;
  while (current && !seen.contains(*current)) {
    seen.insert(*current);
    // The shares are searched once per level of the chain, so the share nearest to the folder
    // wins; the order of the shares decides only between shares of the same folder.
    for (const Share &s : shares)
      if (s.status == QLatin1String("accepted") && s.folderId == current) return s;
    const Folder *f = findFolder(sharedFolders, *current);
    if (!f) return std::nullopt;
    current = f->parentId;
  }
  return std::nullopt;
}

std::optional<Share> incomingShareFor(const QList<Share> &shares, const QList<Folder> &sharedFolders,
                                      const NoteMeta &note) {
  for (const Share &s : shares)
    if (s.status == QLatin1String("accepted") && s.noteId == note.id) return s;
  return folderShareFor(shares, sharedFolders, note.folderId);
}
