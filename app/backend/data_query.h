#pragma once
// A request to the data API (tables in the PostgREST style), built step by step and sent once:
//
//   client.from("notes").select("id,title").eq("folder_id", id).isNull("deleted_at")
//         .order("title", Order::asc).range(0, 999).rows();
//
// Filters become query parameters ("folder_id=eq.<id>"), values are percent-encoded so that a
// "+" of a time offset arrives as written, and an order term always carries ".nullslast" unless
// nulls first are asked for. An order without a direction is descending.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"

class BackendClient;
struct HttpRequest;
class RequestAbort;

enum class Order { asc, desc };

struct DataResult {
  int status = 0;
  Json data;                     // rows (an array), one row (single), or null
  std::optional<int64_t> count;  // with count(): the exact total from Content-Range
};

class DataQuery {
 public:
  DataQuery(BackendClient &client, const QString &table);

  DataQuery &select(const QString &columns = QStringLiteral("*"));
  DataQuery &eq(const QString &column, const QString &value) { return filter(column, "eq", value); }
  DataQuery &eq(const QString &column, bool value) { return filter(column, "eq", boolText(value)); }
  DataQuery &neq(const QString &column, const QString &value) { return filter(column, "neq", value); }
  DataQuery &gt(const QString &column, const QString &value) { return filter(column, "gt", value); }
  DataQuery &gte(const QString &column, const QString &value) { return filter(column, "gte", value); }
  DataQuery &lt(const QString &column, const QString &value) { return filter(column, "lt", value); }
  DataQuery &lte(const QString &column, const QString &value) { return filter(column, "lte", value); }
  DataQuery &like(const QString &column, const QString &pattern) { return filter(column, "like", pattern); }
  DataQuery &ilike(const QString &column, const QString &pattern) { return filter(column, "ilike", pattern); }
  DataQuery &isNull(const QString &column) { return filter(column, "is", QStringLiteral("null")); }
  // column=in.(a,b): a value holding a comma, parenthesis, quote or space is double-quoted.
  DataQuery &in(const QString &column, const QStringList &values);
  // or=(<conditions>), the conditions in the data API's own syntax.
  DataQuery &orFilter(const QString &conditions);
  // column=<op>.<value> for any operator of the data API.
  DataQuery &filter(const QString &column, const char *op, const QString &value);

  DataQuery &order(const QString &column, Order direction = Order::desc, bool nullsFirst = false);
  DataQuery &limit(int rows);
  // Rows `from` to `to` inclusive: offset=from, limit=to-from+1.
  DataQuery &range(int from, int to);
  // Asks for the exact row count (Prefer: count=exact). With `headOnly` no rows are sent back.
  DataQuery &count(bool headOnly = false);
  // Exactly one row is expected (the server answers 406 otherwise); the result is that object.
  DataQuery &single();
  // At most one row: the result is that object or null; more than one fails.
  DataQuery &maybeSingle();

  DataQuery &insert(const Json &rows);
  // Insert, or merge into the row with the same key (Prefer: resolution=merge-duplicates).
  DataQuery &upsert(const Json &rows, const QString &onConflict = {});
  // Insert only the rows whose key is not taken yet (Prefer: resolution=ignore-duplicates); the
  // answer holds the inserted rows only, so an existing row comes back as no row.
  DataQuery &insertIfAbsent(const Json &rows, const QString &onConflict = {});
  DataQuery &update(const Json &changes);
  // The same with a body that is JSON text already: a large body is then written out once, where
  // its writing does not hold the caller's thread.
  DataQuery &insertIfAbsentText(QByteArray rowsJson, const QString &onConflict = {});
  DataQuery &updateText(QByteArray changesJson);
  DataQuery &remove();

  // Lets the holder abort the request once it is under way (see RequestAbort).
  DataQuery &abortWith(std::shared_ptr<RequestAbort> abort);

  QCoro::Task<DataResult> execute();
  // The rows of the answer (an empty array for an empty answer).
  QCoro::Task<Json> rows();
  // The one row of single()/maybeSingle() (null when maybeSingle found none).
  QCoro::Task<Json> row();
  // The answer of a rows request as it came, not read yet: a large answer can then be read where
  // its reading holds no one up, with rowsFrom, which fails as rows() does.
  QCoro::Task<QByteArray> rowsUnread();
  static Json rowsFrom(const QByteArray &answer);

  // What will be sent; for logs and tests.
  QByteArray method() const { return _method; }
  QUrl url() const;
  QList<QPair<QByteArray, QByteArray>> headers() const;

  // ilike pattern that matches `text` literally: "\", "%" and "_" are escaped.
  static QString escapeLikePattern(const QString &text);
  // A value inside in.(...) or an or-condition: double-quoted with "\" and "\"" escaped.
  static QString quoteValue(const QString &value);

 private:
  void _fill(HttpRequest &request) const;
  static QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

  BackendClient &_client;
  QString _table;
  QByteArray _method = "GET";
  QList<QPair<QString, QString>> _params;
  QStringList _orders;
  std::optional<QString> _select;
  std::optional<int> _offset, _limit;
  std::optional<QString> _onConflict;
  QByteArray _body;  // JSON text; null: no body
  std::shared_ptr<RequestAbort> _abort;
  bool _count = false, _head = false, _single = false, _maybeSingle = false, _upsert = false, _ignoreDuplicates = false;
};

// Keyset condition for paging by (updated_at, id): rows after the time `time`, or at that time with
// a greater id. Written as updated_at.gt."T",and(updated_at.eq."T",id.gt."I").
QString keysetOrFilter(const QString &time, const QString &id);
