#pragma once
// The rules of the left and middle columns inside the home window: the sidebar and note-list
// controllers over the window's one state record, their repository over the window's repository,
// and the window itself as their host (dialogs, tabs, unlocking, search). ShellController owns one
// and hands its column methods to it.
#include <QString>
#include <functional>
#include <memory>

#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/shell_folder_commands.h"
#include "app/shell/sidebar/folder_operations.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_host.h"
#include "app/shell/sidebar/sidebar_repo.h"

class AppContext;
class ShellController;
class ShellRepo;
struct ShellState;

class ShellColumnsLogic {
 public:
  // `context` may be null (tests): then no AI-client grant can write.
  ShellColumnsLogic(ShellController &controller, ShellState &state, AppContext *context);
  ~ShellColumnsLogic();
  ShellColumnsLogic(const ShellColumnsLogic &) = delete;
  ShellColumnsLogic &operator=(const ShellColumnsLogic &) = delete;

  SidebarController &sidebar() { return *_sidebar; }
  NoteListController &list() { return *_list; }
  FolderOperations &folderOps() { return *_ops; }

  // The chooser of a folder row's "Move to…" (the window's one chooser); without one the move
  // ends as if the chooser were cancelled.
  void setFolderChooser(ShellFolderChooser chooser);
  // A folder row's "Export folder (ZIP)"; without it the row opens the page that says the export
  // is not available yet.
  void setFolderExport(std::function<void(const QString &folderId, const QString &name)> run);

  // A folder row's "Share"; without it the row opens the shares page.
  void setFolderShare(std::function<void(const QString &folderId, const QString &name)> run);

  struct FolderHooks {
    ShellFolderChooser choose;
    std::function<void(const QString &, const QString &)> exportFolder;
    std::function<void(const QString &, const QString &)> shareFolder;
  };

 private:
  std::shared_ptr<FolderHooks> _hooks = std::make_shared<FolderHooks>();
  std::unique_ptr<SidebarRepo> _repo;
  std::unique_ptr<SidebarHost> _host;
  std::unique_ptr<SidebarController> _sidebar;
  std::unique_ptr<NoteListController> _list;
  std::unique_ptr<FolderOperations> _ops;
};

// The repository of the columns over the window's repository. Server reads go to the backend
// itself where the window's repository is the local-first one, so they fail when offline.
std::unique_ptr<SidebarRepo> makeShellSidebarRepo(ShellRepo &repo);
