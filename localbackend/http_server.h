#pragma once
// A small HTTP/1.1 server over QTcpServer: keep-alive connections, Content-Length and chunked
// bodies, one request at a time per connection; malformed or oversized requests are refused with a
// JSON answer, and so is a request the head check turns down, before its body is read. A
// connection on which nothing arrives for the idle timeout (while no answer is awaited) is closed. The handler answers through a callback, now or later (a
// request may also be left unanswered on purpose). WebSocket upgrades are handed over untouched.
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "localbackend/server_request.h"

class Clock;
class QTcpServer;
class QTcpSocket;

namespace localbackend {

using Respond = std::function<void(const ServerResponse &)>;

class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const ServerRequest &, Respond)>;
  // Answers true when it took the socket; the request's bytes are still unread in it.
  using UpgradeHandler = std::function<bool(const ServerRequest &, QTcpSocket *)>;
  // Looks at a request's line and headers before its body is read: an answer refuses the request
  // (the body is then read only to be dropped, and the connection closes).
  using HeadCheck = std::function<std::optional<ServerResponse>(const ServerRequest &)>;

  explicit HttpServer(QObject *parent = nullptr);
  ~HttpServer() override;

  bool listen(const QHostAddress &address, quint16 port);
  // Stops listening (new connections are refused) and drops every open connection.
  void close();
  bool isListening() const;
  quint16 port() const { return _port; }

  void setHandler(Handler handler) { _handler = std::move(handler); }
  void setUpgradeHandler(UpgradeHandler handler) { _upgrade = std::move(handler); }
  void setHeadCheck(HeadCheck check) { _headCheck = std::move(check); }
  // Connections opened from now on close after `ms` without a byte from the client.
  void setIdleTimeout(Clock &clock, int ms) {
    _clock = &clock;
    _idleMs = ms;
  }

  static constexpr qint64 maxBodyBytes = 64LL * 1024 * 1024;
  static constexpr int idleTimeoutMs = 60'000;

 private:
  class Connection;
  void onNewConnection();

  std::unique_ptr<QTcpServer> _server;
  quint16 _port = 0;
  Handler _handler;
  UpgradeHandler _upgrade;
  HeadCheck _headCheck;
  Clock *_clock = nullptr;
  int _idleMs = 0;
};

}  // namespace localbackend
