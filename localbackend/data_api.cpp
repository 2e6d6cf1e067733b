/*
 * Requests below /rest/v1/ are answered here in the manner of PostgREST: a path starting with rpc/
 * calls a procedure, and a single path segment names a table to read or write. refusalBeforeBody
 * can turn a write away from its path and caller alone, and handle then does the work. Query,
 * Prefer, Accept and Range together shape a table request, which the store carries out for the
 * caller. Helpers report failure by throwing DataError, which the two public entry points turn
 * into a JSON answer, so code outside them must not call the helpers uncaught.
 */
#include "localbackend/data_api.h"

#include "localbackend/data_error.h"
#include "engine/infra/json_nesting.h"
#include "localbackend/procedures.h"
#include "localbackend/rest_query.h"
#include "localbackend/row_rules.h"
#include "localbackend/schema.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/table_store.h"

namespace localbackend {

namespace {

constexpr const char *objectType = "application/vnd.pgrst.object+json";

// The defaults are those of a request without a Prefer header: no rows in the answer to a write,
// no total, and a conflict makes the insert fail.
struct Preferences {
  bool representation = false;
  bool countExact = false;
  OnConflict onConflict = OnConflict::fail;
  bool upsert = false;
};

// Items are compared exactly and unknown ones are ignored. Planned and estimated counts are
// answered with the exact one, and if two resolutions are given the later wins.
Preferences preferencesOf(const ServerRequest &request) {
  Preferences p;
  for (const QByteArray &header : {request.header("Prefer")}) {
    for (const QByteArray &raw : header.split(',')) {
      const QByteArray item = raw.trimmed();
      if (item == "return=representation") p.representation = true;
      else if (item == "count=exact" || item == "count=planned" || item == "count=estimated") p.countExact = true;
      else if (item == "resolution=merge-duplicates") p.upsert = true, p.onConflict = OnConflict::merge;
      else if (item == "resolution=ignore-duplicates") p.upsert = true, p.onConflict = OnConflict::ignore;
    }
  }
  return p;
}

bool wantsObject(const ServerRequest &request) { return request.header("Accept").contains(objectType); }

// The depth check comes first, so the parser is not run on a body nested too deeply. A bare null
// is refused like broken JSON, while {} and [] pass.
Json parseJsonBody(const ServerRequest &request) {
  if (jsonNestsDeeperThan(request.body))
    throw DataError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"),
                    QStringLiteral("JSON nested deeper than %1 levels").arg(maxJsonNesting));
  Json body = parseJson(request.body.toStdString(), false);
  if (body.is_discarded() || body.is_null())
    throw DataError(400, QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
  return body;
}

// One object when asked for it (exactly one row or 406), else the list.
ServerResponse rowsResponse(int status, const Json &rows, bool object) {
  if (object) {
    // Zero rows are refused just as two are. The throw replaces the whole answer, so no list
    // reaches a client that asked for one object.
    if (rows.size() != 1)
      throw DataError(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                      QStringLiteral("The result contains %1 rows").arg(rows.size()));
    ServerResponse r = ServerResponse::json(status, rows.front());
    r.setHeader("Content-Type", QByteArray(objectType) + "; charset=utf-8");
    return r;
  }
  return ServerResponse::json(status, rows);
}

QByteArray contentRange(int64_t offset, size_t rows, std::optional<int64_t> total) {
  const QByteArray totalText = total ? QByteArray::number(*total) : QByteArray("*");
  if (rows == 0) return "*/" + totalText;
  return QByteArray::number(offset) + '-' + QByteArray::number(offset + int64_t(rows) - 1) + '/' + totalText;
}

// "Range: 0-9" as offset and limit, when the query does not give them.
void applyRangeHeader(const ServerRequest &request, RestQuery &query) {
  // An unreadable header is ignored, not refused. "10-19" means offset 10 and limit 10, both ends
  // included; "10-" sets only the offset, and "-5" has no start and changes nothing.
  QByteArray range = request.header("Range").trimmed();
  if (range.isEmpty()) return;
  if (range.startsWith("items=")) range = range.mid(6);
  const int dash = range.indexOf('-');
  if (dash < 0) return;
  bool ok = false;
  const qlonglong from = range.left(dash).toLongLong(&ok);
  if (!ok) return;
  if (!query.offset) query.offset = from;
  const QByteArray toText = range.mid(dash + 1);
  if (!toText.isEmpty() && !query.limit) {
    const qlonglong to = toText.toLongLong(&ok);
    if (ok && to >= from) query.limit = to - from + 1;
  }
}

// The table a path below /rest/v1/ names. Throws DataError (404) for any other path.
const TableDef *tableOfPath(const QString &rest) {
  // A further slash is a malformed path (PGRST125), an unknown name a missing table (PGRST205).
  // The result is never null, so callers may dereference it at once.
  if (rest.contains(QLatin1Char('/')) || rest.isEmpty())
    throw DataError(404, QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL"));
  const TableDef *table = Schema::backend().table(rest);
  if (!table)
    throw DataError(404, QStringLiteral("PGRST205"),
                    QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(rest));
  return table;
}

}  // namespace

// An empty result means "go on", not "allowed": handle and the store still run in full. GET, HEAD
// and DELETE pass at once, as their handling does not parse a body. For tables the refusal depends
// on refuseRowWrite throwing; if it returned, the request would go on.
std::optional<ServerResponse> DataApi::refusalBeforeBody(const ServerRequest &request, const Caller &caller) {
  if (request.method == "GET" || request.method == "HEAD" || request.method == "DELETE") return std::nullopt;
  try {
    const QString rest = request.path.mid(int(qstrlen("/rest/v1/")));
    if (rest.startsWith(QLatin1String("rpc/"))) {
      Procedures::requireSignedIn(caller);
      return std::nullopt;
    }
    if (const TableDef *table = tableOfPath(rest); !mayWriteTable(*table, caller)) refuseRowWrite(*table, caller);
  } catch (const DataError &error) {
    return ServerResponse::json(error.status, error.toJson());
  }
  return std::nullopt;
}

ServerResponse DataApi::handle(const ServerRequest &request, const Caller &caller) {
  try {
    // Relies on the path starting with the prefix, which is cut off unchecked: "/rest/v1/notes"
    // leaves "notes".
    const QString rest = request.path.mid(int(qstrlen("/rest/v1/")));
    if (rest.startsWith(QLatin1String("rpc/"))) {
      if (request.method != "POST" && request.method != "GET")
        throw DataError(405, QStringLiteral("PGRST101"), QStringLiteral("Only GET and POST are allowed for functions"));
      Json params = Json::object();
      // A POST with a blank body calls the procedure with no parameters, where parseJsonBody would
      // refuse it.
      if (request.method == "POST" && !request.body.trimmed().isEmpty()) params = parseJsonBody(request);
      // Parameters from the address arrive as JSON strings, so a procedure called by GET sees "5"
      // where a POST can send 5.
      if (request.method == "GET")
        for (const auto &[k, v] : request.query) params[toStd(k)] = toStd(v);
      const Json answer = _procedures.call(rest.mid(4), params, caller);
      if (answer.is_null()) return ServerResponse::empty(204);
      return ServerResponse::json(200, answer);
    }
    return handleTable(request, *tableOfPath(rest), caller);
  } catch (const DataError &error) {
    return ServerResponse::json(error.status, error.toJson());
  } catch (const SqlError &error) {
    // A rule the schema keeps itself refused the write: answered as any refused write.
    if (!error.isRuleRefusal()) throw;
    const DataError refused(403, QStringLiteral("42501"), QString::fromUtf8(error.what()));
    return ServerResponse::json(refused.status, refused.toJson());
  }
}

ServerResponse DataApi::handleTable(const ServerRequest &request, const TableDef &table, const Caller &caller) {
  RestQuery query = parseRestQuery(request.query);
  const Preferences prefer = preferencesOf(request);
  const bool object = wantsObject(request);

  if (request.method == "GET" || request.method == "HEAD") {
    // Must come before the offset is read and the rows are selected, or a range given only in the
    // header would have no effect.
    applyRangeHeader(request, query);
    std::optional<int64_t> total;
    if (prefer.countExact) total = _store.count(table, query, caller);
    const int64_t offset = query.offset.value_or(0);
    // Only a counted request can end in 416: with 40 rows, offset 40 is refused, but without a
    // count it gives an empty list. Offset 0 is let through so that an empty table answers 200.
    if (total && offset > 0 && offset >= *total)
      throw DataError(416, QStringLiteral("PGRST103"), QStringLiteral("Requested range not satisfiable"),
                      QStringLiteral("An offset of %1 was requested, but there are only %2 rows.").arg(offset).arg(*total));
    const Json rows = _store.select(table, query, caller);
    // 10 rows out of 95 give 206. Without a count it is not known whether more exist, and the
    // answer is 200.
    const bool partial = total && int64_t(rows.size()) < *total;
    ServerResponse r = rowsResponse(partial ? 206 : 200, rows, object);
    r.setHeader("Content-Range", contentRange(offset, rows.size(), total));
    return r;
  }
  if (request.method == "POST") {
    const Json body = parseJsonBody(request);
    // The last argument tells the store beforehand that a single object is expected, because
    // rowsResponse counts the rows only after the write has returned.
    const Json written = _store.insert(table, body, caller, prefer.upsert ? prefer.onConflict : OnConflict::fail, query.onConflict,
                                       object && prefer.representation);
    if (!prefer.representation) {
      ServerResponse r = ServerResponse::empty(201);
      r.setHeader("Content-Range", "*/*");
      return r;
    }
    // The select list trims only the answer; the insert has already been done with the whole body.
    ServerResponse r = rowsResponse(201, TableStore::project(table, written, query.select), object);
    r.setHeader("Content-Range", contentRange(0, written.size(), std::nullopt));
    return r;
  }
  if (request.method == "PATCH" || request.method == "DELETE") {
    const bool one = object && prefer.representation;
    // The body is parsed for PATCH alone, so a DELETE without one is not refused as invalid JSON.
    const Json written = request.method == "PATCH" ? _store.update(table, query, parseJsonBody(request), caller, one)
                                                   : _store.remove(table, query, caller, one);
    if (!prefer.representation) {
      ServerResponse r = ServerResponse::empty(204);
      r.setHeader("Content-Range", contentRange(0, written.size(), std::nullopt));
      return r;
    }
    ServerResponse r = rowsResponse(200, TableStore::project(table, written, query.select), object);
    r.setHeader("Content-Range", contentRange(0, written.size(), std::nullopt));
    return r;
  }
  // Reached by methods such as PUT; handle catches this and answers 405.
  throw DataError(405, QStringLiteral("PGRST117"), QStringLiteral("Unsupported HTTP method: %1").arg(QString::fromLatin1(request.method)));
}

}  // namespace localbackend
