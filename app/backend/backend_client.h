#pragma once
// The process's one client of the hosted backend: authentication session, data API and remote
// procedures, storage, edge functions and realtime channels, all under one base URL and key.
#include <QObject>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/backend/backend_config.h"
#include "app/backend/data_query.h"
#include "engine/infra/json.h"

class AuthClient;
class Clock;
class FunctionsClient;
class KeyValueStore;
class QNetworkAccessManager;
class RealtimeClient;
class RequestAbort;
class StorageClient;

class BackendClient : public QObject {
  Q_OBJECT
 public:
  BackendClient(const BackendConfig &config, Clock &clock, KeyValueStore &store, QObject *parent = nullptr);
  ~BackendClient() override;

  const BackendConfig &config() const { return _config; }
  Clock &clock() const { return _clock; }
  QNetworkAccessManager &network() const { return *_network; }
  AuthClient &auth() const { return *_auth; }
  StorageClient &storage() const { return *_storage; }
  FunctionsClient &functions() const { return *_functions; }
  RealtimeClient &realtime() const { return *_realtime; }

  // A request on a table of the data API.
  DataQuery from(const QString &table) { return DataQuery(*this, table); }
  // POST /rest/v1/rpc/<name> with the named parameters; the decoded answer (null when empty).
  // `abort` lets the caller abort the call once it is under way.
  QCoro::Task<Json> rpc(const QString &name, const Json &params = Json::object(),
                        std::shared_ptr<RequestAbort> abort = nullptr);
  // The same with the parameters given as JSON text (a JSON object), for a body made off this thread.
  QCoro::Task<Json> rpcText(const QString &name, QByteArray params, std::shared_ptr<RequestAbort> abort = nullptr);

  // ws(s)://host/realtime/v1/websocket?apikey=<key>&vsn=1.0.0 for `config`.
  static QUrl realtimeUrl(const BackendConfig &config);

  // Expires with the client: work that can outlive it (a server call nobody waits for) looks here
  // before it touches the client.
  std::weak_ptr<const void> lifetime() const { return _lifetime; }

 private:
  BackendConfig _config;
  Clock &_clock;
  std::unique_ptr<QNetworkAccessManager> _network;
  std::unique_ptr<AuthClient> _auth;
  std::unique_ptr<StorageClient> _storage;
  std::unique_ptr<FunctionsClient> _functions;
  std::unique_ptr<RealtimeClient> _realtime;
  std::shared_ptr<const bool> _lifetime = std::make_shared<const bool>(true);
};
