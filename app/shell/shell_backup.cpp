/*
 * Wires the backup commands to the window's dialogs, the save dialog, the note store and, when
 * there is one, the vault. The constructor fills the dependencies, clears stale temporary files,
 * creates the commands and registers create and restore with the controller. Those callbacks and
 * the archive writer hold weak references and take strong ones for the length of a run, so a run
 * can outlast the window's ShellBackup, while a call made after everything is gone does nothing.
 */
#include "app/shell/shell_backup.h"

#include <QDir>

#include "app/backup/backup_store.h"
#include "app/backup/widget_backup_dialogs.h"
#include "app/blocks/rich_block_support.h"
#include "app/platform/file_hand_off.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_controller_host.h"
#include "app/vault/vault_errors.h"
#include "app/vault/vault_session.h"
#include "app/l10n/localization_scope.h"

namespace detail_shell_backup {

// The session is the process's; the steps may still be held after it went.
VaultSession &sessionOrLocked(const QPointer<VaultSession> &session) {
  if (!session) throw VaultException(QStringLiteral("locked"));
  return *session;
}

}  // namespace detail_shell_backup

// The store is shared with the steps, but the clock is held by plain pointer and must outlive
// them. The session is checked at each call, so a vanished one gives a "locked" VaultException.
BackupVaultSteps vaultBackupSteps(VaultSession &vault, std::shared_ptr<BackupStore> store, Clock &clock) {
  using detail_shell_backup::sessionOrLocked;
  QPointer<VaultSession> session(&vault);
  Clock *time = &clock;
  BackupVaultSteps steps;
  steps.collect = [session, store, time] { return VaultBackup::collect(*store, sessionOrLocked(session), *time); };
  steps.restoreNote = [session](BackupNote note, BackupEntryReader readFile) {
    return VaultBackup::restoreNote(sessionOrLocked(session), std::move(note), std::move(readFile));
  };
  return steps;
}

namespace detail_shell_backup {

// What a running command uses, held until it ends: the window (and the ShellBackup) may go meanwhile.
struct KeptParts {
  // The commands point to the dialogs and the hand-off by raw pointer, so keeping the commands
  // alone would not be enough.
  std::shared_ptr<BackupCommands> commands;
  std::shared_ptr<WidgetBackupDialogs> dialogs;
  std::shared_ptr<FileHandOff> handOff;
};

// Weak, so that the menu's and the export's callbacks do not keep the commands alive by themselves.
struct WeakParts {
  std::weak_ptr<BackupCommands> commands;
  std::weak_ptr<WidgetBackupDialogs> dialogs;
  std::weak_ptr<FileHandOff> handOff;
  KeptParts lock() const { return {commands.lock(), dialogs.lock(), handOff.lock()}; }
};

WeakParts weakParts(const std::shared_ptr<BackupCommands> &commands, const std::shared_ptr<WidgetBackupDialogs> &dialogs,
                    const std::shared_ptr<FileHandOff> &handOff) {
  return {commands, dialogs, handOff};
}

}  // namespace detail_shell_backup

using detail_shell_backup::weakParts;

ShellBackup::ShellBackup(QWidget *window, ShellController &controller, AppSettings &settings, Clock &clock,
                         std::shared_ptr<BackupStore> store, FilePicker &picker, VaultSession *vault,
                         ShellFolderChooser chooseFolder,
                         std::function<QCoro::Task<bool>(QByteArray, QString, QString)> shareBytes,
                         FileDialogFolder *folder) {
  QPointer<ShellController> ctl(&controller);
  _dialogs = std::make_shared<WidgetBackupDialogs>(window, [ctl]() -> const AppLocalizations & { return ctl->texts(); });
  _handOff = std::make_shared<SaveDialogFileHandOff>(window, folder);
  BackupCommandsDeps deps;
  deps.host = &shellCommandHost(controller);
  deps.dialogs = _dialogs.get();
  deps.picker = &picker;
  deps.window = window;
  deps.store = std::move(store);
  deps.settings = &settings;
  deps.clock = &clock;
  deps.vault = vault;
  // Reads deps.store because the parameter itself was moved from above; this line must stay after
  // that move.
  if (vault) deps.vaultSteps = vaultBackupSteps(*vault, deps.store, clock);
  deps.appTemporary = QDir::tempPath();
  FileHandOff *handOff = _handOff.get();
  deps.handOff = [handOff](QString path, QString mime) -> QCoro::Task<bool> {
    auto handing = handOff->handOff(path, mime);
    co_return co_await std::move(handing);
  };
  deps.shareBytes = std::move(shareBytes);
  deps.chooseFolder = std::move(chooseFolder);
  // Runs before the commands exist, so it cannot remove files of a backup they start, and before
  // deps is moved away.
  backup_pipeline::removeStaleFiles(deps.appTemporary);
  _commands = std::make_shared<BackupCommands>(std::move(deps));
  auto run = [parts = weakParts(_commands, _dialogs, _handOff)](QCoro::Task<> (BackupCommands::*command)()) -> QCoro::Task<> {
    // Held in a local, and so in the coroutine's own frame, before the first wait: parts belongs
    // to the lambda, which may be destroyed while the command runs.
    const detail_shell_backup::KeptParts kept = parts.lock();
    if (!kept.commands) co_return;
    auto running = (*kept.commands.*command)();
    co_await std::move(running);
  };
  controller.setBackup([run] { return run(&BackupCommands::createBackup); },
                       [run] { return run(&BackupCommands::restoreBackup); });
}

// Drops only this object's references. _commands is declared last and so released first, before
// the dialogs and hand-off it points to.
ShellBackup::~ShellBackup() = default;

// The returned function may outlive this object; once the commands are gone it writes nothing and
// yields false.
std::function<QCoro::Task<bool>(QString, std::optional<QSet<QString>>, std::optional<QSet<QString>>)>
ShellBackup::noteArchiveWriter() const {
  return [parts = weakParts(_commands, _dialogs, _handOff)](QString baseName, std::optional<QSet<QString>> folderScope,
                                                           std::optional<QSet<QString>> noteScope) -> QCoro::Task<bool> {
    const detail_shell_backup::KeptParts kept = parts.lock();
    if (!kept.commands) co_return false;
    auto writing = kept.commands->exportMlw(std::move(baseName), std::move(folderScope), std::move(noteScope));
    co_return co_await std::move(writing);
  };
}
