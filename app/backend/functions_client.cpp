/*
 * Calls a named edge function and returns its decoded reply. invoke() checks the name and builds
 * the request, then run() adds the session's token, sends it and turns the status into a result or
 * an exception.
 */
#include "app/backend/functions_client.h"

#include <QRegularExpression>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/backend/http_call.h"

namespace {

Json decodeReply(const HttpResponse &response) {
  if (response.body.trimmed().isEmpty()) return Json();
  Json json = parseJson(response.body.toStdString(), false);
  if (json.is_discarded()) return Json(response.body.toStdString());
  return json;
}

// The request is taken by value so the coroutine owns it across its suspensions; the client is
// only pointed to and must outlive the task.
QCoro::Task<FunctionResponse> run(BackendClient *client, HttpRequest request) {
  const QString bearer = co_await client->auth().bearerToken();
  request.headers.prepend({"Authorization", "Bearer " + bearer.toUtf8()});
  const HttpResponse response = co_await sendHttp(client->network(), client->clock(), std::move(request));
  // The token that was sent is passed along, since the session may hold a newer one by now.
  if (response.status == 401) client->auth().accessTokenRefused(bearer);
  Json data = decodeReply(response);
  if (response.status < 200 || response.status >= 300) throw FunctionError(response.status, data);
  co_return FunctionResponse{response.status, std::move(data)};
}

}  // namespace

QCoro::Task<FunctionResponse> FunctionsClient::invoke(const QString &name, const Json &body, const QByteArray &method) {
  // \z matches only at the very end, where $ would also let a trailing newline through. "a/b" or
  // "a?x=1" is refused, so a name stays one path segment.
  static const QRegularExpression functionName(QStringLiteral("^[A-Za-z0-9_-]+\\z"));
  if (!functionName.match(name).hasMatch()) throw FunctionError(400, Json("Invalid function name"));
  HttpRequest request;
  request.method = method;
  request.url = _client.config().endpoint(QStringLiteral("/functions/v1/") + name);
  request.headers = {{"apikey", _client.config().apiKey.toUtf8()}, {"Content-Type", "application/json"}};
  if (method != "GET") request.body = QByteArray::fromStdString(jsonText(body));
  return run(&_client, std::move(request));
}
