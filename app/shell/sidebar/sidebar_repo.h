#pragma once
// What the sidebar and the note list read and write, as one narrow interface, so that their
// controllers run in tests against a fake. Server reads here fail when the backend cannot be
// reached (instead of answering an empty list), so the sidebar can keep what it showed before.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/data/note_sort.h"
#include "app/data/share.h"
#include "app/data/shortcut.h"

class SidebarRepo {
 public:
  virtual ~SidebarRepo() = default;

  // Local reads.
  virtual QCoro::Task<QList<Folder>> fetchFolders() = 0;
  virtual QCoro::Task<QList<NoteMeta>> recentNotes() = 0;
  virtual QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchTemplates() = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort) = 0;

  // Server reads; they throw when the backend cannot be read.
  virtual QCoro::Task<QList<Shortcut>> fetchShortcuts() = 0;
  virtual QCoro::Task<QList<Share>> fetchIncomingShares() = 0;
  virtual QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) = 0;
  virtual QCoro::Task<QList<Folder>> fetchSharedFolders() = 0;
  // A shared folder's notes; an unreachable backend gives an empty list (shown as "no notes").
  virtual QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort sort) = 0;

  // Folder writes.
  virtual QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) = 0;
  virtual QCoro::Task<Folder> createFolderInSharedFolder(QString name, QString parentId) = 0;
  virtual QCoro::Task<> renameFolder(QString id, QString name) = 0;
  virtual QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) = 0;
  virtual QCoro::Task<> softDeleteFolder(QString id) = 0;
  virtual QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash) = 0;
  virtual QCoro::Task<> softDeleteSharedFolder(QString id) = 0;
  virtual QCoro::Task<> updateFolderSort(QString id, NoteSort sort) = 0;

  // Shares, shortcuts, recent notes.
  virtual QCoro::Task<> acceptShare(QString shareId) = 0;
  virtual QCoro::Task<> revokeShare(QString shareId) = 0;
  virtual QCoro::Task<> removeShortcut(QString shortcutId) = 0;
  virtual QCoro::Task<> reorderShortcuts(QStringList shortcutIds) = 0;
  virtual QCoro::Task<> clearRecent(QString noteId) = 0;
};
