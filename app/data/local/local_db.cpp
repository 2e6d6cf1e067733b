#include "app/data/local/local_db.h"

#include <QFile>
#include <QThreadPool>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/data/local/local_db_migration.h"

namespace detail_local_db {

// The file holds every note of its user. It is created owner-only before SQLite opens it, so the
// journal files SQLite makes beside it get the same mode; a file or journal an earlier version
// left readable by others is made owner-only too.
void makeOwnerOnly(const QString &path) {
  if (path.isEmpty() || path == QLatin1String(":memory:") || path.startsWith(QLatin1String("file:"))) return;
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
  for (const char *suffix : {"", "-journal", "-wal", "-shm"}) ::chmod(QByteArray(name + suffix).constData(), 0600);
}

}  // namespace detail_local_db

LocalDb::LocalDb(QString path) : _path(std::move(path)), _pool(std::make_unique<QThreadPool>()) {
  // One thread that never expires: the connection lives on it and statements run in order.
  _pool->setMaxThreadCount(1);
  _pool->setExpiryTimeout(-1);
}

LocalDb::~LocalDb() {
  _pool->waitForDone();
  _conn.reset();
}

const FoldersTable &LocalDb::folders() const {
  static const FoldersTable table(foldersTableSpec());
  return table;
}

const NotesTable &LocalDb::notes() const {
  static const NotesTable table(notesTableSpec());
  return table;
}

const AttachmentsTable &LocalDb::attachments() const {
  static const AttachmentsTable table(attachmentsTableSpec());
  return table;
}

const SyncMetaTable &LocalDb::syncMeta() const {
  static const SyncMetaTable table(syncMetaTableSpec());
  return table;
}

MigrationStrategy LocalDb::migration() {
  return {[](SqliteConnection &conn) { local_db_migration::createAll(conn); },
          [](SqliteConnection &conn, int from, int to) { local_db_migration::upgrade(conn, from, to); }};
}

void LocalDb::submit(std::function<void()> work) { _pool->start(std::move(work)); }

SqliteConnection &LocalDb::connection() {
  if (_closed) throw SqliteError(SQLITE_MISUSE, QStringLiteral("the local database is closed"));
  if (!_conn) {
    detail_local_db::makeOwnerOnly(_path);
    auto conn = std::make_unique<SqliteConnection>(_path);
    // SQLite's default of 2 MB holds the pages of a few thousand notes: a list of a large folder
    // would read most of its pages from the file again on every opening.
    conn->exec(QStringLiteral("PRAGMA cache_size = -65536"));
    openAndMigrate(*conn);
    _conn = std::move(conn);
  }
  _conn->failWritesWith(_writeFault);
  return *_conn;
}

void LocalDb::openAndMigrate(SqliteConnection &conn) {
  const int version = conn.userVersion();
  if (version == schemaVersion) return;
  // Opening a newer file would stamp it down and lock the newer app out of its own data.
  if (version > schemaVersion)
    throw LocalDbVersionError(
        QStringLiteral("The local database %1 has version %2, newer than this app supports (%3); it was left untouched.")
            .arg(_path)
            .arg(version)
            .arg(schemaVersion));
  const MigrationStrategy strategy = migration();
  inTransaction(conn, [&] {
    if (version == 0) strategy.onCreate(conn);
    else strategy.onUpgrade(conn, version, schemaVersion);
    conn.setUserVersion(schemaVersion);
  });
}

QCoro::Task<void> LocalDb::clearAllData() {
  auto clear = transaction<void>([](SqliteConnection &conn) {
    for (const char *table : {"notes", "folders", "attachments", "sync_meta"})
      conn.execute(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table)));
  });
  co_await std::move(clear);
}

QCoro::Task<void> LocalDb::close() {
  if (_closed) co_return;
  auto closing = run<void>([this](SqliteConnection &) {
    _closed = true;
    _conn.reset();
  });
  co_await std::move(closing);
}
