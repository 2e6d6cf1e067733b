/*
 * Builds a backend that serves HTTP and websockets from one SQLite database, and carries requests
 * to the service that answers them. The constructor makes the services in order of dependence,
 * since later ones are given earlier ones, and ties them together with callbacks. A request first
 * meets the head check, which refuses it or sets a rule for its body; then `handle` logs it,
 * applies an injected fault and calls `route`, which picks a service by path. An answer is either
 * returned by `route` or given later through a callback. The remaining methods drive the backend
 * from within the process: faults, server time, users, and data requests made as a given user.
 */
#include "localbackend/local_backend.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <stdexcept>
#include <variant>

#include "engine/infra/clock.h"
#include "localbackend/auth_service.h"
#include "localbackend/column_codec.h"
#include "localbackend/data_api.h"
#include "localbackend/contact_inbox.h"
#include "localbackend/diagram_renderer.h"
#include "localbackend/edge_functions.h"
#include "localbackend/outbox.h"
#include "localbackend/private_files.h"
#include "localbackend/secret_box.h"
#include "localbackend/fault_injector.h"
#include "localbackend/health_collector.h"
#include "localbackend/http_server.h"
#include "localbackend/procedures.h"
#include "localbackend/realtime_hub.h"
#include "localbackend/row_rules.h"
#include "localbackend/rest_query.h"
#include "localbackend/route_bodies.h"
#include "localbackend/schema.h"
#include "localbackend/server_clock.h"
#include "localbackend/sqlite_db.h"
#include "localbackend/storage_service.h"
#include "localbackend/table_store.h"
#include "localbackend/token_signer.h"
#include "localbackend/wrenpost_service.h"

using namespace localbackend;

namespace {

// The key lives in the data folder, so clients that know it still get in after a restart. A file
// that is missing, unreadable or blank counts as no key, and a new one is made.
QString loadOrCreateApiKey(const QString &dir) {
  QFile file(QDir(dir).filePath(QStringLiteral("public_api_key")));
  if (file.open(QIODevice::ReadOnly)) {
    const QString key = QString::fromLatin1(file.readAll().trimmed());
    if (!key.isEmpty()) return key;
    // The same QFile is opened again below for writing, and opening a QFile that is still open
    // fails.
    file.close();
  }
  // 24 bytes give exactly 32 base64 characters. The URL alphabet matters because the key may also
  // come as a query parameter, where "+" and "/" would need escaping.
  const QString key = QString::fromLatin1(randomBytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  // Done before the key is written, so the file is already prepared when it first holds the key.
  makePrivateFile(file.fileName());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(key.toLatin1());
  return key;
}

Json messageBody(const QString &message) {
  Json body = Json::object();
  body["message"] = toStd(message);
  return body;
}

ServerResponse invalidKey() { return ServerResponse::json(401, messageBody(QStringLiteral("Invalid API key"))); }

// Routes a browser or a signed address reaches without the public key: the update manifest, the
// health check, the identity provider's page and signed storage addresses (they carry a token).
bool keyExempt(const ServerRequest &request) {
  // What is exempt here is also served as nobody: `route` hands exempt storage requests to the
  // service with an empty caller. A POST to the object signing path is therefore left out, and
  // goes through the key and `callerOf` like other storage requests.
  const QString &path = request.path;
  return path == QLatin1String("/downloads/mac.json") || path == QLatin1String("/auth/v1/health") ||
         path == QLatin1String("/auth/v1/authorize") ||
         (path.startsWith(QLatin1String("/storage/v1/object/sign/")) && request.method != "POST") ||
         path.startsWith(QLatin1String("/storage/v1/render/image/sign/"));
}

// The caller of the request's bearer (nobody for none or the public key), or the answer that
// refuses the token.
std::variant<Caller, ServerResponse> callerOf(AuthService &auth, const QString &apiKey, const ServerRequest &request) {
  // The bearer is either the public key (nobody signed in) or an access token.
  Caller caller;
  const QByteArray bearer = request.bearerToken();
  // With no bearer, or with the public key as bearer, `caller` stays as it was made: nobody signed
  // in. That is a valid result, not a refusal.
  if (!bearer.isEmpty() && bearer != apiKey.toUtf8()) {
    const auto verified = auth.callerOf(bearer);
    if (!verified) {
      if (request.path.startsWith(QLatin1String("/storage/v1/")))
        return StorageService::error(400, QStringLiteral("InvalidJWT"), QStringLiteral("invalid signature or expired token"));
      // The form PostgREST gives its errors: code, details, hint and message, with null where
      // there is nothing to tell. Storage paths have their own error form, answered above with
      // 400.
      Json body = Json::object();
      body["code"] = "PGRST301";
      body["details"] = nullptr;
      body["hint"] = nullptr;
      body["message"] = "JWT expired or invalid";
      ServerResponse r = ServerResponse::json(401, body);
      r.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\"");
      return r;
    }
    caller = *verified;
  }
  // A two-factor account's first-level session only finishes its sign-in: through the
  // authentication routes, and the recovery codes' function, which checks the action.
  if (caller.secondFactorPending && request.path != QLatin1String("/functions/v1/mfa-recovery")) {
    // 403 and not 401, because the token itself was accepted and a fresh one of the same level
    // would not help. The authentication routes never get here: `route` answers them before it
    // calls `callerOf`.
    Json body = Json::object();
    body["code"] = "insufficient_aal";
    body["message"] = "This account uses two-factor authentication: verify the second factor first.";
    return ServerResponse::json(403, body);
  }
  return caller;
}

}  // namespace

// HTTP header names are compared without regard to case. The first match wins, and an absent
// header looks the same as an empty one.
QByteArray LoggedRequest::header(const QByteArray &name) const {
  for (const auto &[key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

LocalBackend::LocalBackend(QObject *parent) : LocalBackend(LocalBackendOptions{}, parent) {}

// Works in three stages: the data folder and its keys, the database and its services, then the
// HTTP server with its hooks. No port is opened before `listen`, so no request can meet a
// half-built backend.
LocalBackend::LocalBackend(const LocalBackendOptions &options, QObject *parent) : QObject(parent) {
  _dataDir = options.dataDir;
  // Without a folder of its own the data goes with this object, since QTemporaryDir removes its
  // folder when destroyed. `options.dataDir` stays empty, which the outbox below relies on.
  if (_dataDir.isEmpty()) {
    _tempDir = std::make_unique<QTemporaryDir>();
    _dataDir = _tempDir->path();
  }
  makePrivateFolder(_dataDir);
  // Files left by an earlier run are treated as well, hidden ones included. The list holds the
  // folder's direct files; subfolders are seen to where they are made.
  for (const QString &name : QDir(_dataDir).entryList(QDir::Files | QDir::Hidden)) makePrivateFile(QDir(_dataDir).filePath(name));
  // A key given in the options wins and is not written to the folder, so a stored key stays as it
  // was for later starts without one.
  _apiKey = options.apiKey.isEmpty() ? loadOrCreateApiKey(_dataDir) : options.apiKey;
  _clock = std::make_unique<ServerClock>(options.clock ? *options.clock : Clock::system());
  _keepRequestLog = options.keepRequestLog;
  _signer = std::make_unique<TokenSigner>(TokenSigner::loadOrCreateSecret(_dataDir));
  // Kept in the data folder like the token secret: what was sealed in one run has to be opened
  // with the same key in the next.
  _box = std::make_unique<SecretBox>(loadOrCreateKey(_dataDir, QStringLiteral("factor_key"), SecretBox::keySize));
  // SQLite gives its journal files the mode of the database file.
  makePrivateFile(QDir(_dataDir).filePath(QStringLiteral("backend.sqlite3")));
  _db = std::make_unique<SqliteDb>(QDir(_dataDir).filePath(QStringLiteral("backend.sqlite3")));
  // These three steps run at each start, on a new database and an old one alike, so they must bear
  // repetition. Tables come first, then the columns that an older table lacks, then the step on
  // the notes, which can count on the full schema.
  _db->exec(Schema::backend().createStatements());
  addMissingColumns(*_db, Schema::backend());
  keepVaultNotesWithoutVersions(*_db);
  _store = std::make_unique<TableStore>(*_db, *_clock);
  // The callback holds the bare pointer, so `_box` must not be replaced while the store may still
  // seal a value.
  _store->setSecretSealer([box = _box.get()](const QString &plain) { return box->seal(plain); });
  // The contact form's one settings row, addressed to this installation's contact address.
  _db->query(QStringLiteral("INSERT OR IGNORE INTO contact_config (id, smtp_host, smtp_port, smtp_user, smtp_secure,"
                            " to_address, from_address, max_per_day, updated_at) VALUES (1, '', 587, '', 1, ?, ?, ?, ?)"),
             {options.contactAddress, options.contactAddress, int64_t(ContactInbox::defaultMaxPerDay), _clock->now().micros()});
  // Asks the option and not `_dataDir`: on a temporary folder the outbox gets an empty path.
  _outbox = std::make_unique<Outbox>(options.dataDir.isEmpty() ? QString() : QDir(_dataDir).filePath(QStringLiteral("outbox")),
                                     options.logMailCodes);
  AuthServiceOptions authOptions;
  authOptions.confirmEmail = options.confirmEmail;
  // Added to the addresses the options hold by default, not put in their place.
  authOptions.redirectUrls += options.extraRedirectUrls;
  _auth = std::make_unique<AuthService>(*_db, *_clock, *_signer, *_outbox, *_box, authOptions);
  _contact = std::make_unique<ContactInbox>(*_db, *_outbox, *_clock, options.contactAddress);
  _wrenpost = std::make_unique<WrenpostService>(*_db, *_clock, *_outbox, *_box);
  // A new account is the sign-up event of the sequence service.
  _auth->setUserCreatedHook([this](const QString &userId, const QString &email, const Json &metadata) {
    // A language that is missing or not a string becomes a null QString. Without the type check, a
    // number under "lang" would make `get` throw in the middle of a sign-up.
    const auto lang = metadata.find("lang");
    _wrenpost->enqueue(QStringLiteral("signup"), userId, email,
                       lang != metadata.end() && lang->is_string() ? fromStd(lang->get<std::string>()) : QString());
  });
  makePrivateFolder(QDir(_dataDir).filePath(QStringLiteral("storage")));
  _storage = std::make_unique<StorageService>(*_db, *_clock, *_signer, QDir(_dataDir).filePath(QStringLiteral("storage")));
  // The vault's PIN pepper is this installation's own, made on first start.
  _functions = std::make_unique<EdgeFunctions>(*_db, *_clock, *_auth, *_storage,
                                               loadOrCreateKey(_dataDir, QStringLiteral("vault_pepper"), 32),
                                               std::make_unique<DiagramRenderer>(DiagramLimits{}, options.connectionClock));
  _procedures = std::make_unique<Procedures>(*_store, *_auth, *_wrenpost);
  _dataApi = std::make_unique<DataApi>(*_store, *_procedures);
  // Two clocks on purpose: the first belongs to the server clock, the second is the one the HTTP
  // server gets too, so connections can be timed apart from the server's time.
  _realtime = std::make_unique<RealtimeHub>(*_auth, _clock->clock(), options.connectionClock ? *options.connectionClock : Clock::system());
  _realtime->setNoteReader([this](const Caller &caller, const QString &noteId) {
    // The same filter as "id=eq.<noteId>" in a data API address. The count is made for the caller,
    // so a note the store does not count for them gives the same false as one that does not exist.
    Condition byId;
    byId.column = QStringLiteral("id");
    byId.op = QStringLiteral("eq");
    byId.value = noteId;
    RestQuery query;
    query.filters << byId;
    try {
      return _store->count(*Schema::backend().table(QStringLiteral("notes")), query, caller) > 0;
    } catch (const std::exception &) {
      return false;  // not a note's id
    }
  });
  // Known by the account's name, or else by the address the app would show in its place.
  _realtime->setViewerName([this](const Caller &caller) { return accountName(*_db, caller.userId).value_or(caller.email); });
  // A socket outlives the request that opened it, so the end of a session has to be brought to the
  // hub; no later request would do it.
  _auth->setSessionsEndedHook([this] { _realtime->revalidate(); });
  _store->setWatchers([this] { return _realtime->watchers(); });
  // Changes made through the store reach the hub from here on. Rows written straight through
  // `_db`, as in `insertServerRows`, do not pass this way.
  _store->setChangeSink([this](const RowChange &change) { _realtime->publish(change); });
  _faults = std::make_unique<FaultInjector>();
  _health = std::make_unique<HealthCollector>(*_db, *_clock, _dataDir);
  // An option left unset keeps the default that HttpLimits brings. A value of 0 counts as set and
  // is passed on.
  HttpLimits limits;
  if (options.maxHeldRequestBytes) limits.maxHeldBytes = *options.maxHeldRequestBytes;
  if (options.maxHeldRequestBytesPerClient) limits.maxHeldBytesPerClient = *options.maxHeldRequestBytesPerClient;
  if (options.maxSpooledRequestBytes) limits.maxSpooledBytes = *options.maxSpooledRequestBytes;
  if (options.maxUnsentBytes) limits.maxUnsentBytes = *options.maxUnsentBytes;
  if (options.maxConnections) limits.maxConnections = *options.maxConnections;
  _maxRealtimeSockets = options.maxRealtimeSockets.value_or(RealtimeHub::maxSockets);
  _http = std::make_unique<HttpServer>(options.connectionClock ? *options.connectionClock : Clock::system(), limits);
  // Uploads arrive in files of their own folder; what a stopped server left there is of no use.
  const QString incoming = QDir(_dataDir).filePath(QStringLiteral("incoming"));
  // Must come before the folder is made anew and before the server listens, or it would take away
  // files of uploads still arriving.
  QDir(incoming).removeRecursively();
  makePrivateFolder(incoming);
  _http->setSpoolFolder(incoming);
  // A request without the key is answered before its body is read: nobody without it makes the
  // server hold a body. Every other request takes the body its route needs, and no more.
  _http->setHeadCheck([this](const ServerRequest &request) -> std::variant<ServerResponse, BodyRule> {
    // Returning a response ends the request here, and returning a BodyRule lets the body come.
    // Refusals are logged on the spot, with an empty body, because a refused request does not
    // reach `handle`.
    if (!keyExempt(request) && !carriesKey(request)) {
      logRequest(request, {});
      return invalidKey();
    }
    // The count is of sockets already open: with a limit of 2, the third upgrade gets the 503.
    if (!request.header("Upgrade").isEmpty() && request.path == QLatin1String("/realtime/v1/websocket") &&
        _realtime->sockets() >= _maxRealtimeSockets)
      return ServerResponse::json(503, messageBody(QStringLiteral("Too many realtime connections")));
    BodyRule rule = bodyRuleOf(request);
    // No body is held in memory in these cases, so the token is not looked at yet; `route` does
    // that.
    if (rule.maxBytes == 0 || rule.toDisk) return rule;
    // A body held in memory: a data API write that no rule lets the caller make is answered now,
    // whatever the body would say, and the rest takes from its caller's share.
    const std::variant<Caller, ServerResponse> caller = callerOf(*_auth, _apiKey, request);
    if (request.path.startsWith(QLatin1String("/rest/v1/"))) {
      // A bad token is refused early on data API paths alone. On other paths the request goes on
      // without a user's share, and gets its refusal from whichever service or check `route` leads
      // it to.
      const ServerResponse *unknown = std::get_if<ServerResponse>(&caller);
      const std::optional<ServerResponse> refused =
          unknown ? std::optional<ServerResponse>(*unknown) : DataApi::refusalBeforeBody(request, std::get<Caller>(caller));
      if (refused) {
        logRequest(request, {});
        return *refused;
      }
    }
    // Requests of one account draw on one share, however many connections they come over. For
    // anyone else `client` stays as `bodyRuleOf` set it.
    if (const Caller *known = std::get_if<Caller>(&caller); known && known->signedIn())
      rule.client = QStringLiteral("user:") + known->userId;
    return rule;
  });
  _http->setHandler([this](const ServerRequest &request, Respond respond) { handle(request, std::move(respond)); });
  _realtime->setUnsentPastBound([this] { return _http->unsentPastBound(); });
  _http->setUpgradeHandler([this](const ServerRequest &request, QTcpSocket *socket) {
    // False declines the upgrade. An accepted one does not pass through `handle`, so it is logged
    // here and injected faults do not touch it.
    if (request.path != QLatin1String("/realtime/v1/websocket")) return false;
    if (!carriesKey(request)) return false;
    logRequest(request, {});
    _realtime->accept(socket);
    return true;
  });
}

LocalBackend::~LocalBackend() {
  // Sockets go before the services they call into.
  _http.reset();
  // Comes second because the server's head check and upgrade handler both use `_realtime`.
  _realtime.reset();
}

void LocalBackend::recordHealthSample() { _health->record(); }

HeldBytes LocalBackend::heldRequestBytes() const { return _http->heldBytes(); }

OpenConnections LocalBackend::openConnections() const { return {_http->openConnections(), _realtime->sockets()}; }

// Writes past the data API and the store: no caller's rules are applied and no change is
// published. Each row is a statement of its own, so when one throws, this method does not take
// back those before it.
void LocalBackend::insertServerRows(const QString &table, const Json &rows) {
  const TableDef *def = Schema::backend().table(table);
  if (!def || !def->serverWritten || def->visibility != Visibility::systemAdmins)
    throw std::invalid_argument("not a server table of the administration");
  for (const Json &row : rows) {
    QStringList names;
    std::vector<SqlValue> values;
    // Goes by the table's columns, not by the row's keys. For columns a and b, the row {"b": 2,
    // "x": 1} gives "(b) VALUES (?)": x is ignored and a is left to the database. The names put
    // into the SQL text thus come from the schema, and the row's values are bound.
    for (const ColumnDef &column : def->columns) {
      if (!row.contains(toStd(column.name))) continue;
      names << column.name;
      values.push_back(jsonToSql(column, row[toStd(column.name)]));
    }
    // An id the row brings is kept, even a null one, since its name is then already in the list.
    if (def->hasColumn(QStringLiteral("id")) && !names.contains(QStringLiteral("id"))) {
      names << QStringLiteral("id");
      values.push_back(newUuid());
    }
    QStringList marks;
    for (qsizetype i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
    _db->query(QStringLiteral("INSERT INTO ") + def->name + QStringLiteral(" (") + names.join(QLatin1Char(',')) +
                   QStringLiteral(") VALUES (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'),
               values);
  }
}

bool LocalBackend::listen(quint16 port) {
  if (!_http->listen(QHostAddress::LocalHost, port)) return false;
  // Read back from the server rather than copied from the argument, because port 0 asks the system
  // to choose one. `baseUrl` and a later reopening both depend on the real number.
  _port = _http->port();
  return true;
}

QUrl LocalBackend::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port)); }

void LocalBackend::setRefuseConnections(bool refuse) {
  // A repeated call must do nothing, or a second false would try to listen on a port already in
  // use.
  if (refuse == _refusing) return;
  _refusing = refuse;
  if (refuse) {
    _http->close();
    // Closing the HTTP server does not reach the sockets handed over to the hub, so they are
    // dropped separately.
    _realtime->dropAll();
  } else if (_port != 0) {
    // The same port as before, so addresses built from `baseUrl` hold again. Before a first
    // `listen` there is nothing to reopen.
    _http->listen(QHostAddress::LocalHost, _port);
  }
}

// A null `body` gets a stock message in `handle`. Faults are taken there, after the head check, so
// a request refused for its key does not use one up.
void LocalBackend::failRoute(const QByteArray &method, const QString &pathPattern, int status, const Json &body, int times,
                             int skip) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::status;
  rule.method = method;
  rule.pathPattern = pathPattern;
  rule.status = status;
  rule.body = body;
  rule.remaining = times;
  rule.skip = skip;
  _faults->add(rule);
}

// `handle` returns without calling `respond`, so the client waits until it gives up or the
// connection ends.
void LocalBackend::hangRoute(const QByteArray &method, const QString &pathPattern, int times) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::hang;
  rule.method = method;
  rule.pathPattern = pathPattern;
  rule.remaining = times;
  _faults->add(rule);
}

// The request is routed at once and the answer alone is held back: a write has taken effect before
// the delay is over.
void LocalBackend::delayRoute(const QByteArray &method, const QString &pathPattern, int ms, int times) {
  FaultRule rule;
  rule.kind = FaultRule::Kind::latency;
  rule.method = method;
  rule.pathPattern = pathPattern;
  rule.latencyMs = ms;
  rule.remaining = times;
  _faults->add(rule);
}

void LocalBackend::clearFaults() { _faults->clear(); }

void LocalBackend::setServerTime(std::optional<UtcTime> time) { _clock->setFixedTime(time); }

void LocalBackend::setStrictlyIncreasingTimes(bool strict) { _clock->setStrictlyIncreasing(strict); }

UtcTime LocalBackend::serverTime() const { return _clock->now(); }

// The auth service's own failure type is turned into a standard exception, so callers need not
// know it. `setUserRole` does the same.
QString LocalBackend::createUser(const QString &email, const QString &password, const Json &metadata) {
  try {
    return _auth->createUser(email, password, metadata);
  } catch (const AuthFailure &failure) {
    throw std::runtime_error(failure.message.toStdString());
  }
}

// Starts a session from the id alone, with no password asked for.
Json LocalBackend::signInAs(const QString &userId) {
  if (!_auth->findUser(userId)) throw std::runtime_error("no such user");
  return _auth->startSession(userId);
}

// Goes straight to the data API as the user: no key, token, log entry or injected fault is
// involved. An exception from the service reaches the caller instead of becoming a 500.
QPair<int, Json> LocalBackend::requestAs(const QString &userId, const QByteArray &method, const QString &pathAndQuery,
                                         const Json &body, const QByteArray &prefer) {
  const auto caller = _auth->findUser(userId);
  if (!caller) throw std::runtime_error("no such user");
  ServerRequest request;
  request.method = method;
  const QByteArray target = pathAndQuery.toUtf8();
  // Split before decoding, so an escaped "%3F" stays part of the path. "notes?id=eq.5" gives the
  // path "/rest/v1/notes" and the raw query "id=eq.5".
  const int q = target.indexOf('?');
  request.path = QStringLiteral("/rest/v1/") + QUrl::fromPercentEncoding(q < 0 ? target : target.left(q));
  request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
  request.query = decodeQuery(request.rawQuery);
  request.headers.append({"Prefer", prefer});
  if (!body.is_null()) request.body = QByteArray::fromStdString(jsonText(body));
  const ServerResponse response = _dataApi->handle(request, *caller);
  // An answer without a body, such as a 204, becomes a null Json.
  Json decoded = response.body.isEmpty() ? Json() : parseJson(response.body.toStdString(), false);
  return {response.status, decoded};
}

namespace {

Json rowsOrThrow(const QPair<int, Json> &answer) {
  // The whole error body becomes the exception's text, so its code and details stay readable.
  if (answer.first >= 300) throw std::runtime_error(jsonText(answer.second));
  return answer.second;
}

}  // namespace

Json LocalBackend::insertAs(const QString &userId, const QString &table, const Json &rows) {
  return rowsOrThrow(requestAs(userId, "POST", table, rows));
}

Json LocalBackend::updateAs(const QString &userId, const QString &table, const QString &filters, const Json &changes) {
  // `filters` goes into the address as it stands, for example "id=eq.5". A value that holds "&"
  // has to bring it as "%26", or it would start another parameter.
  return rowsOrThrow(requestAs(userId, "PATCH", table + QLatin1Char('?') + filters, changes));
}

Json LocalBackend::deleteAs(const QString &userId, const QString &table, const QString &filters) {
  return rowsOrThrow(requestAs(userId, "DELETE", table + QLatin1Char('?') + filters));
}

void LocalBackend::setUserRole(const QString &userId, const QString &role) {
  try {
    _auth->setRole(userId, role);
  } catch (const AuthFailure &failure) {
    throw std::runtime_error(failure.message.toStdString());
  }
}

std::optional<QString> LocalBackend::userIdByEmail(const QString &email) const { return _auth->userIdByEmail(email); }

QString LocalBackend::lastMailedCode(const QString &email, const QString &kind) const {
  // The address is brought to one form first, so it may be given as a user typed it.
  return _outbox->lastCode(email.trimmed().toLower(), kind);
}

int LocalBackend::mailCount() const { return int(_outbox->mails().size()); }

QStringList LocalBackend::mailTexts(const QString &kind) const {
  QStringList texts;
  for (const localbackend::OutboxMail &mail : _outbox->mails())
    if (mail.kind == kind) texts << mail.text;
  return texts;
}

void LocalBackend::logRequest(const ServerRequest &request, const QByteArray &body) {
  if (!_keepRequestLog) return;
  // The query is decoded for reading: an escaped "&" in a value can then no longer be told from a
  // separator.
  _log.append(LoggedRequest{request.method, request.path, QUrl::fromPercentEncoding(request.rawQuery), request.headers, body});
}

void LocalBackend::handle(const ServerRequest &request, std::function<void(const ServerResponse &)> respond) {
  // An upload's body reads its file in place, which is gone after the request.
  logRequest(request, request.bodyFile ? QByteArray() : request.body);
  const std::optional<FaultRule> fault = _faults->take(request);
  if (fault && fault->kind == FaultRule::Kind::hang) return;
  if (fault && fault->kind == FaultRule::Kind::status) {
    // Answered without calling `route`, so the request has no effect on the data.
    respond(ServerResponse::json(fault->status,
                                 fault->body.is_null() ? messageBody(QStringLiteral("Injected failure")) : fault->body));
    return;
  }
  const std::optional<int> latencyMs =
      fault && fault->kind == FaultRule::Kind::latency ? std::optional<int>(fault->latencyMs) : std::nullopt;
  // Now or later (a diagram answers when it is drawn): an injected latency delays either.
  const auto answer = [this, respond, latencyMs](const ServerResponse &response) {
    // `respond` and `response` are captured by copy because this call and the caller's response
    // are gone when the timer fires.
    if (latencyMs) _clock->clock().singleShot(*latencyMs, this, [respond, response] { respond(response); });
    else respond(response);
  };
  // Stays empty when a service has taken `answer` to call it later. Answering here as well would
  // respond twice to one request.
  std::optional<ServerResponse> response;
  try {
    response = route(request, answer);
  } catch (const std::exception &error) {
    // The details are for the server's log, not for whoever sent the request.
    qWarning("localbackend: %s %s failed: %s", request.method.constData(), qPrintable(request.path), error.what());
    response = ServerResponse::json(500, messageBody(QStringLiteral("Internal server error")));
  }
  if (response) answer(*response);
}

bool LocalBackend::carriesKey(const ServerRequest &request) const {
  // The header decides when it is there: a wrong one is not made good by a right query parameter.
  // The parameter serves clients that cannot set headers, such as a browser opening a websocket.
  const QByteArray key = request.header("apikey");
  return (key.isEmpty() ? request.queryValue(QStringLiteral("apikey")).toUtf8() : key) == _apiKey.toUtf8();
}

// The order of the branches carries meaning: exact paths stand before the prefixes that contain
// them, and routes that must work without a valid bearer stand before `callerOf`. An empty result
// means that `later` brings the answer.
std::optional<ServerResponse> LocalBackend::route(const ServerRequest &request, const std::function<void(const ServerResponse &)> &later) {
  const QString &path = request.path;
  if (!keyExempt(request) && !carriesKey(request)) return invalidKey();
  if (path == QLatin1String("/downloads/mac.json")) {
    if (request.method != "GET" && request.method != "HEAD") return ServerResponse::json(405, messageBody(QStringLiteral("Method not allowed")));
    // The manifest is null until one is set; until then there is nothing to download.
    if (_manifest.is_null()) return ServerResponse::json(404, messageBody(QStringLiteral("Not found")));
    ServerResponse r = ServerResponse::json(200, _manifest);
    r.setHeader("Cache-Control", "no-cache");
    return r;
  }
  if (path == QLatin1String("/auth/v1/health") || path == QLatin1String("/auth/v1/authorize")) return _auth->handle(request);
  if (path.startsWith(QLatin1String("/storage/v1/")) && keyExempt(request)) return _storage->handle(request, {});

  // Must stand before the general authentication branch, which would otherwise take the request
  // and answer it at once.
  if (AuthService::isPasswordSignIn(request)) {
    _auth->signInWithPassword(request, later);
    return std::nullopt;
  }
  // Before `callerOf`, so an expired bearer does not block signing in again, and a session still
  // waiting for its second factor can finish here.
  if (path.startsWith(QLatin1String("/auth/v1/"))) return _auth->handle(request);

  const std::variant<Caller, ServerResponse> resolved = callerOf(*_auth, _apiKey, request);
  if (const ServerResponse *refused = std::get_if<ServerResponse>(&resolved)) return *refused;
  const Caller &caller = std::get<Caller>(resolved);
  if (path.startsWith(QLatin1String("/rest/v1/"))) return _dataApi->handle(request, caller);
  if (path.startsWith(QLatin1String("/storage/v1/"))) return _storage->handle(request, caller);
  // These two functions have services of their own and must be matched before the prefix below,
  // which takes the rest. There the name is passed without its prefix:
  // "/functions/v1/mfa-recovery" becomes "mfa-recovery".
  if (path == QLatin1String("/functions/v1/contact-submit")) return _contact->handle(request, caller);
  if (path == QLatin1String("/functions/v1/wrenpost-dispatch")) return _wrenpost->dispatch(request, caller);
  if (path.startsWith(QLatin1String("/functions/v1/")))
    return _functions->handle(path.mid(int(qstrlen("/functions/v1/"))), request, caller, later);
  return ServerResponse::json(404, messageBody(QStringLiteral("Not found")));
}

void LocalBackend::recordMcpAccess(const QString &userId, const QString &grantId, const QString &tool,
                                   std::optional<int64_t> count, UtcTime at) {
  using namespace localbackend;
  // A missing count is stored as NULL, which keeps it apart from a count of 0. The time is the
  // caller's `at`, not the server clock's.
  _db->query(QStringLiteral("INSERT INTO mcp_access_log (id, grant_id, user_id, tool, count, at) VALUES (?, ?, ?, ?, ?, ?)"),
             {QUuid::createUuid().toString(QUuid::WithoutBraces), grantId, userId, tool,
              count ? SqlValue(*count) : SqlValue(), at.micros()});
}
