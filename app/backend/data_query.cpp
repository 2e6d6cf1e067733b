/*
 * Turns the chained calls of a query into one HTTP request and its answer into rows, a single row
 * or an error. The builder methods only record state; url() and headers() derive the request from
 * it, so most calls can come in any order, while the last one to set the method or the body wins.
 * Sending copies that state into a coroutine, which fetches the token, sends and checks the
 * status. execute(), rows() and row() then decode the answer, whereas rowsUnread() returns the
 * bytes for rowsFrom() to decode later.
 */
#include "app/backend/data_query.h"

#include <QRegularExpression>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_call.h"

namespace {

const QRegularExpression &identifierPattern() {
  // "\z" rather than "$", which would also let a name with a trailing line break through.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  return re;
}

// An error body that is a JSON object is split into its fields; anything else, such as a proxy's
// HTML page, becomes the message as it is.
DataApiError dataErrorFrom(int status, const QByteArray &body) {
  const Json json = parseJson(body.toStdString(), false);
  if (json.is_object()) {
    auto text = [&](const char *key) {
      auto it = json.find(key);
      if (it == json.end() || it->is_null()) return QString();
      return it->is_string() ? fromStd(it->get<std::string>()) : fromStd(jsonText(*it));
    };
    return DataApiError(status, text("message"), text("code"), text("details"), text("hint"));
  }
  return DataApiError(status, QString::fromUtf8(body).trimmed());
}

std::optional<int64_t> countFrom(const QByteArray &contentRange) {
  const int slash = contentRange.lastIndexOf('/');
  if (slash < 0) return std::nullopt;
  bool ok = false;
  const qlonglong total = contentRange.mid(slash + 1).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return total;
}

}  // namespace

DataQuery::DataQuery(BackendClient &client, const QString &table) : _client(client), _table(table) {
  if (!identifierPattern().match(table).hasMatch())
    throw DataApiError(0, QStringLiteral("Invalid table name: ") + table);
}

DataQuery &DataQuery::select(const QString &columns) {
  _select = columns;
  return *this;
}

DataQuery &DataQuery::in(const QString &column, const QStringList &values) {
  QStringList quoted;
  static const QRegularExpression reserved(QStringLiteral("[,()\"\\\\:\\s]"));
  // An empty value is quoted as well, so that it stays visible as a list member: a, "b,c" and an
  // empty string become in.(a,"b,c","").
  for (const QString &v : values) quoted << (v.isEmpty() || v.contains(reserved) ? quoteValue(v) : v);
  return filter(column, "in", QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')'));
}

// The conditions go in unchanged, so the caller must quote values in them with quoteValue().
DataQuery &DataQuery::orFilter(const QString &conditions) {
  _params.append({QStringLiteral("or"), QLatin1Char('(') + conditions + QLatin1Char(')')});
  return *this;
}

// Appends and never replaces, so two filters on one column both apply, as with gte and lt for a
// time span.
DataQuery &DataQuery::filter(const QString &column, const char *op, const QString &value) {
  _params.append({column, QString::fromLatin1(op) + QLatin1Char('.') + value});
  return *this;
}

// Terms sort in the order of the calls: the first is the main key, later ones break ties.
DataQuery &DataQuery::order(const QString &column, Order direction, bool nullsFirst) {
  _orders << column + (direction == Order::asc ? QStringLiteral(".asc") : QStringLiteral(".desc")) +
                 (nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast"));
  return *this;
}

DataQuery &DataQuery::limit(int rows) {
  _limit = rows;
  return *this;
}

// Both ends count, hence the + 1: range(0, 999) asks for offset 0 and limit 1000. It overwrites an
// earlier limit(), and a later limit() overwrites its row count.
DataQuery &DataQuery::range(int from, int to) {
  _offset = from;
  _limit = to - from + 1;
  return *this;
}

// With `headOnly` the answer has no body, so the data is null and only the count is of use.
DataQuery &DataQuery::count(bool headOnly) {
  _count = true;
  _head = headOnly;
  if (headOnly) _method = "HEAD";
  return *this;
}

DataQuery &DataQuery::single() {
  _single = true;
  return *this;
}

// Unlike single(), this changes nothing in the request; runQuery unpacks the returned array.
DataQuery &DataQuery::maybeSingle() {
  _maybeSingle = true;
  return *this;
}

namespace {
// A null JSON value gives a null byte array, which headers() takes as "no body" and so sends no
// content type.
QByteArray dataQueryBodyText(const Json &body) { return body.is_null() ? QByteArray() : QByteArray::fromStdString(jsonText(body)); }
}  // namespace

DataQuery &DataQuery::insert(const Json &rows) {
  _method = "POST";
  _body = dataQueryBodyText(rows);
  return *this;
}

DataQuery &DataQuery::upsert(const Json &rows, const QString &onConflict) {
  _method = "POST";
  _body = dataQueryBodyText(rows);
  _upsert = true;
  if (!onConflict.isEmpty()) _onConflict = onConflict;
  return *this;
}

DataQuery &DataQuery::insertIfAbsent(const Json &rows, const QString &onConflict) {
  return insertIfAbsentText(dataQueryBodyText(rows), onConflict);
}

// `_upsert` is set here too, because headers() writes a resolution preference only under that
// flag; `_ignoreDuplicates` then picks which one.
DataQuery &DataQuery::insertIfAbsentText(QByteArray rowsJson, const QString &onConflict) {
  _method = "POST";
  _body = std::move(rowsJson);
  _upsert = true;
  if (!onConflict.isEmpty()) _onConflict = onConflict;
  _ignoreDuplicates = true;
  return *this;
}

DataQuery &DataQuery::abortWith(std::shared_ptr<RequestAbort> abort) {
  _abort = std::move(abort);
  return *this;
}

DataQuery &DataQuery::update(const Json &changes) { return updateText(dataQueryBodyText(changes)); }

DataQuery &DataQuery::updateText(QByteArray changesJson) {
  _method = "PATCH";
  _body = std::move(changesJson);
  return *this;
}

// No body is set: the filters alone choose the rows to delete.
DataQuery &DataQuery::remove() {
  _method = "DELETE";
  return *this;
}

QUrl DataQuery::url() const {
  QList<QPair<QString, QString>> params;
  // Reads ask for all columns by default. A write without select() gets no such parameter, which
  // matches the "return=minimal" that headers() then sends.
  const bool read = _method == "GET" || _method == "HEAD";
  if (_select) params.append({QStringLiteral("select"), *_select});
  else if (read) params.append({QStringLiteral("select"), QStringLiteral("*")});
  params += _params;
  if (_onConflict) params.append({QStringLiteral("on_conflict"), *_onConflict});
  if (!_orders.isEmpty()) params.append({QStringLiteral("order"), _orders.join(QLatin1Char(','))});
  if (_offset) params.append({QStringLiteral("offset"), QString::number(*_offset)});
  if (_limit) params.append({QStringLiteral("limit"), QString::number(*_limit)});
  return withQuery(_client.config().endpoint(QStringLiteral("/rest/v1/") + _table), encodeQuery(params));
}

QList<QPair<QByteArray, QByteArray>> DataQuery::headers() const {
  QList<QPair<QByteArray, QByteArray>> headers;
  // "apikey" must stay first: sendQuery inserts the Authorization header right behind it.
  headers.append(qMakePair(QByteArray("apikey"), _client.config().apiKey.toUtf8()));
  headers.append(qMakePair(QByteArray("Accept"), QByteArray(_single ? "application/vnd.pgrst.object+json" : "application/json")));
  if (!_body.isNull()) headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  QByteArrayList prefer;
  // select() on a write is what makes the server send the written rows back. All preferences share
  // one header, for example "return=representation,resolution=merge-duplicates".
  if (_method == "POST" || _method == "PATCH" || _method == "DELETE")
    prefer << (_select ? "return=representation" : "return=minimal");
  if (_upsert) prefer << (_ignoreDuplicates ? "resolution=ignore-duplicates" : "resolution=merge-duplicates");
  if (_count) prefer << "count=exact";
  if (!prefer.isEmpty()) headers.append(qMakePair(QByteArray("Prefer"), prefer.join(',')));
  return headers;
}

namespace {

// Carries the two flags that are still needed once the answer is in, when the query object may be
// gone.
struct PreparedQuery {
  HttpRequest request;
  bool count = false;
  bool maybeSingle = false;
};

// Runs on copies only, so a query object may go away while its request is under way.
QCoro::Task<HttpResponse> sendQuery(BackendClient *client, HttpRequest request) {
  const QString bearer = co_await client->auth().bearerToken();
  request.headers.insert(1, {"Authorization", "Bearer " + bearer.toUtf8()});
  HttpResponse response = co_await sendHttp(client->network(), client->clock(), std::move(request));
  // Reported before the throw below, so the auth client hears of the refused token although the
  // caller gets an error.
  if (response.status == 401) client->auth().accessTokenRefused(bearer);
  if (response.status < 200 || response.status >= 300) throw dataErrorFrom(response.status, response.body);
  co_return response;
}

// An answer's JSON; null for an empty answer.
Json answerJson(int status, const QByteArray &body) {
  if (body.trimmed().isEmpty()) return Json();
  Json data = parseJson(std::string_view(body.constData(), size_t(body.size())), false);
  if (data.is_discarded()) throw DataApiError(status, QStringLiteral("The data API answered something that is not JSON"));
  return data;
}

// An object is refused too, so rows() fails on a single() query that succeeded; row() is the call
// for those.
Json rowsOfAnswer(int status, Json data) {
  if (data.is_null()) return Json::array();
  if (!data.is_array()) throw DataApiError(status, QStringLiteral("The data API answered no list of rows"));
  return data;
}

QCoro::Task<DataResult> runQuery(BackendClient *client, PreparedQuery query) {
  const HttpResponse response = co_await sendQuery(client, std::move(query.request));
  DataResult result;
  result.status = response.status;
  if (query.count) result.count = countFrom(response.header("Content-Range"));
  result.data = answerJson(response.status, response.body);
  if (query.maybeSingle && result.data.is_array()) {
    // Uses the same status and code that the data API gives for a failed single(), so callers can
    // handle both alike.
    if (result.data.size() > 1)
      throw DataApiError(406, QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                         QStringLiteral("PGRST116"),
                         QStringLiteral("The result contains %1 rows").arg(result.data.size()));
    // No rows become null. The explicit Json copies the first row before the assignment discards
    // the array that holds it.
    result.data = result.data.empty() ? Json() : Json(result.data.front());
  }
  co_return result;
}

QCoro::Task<Json> rowsOf(QCoro::Task<DataResult> running) {
  DataResult result = co_await running;
  co_return rowsOfAnswer(result.status, std::move(result.data));
}

QCoro::Task<QByteArray> bodyOf(QCoro::Task<HttpResponse> running) {
  HttpResponse response = co_await running;
  co_return std::move(response.body);
}

// Does not check the shape: without single() or maybeSingle() the whole array comes back.
QCoro::Task<Json> rowOf(QCoro::Task<DataResult> running) {
  DataResult result = co_await running;
  co_return std::move(result.data);
}

}  // namespace

// Error statuses still throw here, but the body is not parsed, and count() and maybeSingle() have
// no effect on the result.
QCoro::Task<QByteArray> DataQuery::rowsUnread() {
  HttpRequest request;
  _fill(request);
  return bodyOf(sendQuery(&_client, std::move(request)));
}

// Every answer of rowsUnread was a success (2xx): its status is only a failure's label here.
Json DataQuery::rowsFrom(const QByteArray &answer) { return rowsOfAnswer(200, answerJson(200, answer)); }

// Leaves out the Authorization header, since the token is only fetched when the request is sent.
void DataQuery::_fill(HttpRequest &request) const {
  request.method = _method;
  request.url = url();
  request.headers = headers();
  request.transferTimeoutMs = backendTransferTimeoutMs;
  request.abort = _abort;
  request.body = _body;
}

// Copies all state before the coroutine starts, which is why a chained temporary query may end
// while its request is under way. The client is held by pointer and must live on.
QCoro::Task<DataResult> DataQuery::execute() {
  PreparedQuery query;
  _fill(query.request);
  query.count = _count;
  query.maybeSingle = _maybeSingle;
  return runQuery(&_client, std::move(query));
}

QCoro::Task<Json> DataQuery::rows() { return rowsOf(execute()); }

QCoro::Task<Json> DataQuery::row() { return rowOf(execute()); }

QString DataQuery::escapeLikePattern(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    // Escaping character by character keeps added backslashes from being escaped again: "50%_a"
    // becomes "50\%\_a".
    if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

QString DataQuery::quoteValue(const QString &value) {
  QString out = value;
  // Backslashes come first; the other way round, those added before quotes would be doubled.
  out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
  return QLatin1Char('"') + out + QLatin1Char('"');
}

QString keysetOrFilter(const QString &time, const QString &id) {
  // Drops the outer quotes of quoteValue(), because the template below has its own.
  auto inner = [](const QString &v) { return DataQuery::quoteValue(v).mid(1).chopped(1); };
  // Both values are filled in by one arg() call, so a "%2" inside the time is not replaced in
  // turn. Paging works only when the query is ordered by updated_at and then id, both ascending,
  // which must be asked for as order() defaults to descending.
  return QStringLiteral("updated_at.gt.\"%1\",and(updated_at.eq.\"%1\",id.gt.\"%2\")").arg(inner(time), inner(id));
}
