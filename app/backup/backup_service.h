#pragma once
// Writes the backup archive from the user's notes and restores chosen folders and notes from an
// opened archive. Runs on the interface thread as coroutines that give the event loop a turn
// every few notes; the store's calls complete asynchronously.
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

class BackupArchive;
class BackupSink;
class BackupStore;
class Clock;

using BackupPhaseProgress = std::function<void(BackupPhase phase, qint64 count)>;

struct BackupCounts {
  int attachments = 0;
  int missingAttachments = 0;
  int notes = 0;
};

struct BackupZip {
  BackupCounts counts;
  QByteArray zip;
};

struct BackupWriteOptions {
  QHash<QString, QByteArray> vaultFiles;
  QList<BackupNote> vaultNotes;
  std::optional<QSet<QString>> folderScope;
  std::function<bool()> isCancelled;
  std::optional<QSet<QString>> noteScope;
  BackupPhaseProgress onProgress;
  bool vaultIncluded = false;
  std::optional<QString> readmeMarkdown;
};

struct RestoreCounts {
  int folders = 0;
  int notes = 0;
};

// A restore the user cancelled, with what it had restored until then (that stays).
class RestoreCancelledException : public BackupCancelledException {
 public:
  explicit RestoreCancelledException(RestoreCounts restored) : done(restored) {}
  RestoreCounts done;
};

struct RestoreOptions {
  QSet<QString> folderIds;
  std::function<bool()> isCancelled;
  QSet<QString> noteIds;
  std::function<void(int notes)> onProgress;
  bool overwrite = false;
  bool onlyOlder = false;
  QSet<QString> skipNoteIds;
};

class BackupService {
 public:
  BackupService(std::shared_ptr<BackupStore> store, Clock &clock);

  QCoro::Task<BackupCounts> createBackupTo(BackupSink &sink, BackupWriteOptions options);
  // The ".mlw" archive of the scopes, in memory, with its description file.
  QCoro::Task<BackupZip> createBackup(std::optional<QSet<QString>> folderScope,
                                      std::optional<QSet<QString>> noteScope);
  QCoro::Task<RestoreCounts> restore(BackupArchive &archive, RestoreOptions options);

  // The description file of the ".mlw" export.
  static QString exportReadme();

 private:
  std::shared_ptr<BackupStore> _store;
  Clock &_clock;
};

// The search text of a note's content: every non-empty text insert of the document, depth first,
// each followed by a line feed, trimmed. Markdown notes have none.
QString backupPlainText(const Json &content);
// `content` with every reference to another user's copy of an uploaded file (36 hexadecimal
// or dash characters, "/", the file's last path segment) replaced by its new path, in every string
// of the parsed JSON.
Json rewriteAttachmentPaths(const Json &content, const QList<QString> &newPaths);
