#pragma once
// What the backup and restore commands ask the user and show, behind one interface, so the
// commands run in tests with scripted answers; the window answers with widgets
// (WidgetBackupDialogs), each awaited on its `finished` signal without a nested event loop.
#include <QSet>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/backup/restore_selection.h"

class AppLocalizations;
class BackupProgressController;

enum class BackupPassphrasePurpose { unlock, verify };

// The options dialog's answer: scope "all", "folder" or "selection", and the two boxes.
struct BackupOptionsAnswer {
  QString scope = QStringLiteral("all");
  bool includeVault = false;
  bool encrypt = true;
};

class BackupDialogs {
 public:
  virtual ~BackupDialogs() = default;
  // None when cancelled. `hasSelection` offers "Selected notes"; `hasVault` the vault box.
  virtual QCoro::Task<std::optional<BackupOptionsAnswer>> chooseBackupOptions(bool hasSelection, bool hasVault,
                                                                              bool vaultLocked) = 0;
  // The new password, or none when cancelled.
  virtual QCoro::Task<std::optional<QString>> setBackupPassphrase() = 0;
  // The text as typed (empty included), or none when cancelled.
  virtual QCoro::Task<std::optional<QString>> enterBackupPassphrase(std::optional<QString> error,
                                                                    BackupPassphrasePurpose purpose) = 0;
  virtual QCoro::Task<std::optional<RestoreSelection>> showRestoreDialog(BackupManifest manifest) = 0;
  // The progress dialog of a backup or restore; only its owner closes it.
  virtual void showProgress(BackupProgressController *controller) = 0;
  virtual void closeProgress() = 0;
  // The small indicator while a note archive is built.
  virtual void showBusy() = 0;
  virtual void closeBusy() = 0;
};

// 0 to 4: a point each for 8, 12 and 16 characters, two character classes, and three classes
// with at least 10 characters.
int passphraseStrength(const QString &text);
QString strengthLabel(const AppLocalizations &t, int strength);
// The progress dialog's line for a phase and its count.
QString backupPhaseText(const AppLocalizations &t, BackupPhase phase, qint64 count);
// "Restore" while decrypting or restoring, else "Create backup".
QString backupProgressTitle(const AppLocalizations &t, BackupPhase phase);
