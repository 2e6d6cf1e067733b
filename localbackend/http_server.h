#pragma once
// A small HTTP/1.1 server over QTcpServer: keep-alive connections, Content-Length and chunked
// bodies, one request at a time per connection. Malformed or oversized requests are refused with a
// JSON answer, and so is a request the head check turns down, before its body is read. The head
// check also gives each request its body rule: how large a body may be, and whether it is held in
// memory or written to a temporary file as it arrives. The bytes held in memory for unfinished
// requests have one bound for all connections together; a request that would go past it is
// answered 503.
//
// Time is taken from a Clock: a connection on which nothing arrives for the idle timeout (while no
// answer is awaited) is closed; a head must be complete within its deadline of its first byte, and
// a body must keep up a minimum rate after a grace period, else the request is answered 408 and the
// connection closed. The handler answers through a callback, now or later (a request may also be
// left unanswered on purpose). WebSocket upgrades are handed over untouched.
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "localbackend/held_bytes.h"
#include "localbackend/server_request.h"

class Clock;
class QTcpServer;
class QTcpSocket;

namespace localbackend {

using Respond = std::function<void(const ServerResponse &)>;

struct HttpLimits {
  // Bytes in memory of all unfinished requests together.
  qint64 maxHeldBytes = 128LL * 1024 * 1024;
  int idleTimeoutMs = 60'000;
  // From a head's first byte to its last.
  int headDeadlineMs = 10'000;
  // A body may arrive at any pace during its first `bodyGraceMs`, and must average at least
  // `minBodyBytesPerSecond` from then on.
  int bodyGraceMs = 10'000;
  int minBodyBytesPerSecond = 1024;
};

class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const ServerRequest &, Respond)>;
  // Answers true when it took the socket; the request's bytes are still unread in it.
  using UpgradeHandler = std::function<bool(const ServerRequest &, QTcpSocket *)>;
  // Looks at a request's line and headers before its body is read: an answer refuses the request
  // (the body is then read only to be dropped, and the connection closes); else the body rule of
  // its route.
  using HeadCheck = std::function<std::variant<ServerResponse, BodyRule>(const ServerRequest &)>;

  explicit HttpServer(Clock &clock, const HttpLimits &limits = {}, QObject *parent = nullptr);
  ~HttpServer() override;

  bool listen(const QHostAddress &address, quint16 port);
  // Stops listening (new connections are refused) and drops every open connection.
  void close();
  bool isListening() const;
  quint16 port() const { return _port; }

  void setHandler(Handler handler) { _handler = std::move(handler); }
  void setUpgradeHandler(UpgradeHandler handler) { _upgrade = std::move(handler); }
  void setHeadCheck(HeadCheck check) { _headCheck = std::move(check); }
  // Where bodies kept on disk are written (an owner-only folder).
  void setSpoolFolder(const QString &folder) { _spoolFolder = folder; }

  const HttpLimits &limits() const { return _limits; }
  // What unfinished requests hold now, counted afresh on every connection.
  HeldBytes heldBytes();

  // The body rule of a request when no head check gives one.
  static constexpr BodyRule defaultBodyRule{64LL * 1024 * 1024, false};

 private:
  class Connection;
  void onNewConnection();

  Clock &_clock;
  HttpLimits _limits;
  std::unique_ptr<QTcpServer> _server;
  quint16 _port = 0;
  Handler _handler;
  UpgradeHandler _upgrade;
  HeadCheck _headCheck;
  QString _spoolFolder;
  std::vector<Connection *> _connections;
  HeldBytes _held;  // as last counted by each connection
};

}  // namespace localbackend
