/*
 * Declares a BackupDialogs implementation over Qt widgets and a factory for the settings password
 * step. Questions are coroutines answering with an optional, while progress and busy displays are
 * opened and closed by separate calls that share state kept in the object.
 */
#pragma once
// The backup dialogs as small modal dialogs over the window.
#include <QPointer>
#include <functional>

#include "app/backup/backup_dialogs.h"

class AppSettings;
class QDialog;
class QWidget;

class WidgetBackupDialogs final : public BackupDialogs {
 public:
  WidgetBackupDialogs(QWidget *window, std::function<const AppLocalizations &()> texts);
  ~WidgetBackupDialogs() override;

  QCoro::Task<std::optional<BackupOptionsAnswer>> chooseBackupOptions(bool hasSelection, bool hasVault,
                                                                      bool vaultLocked) override;
  QCoro::Task<std::optional<QString>> setBackupPassphrase() override;
  QCoro::Task<std::optional<QString>> enterBackupPassphrase(std::optional<QString> error,
                                                            BackupPassphrasePurpose purpose) override;
  QCoro::Task<std::optional<RestoreSelection>> showRestoreDialog(BackupManifest manifest) override;
  void showProgress(BackupProgressController *controller) override;
  void closeProgress() override;
  void showBusy() override;
  void closeBusy() override;

 private:
  // A QPointer turns null when its widget is destroyed, so check it again after a co_await.
  QPointer<QWidget> _window;
  std::function<const AppLocalizations &()> _texts;
  QPointer<QDialog> _progress;
  // Calling an empty std::function throws, so test this before use.
  std::function<void()> _closeBusy;
};

// The settings screen's backup password steps over dialogs on `screen`, while it is shown.
std::function<QCoro::Task<>()> settingsBackupPassphraseSetup(QWidget *screen, AppSettings &settings);
