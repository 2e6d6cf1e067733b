#pragma once
// A small HTTP/1.1 server over QTcpServer: keep-alive connections, Content-Length and chunked
// bodies, one request at a time per connection; malformed or oversized requests are refused with a
// JSON answer. The handler answers through a callback, now or later (a
// request may also be left unanswered on purpose). WebSocket upgrades are handed over untouched.
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "localbackend/server_request.h"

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

  explicit HttpServer(QObject *parent = nullptr);
  ~HttpServer() override;

  bool listen(const QHostAddress &address, quint16 port);
  // Stops listening (new connections are refused) and drops every open connection.
  void close();
  bool isListening() const;
  quint16 port() const { return _port; }

  void setHandler(Handler handler) { _handler = std::move(handler); }
  void setUpgradeHandler(UpgradeHandler handler) { _upgrade = std::move(handler); }

  static constexpr qint64 maxBodyBytes = 64LL * 1024 * 1024;

 private:
  class Connection;
  void onNewConnection();

  std::unique_ptr<QTcpServer> _server;
  quint16 _port = 0;
  Handler _handler;
  UpgradeHandler _upgrade;
};

}  // namespace localbackend
