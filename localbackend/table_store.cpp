/*
 * Builds parameterised SQLite statements from parsed queries and JSON bodies, runs them, and turns
 * the rows back into JSON without secret columns. Reads join the caller's access condition and the
 * request's filters in one WHERE clause. Inserts and updates convert the body, seal secrets, fill
 * in server columns and check the row rules before a statement runs, then read the row back by its
 * rowid. Writes gather their changes inside a transaction and hand them to the sink after the
 * commit, so a throw midway delivers nothing. Statements with client filters spend from one
 * matching budget, which is refilled before each of them.
 */
#include "localbackend/table_store.h"

#include <sqlite3.h>

#include "localbackend/column_codec.h"
#include "localbackend/data_error.h"
#include "localbackend/like_pattern.h"
#include "localbackend/row_rules.h"
#include "localbackend/server_clock.h"
#include "localbackend/token_signer.h"

namespace localbackend {

namespace {

// pglike(text, pattern, caseless): the like and ilike filters, spending from the statement's budget
// (the function's user data); past it the statement fails.
void likeFunction(sqlite3_context *context, int, sqlite3_value **args) {
  // NULL on either side gives NULL, as SQL's own LIKE does. A row with a null text therefore
  // passes neither the filter nor its negation, since NOT NULL is still NULL.
  if (sqlite3_value_type(args[0]) == SQLITE_NULL || sqlite3_value_type(args[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  // The same budget object serves all calls made by one statement, so the cost adds up over the
  // rows: many cheap matches can exhaust it just as one costly match can.
  auto &budget = *static_cast<MatchBudget *>(sqlite3_user_data(context));
  // The text is fetched before its size: sqlite3_value_bytes then gives the length of that UTF-8
  // form and leaves the pointer valid.
  const auto *textBytes = reinterpret_cast<const char *>(sqlite3_value_text(args[0]));
  const int textSize = sqlite3_value_bytes(args[0]);
  const auto *patternBytes = reinterpret_cast<const char *>(sqlite3_value_text(args[1]));
  const int patternSize = sqlite3_value_bytes(args[1]);
  // Holds three outcomes: match, no match, or nothing when the budget ran out. A text too long for
  // what is left is not even decoded.
  std::optional<bool> matched;
  // Reading the text is work too.
  if (budget.spend(textSize))
    matched = LikePattern(QString::fromUtf8(patternBytes, patternSize), sqlite3_value_int(args[2]) != 0)
                  .matches(QString::fromUtf8(textBytes, textSize), budget);
  // Running out has to be an error and not a plain 0: under a NOT filter a 0 would turn into a
  // match, and elsewhere it would silently drop rows.
  if (!matched) {
    sqlite3_result_error(context, "pattern matching went past its work bound", -1);
    return;
  }
  sqlite3_result_int(context, *matched ? 1 : 0);
}

[[noreturn]] void unknownColumn(const TableDef &table, const QString &column) {
  throw DataError(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table.name, column));
}

// Column names go into the statement text, where they cannot be bound as parameters, so a name
// from a request has to pass this lookup first. The reference points into the table definition and
// lasts as long as it does.
const ColumnDef &requireColumn(const TableDef &table, const QString &name) {
  const ColumnDef *c = table.column(name);
  if (!c) unknownColumn(table, name);
  return *c;
}

// A column a client reads, filters or orders by: never a secret, whose value only the server uses.
const ColumnDef &requireReadable(const TableDef &table, const QString &name) {
  // Existence is checked first, so an unknown name answers 400 and a secret one 403. Filters need
  // this check as much as reads do: which rows match would otherwise reveal the secret's value.
  const ColumnDef &c = requireColumn(table, name);
  if (c.access == ColumnAccess::writeOnlySecret)
    throw DataError(403, QStringLiteral("42501"), QStringLiteral("permission denied for column %1").arg(name));
  return c;
}

// Writes a condition tree by recursion. Groups and leaves bring their own parentheses, so NOT, AND
// and OR bind as the tree is nested: a negated "or" of a = 1 and b = 2 on table t becomes NOT
// ((t.a = ?) OR (t.b = ?)).
void appendCondition(SqlBuilder &b, const TableDef &table, const Condition &c) {
  if (c.negated) b.add(QStringLiteral("NOT "));
  if (c.kind != Condition::Kind::leaf) {
    b.add(QStringLiteral("("));
    for (qsizetype i = 0; i < c.children.size(); ++i) {
      if (i > 0) b.add(c.kind == Condition::Kind::all ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
      appendCondition(b, table, c.children[i]);
    }
    b.add(QStringLiteral(")"));
    return;
  }
  const ColumnDef &column = requireReadable(table, c.column);
  const QString name = table.name + QLatin1Char('.') + column.name;
  static const QHash<QString, QString> comparisons = {{QStringLiteral("eq"), QStringLiteral(" = ")},
                                                      {QStringLiteral("neq"), QStringLiteral(" <> ")},
                                                      {QStringLiteral("gt"), QStringLiteral(" > ")},
                                                      {QStringLiteral("gte"), QStringLiteral(" >= ")},
                                                      {QStringLiteral("lt"), QStringLiteral(" < ")},
                                                      {QStringLiteral("lte"), QStringLiteral(" <= ")}};
  b.add(QStringLiteral("("));
  // The SQL operator is taken from the fixed table above, and the value is converted for the
  // column's type before it is bound.
  if (comparisons.contains(c.op)) {
    b.add(name + comparisons.value(c.op)).bind(textToSql(column, c.value));
  } else if (c.op == QLatin1String("like") || c.op == QLatin1String("ilike")) {
    // Matching works on text, so other column types are refused, in the words PostgreSQL uses for
    // a missing operator.
    if (column.type != ColumnType::text && column.type != ColumnType::uuid)
      throw DataError(404, QStringLiteral("42883"), QStringLiteral("operator does not exist: %1 ~~ unknown").arg(column.name));
    // Gives, for an ilike on column c of table t, pglike(t.c, ?, 1); the last argument is the
    // caseless flag.
    b.add(QStringLiteral("pglike(") + name + QStringLiteral(", "))
        .bind(c.value)
        .add(c.op == QLatin1String("ilike") ? QStringLiteral(", 1)") : QStringLiteral(", 0)"));
  } else if (c.op == QLatin1String("is")) {
    // NULL needs IS NULL because "= NULL" is never true. Booleans are stored as 1 and 0, so
    // is.false leaves out rows where the column is NULL.
    const QString v = c.value.toLower();
    if (v == QLatin1String("null") || v == QLatin1String("unknown")) b.add(name + QStringLiteral(" IS NULL"));
    else if (v == QLatin1String("true")) b.add(name + QStringLiteral(" = 1"));
    else if (v == QLatin1String("false")) b.add(name + QStringLiteral(" = 0"));
    else
      throw DataError(400, QStringLiteral("PGRST100"), QStringLiteral("\"failed to parse filter (is.%1)\"").arg(c.value));
  } else if (c.op == QLatin1String("in")) {
    // An empty list matches no row; written as the constant 0 it also negates correctly, since NOT
    // (0) matches all rows.
    if (c.values.isEmpty()) {
      b.add(QStringLiteral("0"));
    } else {
      b.add(name + QStringLiteral(" IN ("));
      for (qsizetype i = 0; i < c.values.size(); ++i) {
        if (i > 0) b.add(QStringLiteral(", "));
        b.bind(textToSql(column, c.values[i]));
      }
      b.add(QStringLiteral(")"));
    }
  }
  b.add(QStringLiteral(")"));
}

// Rows as the server hands them out (written rows, realtime records): without the secrets.
QList<const ColumnDef *> readableColumns(const TableDef &table) {
  // Keeps the order of the table definition, which selectList and rowToJson both rely on. The loop
  // must go by reference, as the pointers have to lead into the definition and not to a copy.
  QList<const ColumnDef *> columns;
  for (const ColumnDef &c : table.columns)
    if (c.access != ColumnAccess::writeOnlySecret) columns << &c;
  return columns;
}

QString selectList(const TableDef &table) {
  QStringList names;
  for (const ColumnDef *c : readableColumns(table)) names << table.name + QLatin1Char('.') + c->name;
  return names.join(QStringLiteral(", "));
}

// Pairs values with columns by position alone, so the row must come from a statement that selected
// exactly selectList(table).
Json rowToJson(const TableDef &table, const SqlRow &row) {
  Json out = Json::object();
  const QList<const ColumnDef *> columns = readableColumns(table);
  for (qsizetype i = 0; i < columns.size(); ++i) out[toStd(columns[i]->name)] = sqlToJson(*columns[i], row[size_t(i)]);
  return out;
}

// A key column missing from the row becomes JSON null.
Json primaryKeyOf(const TableDef &table, const Json &row) {
  Json out = Json::object();
  for (const QString &k : table.primaryKey) out[toStd(k)] = row.value(toStd(k), Json());
  return out;
}

// A request for one object that would touch another number of rows changes nothing.
void requireOne(const Json &rows) {
  // Must be called before the commit: the throw leaves the transaction uncommitted, and that is
  // what undoes rows already written.
  if (rows.size() != 1)
    throw DataError(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                    QStringLiteral("The result contains %1 rows").arg(rows.size()));
}

// The columns a written row names, converted. The owner column is kept for the row rules but
// never written from the body; the server keeps updated_at itself.
struct RowValues {
  QList<const ColumnDef *> written;
  // Keyed by column name. It may hold a name that `written` lacks, such as an owner column sent in
  // the body.
  QHash<QString, SqlValue> values;
};

RowValues valuesOfRow(const TableDef &table, const Json &row) {
  RowValues out;
  for (auto it = row.begin(); it != row.end(); ++it) {
    const QString name = fromStd(it.key());
    const ColumnDef *c = table.column(name);
    if (!c)
      throw DataError(400, QStringLiteral("PGRST204"),
                      QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(name, table.name));
    // Skipped before the access check below, so a client may send back a row as it read it without
    // being refused for its updated_at.
    if (name == QLatin1String("updated_at") && table.touchesUpdatedAt) continue;
    if (c->access == ColumnAccess::serverKept)
      throw DataError(403, QStringLiteral("42501"), QStringLiteral("permission denied for column %1").arg(name));
    out.values.insert(name, jsonToSql(*c, it.value()));
    // A body that names just the owner column thus ends with nothing in `written`, which an update
    // takes as nothing to write.
    if (name != table.ownerColumn) out.written << c;
  }
  return out;
}

}  // namespace

// SQLite keeps the raw pointer to the budget as the function's user data, so the budget must stay
// at one address while pglike can be called. Holding it through a unique_ptr ensures that; do not
// replace the object later.
TableStore::TableStore(SqliteDb &db, ServerClock &clock)
    : _db(db), _clock(clock), _matchBudget(std::make_unique<MatchBudget>(matchStepsPerStatement)) {
  // No destructor callback is passed, because the store owns the budget. SQLITE_DETERMINISTIC
  // promises the same answer for the same arguments.
  sqlite3_create_function_v2(_db.handle(), "pglike", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, _matchBudget.get(),
                             &likeFunction, nullptr, nullptr, nullptr);
}

// Defined here because deleting through the unique_ptr needs the complete MatchBudget type.
TableStore::~TableStore() = default;

// Statements holding a client's filters must run through here. Without the refill, one statement
// would start with what the previous one left over. An exhausted budget tells a stopped match
// apart from other SQL errors, which pass on unchanged.
std::vector<SqlRow> TableStore::queryFiltered(const SqlBuilder &statement) {
  _matchBudget->refill();
  try {
    return _db.query(statement.sql, statement.params);
  } catch (const SqlError &) {
    // As a database answers a statement stopped by its time limit.
    if (_matchBudget->exhausted())
      throw DataError(500, QStringLiteral("57014"), QStringLiteral("canceling statement due to statement timeout"));
    throw;
  }
}

// The access condition comes first and the filters are joined to it with AND, so they can narrow
// what the caller reaches but not widen it. No parentheses are put around the access condition
// here, so one with a top-level OR must bring its own.
SqlBuilder TableStore::where(const TableDef &table, const QList<Condition> &filters, const Caller &caller,
                             Access access) const {
  SqlBuilder b;
  b.add(QStringLiteral(" WHERE ")).append(accessCondition(table, caller, access));
  for (const Condition &c : filters) {
    b.add(QStringLiteral(" AND "));
    appendCondition(b, table, c);
  }
  return b;
}

// Replaces the plain text of secret columns in place, so it must run after valuesOfRow and before
// the values are bound to a statement.
void TableStore::sealSecrets(const TableDef &table, QHash<QString, SqlValue> &values) const {
  for (auto it = values.begin(); it != values.end(); ++it) {
    const ColumnDef *c = table.column(it.key());
    // A null passes through untouched, and so does an empty text below, so a secret can be cleared
    // even when no sealer is set.
    if (!c || c->access != ColumnAccess::writeOnlySecret || !std::holds_alternative<QString>(it.value())) continue;
    const QString plain = std::get<QString>(it.value());
    // Without a sealer nothing secret may be stored at all.
    if (!plain.isEmpty() && !_sealSecret) throw DataError(500, QStringLiteral("XX000"), QStringLiteral("no key for secrets"));
    if (!plain.isEmpty()) it.value() = _sealSecret(plain);
  }
}

Json TableStore::select(const TableDef &table, const RestQuery &query, const Caller &caller) {
  // Without a select list the readable columns of the table are returned. Names, definitions and
  // result values are then matched by position, so the three lists must keep one order.
  const QStringList columns = query.select.value_or(table.readableColumnNames());
  QList<const ColumnDef *> defs;
  for (const QString &name : columns) defs << &requireReadable(table, name);
  SqlBuilder b;
  QStringList qualified;
  for (const ColumnDef *d : defs) qualified << table.name + QLatin1Char('.') + d->name;
  b.add(QStringLiteral("SELECT ") + qualified.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + table.name);
  b.append(where(table, query.filters, caller, Access::read));
  QStringList order;
  for (const OrderTerm &term : query.order) {
    const ColumnDef &c = requireReadable(table, term.column);
    // The place of nulls is spelled out because the defaults differ: SQLite sorts NULL as the
    // smallest value, PostgreSQL as the largest.
    order << table.name + QLatin1Char('.') + c.name + (term.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")) +
                 (term.nullsFirst ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
  }
  order << table.name + QStringLiteral(".rowid ASC");  // a stable order among equal rows
  b.add(QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", ")));
  // SQLite takes a negative LIMIT as no limit, and it accepts OFFSET only after a LIMIT, so both
  // are written even when the request names neither.
  b.add(QStringLiteral(" LIMIT ")).bind(int64_t(query.limit.value_or(-1)));
  b.add(QStringLiteral(" OFFSET ")).bind(int64_t(query.offset.value_or(0)));
  Json rows = Json::array();
  for (const SqlRow &row : queryFiltered(b)) {
    Json out = Json::object();
    for (qsizetype i = 0; i < defs.size(); ++i) out[toStd(columns[i])] = sqlToJson(*defs[i], row[size_t(i)]);
    rows.push_back(std::move(out));
  }
  return rows;
}

// Counts all rows that pass the filters and ignores the query's limit and offset, so with 25
// matches and a limit of 10 the answer is 25. An aggregate without GROUP BY returns one row, hence
// the unchecked front().
int64_t TableStore::count(const TableDef &table, const RestQuery &query, const Caller &caller) {
  SqlBuilder b;
  b.add(QStringLiteral("SELECT count(*) FROM ") + table.name).append(where(table, query.filters, caller, Access::read));
  return std::get<int64_t>(queryFiltered(b).front().front());
}

// Collects the ids before anything is changed, so a write that alters a filtered column cannot
// change the set being walked. The query's order, limit and offset play no part here.
std::vector<int64_t> TableStore::matchingRowIds(const TableDef &table, const RestQuery &query, const Caller &caller,
                                                Access access) {
  SqlBuilder b;
  b.add(QStringLiteral("SELECT ") + table.name + QStringLiteral(".rowid FROM ") + table.name);
  b.append(where(table, query.filters, caller, access));
  b.add(QStringLiteral(" ORDER BY ") + table.name + QStringLiteral(".rowid"));
  std::vector<int64_t> ids;
  for (const SqlRow &row : queryFiltered(b)) ids.push_back(std::get<int64_t>(row.front()));
  return ids;
}

// Checks no access, so callers must have settled the caller's right to the row. Gives a null Json
// when the row does not exist.
Json TableStore::rowById(const TableDef &table, int64_t rowid) {
  const auto rows = _db.query(QStringLiteral("SELECT ") + selectList(table) + QStringLiteral(" FROM ") + table.name +
                                  QStringLiteral(" WHERE rowid = ?"),
                              {rowid});
  return rows.empty() ? Json() : rowToJson(table, rows.front());
}

// Asks the database whether this row meets the same condition that filters a read or write, so
// single-row checks and queries follow one rule.
bool TableStore::allows(const TableDef &table, int64_t rowid, const Caller &caller, Access access) {
  SqlBuilder b;
  b.add(QStringLiteral("SELECT 1 FROM ") + table.name + QStringLiteral(" WHERE ") + table.name + QStringLiteral(".rowid = "))
      .bind(rowid)
      .add(QStringLiteral(" AND "))
      .append(accessCondition(table, caller, access));
  return !_db.query(b.sql, b.params).empty();
}

// Runs up to one query per watcher. The list is searched first, so a user already in it costs no
// further query. The row must still exist when this is called.
QStringList TableStore::audienceOf(const TableDef &table, int64_t rowid) {
  QStringList users;
  if (!_watchers) return users;
  for (const Caller &watcher : _watchers())
    if (!users.contains(watcher.userId) && allows(table, rowid, watcher, Access::read)) users << watcher.userId;
  return users;
}

void TableStore::deliver(std::vector<RowChange> &changes) {
  if (!_sink) return;
  for (const RowChange &c : changes) _sink(c);
}

// Looks up each row by the conflict key, then inserts, updates, skips or refuses it. The result
// holds the rows written, so ignored ones are absent: three rows with one ignored give two, and
// exactlyOne counts those two.
Json TableStore::insert(const TableDef &table, const Json &input, const Caller &caller, OnConflict onConflict,
                        const QStringList &conflictColumns, bool exactlyOne) {
  // Refused before any row is looked at, so that a collision cannot tell which rows exist.
  if (!mayWriteTable(table, caller)) refuseRowWrite(table, caller);
  const Json rows = input.is_array() ? input : Json::array({input});
  QStringList key = conflictColumns.isEmpty() ? table.primaryKey : conflictColumns;
  for (const QString &k : key) requireColumn(table, k);
  {
    // Sorted copies make the comparison independent of order: on_conflict "b,a" fits a unique key
    // (a, b). Demanding a unique key also means that the lookup below can find at most one row.
    QStringList sortedKey = key, sortedPk = table.primaryKey;
    sortedKey.sort();
    sortedPk.sort();
    bool known = sortedKey == sortedPk;
    for (QStringList unique : table.uniqueKeys) {
      unique.sort();
      known = known || unique == sortedKey;
    }
    if (!known)
      throw DataError(400, QStringLiteral("42P10"),
                      QStringLiteral("no unique constraint matches the on_conflict columns"));
  }

  std::vector<RowChange> changes;
  Json written = Json::array();
  // One transaction spans the whole input, so a refused third row leaves the first two uncommitted
  // as well.
  SqlTransaction transaction(_db);
  for (const Json &row : rows) {
    if (!row.is_object())
      throw DataError(400, QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
    auto [given, values] = valuesOfRow(table, row);
    sealSecrets(table, values);
    // One time per row, shared by updated_at, the "now" defaults and the change's timestamp, so
    // that they agree.
    const UtcTime writeTime = _clock.nextWriteTime();

    // Look for the row this one collides with.
    std::optional<int64_t> existing;
    {
      SqlBuilder b;
      // The constant 1 lets each key column add its own " AND k = ?" without a special case for
      // the first.
      b.add(QStringLiteral("SELECT rowid FROM ") + table.name + QStringLiteral(" WHERE 1"));
      bool complete = true;
      for (const QString &k : key) {
        // The owner part of a key is the caller's id whatever the body says, so the lookup
        // searches under the caller's own id.
        SqlValue v = k == table.ownerColumn ? SqlValue(caller.userId) : values.value(k);
        // With a key part missing or null there is nothing to collide with: the id may yet be
        // generated, and "= NULL" would match no row. The lookup is then skipped.
        if (std::holds_alternative<std::monostate>(v)) complete = false;
        b.add(QStringLiteral(" AND ") + k + QStringLiteral(" = ")).bind(v);
      }
      if (complete) {
        const auto found = _db.query(b.sql, b.params);
        if (!found.empty()) existing = std::get<int64_t>(found.front().front());
      }
    }

    if (existing) {
      if (onConflict == OnConflict::ignore) continue;
      if (onConflict == OnConflict::fail) {
        // Only a row the writer may read anyway is named; a collision with anyone else's row is
        // refused as any other write, so that it tells nothing about that row.
        if (!allows(table, *existing, caller, Access::read)) refuseRowWrite(table, caller);
        QStringList shown;
        for (const QString &k : key) shown << (k == table.ownerColumn ? caller.userId : fromStd(jsonText(row.value(toStd(k), Json()))));
        throw DataError(409, QStringLiteral("23505"),
                        QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(table.name),
                        QStringLiteral("Key (%1)=(%2) already exists.").arg(key.join(QStringLiteral(", ")), shown.join(QStringLiteral(", "))));
      }
      // Turning an insert into an update needs the right to update that very row, beyond the right
      // to write to the table.
      if (!allows(table, *existing, caller, Access::update)) refuseRowWrite(table, caller);
      // Comes before the check so that the row rules judge the values with the server's columns
      // filled in. The flag is false here because the row exists already.
      fillServerColumns(_db, table, caller, false, values);
      checkRowWrite(_db, table, caller, rowById(table, *existing), values);
      SqlBuilder b;
      // Setting rowid to itself changes nothing but gives the list a first term, so columns can
      // follow with a leading comma: UPDATE t SET rowid = rowid, title = ? WHERE rowid = ?.
      b.add(QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET rowid = rowid"));
      for (const ColumnDef *c : given) b.add(QStringLiteral(", ") + c->name + QStringLiteral(" = ")).bind(values.value(c->name));
      if (table.touchesUpdatedAt) b.add(QStringLiteral(", updated_at = ")).bind(int64_t(writeTime.micros()));
      b.add(QStringLiteral(" WHERE rowid = ")).bind(*existing);
      _db.query(b.sql, b.params);
      RowChange change;
      change.table = table.name;
      change.type = QStringLiteral("UPDATE");
      change.record = rowById(table, *existing);
      change.oldRecord = primaryKeyOf(table, change.record);
      change.commitTimestamp = formatTimestamp(writeTime.micros());
      change.audience = audienceOf(table, *existing);
      // Copied before the next line moves the change away.
      written.push_back(change.record);
      changes.push_back(std::move(change));
      continue;
    }

    fillServerColumns(_db, table, caller, true, values);
    // The null Json stands for the old row, as there is none.
    checkRowWrite(_db, table, caller, Json(), values);
    SqlBuilder names, placeholders;
    // Goes through the definition and not the body, so all columns get an explicit value. The
    // order of the branches decides who wins: the caller's id for the owner, the clock for
    // updated_at, then the body, then the fallback.
    for (const ColumnDef &c : table.columns) {
      SqlValue v;
      if (c.name == table.ownerColumn) v = caller.userId;
      else if (c.name == QLatin1String("updated_at") && table.touchesUpdatedAt) v = int64_t(writeTime.micros());
      else if (values.contains(c.name)) v = values.value(c.name);
      else {
        // Reached only when the body does not name the column; a null sent on purpose stays null.
        switch (c.fallback) {
          case ColumnDefault::newUuid: v = newUuid(); break;
          case ColumnDefault::now: v = int64_t(writeTime.micros()); break;
          case ColumnDefault::falseValue: v = int64_t(0); break;
          case ColumnDefault::emptyText: v = QString(); break;
          case ColumnDefault::emptyObject: v = QStringLiteral("{}"); break;
          case ColumnDefault::emptyArray: v = QStringLiteral("[]"); break;
          case ColumnDefault::text: v = c.defaultText; break;
          default: break;
        }
      }
      // A null is refused where the definition has no fallback, and in primary key columns, since
      // SQLite itself accepts NULL in many primary keys. Other columns may be stored as null.
      if (std::holds_alternative<std::monostate>(v) &&
          (c.fallback == ColumnDefault::none || table.primaryKey.contains(c.name)))
        throw DataError(400, QStringLiteral("23502"),
                        QStringLiteral("null value in column \"%1\" of relation \"%2\" violates not-null constraint")
                            .arg(c.name, table.name));
      if (!names.sql.isEmpty()) {
        names.add(QStringLiteral(", "));
        placeholders.add(QStringLiteral(", "));
      }
      // Names and placeholders grow in step, so the n-th bound value belongs to the n-th name.
      names.add(c.name);
      placeholders.bind(v);
    }
    SqlBuilder b;
    b.add(QStringLiteral("INSERT INTO ") + table.name + QStringLiteral(" (")).append(names).add(QStringLiteral(") VALUES ("));
    b.append(placeholders).add(QStringLiteral(")"));
    try {
      _db.query(b.sql, b.params);
    } catch (const SqlError &e) {
      // A key other than the one looked for collides, perhaps with someone else's row.
      if (e.isConstraint()) refuseRowWrite(table, caller);
      throw;
    }
    // Has to be read before any other insert on this connection, which would replace the id.
    const int64_t rowid = sqlite3_last_insert_rowid(_db.handle());
    RowChange change;
    change.table = table.name;
    change.type = QStringLiteral("INSERT");
    change.record = rowById(table, rowid);
    change.commitTimestamp = formatTimestamp(writeTime.micros());
    change.audience = audienceOf(table, rowid);
    written.push_back(change.record);
    changes.push_back(std::move(change));
  }
  if (exactlyOne) requireOne(written);
  transaction.commit();
  deliver(changes);
  return written;
}

// Applies one set of values to all rows the caller may update and the filters match. Values are
// converted and sealed once, while the rule check and the write time are taken row by row.
Json TableStore::update(const TableDef &table, const RestQuery &query, const Json &input, const Caller &caller,
                        bool exactlyOne) {
  // Refused before any row is looked at, as an insert is.
  if (!mayWriteTable(table, caller)) refuseRowWrite(table, caller);
  if (!input.is_object()) throw DataError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
  auto [given, values] = valuesOfRow(table, input);
  sealSecrets(table, values);
  fillServerColumns(_db, table, caller, false, values);
  SqlTransaction transaction(_db);
  const std::vector<int64_t> ids = matchingRowIds(table, query, caller, Access::update);
  std::vector<RowChange> changes;
  Json written = Json::array();
  for (int64_t rowid : ids) {
    // Judges the row as stored now against the new values, so it must run before the statement
    // below.
    checkRowWrite(_db, table, caller, rowById(table, rowid), values);
    const UtcTime writeTime = _clock.nextWriteTime();
    // A body that leaves nothing to write, such as one with just updated_at, runs no statement and
    // reports no change. The matching rows are still checked and returned.
    if (!given.isEmpty()) {
      SqlBuilder b;
      b.add(QStringLiteral("UPDATE ") + table.name + QStringLiteral(" SET rowid = rowid"));
      for (const ColumnDef *c : given) b.add(QStringLiteral(", ") + c->name + QStringLiteral(" = ")).bind(values.value(c->name));
      if (table.touchesUpdatedAt) b.add(QStringLiteral(", updated_at = ")).bind(int64_t(writeTime.micros()));
      b.add(QStringLiteral(" WHERE rowid = ")).bind(rowid);
      try {
        _db.query(b.sql, b.params);
      } catch (const SqlError &e) {
        // A collision is answered like a missing right, so the caller does not learn that another
        // row holds the key.
        if (e.isConstraint()) refuseRowWrite(table, caller);
        throw;
      }
    }
    RowChange change;
    change.table = table.name;
    change.type = QStringLiteral("UPDATE");
    change.record = rowById(table, rowid);
    change.oldRecord = primaryKeyOf(table, change.record);
    change.commitTimestamp = formatTimestamp(writeTime.micros());
    change.audience = audienceOf(table, rowid);
    written.push_back(change.record);
    if (!given.isEmpty()) changes.push_back(std::move(change));
  }
  if (exactlyOne) requireOne(written);
  transaction.commit();
  deliver(changes);
  return written;
}

// Has no refusal up front: rows the caller may not remove do not match the access condition and
// are left out, so the result may be an empty array.
Json TableStore::remove(const TableDef &table, const RestQuery &query, const Caller &caller, bool exactlyOne) {
  SqlTransaction transaction(_db);
  const std::vector<int64_t> ids = matchingRowIds(table, query, caller, Access::remove);
  std::vector<RowChange> changes;
  Json removed = Json::array();
  for (int64_t rowid : ids) {
    RowChange change;
    change.table = table.name;
    change.type = QStringLiteral("DELETE");
    // The row and its audience must be read before the DELETE, as afterwards there is nothing left
    // to read or to test access on.
    const Json row = rowById(table, rowid);
    change.oldRecord = primaryKeyOf(table, row);
    change.audience = audienceOf(table, rowid);
    change.commitTimestamp = formatTimestamp(_clock.now().micros());
    _db.query(QStringLiteral("DELETE FROM ") + table.name + QStringLiteral(" WHERE rowid = ?"), {rowid});
    removed.push_back(row);
    changes.push_back(std::move(change));
  }
  if (exactlyOne) requireOne(removed);
  transaction.commit();
  deliver(changes);
  return removed;
}

// Narrows rows that were already read, for example {id: 1, title: "a", done: true} with columns id
// and title to {id: 1, title: "a"}. The columns are checked first, so a secret or unknown name is
// refused even when there are no rows.
Json TableStore::project(const TableDef &table, const Json &rows, const std::optional<QStringList> &columns) {
  if (!columns) return rows;
  for (const QString &c : *columns) requireReadable(table, c);
  Json out = Json::array();
  for (const Json &row : rows) {
    Json r = Json::object();
    for (const QString &c : *columns) r[toStd(c)] = row.value(toStd(c), Json());
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace localbackend
