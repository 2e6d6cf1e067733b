#pragma once
// The home window's backup and restore commands: the options and password questions, the
// encrypted backup or note archive, the restore of a picked file with the user's choice, each long
// step under the progress dialog with Cancel. Nothing stays between runs except what the settings
// keep (the last backup time, the snooze, the password verifier).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/backup/backup_pipeline.h"
#include "app/backup/backup_records.h"
#include "app/backup/vault_backup.h"
#include "app/widgets/shell_command_host.h"

class AppSettings;
class BackupArchive;
class BackupDialogs;
class BackupProgressController;
class BackupStore;
class Clock;
class FilePicker;
class QObject;
class QWidget;
class VaultSession;

struct BackupOptions {
  bool encrypt = true;
  std::optional<QSet<QString>> folderScope;
  bool includeVault = false;
  std::optional<QSet<QString>> noteScope;
};

// The vault's notes and files for a backup, and one vault note restored into the vault; both need
// the vault unlocked. None: the vault cannot take part.
struct BackupVaultSteps {
  std::function<QCoro::Task<VaultBackupContents>()> collect;
  std::function<QCoro::Task<>(BackupNote note, BackupEntryReader readFile)> restoreNote;
};

struct BackupCommandsDeps {
  // The window; its lifetime ends what the commands do to it.
  ShellCommandHost *host = nullptr;
  BackupDialogs *dialogs = nullptr;
  FilePicker *picker = nullptr;
  QWidget *window = nullptr;
  std::shared_ptr<BackupStore> store;
  AppSettings *settings = nullptr;
  Clock *clock = nullptr;
  VaultSession *vault = nullptr;
  BackupVaultSteps vaultSteps;
  // The application's temporary folder; backups keep their files in a private folder below it.
  QString appTemporary;
  // Hands a finished backup file to the user (the save dialog).
  BackupHandOff handOff;
  // Hands finished bytes to the user under the file name; true when kept.
  std::function<QCoro::Task<bool>(QByteArray bytes, QString fileName, QString mime)> shareBytes;
  ShellFolderChooser chooseFolder;
};

class BackupCommands {
 public:
  explicit BackupCommands(BackupCommandsDeps deps);
  ~BackupCommands();

  QCoro::Task<> createBackup();
  QCoro::Task<> restoreBackup();
  // One note archive of the scopes, shared as base name + ".mlw"; true when it was handed over.
  QCoro::Task<bool> exportMlw(QString baseName, std::optional<QSet<QString>> folderScope,
                              std::optional<QSet<QString>> noteScope);
  QCoro::Task<std::optional<BackupOptions>> chooseBackupOptions();
  // The folder and every folder below it.
  QCoro::Task<QSet<QString>> folderSubtree(QString folderId);

  // The backup's date stamp: the local date as yyyyMMdd.
  QString dateStamp() const;

 private:
  enum class MlwOutcome { kept, declined, failed };
  // The note archive handed to the user; failures are reported here, a declined save is not.
  QCoro::Task<MlwOutcome> writeMlw(QString baseName, std::optional<QSet<QString>> folderScope,
                                   std::optional<QSet<QString>> noteScope);
  bool alive() const;
  void snack(const QString &text);
  template <typename T>
  QCoro::Task<T> withBackupProgress(std::function<QCoro::Task<T>(BackupProgressController &)> work);
  QCoro::Task<std::optional<QString>> askBackupPassphrase();
  QCoro::Task<std::unique_ptr<BackupArchive>> openPicked(QString path, QString name);
  QCoro::Task<> restoreFrom(BackupArchive &archive);
  // Whether chosen vault notes can go into the vault now, must wait until it is unlocked, or have
  // no vault to go to.
  enum class VaultForRestore { open, locked, none };
  QCoro::Task<VaultForRestore> vaultForRestore();

  BackupCommandsDeps _deps;
  ShellCommandHost *_host = nullptr;
  // Checked before `_host` is used after any wait.
  QPointer<QObject> _window;
};

// The settings' "Set up" / "Change" of the backup password: a new password from the set dialog, its
// verifier made off the interface thread and stored while `stillShown` holds. A dismissed dialog
// or an empty password changes nothing.
QCoro::Task<> setUpBackupPassphrase(BackupDialogs &dialogs, AppSettings &settings, std::function<bool()> stillShown);
