#pragma once
// A loopback server that speaks the hosted backend's conventions, for tests and for running the
// app on a machine without the hosted backend: /auth/v1, /rest/v1 (with /rest/v1/rpc),
// /storage/v1, /functions/v1, /realtime/v1/websocket and /downloads/mac.json on 127.0.0.1.
//
// Tests start it in-process on a free port and drive it through this class: faults per route,
// the server clock, the log of requests, and writes "from another device" that reach realtime
// channels like any other write.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"
#include "localbackend/held_bytes.h"

class Clock;

namespace localbackend {
class AuthService;
class DataApi;
class ContactInbox;
class EdgeFunctions;
class Outbox;
class FaultInjector;
class HealthCollector;
class HttpServer;
class Procedures;
class RealtimeHub;
class SecretBox;
class ServerClock;
class SqliteDb;
class StorageService;
class TableStore;
class TokenSigner;
class WrenpostService;
struct ServerRequest;
struct ServerResponse;
}  // namespace localbackend

struct LocalBackendOptions {
  // Folder of the database, the signing secret and stored objects; empty: a temporary folder
  // removed with the server.
  QString dataDir;
  // The public API key every request must carry; empty: the one kept in the data folder
  // (generated on first start).
  QString apiKey;
  // Time source of the server; null: the system clock.
  Clock *clock = nullptr;
  // A password sign-up must be confirmed with the code sent to the outbox before it can sign in.
  bool confirmEmail = false;
  // The log line of each outbox message carries its code (for a developer's own machine only).
  bool logMailCodes = false;
  // Where single sign-on may return to besides the app's own "marlowen://login-callback" (the
  // loopback addresses an app registers).
  QStringList extraRedirectUrls{};
  // Where the contact form's messages are addressed in the outbox.
  QString contactAddress = QStringLiteral("contact@marlowen.localhost");
  // Time source of the idle timeouts of connections and realtime sockets, and of a diagram
  // rendering's time limit; null: the system clock. Kept apart from `clock`: a test that moves the
  // server's time (often the app's fake clock too) by minutes must not see every connection
  // dropped as idle.
  Clock *connectionClock = nullptr;
  // Bytes that unfinished requests may hold in memory together; nothing: the server's bound.
  std::optional<qint64> maxHeldRequestBytes{};
  // Bytes that the unfinished requests of one client (a signed-in account, else an address) may
  // hold in memory; nothing: the server's bound.
  std::optional<qint64> maxHeldRequestBytesPerClient{};
  // Bytes that unfinished uploads may hold in their temporary files together; nothing: the
  // server's bound.
  std::optional<qint64> maxSpooledRequestBytes{};
  // Bytes of answers and realtime messages written for clients that have not taken them yet,
  // over all connections together; nothing: the server's bound.
  std::optional<qint64> maxUnsentBytes{};
  // Connections open at once, realtime sockets included, and realtime sockets among them;
  // nothing: the server's bounds.
  std::optional<int> maxConnections{};
  std::optional<int> maxRealtimeSockets{};
  // Keep every request (headers and body) for `requestLog`: for tests. The stand-alone server
  // keeps none, or its memory would grow with every request it ever answered.
  bool keepRequestLog = true;
};

// One request as received, for tests.
struct LoggedRequest {
  QByteArray method;
  QString path;
  QString query;  // decoded, without "?"
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray body;  // empty for an upload, which was written to disk as it arrived

  QByteArray header(const QByteArray &name) const;
};

class LocalBackend : public QObject {
  Q_OBJECT
 public:
  explicit LocalBackend(QObject *parent = nullptr);
  explicit LocalBackend(const LocalBackendOptions &options, QObject *parent = nullptr);
  ~LocalBackend() override;

  // Listens on 127.0.0.1; port 0 picks a free one. Answers false when the port is taken.
  bool listen(quint16 port = 0);
  quint16 port() const { return _port; }
  // http://127.0.0.1:<port>
  QUrl baseUrl() const;
  QString apiKey() const { return _apiKey; }
  QString dataDir() const { return _dataDir; }

  // --- Faults -------------------------------------------------------------------------------
  // While on, connections are refused (the port is closed) and open ones are dropped.
  void setRefuseConnections(bool refuse);
  // Requests matching `method` (empty: any) and `pathPattern` ("*" wildcards) answer `status`
  // with `body` (default {"message": "Injected failure"}), `times` times (-1: until cleared),
  // after letting the first `skip` of them through.
  void failRoute(const QByteArray &method, const QString &pathPattern, int status, const Json &body = Json(),
                 int times = -1, int skip = 0);
  // Matching requests are never answered (until the client gives up).
  void hangRoute(const QByteArray &method, const QString &pathPattern, int times = -1);
  // Matching requests are answered `ms` later, on the server's clock.
  void delayRoute(const QByteArray &method, const QString &pathPattern, int ms, int times = -1);
  void clearFaults();

  // --- Clock --------------------------------------------------------------------------------
  // Fixes the server's time (nothing: follow the clock again).
  void setServerTime(std::optional<UtcTime> time);
  // With false and a fixed time, every write gets exactly that update time.
  void setStrictlyIncreasingTimes(bool strict);
  UtcTime serverTime() const;

  // --- Request log --------------------------------------------------------------------------
  QList<LoggedRequest> requestLog() const { return _log; }
  void clearRequestLog() { _log.clear(); }

  // --- Transport ----------------------------------------------------------------------------
  // What requests still being read hold now, in memory and in temporary files, and the answers
  // and realtime messages their clients have not taken yet.
  localbackend::HeldBytes heldRequestBytes() const;
  // The connections open now.
  localbackend::OpenConnections openConnections() const;

  // --- Users and other devices --------------------------------------------------------------
  // A confirmed user; answers its id. Throws std::runtime_error when refused.
  QString createUser(const QString &email, const QString &password, const Json &metadata = Json::object());
  // A fresh session of that user, as the password grant answers it.
  Json signInAs(const QString &userId);
  // A data API request made as that user from another device: `pathAndQuery` is relative to
  // /rest/v1 ("notes?id=eq.…", "rpc/force_note_version"). Realtime channels hear its changes.
  // Answers the status and the decoded body.
  QPair<int, Json> requestAs(const QString &userId, const QByteArray &method, const QString &pathAndQuery,
                             const Json &body = Json(), const QByteArray &prefer = "return=representation");
  // Convenience forms of requestAs; they answer the written rows and throw std::runtime_error
  // when the data API refuses.
  Json insertAs(const QString &userId, const QString &table, const Json &rows);
  Json updateAs(const QString &userId, const QString &table, const QString &filters, const Json &changes);
  Json deleteAs(const QString &userId, const QString &table, const QString &filters);

  // --- Accounts ------------------------------------------------------------------------------
  // "system_admin", "company_admin" or "user". Throws std::runtime_error for an unknown role.
  void setUserRole(const QString &userId, const QString &role);
  // The id of the account with that address, if any.
  std::optional<QString> userIdByEmail(const QString &email) const;
  // The last code mailed to `email` of kind "signup" or "recovery"; empty when none.
  QString lastMailedCode(const QString &email, const QString &kind) const;
  int mailCount() const;
  // The texts of the outbox messages of `kind` ("contact", ...), oldest first.
  QStringList mailTexts(const QString &kind) const;

  // --- Administration ----
  // Takes a health sample of this server and stores it (the stand-alone server every five minutes).
  void recordHealthSample();
  // Stores rows of "retention_runs" or "ops_alerts", which only the server writes (columns not
  // given are null).
  void insertServerRows(const QString &table, const Json &rows);
  // --- AI clients --------------------------------------------------------------------------
  // One use of a grant, as the server answering AI clients records it.
  void recordMcpAccess(const QString &userId, const QString &grantId, const QString &tool, std::optional<int64_t> count,
                       UtcTime at);

  // --- Update manifest ----------------------------------------------------------------------
  // The object served as /downloads/mac.json; null: 404.
  void setManifest(const Json &manifest) { _manifest = manifest; }

 private:
  void handle(const localbackend::ServerRequest &request, std::function<void(const localbackend::ServerResponse &)> respond);
  // The answer, or nothing when it goes to `later` once it is ready.
  std::optional<localbackend::ServerResponse> route(const localbackend::ServerRequest &request,
                                                    const std::function<void(const localbackend::ServerResponse &)> &later);
  // The public key, in the "apikey" header or query parameter.
  bool carriesKey(const localbackend::ServerRequest &request) const;
  void logRequest(const localbackend::ServerRequest &request, const QByteArray &body);

  QString _dataDir;
  QString _apiKey;
  quint16 _port = 0;
  bool _refusing = false;
  Json _manifest;
  QList<LoggedRequest> _log;
  bool _keepRequestLog = true;
  int _maxRealtimeSockets = 0;
  std::unique_ptr<class QTemporaryDir> _tempDir;
  std::unique_ptr<localbackend::ServerClock> _clock;
  std::unique_ptr<localbackend::TokenSigner> _signer;
  std::unique_ptr<localbackend::SecretBox> _box;
  std::unique_ptr<localbackend::SqliteDb> _db;
  std::unique_ptr<localbackend::TableStore> _store;
  std::unique_ptr<localbackend::Outbox> _outbox;
  std::unique_ptr<localbackend::AuthService> _auth;
  std::unique_ptr<localbackend::EdgeFunctions> _functions;
  std::unique_ptr<localbackend::ContactInbox> _contact;
  std::unique_ptr<localbackend::WrenpostService> _wrenpost;
  std::unique_ptr<localbackend::Procedures> _procedures;
  std::unique_ptr<localbackend::DataApi> _dataApi;
  std::unique_ptr<localbackend::StorageService> _storage;
  std::unique_ptr<localbackend::RealtimeHub> _realtime;
  std::unique_ptr<localbackend::FaultInjector> _faults;
  std::unique_ptr<localbackend::HttpServer> _http;
  std::unique_ptr<localbackend::HealthCollector> _health;
};
