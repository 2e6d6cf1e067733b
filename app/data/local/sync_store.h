#pragma once
// The local statements of the sync engine: its markers, the dirty rows it pushes, and the writes
// that must not overwrite a change the user made meanwhile. Each write that depends on the row's
// state is one conditional statement, so no save can slip in between a check and the write.
#include <QString>
#include <QSet>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

#include "app/data/local/folder_row.h"
#include "app/data/local/note_row.h"
#include "app/data/local/sqlite_connection.h"
#include "engine/infra/utc_time.h"

class LocalDb;

// A pushed row as the push read it: every column that a local change writes, exactly as stored.
// The writes that follow a push act only while the row is still like this: two saves within one
// tick of the clock leave the same update time, so the time alone cannot tell that a save came in
// between.
struct RowAsRead {
  QString id;
  SqlParams columns;  // the changeable columns of the table (localChangeColumns), in order
};

// A dirty row as read for a push.
struct DirtyNote {
  NoteRow row;
  RowAsRead read;
};
struct DirtyFolder {
  FolderRow row;
  RowAsRead read;
};

// The two tables whose rows the engine pushes.
enum class SyncedTable { notes, folders };
const char *syncedTableName(SyncedTable table);

// What marking a row pushed found: the row became clean, was changed again while it was on its
// way (it stays dirty, now against the new server time), or is gone (deleted for good meanwhile).
enum class PushMark { clean, changed, gone };

// One note row of a pull page: written unless dirty, or (vault) deleted.
struct PulledNote {
  NoteRow row;
  bool vault = false;
};

class SyncStore {
 public:
  explicit SyncStore(LocalDb &db) : _db(db) {}

  // The markers of changes kept for the vault (kept_for_vault.h): unsent text, like a dirty row.
  static constexpr const char *keptForVaultPrefix = "kept_for_vault:";

  QCoro::Task<std::optional<QString>> meta(QString name);
  QCoro::Task<> setMeta(QString name, QString value);
  QCoro::Task<> removeMeta(QString name);
  // Several markers in one transaction: a push of many rows notes or forgets them all at once.
  using Markers = std::vector<std::pair<QString, QString>>;
  QCoro::Task<> setMetas(Markers markers);
  QCoro::Task<> removeMetas(QStringList names);
  // The markers whose name begins with `prefix`, as (name, value).
  QCoro::Task<std::vector<std::pair<QString, QString>>> metaWithPrefix(QString prefix);

  // Whether the notes table holds any row (deleted ones included).
  QCoro::Task<bool> hasNotes();
  // Empties the store for another owner, unless it holds changes not yet sent (dirty notes or
  // folders, queued uploads, changes kept for the vault): then nothing is deleted and the answer
  // is false.
  QCoro::Task<bool> wipeUnlessUnsent();

  // `only`: just the dirty rows with these ids.
  QCoro::Task<std::vector<DirtyNote>> dirtyNotes(std::optional<QStringList> only = std::nullopt);
  QCoro::Task<std::vector<DirtyFolder>> dirtyFolders(std::optional<QStringList> only = std::nullopt);
  // Records the server's time; the row becomes clean (with the server's time as its update time)
  // only while it is still as read for the push.
  QCoro::Task<PushMark> markPushed(SyncedTable table, RowAsRead read, UtcTime serverTime, UtcTime now);
  // The same for many rows in one transaction; the answers in the rows' order.
  QCoro::Task<std::vector<PushMark>> markAllPushed(SyncedTable table, std::vector<std::pair<RowAsRead, UtcTime>> rows,
                                                   UtcTime now);
  // Whether the row is still there as read for the push (not edited, not deleted for good since).
  QCoro::Task<bool> isUnchanged(SyncedTable table, RowAsRead read);
  // The same for many rows in one read; the answers in the rows' order.
  QCoro::Task<std::vector<bool>> areUnchanged(SyncedTable table, std::vector<RowAsRead> rows);
  // A row the server will not take where it is (a folder the user may not write in) goes to the
  // top level, as a change of its own: only while it is still as read for the push. Answers
  // whether it moved.
  QCoro::Task<bool> moveToTopIfUnchanged(SyncedTable table, RowAsRead read, UtcTime now);
  // The notes held here that have never reached the server.
  QCoro::Task<QSet<QString>> notesNeverPushed();
  // Whether a row with that id is there, whatever its state.
  QCoro::Task<bool> rowExists(SyncedTable table, QString id);
  // Takes `serverTime` as the version a row that has none grew from (its insert reached the server,
  // but the answer was never written down); the row stays as dirty as it is. Whether it took it.
  QCoro::Task<bool> takeInsertedTime(SyncedTable table, QString id, UtcTime serverTime);

  // Of the rows a pull page names (id and server time), those whose full row would be written:
  // all but the clean rows already held at that server time. A row without a time is always named.
  QCoro::Task<QStringList> rowsToFetch(SyncedTable table, std::vector<std::pair<QString, std::optional<UtcTime>>> rows);
  // Writes the page in order and stores the cursor markers with it, all or nothing; rows that are
  // dirty locally are left alone, and so are clean rows already at the received server time.
  // Answers the rows written.
  QCoro::Task<int> writePulledNotes(std::vector<PulledNote> rows, Markers cursor);
  QCoro::Task<int> writePulledFolders(std::vector<FolderRow> rows, Markers cursor);

  // Deletes the clean rows whose id is not in `serverIds` (in the same statement as the dirty
  // test, so a row edited meanwhile survives). Answers the rows deleted.
  QCoro::Task<int> purgeCleanNotesNotIn(QStringList serverIds);
  QCoro::Task<int> purgeCleanFoldersNotIn(QStringList serverIds);

  // Conflict settlement: the server row replaces (or the vault deletes) the local one only while
  // the local row still has the update time read for the push; a row deleted for good meanwhile
  // stays deleted. Answers whether the local row was replaced (deleted).
  QCoro::Task<bool> replaceNoteIfUnchanged(NoteRow server, RowAsRead read);
  QCoro::Task<bool> deleteNoteIfUnchanged(RowAsRead read);
  // The same deletion for a note moved into the vault elsewhere whose local change may not go to
  // the server: the change is kept as the marker `name` (`value`) in the same transaction.
  QCoro::Task<bool> keepForVaultIfUnchanged(RowAsRead read, QString name, QString value);
  QCoro::Task<bool> replaceFolderIfUnchanged(FolderRow server, RowAsRead read);

  // A newer server version of a note held here, met outside a pull (the note's live channel):
  // written as a pull writes it, only over a clean row older than it. Answers whether it was.
  QCoro::Task<bool> takeNewerNote(NoteRow server);

  // Takes the later of each local last-opened time and the server's; answers the rows changed.
  QCoro::Task<int> mergeOpens(std::vector<std::pair<QString, UtcTime>> opens);

 private:
  const TableSpec &spec(SyncedTable table) const;

  LocalDb &_db;
};
