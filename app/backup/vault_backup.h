#pragma once
// The vault's share of a backup and a restore. `collect` opens every vault note and its files so
// that they go into the (encrypted) backup as plain notes; `restoreNote` seals one vault note of a
// backup again under the current vault key, as a new vault note with its files uploaded anew.
// Both need the vault unlocked and fail with "locked" otherwise.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/backup/backup_records.h"

class BackupStore;
class Clock;
class VaultSession;

struct VaultBackupContents {
  // "vault-attachments/" entry name -> plain bytes.
  QHash<QString, QByteArray> files;
  QList<BackupNote> notes;
  // Distinct files that could not be fetched or opened; they and their references are left out.
  int missingAttachments = 0;
};

using BackupEntryReader = std::function<QCoro::Task<std::optional<QByteArray>>(QString name)>;

namespace VaultBackup {
// Newest change first. A file that was never sealed (a note moved into the vault with its files as
// they were) goes into the backup as it is stored, so that nothing of a vault note is left out. A
// file that cannot be downloaded or opened is skipped and counted, as other notes' files are; a
// vault locked meanwhile still ends the collection.
QCoro::Task<VaultBackupContents> collect(BackupStore &store, VaultSession &session, Clock &clock);
// A file whose entry the backup lacks is left out.
QCoro::Task<> restoreNote(VaultSession &session, BackupNote note, BackupEntryReader readFile);
}  // namespace VaultBackup
