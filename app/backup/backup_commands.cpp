/*
 * Leads the user through making, exporting and restoring backups: it asks the dialogs for choices
 * and passwords, hands the work to the backup service and the codec, and reports the outcome
 * through the window's host. createBackup goes either to a plain archive or, after a password
 * check, to an encrypted container under a progress dialog. restoreBackup picks a file, opens it
 * and restores the selection, vault notes first. The window can close during an await, so the
 * coroutines test for it before they touch the host or settings again, and long work runs on
 * copies of the dependencies.
 */
#include "app/backup/backup_commands.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "app/backup/backup_archive.h"
#include "app/backup/backup_codec.h"
#include "app/backup/backup_dialogs.h"
#include "app/backup/backup_progress_controller.h"
#include "app/backup/backup_records.h"
#include "app/backup/backup_service.h"
#include "app/backup/backup_store.h"
#include "app/data/humanize_error.h"
#include "app/data/safe_file_name.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/file_picker.h"
#include "app/settings/app_settings.h"
#include "app/vault/vault_session.h"
#include "app/widgets/shell_command_host.h"
#include "engine/infra/clock.h"

Q_LOGGING_CATEGORY(lcBackup, "BackupService")

namespace detail_backup_commands {
// Outside the coroutines: the logging macro's locals do not belong in a coroutine frame.
void logFailure(const char *what, const std::exception &error) { qCWarning(lcBackup) << what << error.what(); }

// A result followed by what the person must know besides: each sentence stays one, on its own
// line (the result texts end without a full stop).
QString withNotice(const QString &result, const QString &notice) { return result + QLatin1Char('\n') + notice; }

// Whether the passphrase opens the backup password check kept in the settings; on a worker, as
// Argon2 is slow on purpose.
QCoro::Task<bool> opensVerifier(QString passphrase, QString salt, QString blob) {
  // The strings are captured by copy, so the worker thread reads nothing that belongs to the
  // waiting coroutine.
  auto checked = QtConcurrent::run(
      [passphrase, salt, blob] { return EncryptedBackup::checkVerifier(passphrase, salt, blob); });
  co_return co_await std::move(checked);
}

// What a backup that does not open is called: what is wrong with its file where that is known.
QString openFailureText(const AppLocalizations &t, const std::exception &failure) {
  // Only a BackupFormatError carries a fault. An exception of another type, like the fault
  // invalid, ends at the general text below.
  if (const auto *format = dynamic_cast<const BackupFormatError *>(&failure)) {
    switch (format->fault()) {
      case BackupFault::badSalt:
        return t.backupBadSalt();
      case BackupFault::dataAfterEnd:
        return t.backupDataAfterEnd();
      case BackupFault::invalid:
        break;
    }
  }
  return t.backupInvalid();
}

// Argon2 is slow on purpose: the verifier is made on a worker.
QCoro::Task<BackupVerifier> verifierFor(QString passphrase) {
  auto verifier = QtConcurrent::run([passphrase] { return EncryptedBackup::makeVerifier(passphrase); });
  co_return co_await std::move(verifier);
}
}  // namespace detail_backup_commands

// The initialisers read one another: _host comes from _deps, and _window from _host. The members
// must therefore stay declared in that order. Without a host _window is null, and alive() is false
// from the start.
BackupCommands::BackupCommands(BackupCommandsDeps deps)
    : _deps(std::move(deps)), _host(_deps.host), _window(_host ? _host->lifetime() : nullptr) {}

BackupCommands::~BackupCommands() = default;

// Turns false once the host's lifetime object is destroyed, because _window is then null. The
// coroutines ask again after an await, as an earlier answer says nothing about the time after it.
bool BackupCommands::alive() const { return bool(_window); }

void BackupCommands::snack(const QString &text) {
  // A message for a window that is gone is dropped. _host is a plain pointer, so _window must be
  // tested before it is used.
  if (_window) _host->snack(text);
}

QString BackupCommands::dateStamp() const {
  // The day is taken in local time, so shortly after midnight the name carries the user's new day
  // even where UTC is still on the old one. 9 March 2025 gives 20250309, and names sort by date.
  return _deps.clock->now().toDateTime().toLocalTime().date().toString(QStringLiteral("yyyyMMdd"));
}

// Runs `work` with a progress dialog around it and gives back its result or its exception. `work`
// is taken by value on purpose: the callers pass lambdas that are coroutines, and these read their
// captures from the closure object, which stays in this frame until the work has ended.
template <typename T>
QCoro::Task<T> BackupCommands::withBackupProgress(std::function<QCoro::Task<T>(BackupProgressController &)> work) {
  // Owned by this frame and destroyed when it ends. Callbacks that may outlast it hold a QPointer,
  // which is null from then on.
  auto controller = std::make_unique<BackupProgressController>();
  BackupDialogs *dialogs = _deps.dialogs;
  dialogs->showProgress(controller.get());
  // The exception is held back so that the dialog is closed on success and failure alike, and
  // rethrown only afterwards.
  std::exception_ptr failure;
  std::optional<T> result;
  try {
    auto workDone = work(*controller);
    result = co_await std::move(workDone);
  } catch (...) {
    failure = std::current_exception();
  }
  controller->close();
  dialogs->closeProgress();
  if (failure) std::rethrow_exception(failure);
  // Without a failure the await above has filled `result`, so it can be dereferenced here.
  co_return std::move(*result);
}

// Gives the folder and everything below it, found breadth first. With B and C under A, and D under
// B, the queue goes A; B, C; C, D; D, and the result is A, B, C, D. An id that has no children, or
// that the store does not list, gives a set of just itself.
QCoro::Task<QSet<QString>> BackupCommands::folderSubtree(QString folderId) {
  const QList<Folder> folders = co_await _deps.store->fetchFolders();
  QHash<QString, QStringList> children;
  // Folders without a parent are grouped under the empty string.
  for (const Folder &folder : folders) children[folder.parentId.value_or(QString())].append(folder.id);
  QSet<QString> subtree;
  QStringList pending{folderId};
  while (!pending.isEmpty()) {
    const QString at = pending.takeFirst();
    // Parent links that form a ring would otherwise queue the same folders for ever.
    if (subtree.contains(at)) continue;
    subtree.insert(at);
    pending.append(children.value(at));
  }
  co_return subtree;
}

// Asks what to back up and turns the answer into options. No value means that the command must
// stop: the user backed out, the window closed, or the vault was asked for while it cannot be
// read. Where the last is the case, the hint has been shown already.
QCoro::Task<std::optional<BackupOptions>> BackupCommands::chooseBackupOptions() {
  const bool hasSelection = !_host->selectedNoteIds().isEmpty();
  // Whether the user has a vault is known once the vault screen was opened; ask now otherwise.
  if (_deps.vault && !_deps.vault->loaded()) {
    // The session may be destroyed while the refresh is awaited, so it is watched and tested again
    // below.
    QPointer<VaultSession> vault(_deps.vault);
    try {
      auto asked = vault->refresh();
      co_await std::move(asked);
    } catch (const std::exception &error) {
      // Not fatal: notes outside the vault can still be backed up, so the dialog opens with what
      // the session knows so far.
      detail_backup_commands::logFailure("vault state unknown:", error);
    }
    if (!alive() || !vault) co_return std::nullopt;
  }
  const bool hasVault = _deps.vault && _deps.vault->hasVault();
  // Locked here means that the vault's contents cannot be collected now, which also holds without
  // a session or without a collect step.
  const bool vaultLocked = !_deps.vault || _deps.vault->locked() || !_deps.vaultSteps.collect;
  auto optionsAnswer = _deps.dialogs->chooseBackupOptions(hasSelection, hasVault, vaultLocked);
  const std::optional<BackupOptionsAnswer> answer =
      co_await std::move(optionsAnswer);
  if (!answer || !alive()) co_return std::nullopt;
  if (answer->includeVault && vaultLocked) {
    snack(_host->texts().backupVaultLockedHint());
    co_return std::nullopt;
  }
  BackupOptions options;
  // At most one of the two scopes is set. For another answer both stay empty, and the backup is
  // not narrowed.
  if (answer->scope == QLatin1String("selection")) options.noteScope = _host->selectedNoteIds();
  if (answer->scope == QLatin1String("folder")) {
    if (!_deps.chooseFolder) co_return std::nullopt;
    auto chosenFolder = _deps.chooseFolder(std::nullopt);
    // Two levels of optional: the outer one is empty when the chooser was dismissed, which stops
    // the command. The inner one is empty when the choice names no folder, and then folderScope
    // stays unset.
    const std::optional<std::optional<QString>> chosen = co_await std::move(chosenFolder);
    if (!chosen || !alive()) co_return std::nullopt;
    if (*chosen) {
      auto subtree = folderSubtree(**chosen);
      options.folderScope = co_await std::move(subtree);
    }
  }
  options.includeVault = answer->includeVault;
  // Vault contents must not end up in a plain archive, so including them overrides the answer:
  // includeVault true with encrypt false still gives encrypt true.
  options.encrypt = answer->includeVault || answer->encrypt;
  co_return options;
}

// Gives the password to seal the backup with. If the settings hold a verifier, the typed password
// must match it, so that backups do not get sealed with a typing error; otherwise a new password
// is chosen and its verifier stored. No value means stop without a message.
QCoro::Task<std::optional<QString>> BackupCommands::askBackupPassphrase() {
  AppSettings &settings = *_deps.settings;
  if (settings.hasBackupPassphrase()) {
    std::optional<QString> error;
    // Repeats until the password matches, the dialog is dismissed or the window closes. `error` is
    // empty on the first round and carries the wrong-password text on later ones.
    for (;;) {
      auto typedPassphrase = _deps.dialogs->enterBackupPassphrase(error, BackupPassphrasePurpose::verify);
      const std::optional<QString> typed =
          co_await std::move(typedPassphrase);
      if (!typed || !alive()) co_return std::nullopt;
      const QString passphrase = *typed;
      auto passphraseChecked =
          detail_backup_commands::opensVerifier(passphrase, settings.values().backupVerifierSalt.value_or(QString()),
                                                settings.values().backupVerifierBlob.value_or(QString()));
      const bool right = co_await std::move(passphraseChecked);
      if (!alive()) co_return std::nullopt;
      if (right) co_return passphrase;
      error = _host->texts().backupWrongPassphrase();
    }
  }
  const std::optional<QString> chosen = co_await _deps.dialogs->setBackupPassphrase();
  // An empty password counts as backing out and stores no verifier.
  if (!chosen || chosen->isEmpty() || !alive()) co_return std::nullopt;
  auto madeVerifier = detail_backup_commands::verifierFor(*chosen);
  const BackupVerifier verifier = co_await std::move(madeVerifier);
  if (!alive()) co_return std::nullopt;
  // Stored before the backup itself starts. If that is cancelled or fails later, the password
  // stays set, and the next backup asks for it instead of for a new one.
  settings.setBackupVerifier(verifier.salt, verifier.blob);
  co_return *chosen;
}

QCoro::Task<> BackupCommands::createBackup() {
  if (!alive()) co_return;
  const std::optional<BackupOptions> options = co_await chooseBackupOptions();
  if (!options || !alive()) co_return;
  // The plain path ends here. writeMlw shows its own failure messages, so only a declined save is
  // left to report.
  if (!options->encrypt) {
    auto archiveShared =
        writeMlw(QStringLiteral("marlowen-backup-") + dateStamp(), options->folderScope, options->noteScope);
    const MlwOutcome outcome = co_await std::move(archiveShared);
    if (outcome == MlwOutcome::declined && alive()) snack(_host->texts().backupCancelled());
    co_return;
  }
  const std::optional<QString> passphrase = co_await askBackupPassphrase();
  if (!passphrase || !alive()) co_return;
  const AppLocalizations &t = _host->texts();
  const QString fileName = QStringLiteral("marlowen-backup-") + dateStamp() + QStringLiteral(".marlowen");
  // The three results of the attempt: counts filled, `cancelled` set, or neither, in which case
  // failureText says why.
  std::optional<BackupCounts> counts;
  QString failureText;
  bool cancelled = false;
  try {
    // The work gets the host pointer and a copy of the dependencies instead of `this`, because
    // these commands may be destroyed while it is still running.
    ShellCommandHost *host = _host;
    BackupCommandsDeps deps = _deps;
    auto backupCounts = withBackupProgress<BackupCounts>(
        [host, deps, options, passphrase, fileName](BackupProgressController &progress) -> QCoro::Task<BackupCounts> {
          QPointer<BackupProgressController> watched(&progress);
          // Edits not yet saved must reach the store first, or the backup would miss them.
          co_await host->flushSave();
          EncryptBackupRequest request;
          int vaultMissing = 0;
          // Vault contents are collected before the container is begun, because they go into the
          // request together with the other settings.
          if (options->includeVault && deps.vaultSteps.collect) {
            progress.report(BackupPhase::preparing, 0);
            auto collected = deps.vaultSteps.collect();
            VaultBackupContents vaultContents = co_await std::move(collected);
            request.vaultFiles = std::move(vaultContents.files);
            request.vaultNotes = std::move(vaultContents.notes);
            vaultMissing = vaultContents.missingAttachments;
          }
          request.fileName = fileName;
          request.folderScope = options->folderScope;
          request.noteScope = options->noteScope;
          // A controller that is gone counts as cancelled, so work that outlives its dialog stops
          // at its next check.
          request.isCancelled = [watched] { return !watched || watched->cancelled(); };
          request.onProgress = [watched](BackupPhase phase, qint64 count) {
            if (watched) watched->report(phase, count);
          };
          request.passphrase = *passphrase;
          request.vaultIncluded = options->includeVault;
          request.appTemporary = deps.appTemporary;
          request.handOff = deps.handOff;
          BackupService service(deps.store, *deps.clock);
          BackupCounts written = co_await encryptBackup(service, std::move(request));
          // The service's count does not include what the vault step could not find. With 2
          // missing there and 1 in the vault, the message speaks of 3.
          written.missingAttachments += vaultMissing;
          co_return written;
        });
    counts = co_await std::move(backupCounts);
  } catch (const BackupCancelledException &) {
    // Cancelling is a choice and not a fault: it is not logged and gets its own message below.
    cancelled = true;
  } catch (const std::exception &error) {
    detail_backup_commands::logFailure("backup failed:", error);
    failureText = humanizeError(error);
  }
  if (!alive()) co_return;
  if (cancelled) {
    snack(t.backupCancelled());
  } else if (!counts) {
    snack(t.exportFailed(failureText));
  } else {
    // Only a finished backup is marked. The cancelled and failed branches above leave the mark as
    // it was.
    _deps.settings->markBackupMade();
    QString text = t.backupDone(counts->notes, t.backupDoneAttachments(counts->attachments));
    if (counts->missingAttachments > 0)
      text = detail_backup_commands::withNotice(text, t.backupMissingAttachments(counts->missingAttachments));
    snack(text);
  }
}

// Tells only whether a file was kept: a declined save and a failure both give false. Failure
// messages have been shown by writeMlw, but a declined save passes without one, so the caller
// decides what to say.
QCoro::Task<bool> BackupCommands::exportMlw(QString baseName, std::optional<QSet<QString>> folderScope,
                                            std::optional<QSet<QString>> noteScope) {
  auto writing = writeMlw(std::move(baseName), std::move(folderScope), std::move(noteScope));
  co_return co_await std::move(writing) == MlwOutcome::kept;
}

// Builds the archive in memory and then offers it for saving. The two steps have separate error
// handling, as the busy sign covers only the first. The outcome keeps a declined save apart from a
// failure, because createBackup has a message only for the former.
QCoro::Task<BackupCommands::MlwOutcome> BackupCommands::writeMlw(QString baseName,
                                                                 std::optional<QSet<QString>> folderScope,
                                                                 std::optional<QSet<QString>> noteScope) {
  if (!alive()) co_return MlwOutcome::failed;
  const AppLocalizations &t = _host->texts();
  _deps.dialogs->showBusy();
  std::optional<BackupZip> archive;
  QString failureText;
  try {
    // Saves open edits first, so that the archive holds the text the user sees.
    co_await _host->flushSave();
    BackupService service(_deps.store, *_deps.clock);
    auto builtArchive = service.createBackup(std::move(folderScope), std::move(noteScope));
    archive = co_await std::move(builtArchive);
  } catch (const std::exception &error) {
    detail_backup_commands::logFailure("note archive failed:", error);
    failureText = humanizeError(error);
  }
  // Reached after success and failure alike, and before any message or save dialog appears.
  _deps.dialogs->closeBusy();
  if (!alive()) co_return MlwOutcome::failed;
  if (!archive) {
    snack(t.exportFailed(failureText));
    co_return MlwOutcome::failed;
  }
  // An archive without notes is not offered for saving; the user is told that there was nothing to
  // export.
  if (archive->counts.notes == 0) {
    snack(t.noNotes());
    co_return MlwOutcome::failed;
  }
  bool kept = false;
  try {
    // The archive's bytes are moved out here, so its counts have to be read before this line. The
    // base name goes through safeFileName before the extension is added.
    auto sharedFile = _deps.shareBytes(std::move(archive->zip), safeFileName(baseName) + QStringLiteral(".mlw"),
                                     QStringLiteral("application/octet-stream"));
    kept = co_await std::move(sharedFile);
  } catch (const std::exception &error) {
    failureText = humanizeError(error);
    if (alive()) snack(t.exportFailed(failureText));
    co_return MlwOutcome::failed;
  }
  // A declined save dialog made no backup: the reminder keeps counting.
  if (!kept) co_return MlwOutcome::declined;
  // Also counts for exportMlw and for a limited scope, since both come through here.
  if (alive()) _deps.settings->markBackupMade();
  co_return MlwOutcome::kept;
}

// Opens the picked file and returns null when there is nothing to restore. The caller can then
// simply stop: failures have been reported here, and a cancelled or dismissed dialog needs no
// message.
QCoro::Task<std::unique_ptr<BackupArchive>> BackupCommands::openPicked(QString path, QString name) {
  const AppLocalizations &t = _host->texts();
  // The name decides, not the content. Case does not matter, so Notes.MARLOWEN asks for a
  // password, while a name with another ending is opened as a plain archive.
  if (!name.toLower().endsWith(QLatin1String(".marlowen"))) {
    try {
      OpenBackupRequest request;
      request.path = path;
      request.appTemporary = _deps.appTemporary;
      auto openedArchive = openBackupArchive(std::move(request));
      co_return co_await std::move(openedArchive);
    } catch (const std::exception &error) {
      detail_backup_commands::logFailure("archive not opened:", error);
      if (alive()) snack(detail_backup_commands::openFailureText(t, error));
      co_return std::unique_ptr<BackupArchive>();
    }
  }
  std::optional<QString> error;
  for (;;) {
    auto enteredPassphrase = _deps.dialogs->enterBackupPassphrase(error, BackupPassphrasePurpose::unlock);
    const std::optional<QString> passphrase =
        co_await std::move(enteredPassphrase);
    if (!passphrase || !alive()) co_return std::unique_ptr<BackupArchive>();
    // C++ allows no co_await inside a catch handler. The handler therefore only sets this flag,
    // and the password check that has to be awaited follows after the try block.
    bool notOpened = false;
    try {
      const QString appTemporary = _deps.appTemporary;
      // The lambda copies the path, the temporary folder and the password, so the work does not
      // depend on these commands.
      auto decryptedArchive = withBackupProgress<std::unique_ptr<BackupArchive>>(
          [path, appTemporary, passphrase](BackupProgressController &progress)
              -> QCoro::Task<std::unique_ptr<BackupArchive>> {
            QPointer<BackupProgressController> watched(&progress);
            progress.setPhase(BackupPhase::decrypting);
            OpenBackupRequest request;
            request.encrypted = true;
            request.path = path;
            request.passphrase = *passphrase;
            request.appTemporary = appTemporary;
            request.isCancelled = [watched] { return !watched || watched->cancelled(); };
            request.onProgress = [watched](qint64 bytes) {
              if (watched) watched->report(BackupPhase::decrypting, bytes);
            };
            co_return co_await openBackupArchive(std::move(request));
          });
      // Success leaves the loop here; only a wrong password leads to another round.
      co_return co_await std::move(decryptedArchive);
    } catch (const WrongPassphraseException &) {
      notOpened = true;
    } catch (const BackupCancelledException &) {
      // Cancelling the decryption ends the whole attempt and does not return to the password
      // dialog.
      co_return std::unique_ptr<BackupArchive>();
    } catch (const std::exception &failure) {
      detail_backup_commands::logFailure("backup not opened:", failure);
      if (alive()) snack(detail_backup_commands::openFailureText(t, failure));
      co_return std::unique_ptr<BackupArchive>();
    }
    if (!notOpened || !alive()) co_return std::unique_ptr<BackupArchive>();
    // The container cannot tell a wrong password from a damaged first piece. The password the
    // settings' check accepts is the one backups are made with: then the file is the likelier fault
    // (or an older password made it), and the dialog stays open for another try.
    bool knownPassword = false;
    if (_deps.settings->hasBackupPassphrase()) {
      auto checking = detail_backup_commands::opensVerifier(
          *passphrase, _deps.settings->values().backupVerifierSalt.value_or(QString()),
          _deps.settings->values().backupVerifierBlob.value_or(QString()));
      knownPassword = co_await std::move(checking);
      if (!alive()) co_return std::unique_ptr<BackupArchive>();
    }
    error = knownPassword ? t.backupDamaged() : t.backupWrongPassphrase();
  }
}

// Tells how vault notes can be handled: `open` restores them, `locked` stops the restore with a
// hint, and `none` sets them aside while the rest goes on. A missing session or restore step
// counts as `none`.
QCoro::Task<BackupCommands::VaultForRestore> BackupCommands::vaultForRestore() {
  if (!_deps.vault || !_deps.vaultSteps.restoreNote) co_return VaultForRestore::none;
  QPointer<VaultSession> vault(_deps.vault);
  if (!vault->loaded()) {
    try {
      // Whether there is a vault must be known before hasVault is asked, or an unloaded session
      // could pass for an account without one.
      auto asked = vault->refresh();
      co_await std::move(asked);
    } catch (const std::exception &error) {
      detail_backup_commands::logFailure("vault state unknown:", error);
    }
    // Not known: the vault may exist, so its notes wait for it as for a locked one.
    if (!vault || !vault->loaded()) co_return VaultForRestore::locked;
  }
  if (!vault->hasVault()) co_return VaultForRestore::none;
  co_return vault->locked() ? VaultForRestore::locked : VaultForRestore::open;
}

QCoro::Task<> BackupCommands::restoreFrom(BackupArchive &archive) {
  // Checked after every await instead of alive(): the window takes these commands along when it
  // closes, and a restore that answers later (a test or two on, under load) must not read them.
  // The commands and the window go in the same destructor, so a live window here means live
  // commands.
  const QPointer<QObject> window = _window;
  ShellCommandHost *host = _host;
  const AppLocalizations &t = _host->texts();
  // Nothing has been written up to this dialog, so dismissing it leaves everything as it was.
  auto restoreSelection = _deps.dialogs->showRestoreDialog(archive.manifest());
  const std::optional<RestoreSelection> selection = co_await std::move(restoreSelection);
  if (!selection || !window) co_return;
  QList<BackupNote> vaultNotes;
  // Chosen vault notes are picked out because they go through the vault's own restore step and not
  // through the backup service.
  for (const BackupNote &note : archive.manifest().notes)
    if (note.isVault && selection->noteIds.contains(note.id)) vaultNotes.append(note);
  // An account without a vault takes everything else; its vault notes wait until it has one.
  QSet<QString> setAside;
  if (!vaultNotes.isEmpty()) {
    auto askedVault = vaultForRestore();
    const VaultForRestore vault = co_await std::move(askedVault);
    if (!window) co_return;
    // Stops the whole restore, ordinary notes included, before anything is written. The user can
    // unlock the vault and start again.
    if (vault == VaultForRestore::locked) {
      snack(t.backupVaultLockedHint());
      co_return;
    }
    if (vault == VaultForRestore::none) {
      for (const BackupNote &note : vaultNotes) setAside.insert(note.id);
      vaultNotes.clear();
    }
  }
  std::optional<RestoreCounts> counts;
  std::optional<RestoreCounts> cancelledAfter;
  QString failureText;
  try {
    BackupCommandsDeps deps = _deps;
    // A plain pointer: the archive belongs to restoreBackup, which disposes of it only after this
    // coroutine has ended.
    BackupArchive *opened = &archive;
    const RestoreSelection chosen = *selection;
    auto restoreCounts = withBackupProgress<RestoreCounts>(
        [deps, opened, chosen, vaultNotes, setAside](BackupProgressController &progress) -> QCoro::Task<RestoreCounts> {
          QPointer<BackupProgressController> watched(&progress);
          progress.setPhase(BackupPhase::restoring);
          int vaultDone = 0;
          // The selection passed to the service still names the vault notes. Those set aside and
          // those restored in the loop below are collected here, so that the service leaves them
          // out.
          QSet<QString> skip = setAside;
          for (const BackupNote &note : vaultNotes) {
            // Cancelling takes effect between two notes. The exception carries what is done so
            // far: no folders yet, and the vault notes already restored, so {0, 2} when it comes
            // before the third.
            if (!watched || watched->cancelled()) throw RestoreCancelledException({0, vaultDone});
            auto restored = deps.vaultSteps.restoreNote(note, [opened](QString name) { return opened->readFile(name); });
            co_await std::move(restored);
            ++vaultDone;
            skip.insert(note.id);
            if (watched) watched->report(BackupPhase::restoring, vaultDone);
          }
          RestoreOptions options;
          options.folderIds = chosen.folderIds;
          options.noteIds = chosen.noteIds;
          options.overwrite = chosen.overwrite;
          options.onlyOlder = chosen.onlyOlder;
          options.skipNoteIds = skip;
          options.isCancelled = [watched] { return !watched || watched->cancelled(); };
          // The service counts its own notes from the start, so the vault notes are added to keep
          // the number rising: after 3 vault notes, its first note is reported as 4.
          options.onProgress = [watched, vaultDone](int notes) {
            if (watched) watched->report(BackupPhase::restoring, notes + vaultDone);
          };
          BackupService service(deps.store, *deps.clock);
          RestoreCounts counts;
          std::optional<RestoreCounts> stoppedAt;
          try {
            counts = co_await service.restore(*opened, std::move(options));
          } catch (const RestoreCancelledException &stopped) {
            stoppedAt = stopped.done;
          }
          // The service knows only its own part. If it stops after 5 notes and 2 vault notes came
          // before, the message has to say 7.
          if (stoppedAt) throw RestoreCancelledException({stoppedAt->folders, stoppedAt->notes + vaultDone});
          counts.notes += vaultDone;
          co_return counts;
        });
    counts = co_await std::move(restoreCounts);
  } catch (const RestoreCancelledException &stopped) {
    cancelledAfter = stopped.done;
  } catch (const BackupCancelledException &) {
    // This exception brings no counts, so the message reports zero folders and zero notes.
    cancelledAfter = RestoreCounts();
  } catch (const std::exception &error) {
    detail_backup_commands::logFailure("restore failed:", error);
    failureText = humanizeError(error);
  }
  if (!window) co_return;
  // The sidebar and the list are reloaded after a cancel or a failure too, because part of the
  // notes may already have been written.
  auto sidebarRead = host->refreshSidebar();
  co_await std::move(sidebarRead);
  if (!window) co_return;
  auto notesLoaded = host->loadNotes(host->selectedFolderId());
  co_await std::move(notesLoaded);
  if (!window) co_return;
  if (cancelledAfter) {
    // What was restored before the cancel stays; the message says how much that was.
    snack(t.restoreCancelled(t.restoreDoneFolders(cancelledAfter->folders), cancelledAfter->notes));
  } else if (!counts) {
    snack(t.exportFailed(failureText));
  } else {
    QString text = t.restoreDone(t.restoreDoneFolders(counts->folders), counts->notes);
    // The set-aside vault notes are not in the counts, so the message names them separately.
    if (!setAside.isEmpty()) text = detail_backup_commands::withNotice(text, t.restoreVaultSetAside(int(setAside.size())));
    snack(text);
  }
}

// Picks a file, opens it and restores from it. This coroutine owns the archive and must dispose of
// it on every path after opening, even if the window has closed in the meantime.
QCoro::Task<> BackupCommands::restoreBackup() {
  if (!alive()) co_return;
  std::optional<PickedFile> picked;
  try {
    const QStringList extensions{QStringLiteral("mlw"), QStringLiteral("marlowen"), QStringLiteral("zip")};
    auto pickedFile = _deps.picker->pickPath(_deps.window, extensions);
    picked = co_await std::move(pickedFile);
  } catch (const std::exception &error) {
    if (alive()) snack(_host->texts().exportFailed(humanizeError(error)));
    co_return;
  }
  if (!alive()) co_return;
  _host->markModifiersStale();
  // A dismissed picker, or a pick without a path, ends the command without a message.
  if (!picked || picked->path.isEmpty()) co_return;
  auto openedArchive = openPicked(picked->path, picked->name);
  std::unique_ptr<BackupArchive> archive = co_await std::move(openedArchive);
  if (!archive) co_return;
  std::exception_ptr failure;
  try {
    // With the window gone the restore is left out, but control still reaches the disposal below.
    if (alive()) {
      auto restoring = restoreFrom(*archive);
      co_await std::move(restoring);
    }
  } catch (...) {
    // Disposal has to be awaited, which a catch handler does not allow. The exception is kept, the
    // archive disposed of, and the exception thrown on afterwards.
    failure = std::current_exception();
  }
  co_await archive->dispose();
  if (failure) std::rethrow_exception(failure);
}

// Sets the backup password without making a backup. Dialogs and settings come by reference and are
// used after awaits, so the caller must keep both alive until the task ends; `stillShown` takes
// the place of alive() here.
QCoro::Task<> setUpBackupPassphrase(BackupDialogs &dialogs, AppSettings &settings, std::function<bool()> stillShown) {
  const std::optional<QString> chosen = co_await dialogs.setBackupPassphrase();
  if (!chosen || chosen->isEmpty() || !stillShown()) co_return;
  auto madeVerifier = detail_backup_commands::verifierFor(*chosen);
  const BackupVerifier verifier = co_await std::move(madeVerifier);
  // Making the verifier takes a while. If the screen was closed meanwhile, the settings keep what
  // they had.
  if (!stillShown()) co_return;
  settings.setBackupVerifier(verifier.salt, verifier.blob);
}
