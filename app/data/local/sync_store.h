#pragma once
// The local statements of the sync engine: its markers, the dirty rows it pushes, and the writes
// that must not overwrite a change the user made meanwhile. Each write that depends on the row's
// state is one conditional statement, so no save can slip in between a check and the write.
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "app/data/local/folder_row.h"
#include "app/data/local/note_row.h"
#include "engine/infra/utc_time.h"

class LocalDb;

// A dirty row as read for a push, with its update time exactly as stored (the mark-pushed and
// conflict writes compare against this text).
struct DirtyNote {
  NoteRow row;
  QString storedUpdatedAt;
};
struct DirtyFolder {
  FolderRow row;
  QString storedUpdatedAt;
};

// One note row of a pull page: written unless dirty, or (vault) deleted.
struct PulledNote {
  NoteRow row;
  bool vault = false;
};

class SyncStore {
 public:
  explicit SyncStore(LocalDb &db) : _db(db) {}

  QCoro::Task<std::optional<QString>> meta(QString name);
  QCoro::Task<> setMeta(QString name, QString value);

  // Whether the notes table holds any row (deleted ones included).
  QCoro::Task<bool> hasNotes();
  // Empties the store for another owner, unless it holds changes not yet sent (dirty notes or
  // folders, queued uploads): then nothing is deleted and the answer is false.
  QCoro::Task<bool> wipeUnlessUnsent();

  QCoro::Task<std::vector<DirtyNote>> dirtyNotes();
  QCoro::Task<std::vector<DirtyFolder>> dirtyFolders();
  // Records the server's time; the row becomes clean only when it still has the update time read
  // for the push. Answers whether it became clean.
  QCoro::Task<bool> markNotePushed(QString id, QString storedUpdatedAt, UtcTime serverTime, UtcTime now);
  QCoro::Task<bool> markFolderPushed(QString id, QString storedUpdatedAt, UtcTime serverTime, UtcTime now);

  // Writes the page in order and stores the cursor markers with it, all or nothing; rows that are
  // dirty locally are left alone. Answers the rows written.
  using Markers = std::vector<std::pair<QString, QString>>;
  QCoro::Task<int> writePulledNotes(std::vector<PulledNote> rows, Markers cursor);
  QCoro::Task<int> writePulledFolders(std::vector<FolderRow> rows, Markers cursor);

  // Deletes the clean rows whose id is not in `serverIds` (in the same statement as the dirty
  // test, so a row edited meanwhile survives). Answers the rows deleted.
  QCoro::Task<int> purgeCleanNotesNotIn(QStringList serverIds);
  QCoro::Task<int> purgeCleanFoldersNotIn(QStringList serverIds);

  // Conflict settlement: the server row replaces (or the vault deletes) the local one only while
  // the local row still has the update time read for the push (a missing local row is inserted).
  QCoro::Task<bool> replaceNoteIfUnchanged(NoteRow server, QString storedUpdatedAt);
  QCoro::Task<bool> deleteNoteIfUnchanged(QString id, QString storedUpdatedAt);
  QCoro::Task<bool> replaceFolderIfUnchanged(FolderRow server, QString storedUpdatedAt);

  // Takes the later of each local last-opened time and the server's; answers the rows changed.
  QCoro::Task<int> mergeOpens(std::vector<std::pair<QString, UtcTime>> opens);

 private:
  LocalDb &_db;
};
