#pragma once
// One folder of the user (or shared with the user), and the walks over folder lists that the
// shell and the grants screen share.
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "app/data/note_sort.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct Folder {
  QString id;
  std::optional<QString> parentId;  // none: a top-level folder
  QString name;
  UtcTime createdAt;
  UtcTime updatedAt;
  std::optional<UtcTime> deletedAt;
  std::optional<NoteSort> noteSort;
  bool locked = false;
  std::optional<QString> lockPinHash;
  bool agentWorkspace = false;      // AI clients may use the notes of this folder
  std::optional<QString> ownerId;   // folders read from the local store have none

  // A backend row with snake-case keys; throws RecordError when a key has the wrong shape.
  static Folder fromJson(const Json &row);

  // The same folder with another note order (none allowed).
  Folder copyWith(std::optional<NoteSort> sort) const;

  bool operator==(const Folder &) const = default;
};

struct FolderTreeEntry {
  int depth = 0;
  Folder folder;
  bool operator==(const FolderTreeEntry &) const = default;
};

// The nearest folder of the parent chain (the folder itself included) that is an agent workspace.
// A chain that loops ends without an answer.
std::optional<Folder> workspaceRootFor(const std::optional<Folder> &folder, const QList<Folder> &folders);
bool isInAgentWorkspace(const std::optional<Folder> &folder, const QList<Folder> &folders);

// Depth first, children after their parent, siblings by lower-cased name; folders below a missing
// parent start at depth 0 after the real tree; members of a parent cycle are left out.
QList<FolderTreeEntry> orderedFolderTree(const QList<Folder> &folders);

// (own, others): a folder is another owner's when both the owner and its ownerId are set and differ.
std::pair<QList<FolderTreeEntry>, QList<FolderTreeEntry>> orderedFolderTreeByOwner(
    const QList<Folder> &folders, const std::optional<QString> &ownerId);
