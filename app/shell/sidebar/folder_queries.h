#pragma once
// Walks over the folder lists and the incoming shares that the whole shell shares. Parent chains
// that loop end the walks; they never hang.
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/data/share.h"

// The folder of `folders` with the identifier, or null.
const Folder *findFolder(const QList<Folder> &folders, const QString &id);
// The direct children of `parentId` (none: the root), by lower-cased name, then identifier.
QList<Folder> childFolders(const QList<Folder> &folders, const std::optional<QString> &parentId);
// Whether any folder of the list has `id` as its parent.
bool hasChildFolders(const QList<Folder> &folders, const QString &id);
// The folder and its ancestors found in `folders`, nearest first.
QList<QString> folderPathIds(const QList<Folder> &folders, const QString &id);
// Whether `targetId` is `folderId` or lies below it (walking up from the target).
bool isFolderOrBelow(const QList<Folder> &folders, const std::optional<QString> &targetId, const QString &folderId);
// The accepted folder share that covers a folder: the first on its parent chain through the shared
// folders, in the order of `shares`.
std::optional<Share> folderShareFor(const QList<Share> &shares, const QList<Folder> &sharedFolders,
                                    const std::optional<QString> &folderId);
// The accepted share through which a note is seen: one of the note itself, else its folder's.
std::optional<Share> incomingShareFor(const QList<Share> &shares, const QList<Folder> &sharedFolders,
                                      const NoteMeta &note);
