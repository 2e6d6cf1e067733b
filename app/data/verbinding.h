#pragma once
// The process's online/offline state. It is not polled: code that talks to the backend reports
// offline when a request fails like a network failure, and online when a server write or read
// succeeds; the sync engine probes the health endpoint while offline.
#include <QObject>
#include <QString>
#include <QUrl>
#include <exception>
#include <qcoro/qcorotask.h>

struct BackendConfig;
class Clock;

enum class Verbinding { online, offline };

// "Verbinding.online" / "Verbinding.offline".
QString verbindingText(Verbinding value);

// The notifier `verbinding`: one per process, held by the application context.
class VerbindingNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  Verbinding value() const { return _value; }
  // Setting the value it already holds notifies nobody.
  void setValue(Verbinding value);
  Verbinding meldOffline();
  Verbinding meldOnline();

 Q_SIGNALS:
  void changed(Verbinding value);

 private:
  Verbinding _value = Verbinding::online;
};

// Whether an error looks like a network failure, judged by fixed fragments of its lower-cased text.
bool lijktVerbindingsfout(const QString &errorText);
bool lijktVerbindingsfout(const std::exception &error);
bool lijktVerbindingsfout(std::exception_ptr error);

// Whether the server at `uri` answers at all (any status counts) within `timeoutMs`. Never fails.
QCoro::Task<bool> serverBereikbaar(QUrl uri, QString apiKey, Clock &clock, int timeoutMs = 5000);
// The sync engine's probe: serverBereikbaar on the backend's "/auth/v1/health".
QCoro::Task<bool> healthBereikbaar(const BackendConfig &config, Clock &clock);
