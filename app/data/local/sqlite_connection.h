#pragma once
// Our thin RAII layer over the SQLite C API. A connection and its statements belong to one thread
// (the database worker); values are always bound, never spliced into SQL text.
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class SqliteConnection;

// One SQL value: NULL, a whole number, a real or a text.
using SqlValue = std::variant<std::nullptr_t, int64_t, double, QString>;
using SqlParams = std::vector<SqlValue>;

class SqliteError : public std::runtime_error {
 public:
  SqliteError(int code, const QString &message)
      : std::runtime_error(message.toStdString()), _code(code) {}
  int code() const { return _code; }

 private:
  int _code;
};

// Made by SqliteConnection::prepare and given back to its cache when destroyed.
class SqliteStatement {
 public:
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement &) = delete;
  SqliteStatement &operator=(const SqliteStatement &) = delete;

  // Binds the parameters 1..n in order.
  SqliteStatement &bindAll(const SqlParams &params);
  void bind(int index, const SqlValue &value);  // 1-based
  // true while a row is available.
  bool step();
  void reset();

  int columnCount() const;
  bool isNull(int col) const;
  int64_t integer(int col) const;
  QString text(int col) const;
  // Whether `value` reads the column as text (it holds text or bytes).
  bool holdsText(int col) const;
  // The column's text as stored, without a copy: valid until the next step or reset.
  QByteArrayView utf8(int col) const;
  SqlValue value(int col) const;

 private:
  friend class SqliteConnection;
  SqliteStatement(SqliteConnection &cache, sqlite3_stmt *stmt, QString sql);

  sqlite3 *_db;
  sqlite3_stmt *_stmt = nullptr;
  SqliteConnection *_cache;
  QString _sql;  // its key in the cache
};

// The store's own case folding of search text (full Unicode, not only A to Z). SQL compares with
// it through marlowen_contains(text, needle), the needle folded by the caller with this function;
// marlowen_fold(text) is the same folding in SQL (the search index holds folded text).
QString foldForSearch(const QString &text);

class SqliteConnection {
 public:
  // Opens (creating when needed) the file; ":memory:" for a private in-memory database.
  explicit SqliteConnection(const QString &path);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection &) = delete;
  SqliteConnection &operator=(const SqliteConnection &) = delete;

  // Runs one or more statements without parameters (schema and transaction control only).
  void exec(const QString &sql);
  // Runs one statement with bound parameters; answers the number of changed rows.
  int64_t execute(const QString &sql, const SqlParams &params = {});
  // The first column of the first row, or NULL when there is no row.
  SqlValue scalar(const QString &sql, const SqlParams &params = {});
  // A statement of this text, from the connection's cache when one is idle there (prepared once,
  // given back reset when the caller is done with it). The same text may be in use twice at once:
  // the second caller gets a statement of its own. A statement must not outlive its connection.
  SqliteStatement prepare(const QString &sql);

  // Whether the database holds a table (virtual ones included) of this name, from the schema SQLite
  // already holds: no statement is prepared.
  bool hasTable(const QString &name);

  int userVersion();
  void setUserVersion(int version);

  // Fault injection for tests: while `sqliteCode` is not SQLITE_OK, every statement that would
  // write fails with that code (SQLITE_FULL as a full disk gives it), before SQLite runs it; reads
  // go on. Transaction control is not a write.
  void failWritesWith(int sqliteCode) { _writeFault = sqliteCode; }

  sqlite3 *handle() const { return _db; }

 private:
  friend class SqliteStatement;
  // Keeps a statement the caller is done with; past kCachedStatements idle ones, the one used
  // longest ago is finalized. Texts made with values (a count of marks, a limit) come and go.
  void giveBack(sqlite3_stmt *stmt, QString sql);

  struct IdleStatement {
    QString sql;
    sqlite3_stmt *stmt;
    uint64_t lastUse;
  };
  static constexpr size_t kCachedStatements = 64;

  sqlite3 *_db = nullptr;
  int _writeFault = 0;
  std::vector<IdleStatement> _idle;
  uint64_t _uses = 0;
};

// Runs a function inside BEGIN IMMEDIATE .. COMMIT, rolling back when it throws.
template <class F>
auto inTransaction(SqliteConnection &conn, F &&f) -> decltype(f()) {
  conn.exec(QStringLiteral("BEGIN IMMEDIATE"));
  try {
    if constexpr (std::is_void_v<decltype(f())>) {
      f();
      conn.exec(QStringLiteral("COMMIT"));
    } else {
      auto result = f();
      conn.exec(QStringLiteral("COMMIT"));
      return result;
    }
  } catch (...) {
    try {
      conn.exec(QStringLiteral("ROLLBACK"));
    } catch (...) {
    }
    throw;
  }
}
