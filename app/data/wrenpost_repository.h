#pragma once
// The administration's client of the e-mail sequence service's backend side: the settings through
// two remote procedures, the newest outbox rows, and the edge function "wrenpost-dispatch" that
// processes the queue, sends a test and tests the connection. Secrets are only ever sent (once,
// when typed), never read. Failures of the backend client reach the caller unchanged.
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/wrenpost_records.h"
#include "engine/infra/json.h"

class BackendClient;

// The request body of "set_wrenpost_settings": an empty or absent secret is null (keep the stored one).
Json wrenpostSettingsParams(const QString &apiUrl, const QString &dispatchUrl, const QString &tenantCode,
                            const std::optional<QString> &secret, const std::optional<QString> &webhookSecret,
                            const QList<WrenpostEvent> &events);

class WrenpostRepository {
 public:
  explicit WrenpostRepository(BackendClient &client) : _client(client) {}

  QCoro::Task<WrenpostSettings> fetchSettings();
  QCoro::Task<> saveSettings(QString apiUrl, QString dispatchUrl, QString tenantCode, std::optional<QString> secret,
                             std::optional<QString> webhookSecret, QList<WrenpostEvent> events);
  // The 25 newest outbox rows, newest first.
  QCoro::Task<QList<WrenpostLogEntry>> fetchLog();
  // The number of outbox rows the function handled.
  QCoro::Task<int> processQueue();
  // `lang` none: all other languages ("*").
  QCoro::Task<WrenpostTestResult> testSend(QString email, QString event, std::optional<QString> lang);
  QCoro::Task<WrenpostTestResult> testConnection();

 private:
  // The function's answer as an object; an "error" in it, or any other answer, fails.
  QCoro::Task<Json> invoke(Json body);

  BackendClient &_client;
};
