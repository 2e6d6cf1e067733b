#pragma once
// The folder chooser without its view: which rows it shows, which are expanded and marked.
// Over the user's own folders it starts with the path to the folder chosen last expanded; over a
// given list (a shared workspace) it starts fully expanded.
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/data/folder.h"

// The chooser's answer: none for the root, else a folder.
struct FolderChoice {
  std::optional<QString> folderId;
  bool operator==(const FolderChoice &) const = default;
};

struct FolderChooserRow {
  Folder folder;
  int depth = 0;
  bool hasChildren = false;  // children that are not excluded
  bool expanded = false;
  bool marked = false;     // the folder chosen last
  bool workspace = false;  // inside an agent workspace
};

// Whether `folderId` is `ancestorId` or lies under it in `folders`; a parent chain that loops or
// leaves the list answers false.
bool isDescendantFolder(const QList<Folder> &folders, const QString &folderId, const QString &ancestorId);

class FolderChooserModel {
 public:
  // `source` none: the chooser over `ownFolders`, remembering `lastChosenFolderId`.
  FolderChooserModel(QList<Folder> ownFolders, std::optional<QList<Folder>> source, bool allowRoot,
                     std::optional<QString> excludeFolderId, std::optional<QString> lastChosenFolderId);

  bool allowRoot() const { return _allowRoot; }
  bool rootMarked() const { return !_fromSource && !_lastChosen; }
  bool overOwnFolders() const { return !_fromSource; }
  // The visible rows in order.
  QList<FolderChooserRow> rows() const;
  void toggle(const QString &folderId);
  bool isExpanded(const QString &folderId) const { return _expanded.contains(folderId); }

 private:
  bool isExcluded(const Folder &folder) const;
  QList<Folder> childrenOf(const std::optional<QString> &parentId) const;
  void appendRows(QList<FolderChooserRow> &out, const std::optional<QString> &parentId, int depth,
                  QSet<QString> &seen) const;

  QList<Folder> _own;
  QList<Folder> _list;
  bool _fromSource;
  bool _allowRoot;
  std::optional<QString> _exclude;
  std::optional<QString> _lastChosen;
  QSet<QString> _expanded;
};
