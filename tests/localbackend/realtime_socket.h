#pragma once
// A realtime connection for tests that keeps every message it receives and waits on the event
// loop (with a guard) for what a test expects.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <optional>
#include <vector>

#include "engine/infra/json.h"
#include "localbackend/local_backend.h"

inline QUrl realtimeUrl(const LocalBackend &backend, const char *version = "1.0.0") {
  return QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=%3")
                  .arg(backend.port())
                  .arg(backend.apiKey(), QLatin1String(version)));
}

// A join as the app's client sends it.
inline Json realtimeJoin(const QString &token, const Json &changes, const QString &presenceKey = {}) {
  return Json{{"config", {{"broadcast", {{"ack", false}, {"self", false}}},
                          {"presence", {{"key", toStd(presenceKey)}}},
                          {"postgres_changes", changes},
                          {"private", false}}},
              {"access_token", toStd(token)}};
}

// One realtime connection that keeps every message it receives.
class RealtimeSocket {
 public:
  explicit RealtimeSocket(const QUrl &url) {
    QObject::connect(&_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
      _messages.push_back(Json::parse(text.toStdString()));
    });
    _socket.open(url);
    waitUntil([this] { return _socket.state() == QAbstractSocket::ConnectedState; });
  }

  void send(const QString &topic, const QString &event, const Json &payload, const QString &ref, const QString &joinRef = {}) {
    Json m = Json{{"topic", toStd(topic)}, {"event", toStd(event)}, {"payload", payload}, {"ref", toStd(ref)}};
    if (!joinRef.isEmpty()) m["join_ref"] = toStd(joinRef);
    _socket.sendTextMessage(QString::fromStdString(m.dump()));
  }

  // The first message (from the oldest unread on) that satisfies `pred`; waits for it.
  Json next(const std::function<bool(const Json &)> &pred) {
    std::optional<Json> found;
    waitUntil([&] {
      while (_read < _messages.size()) {
        const Json &m = _messages[_read++];
        if (pred(m)) {
          found = m;
          return true;
        }
      }
      return false;
    });
    return found.value_or(Json());
  }
  Json nextEvent(const char *event) {
    return next([event](const Json &m) { return m.value("event", "") == event; });
  }
  // Every message that arrived so far and was not yet read.
  std::vector<Json> unread() {
    QCoreApplication::processEvents();
    std::vector<Json> out(_messages.begin() + long(_read), _messages.end());
    _read = _messages.size();
    return out;
  }

  void sendText(const QByteArray &text) { _socket.sendTextMessage(QString::fromUtf8(text)); }
  QWebSocket &socket() { return _socket; }

  // The messages before the reply to `ref` on `topic` (which is waited for).
  std::vector<Json> untilReply(const QString &topic, const QString &ref) {
    std::vector<Json> before;
    next([&](const Json &m) {
      if (m.value("event", "") == "phx_reply" && m.value("topic", "") == toStd(topic) && m.value("ref", "") == toStd(ref)) return true;
      before.push_back(m);
      return false;
    });
    return before;
  }
  // Sends a heartbeat and answers what arrived before its reply: whatever the server sent before
  // it read the heartbeat.
  std::vector<Json> drain() {
    const QString ref = QStringLiteral("beat-%1").arg(++_beats);
    send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), Json::object(), ref);
    return untilReply(QStringLiteral("phoenix"), ref);
  }
  bool isOpen() const { return _socket.state() == QAbstractSocket::ConnectedState; }
  // Waits (on the event loop, with a guard) until the server has closed the connection.
  void waitClosed() {
    waitUntil([this] { return _socket.state() == QAbstractSocket::UnconnectedState; });
  }

  // Runs the event loop until `done` holds; a guard ends a test that would otherwise hang.
  static void waitUntil(const std::function<bool()> &done, int guardMs = 10'000) {
    QEventLoop loop;
    QTimer poll, guard;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    guard.start(guardMs);
    if (!done()) loop.exec();
  }

 private:
  QWebSocket _socket;
  std::vector<Json> _messages;
  size_t _read = 0;
  int _beats = 0;
};
