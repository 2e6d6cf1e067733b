#pragma once
// Edge functions of the backend: POST /functions/v1/<name> with a JSON body and the session's token.
#include <QString>
#include <qcoro/qcorotask.h>

#include "engine/infra/json.h"

class BackendClient;

struct FunctionResponse {
  int status = 0;
  Json data;  // the decoded JSON reply, or the reply's text as a JSON string, or null when empty
};

class FunctionsClient {
 public:
  explicit FunctionsClient(BackendClient &client) : _client(client) {}
  // A status outside 200..299 throws FunctionError with the decoded reply.
  QCoro::Task<FunctionResponse> invoke(const QString &name, const Json &body = Json::object(),
                                       const QByteArray &method = "POST");

 private:
  BackendClient &_client;
};
