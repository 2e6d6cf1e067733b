/*
 * Lets the sidebar, which knows only SidebarRepo, work on a LocalNotesRepository by passing its
 * calls on. The object keeps no state besides its share in that repository, so several of them
 * over one repository see the same data. Results and failures arrive through the returned tasks,
 * which the caller has to await.
 */
#pragma once
// The sidebar's repository over the local-first repository of the signed-in user.
#include <memory>

#include "app/shell/sidebar/sidebar_repo.h"

// A forward declaration is enough for the shared_ptr member, so users of this header need not know
// the full type.
class LocalNotesRepository;

class LocalSidebarRepo final : public SidebarRepo {
 public:
  // The pointer must not be null: the methods dereference it without a check.
  explicit LocalSidebarRepo(std::shared_ptr<LocalNotesRepository> repo);
  ~LocalSidebarRepo() override;

  QCoro::Task<QList<Folder>> fetchFolders() override;
  QCoro::Task<QList<NoteMeta>> recentNotes() override;
  QCoro::Task<std::vector<std::pair<QString, int>>> fetchAllTags() override;
  QCoro::Task<QList<NoteMeta>> fetchTemplates() override;
  QCoro::Task<QList<NoteMeta>> fetchNotesByIds(QStringList ids) override;
  QCoro::Task<QList<NoteMeta>> fetchNotes(std::optional<QString> folderId, NoteSort sort) override;
  QCoro::Task<QList<Shortcut>> fetchShortcuts() override;
  QCoro::Task<QList<Share>> fetchIncomingShares() override;
  QCoro::Task<QList<NoteMeta>> fetchSharedNotesByIds(QStringList ids) override;
  QCoro::Task<QList<Folder>> fetchSharedFolders() override;
  QCoro::Task<QList<NoteMeta>> fetchSharedFolderNotes(QString folderId, NoteSort sort) override;
  // The agentWorkspace flag is handed to the repository together with the name and parent.
  QCoro::Task<Folder> createFolder(QString name, std::optional<QString> parentId, bool agentWorkspace) override;
  QCoro::Task<Folder> createFolderInSharedFolder(QString name, QString parentId) override;
  QCoro::Task<> renameFolder(QString id, QString name) override;
  QCoro::Task<> moveFolder(QString id, std::optional<QString> parentId) override;
  QCoro::Task<> softDeleteFolder(QString id) override;
  QCoro::Task<> setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash) override;
  QCoro::Task<> softDeleteSharedFolder(QString id) override;
  QCoro::Task<> updateFolderSort(QString id, NoteSort sort) override;
  QCoro::Task<> acceptShare(QString shareId) override;
  QCoro::Task<> revokeShare(QString shareId) override;
  QCoro::Task<> removeShortcut(QString shortcutId) override;
  QCoro::Task<> reorderShortcuts(QStringList shortcutIds) override;
  QCoro::Task<> clearRecent(QString noteId) override;

 private:
  // Shared ownership: the repository lives at least as long as this object.
  std::shared_ptr<LocalNotesRepository> _repo;
};
