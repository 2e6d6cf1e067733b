#pragma once
// The local SQLite database of one user in one instance profile. Every statement runs on the
// database's own worker thread, one at a time; callers await the result on their own event loop.
#include <QFuture>
#include <QPromise>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include "app/data/local/attachment_row.h"
#include "app/data/local/folder_row.h"
#include "app/data/local/note_row.h"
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
  static constexpr int schemaVersion = 10;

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

 private:
  void submit(std::function<void()> work);
  SqliteConnection &connection();  // on the worker only
  void openAndMigrate(SqliteConnection &conn);

  QString _path;
  std::unique_ptr<QThreadPool> _pool;
  std::unique_ptr<SqliteConnection> _conn;  // touched on the worker only
  std::atomic<bool> _closed{false};
};

// The result of one job, or what it threw. Failures travel as a value: an exception stored in the
// future itself would mark it cancelled, and a cancelled future may never report that it finished.
template <class T>
struct LocalDbOutcome {
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  std::exception_ptr error;
};

template <class T>
QCoro::Task<T> LocalDb::run(std::function<T(SqliteConnection &)> job) {
  using Outcome = LocalDbOutcome<T>;
  auto promise = std::make_shared<QPromise<Outcome>>();
  QFuture<Outcome> future = promise->future();
  promise->start();
  submit([this, promise, job = std::move(job)] {
    Outcome outcome;
    try {
      SqliteConnection &conn = connection();
      if constexpr (std::is_void_v<T>) {
        job(conn);
        outcome.value = true;
      } else {
        outcome.value = job(conn);
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
    promise->addResult(std::move(outcome));
    promise->finish();
  });
  Outcome outcome = co_await future;
  if (outcome.error) std::rethrow_exception(outcome.error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*outcome.value);
}
