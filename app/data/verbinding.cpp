/*
 * Keeps the online or offline state, recognises network failures by their text and probes whether
 * a server answers. The overloads for exceptions reduce their error to text and end in the one
 * that searches it. The probe only returns its outcome; it does not touch the notifier, so its
 * caller has to report the result there.
 */
#include "app/data/verbinding.h"

#include <QNetworkAccessManager>
#include <array>
#include <memory>

#include "app/backend/backend_config.h"
#include "app/backend/http_call.h"
#include "app/data/humanize_error.h"
#include "engine/infra/clock.h"

QString verbindingText(Verbinding value) {
  return value == Verbinding::online ? QStringLiteral("Verbinding.online") : QStringLiteral("Verbinding.offline");
}

void VerbindingNotifier::setValue(Verbinding value) {
  if (_value == value) return;
  _value = value;
  Q_EMIT changed(value);
}

Verbinding VerbindingNotifier::meldOffline() {
  setValue(Verbinding::offline);
  return Verbinding::offline;
}

Verbinding VerbindingNotifier::meldOnline() {
  setValue(Verbinding::online);
  return Verbinding::online;
}

// Only the error text is lowered, so a new fragment must be written in lower case to match.
// "Connection refused" matches, whatever stands around it.
bool lijktVerbindingsfout(const QString &errorText) {
  static const std::array<QLatin1String, 10> fragments{
      QLatin1String("socketexception"),     QLatin1String("failed host lookup"),
      QLatin1String("connection refused"),  QLatin1String("connection closed"),
      QLatin1String("connection reset"),    QLatin1String("network is unreachable"),
      QLatin1String("failed to fetch"),     QLatin1String("clientexception"),
      QLatin1String("timeoutexception"),    QLatin1String("timed out")};
  const QString lower = errorText.toLower();
  for (const QLatin1String &fragment : fragments)
    if (lower.contains(fragment)) return true;
  return false;
}

bool lijktVerbindingsfout(const std::exception &error) { return lijktVerbindingsfout(QString::fromUtf8(error.what())); }

// A null pointer answers false before its text is asked for.
bool lijktVerbindingsfout(std::exception_ptr error) { return error && lijktVerbindingsfout(errorText(error)); }

// The address and key are taken by value because the coroutine goes on after the caller's
// expression has ended. The clock is a reference and must outlive the probe.
QCoro::Task<bool> serverBereikbaar(QUrl uri, QString apiKey, Clock &clock, int timeoutMs) {
  // A client of its own, closed with the probe whatever the outcome. The probe resumes inside the
  // manager's own signals (an aborted reply finishes synchronously), so it goes later, not here.
  std::unique_ptr<QNetworkAccessManager, void (*)(QNetworkAccessManager *)> network(
      new QNetworkAccessManager, [](QNetworkAccessManager *m) { m->deleteLater(); });
  HttpRequest request;
  request.url = uri;
  request.headers = {{"apikey", apiKey.toUtf8()}};
  request.timeoutMs = timeoutMs;
  try {
    auto sending = sendHttp(*network, clock, std::move(request));
    // The response is dropped unread, which is why a status such as 500 still counts as reachable;
    // only an exception gives false.
    co_await std::move(sending);
    co_return true;
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> healthBereikbaar(const BackendConfig &config, Clock &clock) {
  return serverBereikbaar(config.endpoint(QStringLiteral("/auth/v1/health")), config.apiKey, clock);
}
