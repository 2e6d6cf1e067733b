/*
 * Wires the backend's parts together around one network manager and sends remote procedure calls.
 * Sign-in changes flow from the auth client to the realtime client, and a refused channel reports
 * back the other way. A call runs from rpc through rpcText, which checks the name and builds the
 * request, to the coroutine runRpc, which adds the token, sends and decodes. That coroutine uses
 * the client again after each wait, so the client must outlive the call.
 */
#include "app/backend/backend_client.h"

#include <QNetworkAccessManager>
#include <QRegularExpression>

#include "app/backend/auth_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/functions_client.h"
#include "app/backend/http_call.h"
#include "app/backend/realtime_client.h"
#include "app/backend/storage_client.h"
#include "engine/infra/clock.h"

BackendClient::BackendClient(const BackendConfig &config, Clock &clock, KeyValueStore &store, QObject *parent)
    : QObject(parent), _config(config), _clock(clock), _network(std::make_unique<QNetworkAccessManager>()) {
  // The network manager already exists here, since the auth client takes a reference to it.
  // Members are destroyed in reverse order of declaration, so the manager goes last.
  _auth = std::make_unique<AuthClient>(_config, *_network, _clock, store);
  _storage = std::make_unique<StorageClient>(*this);
  _functions = std::make_unique<FunctionsClient>(*this);
  _realtime = std::make_unique<RealtimeClient>(realtimeUrl(_config), _config.apiKey, _clock);
  // Joined channels always read rows with the current token, or as anonymous after sign-out.
  connect(_auth.get(), &AuthClient::authStateChanged, this, [this](AuthChangeEvent) {
    const auto &session = _auth->currentSession();
    const QString token = session ? session->accessToken : _config.apiKey;
    if (token != _realtime->accessToken()) _realtime->setAccessToken(token);
  });
  // A session the backend ended shows first on the channels, which it ends at once: a device with
  // nothing to send hears of it there.
  connect(_realtime.get(), &RealtimeClient::channelRefused, _auth.get(), &AuthClient::accessTokenRefused);
}

BackendClient::~BackendClient() = default;

QUrl BackendClient::realtimeUrl(const BackendConfig &config) {
  QUrl url = config.endpoint(QStringLiteral("/realtime/v1/websocket"));
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  return withQuery(url, encodeQuery({{QStringLiteral("apikey"), config.apiKey}, {QStringLiteral("vsn"), QStringLiteral("1.0.0")}}));
}

namespace {

QCoro::Task<Json> runRpc(BackendClient *client, HttpRequest request) {
  const QString bearer = co_await client->auth().bearerToken();
  // Goes in second place, behind "apikey", so the list must already hold at least one header.
  request.headers.insert(1, {"Authorization", "Bearer " + bearer.toUtf8()});
  const HttpResponse response = co_await sendHttp(client->network(), client->clock(), std::move(request));
  // Hands over the very token that was sent, because the session may have changed while the call
  // was under way.
  if (response.status == 401) client->auth().accessTokenRefused(bearer);
  Json json;
  if (!response.body.trimmed().isEmpty()) json = parseJson(response.body.toStdString(), false);
  // The status is checked before the JSON, so an error page in plain text is still reported with
  // its status and its own words.
  if (response.status < 200 || response.status >= 300) {
    if (json.is_object()) {
      auto text = [&](const char *key) {
        auto it = json.find(key);
        if (it == json.end() || it->is_null()) return QString();
        return it->is_string() ? fromStd(it->get<std::string>()) : fromStd(jsonText(*it));
      };
      throw DataApiError(response.status, text("message"), text("code"), text("details"), text("hint"));
    }
    throw DataApiError(response.status, QString::fromUtf8(response.body).trimmed());
  }
  if (json.is_discarded()) throw DataApiError(response.status, QStringLiteral("The data API answered something that is not JSON"));
  co_return json;
}

}  // namespace

QCoro::Task<Json> BackendClient::rpc(const QString &name, const Json &params, std::shared_ptr<RequestAbort> abort) {
  // A null `params` is sent as an empty object, not as the JSON text "null".
  return rpcText(name, QByteArray::fromStdString(params.is_null() ? std::string("{}") : jsonText(params)), std::move(abort));
}

QCoro::Task<Json> BackendClient::rpcText(const QString &name, QByteArray params, std::shared_ptr<RequestAbort> abort) {
  // The name becomes part of the URL path. "\z" matches only at the very end, where "$" would also
  // accept a trailing line break.
  static const QRegularExpression procedureName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\z"));
  // This is no coroutine, so a bad name throws at the call itself, before anything is awaited.
  if (!procedureName.match(name).hasMatch()) throw DataApiError(0, QStringLiteral("Invalid procedure name: ") + name);
  HttpRequest request;
  request.method = "POST";
  request.url = _config.endpoint(QStringLiteral("/rest/v1/rpc/") + name);
  request.headers = {{"apikey", _config.apiKey.toUtf8()},
                     {"Content-Type", "application/json"},
                     {"Accept", "application/json"}};
  request.body = std::move(params);
  request.transferTimeoutMs = backendTransferTimeoutMs;
  request.abort = std::move(abort);
  return runRpc(this, std::move(request));
}
