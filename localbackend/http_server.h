#pragma once
// A small HTTP/1.1 server over QTcpServer: keep-alive connections, Content-Length and chunked
// bodies, one request at a time per connection. Malformed or oversized requests are refused with a
// JSON answer, and so is a request the head check turns down, before its body is read. The head
// check also gives each request its body rule: how large a body may be, and whether it is held in
// memory or written to a temporary file as it arrives.
//
// What clients make the server hold is bounded for all connections together: the bytes of
// unfinished requests in memory and, apart, on disk (the request that goes past either is answered
// 503), and those in memory of each client too (429); the bytes of answers written that their
// clients have not taken (per connection: past it, the connection is not read until they drain;
// for all: past it, a new request first drops the connections holding the most; an answer read
// from a file is written as its client takes it);
// and the number of open connections (when full, the one that has waited longest without a
// request goes; when none waits, a new one is answered 503 and closed). Framing that could read
// two ways (RFC 9112 §6) is refused with 400 and the connection closed.
//
// Time is taken from a Clock: a connection on which nothing arrives for the idle timeout (while no
// answer is awaited) is closed; a head must be complete within its deadline of its first byte (the
// first head, of the connection's opening), and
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
  // Bytes in memory of the unfinished requests of one client (the account a head check names,
  // else the address), so that no one client fills the bound above: as much as the largest body
  // a route keeps in memory.
  qint64 maxHeldBytesPerClient = 64LL * 1024 * 1024;
  // Bytes in temporary files of all unfinished requests together.
  qint64 maxSpooledBytes = 1024LL * 1024 * 1024;
  // Bytes written on all connections, those handed over included, that their clients have not
  // taken yet.
  qint64 maxUnsentBytes = 128LL * 1024 * 1024;
  // Connections open at once, those handed over included. With a socket and at most one file each
  // (an upload's or a download's), the server stays far within the usual 1024 descriptors.
  int maxConnections = 256;
  // Bytes one connection's answers may hold unsent before the server reads no further requests
  // from it until its client takes them.
  qint64 maxUnsentPerConnection = 1024 * 1024;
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
  // Looks at a request's line and headers before its body is read, an upgrade's before it is handed
  // over: an answer refuses the request (the body is then read only to be dropped, and the
  // connection closes); else the body rule of its route.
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
  // What unfinished requests and unsent answers hold now, counted afresh on every connection.
  HeldBytes heldBytes();
  // What the unfinished requests of one client hold in memory, as last counted.
  qint64 heldInMemoryBy(const QString &client) const;
  // Bytes written on the open connections, those handed over included, that their clients have
  // not taken yet.
  qint64 unsentBytes();
  bool unsentPastBound() { return unsentBytes() >= _limits.maxUnsentBytes; }
  // Connections open now, those handed over (upgrades) included.
  int openConnections();

  // The body rule of a request when no head check gives one.
  static inline const BodyRule defaultBodyRule{64LL * 1024 * 1024, false};

 private:
  class Connection;
  void onNewConnection();
  // While clients hold more unsent than the bound, drops the connection (but `keep`) holding most.
  void dropLargestUnsent(const QTcpSocket *keep);
  // Closes the connection that has waited longest without a request in flight; false when none does.
  bool dropLongestWaiting();

  Clock &_clock;
  HttpLimits _limits;
  std::unique_ptr<QTcpServer> _server;
  quint16 _port = 0;
  Handler _handler;
  UpgradeHandler _upgrade;
  HeadCheck _headCheck;
  QString _spoolFolder;
  std::vector<Connection *> _connections;
  // Every socket accepted and still there, whoever holds it now.
  std::vector<QPointer<QTcpSocket>> _sockets;
  HeldBytes _held;  // as last counted by each connection
};

}  // namespace localbackend
