/*
 * Wraps one SQLite connection: statements go in as text with bound values, rows come out as
 * variants, and failures become SqlError with the extended result code. SqlTransaction works
 * through the same connection, so queries made while it lives belong to it. The connection is
 * opened without SQLite's own mutex, so threads must not use it at the same time.
 */
#include "localbackend/sqlite_db.h"

#include <sqlite3.h>

#include <memory>

namespace localbackend {

namespace {

struct StatementDeleter {
  void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};

[[noreturn]] void fail(sqlite3 *db) { throw SqlError(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

}  // namespace

// The low byte of an extended code is the primary one: a unique violation is 2067, and 2067 & 0xff
// is 19, SQLITE_CONSTRAINT. Trigger refusals share that byte and are excluded.
bool SqlError::isConstraint() const { return (_code & 0xff) == SQLITE_CONSTRAINT && !isRuleRefusal(); }

bool SqlError::isRuleRefusal() const { return _code == SQLITE_CONSTRAINT_TRIGGER; }

SqliteDb::SqliteDb(const QString &path) {
  if (sqlite3_open_v2(path.toUtf8().constData(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle that owns the message, so the text is copied before
    // closing. The destructor does not run when a constructor throws, so the handle is closed
    // here.
    const std::string message = _db ? sqlite3_errmsg(_db) : "cannot open database";
    sqlite3_close(_db);
    _db = nullptr;
    throw SqlError(SQLITE_CANTOPEN, message);
  }
  exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF;"));
}

SqliteDb::~SqliteDb() { sqlite3_close(_db); }

void SqliteDb::exec(const QString &sql) {
  char *error = nullptr;
  if (sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string message = error ? error : "sql error";
    sqlite3_free(error);
    throw SqlError(sqlite3_extended_errcode(_db), message);
  }
}

std::vector<SqlRow> SqliteDb::query(const QString &sql, const std::vector<SqlValue> &params) {
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt *raw = nullptr;
  if (sqlite3_prepare_v2(_db, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK) fail(_db);
  // Owns the statement from here on, so it is finalized on each throw below as well as on return.
  std::unique_ptr<sqlite3_stmt, StatementDeleter> stmt(raw);
  for (size_t i = 0; i < params.size(); ++i) {
    const int index = int(i) + 1;
    const SqlValue &v = params[i];
    int rc = SQLITE_OK;
    if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(raw, index);
    else if (auto n = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(raw, index, *n);
    else if (auto d = std::get_if<double>(&v)) rc = sqlite3_bind_double(raw, index, *d);
    else {
      const QByteArray utf8 = std::get<QString>(v).toUtf8();
      // SQLITE_TRANSIENT makes SQLite copy the text, since utf8 is destroyed before the statement
      // is stepped.
      rc = sqlite3_bind_text(raw, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) fail(_db);
  }
  std::vector<SqlRow> rows;
  const int columns = sqlite3_column_count(raw);
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) fail(_db);
    SqlRow row;
    row.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(raw, c)) {
        case SQLITE_NULL: row.emplace_back(std::monostate{}); break;
        case SQLITE_INTEGER: row.emplace_back(int64_t(sqlite3_column_int64(raw, c))); break;
        case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(raw, c)); break;
        default:
          row.emplace_back(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, c)),
                                             sqlite3_column_bytes(raw, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

int SqliteDb::changes() const { return sqlite3_changes(_db); }

// IMMEDIATE takes the write lock at the start, so a competing writer shows up here rather than
// halfway through.
SqlTransaction::SqlTransaction(SqliteDb &db) : _db(db) { _db.exec(QStringLiteral("BEGIN IMMEDIATE")); }

SqlTransaction::~SqlTransaction() {
  if (_done) return;
  // A destructor must not throw, least of all while another exception unwinds, so a failed
  // rollback is swallowed.
  try {
    _db.exec(QStringLiteral("ROLLBACK"));
  } catch (...) {
  }
}

void SqlTransaction::commit() {
  _db.exec(QStringLiteral("COMMIT"));
  // Set after COMMIT has succeeded, so that a failed commit is still rolled back by the
  // destructor.
  _done = true;
}

}  // namespace localbackend
