#pragma once
// The folder operations of the sidebar (create, rename, move, delete, lock, AI workspace, shared
// subfolder delete) and which of them a folder row's menu offers. Every failure ends in the
// humanised error as a transient message; nothing is thrown out of an operation.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/data/share.h"

class AppLocalizations;
class SidebarController;

// One entry of a row menu: a label and a value; an empty label with "__div__" is a divider.
struct RowMenuEntry {
  QString label;
  QString value;
  bool operator==(const RowMenuEntry &) const = default;
};

class FolderOperations : public QObject {
  Q_OBJECT
 public:
  FolderOperations(SidebarController &sidebar, QObject *parent = nullptr);

  // Whether an AI-client grant can write (read afresh on every use; a failure counts as false).
  std::function<bool()> hasWritableMcp;

  bool canHostWorkspace(const std::optional<Folder> &folder) const;
  // The entries of a folder row's menu: an own folder (no share) or a shared one.
  QList<RowMenuEntry> menuEntries(const AppLocalizations &l10n, const Folder &folder,
                                  const std::optional<Share> &sharedVia) const;
  // Runs the chosen entry of that menu.
  QCoro::Task<> runMenuAction(QString value, Folder folder, std::optional<Share> sharedVia);
  // Whether the header's new-folder button is enabled.
  bool canCreateFolderHere() const;

  QCoro::Task<> createFolder(std::optional<Folder> under = std::nullopt);
  QCoro::Task<> renameFolder(Folder folder);
  QCoro::Task<> moveFolder(Folder folder, std::optional<QString> targetId);
  QCoro::Task<> chooseAndMoveFolder(Folder folder);
  QCoro::Task<> deleteFolder(Folder folder);
  QCoro::Task<> toggleFolderLock(Folder folder);
  QCoro::Task<> createWorkspace(std::optional<Folder> folder);
  QCoro::Task<> deleteSharedFolder(Folder folder, Share share);

 private:
  const AppLocalizations &texts() const;
  void showFailure(std::exception_ptr error);
  // Awaits a write and shows its failure; true when it succeeded and these operations still exist.
  QCoro::Task<bool> written(QCoro::Task<> write);
  QCoro::Task<> reloadAfterWrite();

  SidebarController &_sidebar;
};
