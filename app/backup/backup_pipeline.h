#pragma once
// Backups and restores through files with bounded memory. An encrypted backup streams the archive
// straight into the sealing and the sealed records into the backup file, so no plain archive ever
// reaches the disk; opening an encrypted backup decrypts it into a private temporary file that the
// archive deletes when it is disposed. Temporary files live in a folder only the user can enter
// (0700), are created exclusively (0600), and leftovers of a crash are removed at start-up.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/backup/backup_records.h"
#include "app/backup/backup_service.h"

class BackupArchive;

namespace backup_pipeline {
constexpr qsizetype inputPieceBytes = 1024 * 1024;
// The private folder for backup files below the application's temporary folder; made (0700) when
// missing. Throws when it cannot be made private.
QString privateTempDir(const QString &appTemporary);
// This process's own folder inside the private folder (named by its process id, made 0700 when
// missing): copies of the app running at once never touch each other's files.
QString processTempDir(const QString &appTemporary);
// Removes what an interrupted backup or restore left in the private folder: loose files and the
// folders of processes that no longer run.
void removeStaleFiles(const QString &appTemporary);
}  // namespace backup_pipeline

// Hands the finished file on (the save dialog); false when the user declined it. A declined file is
// a cancelled backup.
using BackupHandOff = std::function<QCoro::Task<bool>(QString path, QString mime)>;

struct EncryptBackupRequest {
  QHash<QString, QByteArray> vaultFiles;
  QList<BackupNote> vaultNotes;
  QString fileName;
  std::optional<QSet<QString>> folderScope;
  std::function<bool()> isCancelled;
  std::optional<QSet<QString>> noteScope;
  BackupPhaseProgress onProgress;
  QString passphrase;
  bool vaultIncluded = false;
  QString appTemporary;
  BackupHandOff handOff;
};

QCoro::Task<BackupCounts> encryptBackup(BackupService &service, EncryptBackupRequest request);

struct OpenBackupRequest {
  std::optional<QByteArray> bytes;
  bool encrypted = false;
  std::function<bool()> isCancelled;
  std::optional<QString> path;
  std::function<void(qint64 bytes)> onProgress;
  QString passphrase;
  QString appTemporary;
};

QCoro::Task<std::unique_ptr<BackupArchive>> openBackupArchive(OpenBackupRequest request);
