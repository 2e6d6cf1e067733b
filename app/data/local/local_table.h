#pragma once
// Table descriptions of the local database and the typed handle that builds statements from them.
// Statements are built from our own column names only; every value is bound.
#include <QString>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app/data/local/sqlite_connection.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

enum class ColumnKind { text, integer, flag, dateTime, json };

struct ColumnSpec {
  QString name;
  ColumnKind kind;
  bool nullable;
  QString defaultSql;  // empty: no default
  bool requiredOnInsert;
  // "name" TYPE [NOT NULL] [DEFAULT x] [CHECK (...)], as created and as added by an upgrade.
  QString definition() const;
};

struct TableSpec {
  QString name;
  std::vector<ColumnSpec> columns;
  QString primaryKey;

  QString createSql() const;  // CREATE TABLE IF NOT EXISTS with the key as a table constraint
  QString columnList() const;  // "a", "b", ...
  const ColumnSpec *column(const QString &name) const;
  TableSpec aliased(const QString &otherName) const;
};

// A partial row that cannot be written (a required column missing, NULL where NULL is not allowed).
class InvalidDataError : public std::runtime_error {
 public:
  explicit InvalidDataError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// One column of a partial row: absent, or present with a value (std::nullopt for NULL when T is optional).
template <class T>
class Slot {
 public:
  Slot() = default;
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Slot>)
  Slot(U &&v) : _value(std::forward<U>(v)) {}
  bool present() const { return _value.has_value(); }
  const T &value() const { return *_value; }

 private:
  std::optional<T> _value;
};

// One field of a local row record, declared once for the row, its partial row and the table: its
// name in the records, the two members, and its column (the name in snake case, NULL allowed
// exactly when the field is optional).
template <class Row, class Companion, class T>
struct RecordField {
  const char *name;
  T Row::*row;
  Slot<T> Companion::*slot;
  ColumnKind kind;
  const char *defaultSql = "";
  bool requiredOnInsert = false;

  static constexpr bool nullable = requires(const T &v) { v.has_value(); };
};

// `f(field)` for each field of a record's field tuple, in order.
template <class Fields, class F>
void forEachField(const Fields &fields, F &&f) {
  std::apply([&](const auto &...field) { (f(field), ...); }, fields);
}
// `f(name, value)` for each field of a row, or `f(name, slot)` for each slot of a partial row.
template <class Fields, class Row, class F>
void forEachRowValue(const Fields &fields, Row &row, F &&f) {
  forEachField(fields, [&](const auto &field) { f(field.name, row.*field.row); });
}
template <class Fields, class Companion, class F>
void forEachSlot(const Fields &fields, Companion &companion, F &&f) {
  forEachField(fields, [&](const auto &field) { f(field.name, companion.*field.slot); });
}

// "folderId" -> "folder_id".
QString columnNameOf(const char *fieldName);

// The table whose columns are a record's fields, in order.
template <class Fields>
TableSpec tableSpecOf(const QString &name, const Fields &fields, const QString &primaryKey) {
  TableSpec spec{name, {}, primaryKey};
  forEachField(fields, [&](const auto &field) {
    spec.columns.push_back(ColumnSpec{columnNameOf(field.name), field.kind, field.nullable,
                                      QString::fromLatin1(field.defaultSql), field.requiredOnInsert});
  });
  return spec;
}

// Per column of a table: absent (nullopt) or the value to write.
using RowValues = std::vector<std::optional<SqlValue>>;

namespace sql_values {
SqlValue toSql(const QString &v);
SqlValue toSql(bool v);
SqlValue toSql(int64_t v);
SqlValue toSql(const UtcTime &v);  // the stored form: ISO text in UTC with milliseconds (and microseconds)
template <class T>
SqlValue toSql(const std::optional<T> &v) {
  return v ? toSql(*v) : SqlValue(nullptr);
}
void read(const SqliteStatement &st, int col, QString &out);
void read(const SqliteStatement &st, int col, bool &out);
void read(const SqliteStatement &st, int col, int64_t &out);
void read(const SqliteStatement &st, int col, UtcTime &out);
template <class T>
void read(const SqliteStatement &st, int col, std::optional<T> &out) {
  if (st.isNull(col)) {
    out.reset();
    return;
  }
  T v{};
  read(st, col, v);
  out = std::move(v);
}
// Stored date-time text back to a time: a trailing offset is honoured, anything else is UTC.
UtcTime parseStoredTime(const QString &text);
}  // namespace sql_values

enum class InsertMode { insert, insertOrReplace };

// Checks and writes; run on the database worker.
void checkRowValues(const TableSpec &spec, const RowValues &values, bool insert);
void insertRowValues(SqliteConnection &conn, const TableSpec &spec, const RowValues &values, InsertMode mode);
int64_t updateRowValues(SqliteConnection &conn, const TableSpec &spec, const RowValues &values, const QString &where,
                        const SqlParams &whereParams);

// The handle of one table: its description, its row record and its partial-row record.
template <class Row, class Companion>
class LocalTable {
 public:
  explicit LocalTable(TableSpec spec) : _spec(std::move(spec)) {}

  const TableSpec &spec() const { return _spec; }
  const QString &name() const { return _spec.name; }
  LocalTable aliased(const QString &otherName) const { return LocalTable(_spec.aliased(otherName)); }

  RowValues valuesOf(const Companion &c) const {
    RowValues out;
    Companion::fields(c, [&](const char *, const auto &slot) {
      out.push_back(slot.present() ? std::optional<SqlValue>(sql_values::toSql(slot.value())) : std::nullopt);
    });
    return out;
  }

  // The row of a result whose columns are this table's, in order, starting at `first`.
  Row read(const SqliteStatement &st, int first = 0) const {
    Row row;
    int col = first;
    Row::fields(row, [&](const char *, auto &field) { sql_values::read(st, col++, field); });
    return row;
  }

  void insert(SqliteConnection &conn, const Companion &c, InsertMode mode = InsertMode::insert) const {
    const RowValues values = valuesOf(c);
    checkRowValues(_spec, values, true);
    insertRowValues(conn, _spec, values, mode);
  }

  // Writes the present slots to the rows that `where` (with ? placeholders) selects.
  int64_t update(SqliteConnection &conn, const Companion &c, const QString &where, const SqlParams &params) const {
    const RowValues values = valuesOf(c);
    checkRowValues(_spec, values, false);
    return updateRowValues(conn, _spec, values, where, params);
  }

  std::vector<Row> select(SqliteConnection &conn, const QString &where = {}, const SqlParams &params = {},
                          const QString &orderBy = {}, int limit = -1) const {
    QString sql = QStringLiteral("SELECT ") + _spec.columnList() + QStringLiteral(" FROM \"") + _spec.name +
                  QLatin1Char('"');
    if (!where.isEmpty()) sql += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + orderBy;
    if (limit >= 0) sql += QStringLiteral(" LIMIT %1").arg(limit);
    SqliteStatement st = conn.prepare(sql);
    st.bindAll(params);
    std::vector<Row> rows;
    while (st.step()) rows.push_back(read(st));
    return rows;
  }

 private:
  TableSpec _spec;
};
