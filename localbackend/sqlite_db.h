#pragma once
// A thin RAII layer over the SQLite C API. Every value reaches SQL as a bound parameter; only
// table and column names that the schema knows are ever written into statement text.
#include <QByteArray>
#include <QString>
#include <stdexcept>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace localbackend {

// One SQL value: NULL, integer, real or text.
using SqlValue = std::variant<std::monostate, int64_t, double, QString>;
using SqlRow = std::vector<SqlValue>;

class SqlError : public std::runtime_error {
 public:
  SqlError(int code, const std::string &message) : std::runtime_error(message), _code(code) {}
  int code() const { return _code; }
  // A unique or primary key was violated.
  bool isConstraint() const;
  // A rule of the schema (a trigger) refused the write; what() says why.
  bool isRuleRefusal() const;

 private:
  int _code;
};

class SqliteDb {
 public:
  // Opens (or creates) the file; ":memory:" for a private in-memory database.
  explicit SqliteDb(const QString &path);
  ~SqliteDb();
  SqliteDb(const SqliteDb &) = delete;
  SqliteDb &operator=(const SqliteDb &) = delete;

  // Runs statements without parameters (schema set-up).
  void exec(const QString &sql);
  // Runs one statement with bound parameters and answers every result row.
  std::vector<SqlRow> query(const QString &sql, const std::vector<SqlValue> &params = {});
  // Number of rows the last statement changed.
  int changes() const;

  sqlite3 *handle() const { return _db; }

 private:
  sqlite3 *_db = nullptr;
};

// Begins a transaction and rolls it back unless commit() was called.
class SqlTransaction {
 public:
  explicit SqlTransaction(SqliteDb &db);
  ~SqlTransaction();
  void commit();

 private:
  SqliteDb &_db;
  bool _done = false;
};

}  // namespace localbackend
