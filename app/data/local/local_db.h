#pragma once
// The local SQLite database of one user in one instance profile. Every statement runs on the
// database's own worker thread, one at a time; callers await the result on their own event loop.
//
// States (kept on the worker, where the connection lives):
//   unopened   constructed; nothing touches the file until the first statement runs.
//   upgrading  the first statement opens the file and, in one transaction, creates the schema
//              of a new file or upgrades an older one to `schemaVersion`.
//   open       the connection is kept (`_conn`); statements run in the order they were queued.
//   failed     opening or upgrading threw: that statement fails with the error, nothing of a
//              half upgrade stays (the transaction rolls back, and a newer file is not touched),
//              and `_conn` stays empty, so the next statement tries to open again.
//   closed     close() ran after every statement queued before it: `_closed` is set, the
//              connection is gone, and every later statement fails at once ("closed").
// Transitions: unopened -> upgrading -> open or failed; failed -> upgrading on the next
// statement; unopened, failed or open -> closed, which is final. The error state is failed.
//
// Invariants:
//   1. The connection and the SQLite handle are touched only on the worker: one thread that
//      never expires, so statements never overlap and keep their order.
//   2. `_conn` is set only to a connection whose file has `schemaVersion` as its user version.
//   3. A file written by a newer version is never written to (LocalDbVersionError).
//   4. `_closed` never goes back to false; after it, no statement reaches SQLite.
//   5. A job's failure reaches only its own caller, as a value (OutcomePromise); a transaction
//      that fails is rolled back before the next job runs.
//   6. The destructor waits for every queued job.
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/data/local/attachment_row.h"
#include "app/data/local/folder_row.h"
#include "app/data/local/note_row.h"
#include "app/data/local/outcome_promise.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/sync_meta_row.h"

class QThreadPool;

// A file that this version of the app must not open (written by a newer version).
class LocalDbVersionError : public std::runtime_error {
 public:
  explicit LocalDbVersionError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// What runs when a file is opened: creation of a new file, or the upgrade of an older one.
struct MigrationStrategy {
  std::function<void(SqliteConnection &)> onCreate;
  std::function<void(SqliteConnection &, int from, int to)> onUpgrade;
};

class LocalDb {
 public:
  static constexpr int schemaVersion = 17;

  // Nothing is opened until the first statement runs.
  explicit LocalDb(QString path);
  ~LocalDb();
  LocalDb(const LocalDb &) = delete;
  LocalDb &operator=(const LocalDb &) = delete;

  const QString &path() const { return _path; }
  const FoldersTable &folders() const;
  const NotesTable &notes() const;
  const AttachmentsTable &attachments() const;
  const SyncMetaTable &syncMeta() const;

  static MigrationStrategy migration();

  // Runs `job` on the worker with the open connection. Failures (of the job or of opening the
  // file) are rethrown to the awaiting caller.
  template <class T>
  QCoro::Task<T> run(std::function<T(SqliteConnection &)> job);
  // The same inside one transaction: all of the job's statements take effect or none; no other
  // statement can run in between.
  template <class T>
  QCoro::Task<T> transaction(std::function<T(SqliteConnection &)> job) {
    return run<T>([job = std::move(job)](SqliteConnection &conn) { return inTransaction(conn, [&] { return job(conn); }); });
  }

  // Deletes every row of notes, folders, attachments and sync_meta, all or nothing.
  QCoro::Task<void> clearAllData();
  // Closes the connection after the statements already queued. A closed database refuses new work.
  QCoro::Task<void> close();
  bool isClosed() const { return _closed; }
  // Fault injection for tests (SqliteConnection::failWritesWith): from the next job on, every
  // write fails with `sqliteCode` (SQLITE_FULL: the disk is full) until it is SQLITE_OK again.
  void failWritesWith(int sqliteCode) { _writeFault = sqliteCode; }

 private:
  void submit(std::function<void()> work);
  SqliteConnection &connection();  // on the worker only
  void openAndMigrate(SqliteConnection &conn);

  QString _path;
  std::unique_ptr<QThreadPool> _pool;
  std::unique_ptr<SqliteConnection> _conn;  // touched on the worker only
  std::atomic<bool> _closed{false};
  std::atomic<int> _writeFault{0};
};

template <class T>
QCoro::Task<T> LocalDb::run(std::function<T(SqliteConnection &)> job) {
  OutcomePromise<T> outcome;
  submit([this, outcome, job = std::move(job)]() mutable { outcome.deliverFrom([&] { return job(connection()); }); });
  return outcome.result();
}
