/*
 * Lets the administration read and save the service's settings, read its log and call its edge
 * function. Settings and log go straight through the backend client and are then read into
 * records. The queue and the two tests share invoke, which refuses unusable replies, so its
 * callers only have to build a request with an "action" and read an object.
 */
#include "app/data/wrenpost_repository.h"

#include <stdexcept>

#include "app/backend/backend_client.h"
#include "app/backend/functions_client.h"
#include "app/data/record_reading.h"

Json wrenpostSettingsParams(const QString &apiUrl, const QString &dispatchUrl, const QString &tenantCode,
                            const std::optional<QString> &secret, const std::optional<QString> &webhookSecret,
                            const QList<WrenpostEvent> &events) {
  // A default Json is null, so an absent secret and an empty one look the same to the procedure.
  const auto secretJson = [](const std::optional<QString> &value) {
    return value && !value->isEmpty() ? Json(toStd(*value)) : Json();
  };
  Json eventsJson = Json::array();
  for (const WrenpostEvent &e : events) eventsJson.push_back(e.toJson());
  // All six parameters are present in each call; a secret that was not typed is sent as null, not
  // left out.
  Json params = Json::object();
  params["p_api_url"] = toStd(apiUrl);
  params["p_dispatch_url"] = toStd(dispatchUrl);
  params["p_tenant_code"] = toStd(tenantCode);
  params["p_secret"] = secretJson(secret);
  params["p_webhook_secret"] = secretJson(webhookSecret);
  params["p_events"] = std::move(eventsJson);
  return params;
}

QCoro::Task<WrenpostSettings> WrenpostRepository::fetchSettings() {
  const Json reply = co_await _client.rpc(QStringLiteral("wrenpost_settings"));
  co_return WrenpostSettings::fromJson(reply);
}

QCoro::Task<> WrenpostRepository::saveSettings(QString apiUrl, QString dispatchUrl, QString tenantCode,
                                               std::optional<QString> secret, std::optional<QString> webhookSecret,
                                               QList<WrenpostEvent> events) {
  const Json params = wrenpostSettingsParams(apiUrl, dispatchUrl, tenantCode, secret, webhookSecret, events);
  co_await _client.rpc(QStringLiteral("set_wrenpost_settings"), params);
}

QCoro::Task<QList<WrenpostLogEntry>> WrenpostRepository::fetchLog() {
  // "created_at" is requested although the entry does not keep it, because
  // WrenpostLogEntry::fromJson checks it. The descending order goes with the limit: without it the
  // 25 rows need not be the newest.
  auto query = _client.from(QStringLiteral("wrenpost_outbox"))
                   .select(QStringLiteral("event,lang,status,attempts,sequence_code,http_status,error,test_email,created_at"))
                   .order(QStringLiteral("created_at"), Order::desc)
                   .limit(25);
  const Json rows = co_await query.rows();
  QList<WrenpostLogEntry> entries;
  // One unreadable row fails the whole log.
  for (const Json &row : rows) entries << WrenpostLogEntry::fromJson(row);
  co_return entries;
}

QCoro::Task<Json> WrenpostRepository::invoke(Json body) {
  const FunctionResponse response = co_await _client.functions().invoke(QStringLiteral("wrenpost-dispatch"), body);
  // The object check has to come first, since the key lookup below needs an object. A null "error"
  // counts as no error: {"error": null, "processed": 3} passes, while {"error": "x"} throws with
  // that text.
  if (!response.data.is_object()) throw std::runtime_error("onverwacht antwoord van wrenpost-dispatch");
  if (auto error = response.data.find("error"); error != response.data.end() && !error->is_null())
    throw std::runtime_error(toStd(record_reading::textForm(*error)));
  co_return response.data;
}

QCoro::Task<int> WrenpostRepository::processQueue() {
  Json request = Json::object();
  request["action"] = "process";
  const Json reply = co_await invoke(std::move(request));
  auto processed = reply.find("processed");
  // A reply without a count is read as nothing handled. A count of 2.0 gives 2, and a text such as
  // "2" throws.
  if (processed == reply.end() || processed->is_null()) co_return 0;
  if (!processed->is_number()) throw RecordError(QStringLiteral("type error: \"processed\" must be a number"));
  co_return processed->is_number_integer() ? int(processed->get<int64_t>()) : int(processed->get<double>());
}

QCoro::Task<WrenpostTestResult> WrenpostRepository::testSend(QString email, QString event, std::optional<QString> lang) {
  Json body = Json::object();
  body["action"] = "test-send";
  body["event"] = toStd(event);
  // Without a language the key is left out altogether, not sent as null.
  if (lang) body["lang"] = toStd(*lang);
  body["email"] = toStd(email);
  // A failed test can come back in two ways: as a result with ok false, or as an exception from
  // invoke when the reply holds an "error".
  const Json reply = co_await invoke(std::move(body));
  co_return WrenpostTestResult::fromJson(reply);
}

QCoro::Task<WrenpostTestResult> WrenpostRepository::testConnection() {
  Json request = Json::object();
  request["action"] = "test-connection";
  const Json reply = co_await invoke(std::move(request));
  co_return WrenpostTestResult::fromJson(reply);
}
