#pragma once
// Runs the data API's operations on the SQLite tables: every statement limited to the rows the
// caller may see or change, names checked against the schema, values bound. Each write reports
// its row changes, with the watching users who may see the row, for the realtime hub.
#include <QHash>
#include <functional>
#include <memory>

#include "engine/infra/json.h"
#include "localbackend/access_policy.h"
#include "localbackend/caller.h"
#include "localbackend/rest_query.h"
#include "localbackend/schema.h"
#include "localbackend/sql_builder.h"

namespace localbackend {

class MatchBudget;
class ServerClock;

struct RowChange {
  QString table;
  QString type;  // INSERT, UPDATE or DELETE
  Json record = Json::object();
  Json oldRecord = Json::object();
  QString commitTimestamp;
  QStringList audience;  // user ids of watchers allowed to see the row
};

enum class OnConflict { fail, merge, ignore };

class TableStore {
 public:
  TableStore(SqliteDb &db, ServerClock &clock);
  ~TableStore();

  // Work the like and ilike filters of one statement may do, in characters looked at (a few
  // hundredths of a second); past it the statement answers 500 as one stopped by a time limit.
  static constexpr int64_t matchStepsPerStatement = 50'000'000;

  // The users that realtime channels watch for now; changes are checked against each of them.
  void setWatchers(std::function<QList<Caller>()> watchers) { _watchers = std::move(watchers); }
  void setChangeSink(std::function<void(const RowChange &)> sink) { _sink = std::move(sink); }
  // Seals what a client writes into a secret column; without it no secret is stored.
  void setSecretSealer(std::function<QString(const QString &)> seal) { _sealSecret = std::move(seal); }

  Json select(const TableDef &table, const RestQuery &query, const Caller &caller);
  // Rows that match the filters, regardless of limit and offset.
  int64_t count(const TableDef &table, const RestQuery &query, const Caller &caller);
  // `rows` is one object or a list of objects; answers the written rows (all columns).
  // With `exactlyOne`, a write that touches any other number of rows is undone and refused (406).
  Json insert(const TableDef &table, const Json &rows, const Caller &caller, OnConflict onConflict,
              const QStringList &conflictColumns, bool exactlyOne = false);
  Json update(const TableDef &table, const RestQuery &query, const Json &changes, const Caller &caller,
              bool exactlyOne = false);
  Json remove(const TableDef &table, const RestQuery &query, const Caller &caller, bool exactlyOne = false);

  // Keeps only the selected columns, in the order asked for. Throws for an unknown column.
  static Json project(const TableDef &table, const Json &rows, const std::optional<QStringList> &columns);

  SqliteDb &db() { return _db; }
  ServerClock &clock() { return _clock; }

 private:
  // Runs a statement with the request's filters, under a fresh budget for its pattern matching.
  std::vector<SqlRow> queryFiltered(const SqlBuilder &statement);
  SqlBuilder where(const TableDef &table, const QList<Condition> &filters, const Caller &caller, Access access) const;
  std::vector<int64_t> matchingRowIds(const TableDef &table, const RestQuery &query, const Caller &caller, Access access);
  Json rowById(const TableDef &table, int64_t rowid);
  // Whether the caller may read (change, remove) the row.
  bool allows(const TableDef &table, int64_t rowid, const Caller &caller, Access access);
  QStringList audienceOf(const TableDef &table, int64_t rowid);
  void deliver(std::vector<RowChange> &changes);
  void sealSecrets(const TableDef &table, QHash<QString, SqlValue> &values) const;

  SqliteDb &_db;
  ServerClock &_clock;
  std::function<QList<Caller>()> _watchers;
  std::function<void(const RowChange &)> _sink;
  std::function<QString(const QString &)> _sealSecret;
  std::unique_ptr<MatchBudget> _matchBudget;
};

}  // namespace localbackend
