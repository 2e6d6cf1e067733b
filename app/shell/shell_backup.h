#pragma once
// The home window's backups, owned together: the dialogs over the window, the save dialog, the
// store over the user's notes and the commands, connected to the window's controller (main menu,
// the export's note archive).
#include <memory>

#include "app/backup/backup_commands.h"

class FileDialogFolder;
class FileHandOff;
class ShellController;
class WidgetBackupDialogs;

class ShellBackup {
 public:
  // `vault` may be null. Leftovers of an interrupted backup are removed here.
  ShellBackup(QWidget *window, ShellController &controller, AppSettings &settings, Clock &clock,
              std::shared_ptr<BackupStore> store, FilePicker &picker, VaultSession *vault,
              ShellFolderChooser chooseFolder,
              std::function<QCoro::Task<bool>(QByteArray, QString, QString)> shareBytes,
              FileDialogFolder *folder = nullptr);
  ~ShellBackup();
  // The export's note archive (.mlw) through these commands; a run keeps them as the menu's do.
  std::function<QCoro::Task<bool>(QString baseName, std::optional<QSet<QString>> folderScope,
                                  std::optional<QSet<QString>> noteScope)>
  noteArchiveWriter() const;

 private:
  // Shared with the running commands: a backup or restore still running when the window goes
  // keeps what it uses until it has ended.
  std::shared_ptr<WidgetBackupDialogs> _dialogs;
  std::shared_ptr<FileHandOff> _handOff;
  std::shared_ptr<BackupCommands> _commands;
};

// The vault's backup and restore steps over the user's notes and the process's vault session.
BackupVaultSteps vaultBackupSteps(VaultSession &vault, std::shared_ptr<BackupStore> store, Clock &clock);
