#include "localbackend/http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace localbackend {

namespace {

constexpr int maxHeaderBytes = 64 * 1024;

QByteArray serialise(const ServerResponse &response, bool headOnly, bool keepAlive) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  bool hasLength = false;
  for (const auto &[key, value] : response.headers) {
    if (key.compare("Content-Length", Qt::CaseInsensitive) == 0) hasLength = true;
    out += key + ": " + value + "\r\n";
  }
  if (!hasLength && response.status != 204 && response.status >= 200)
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  out += "\r\n";
  if (!headOnly && response.status != 204) out += response.body;
  return out;
}

// Parses the request line and headers of `head` (without the blank line). False when malformed.
bool parseHead(const QByteArray &head, ServerRequest &request) {
  const QList<QByteArray> lines = head.split('\n');
  if (lines.isEmpty()) return false;
  const QList<QByteArray> parts = lines.front().trimmed().split(' ');
  if (parts.size() != 3 || !parts[2].startsWith("HTTP/1.")) return false;
  request.method = parts[0];
  const QByteArray target = parts[1];
  if (!target.startsWith('/')) return false;
  const int q = target.indexOf('?');
  const QByteArray rawPath = q < 0 ? target : target.left(q);
  request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
  request.path = QUrl::fromPercentEncoding(rawPath);
  request.query = decodeQuery(request.rawQuery);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const int colon = line.indexOf(':');
    if (colon <= 0) return false;
    request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
  }
  return true;
}

}  // namespace

class HttpServer::Connection : public QObject {
 public:
  Connection(HttpServer &server, QTcpSocket *socket) : QObject(socket), _server(server), _socket(socket) {
    connect(socket, &QTcpSocket::readyRead, this, &Connection::process);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }

  void process() {
    while (!_busy && _socket) {
      const QByteArray buffered = _socket->peek(maxHeaderBytes + 4);
      const int end = buffered.indexOf("\r\n\r\n");
      if (end < 0) {
        if (buffered.size() > maxHeaderBytes) return fail(431);
        return;
      }
      ServerRequest request;
      if (!parseHead(buffered.left(end), request)) return fail(400);
      if (!request.header("Upgrade").isEmpty() && _server._upgrade) {
        // The WebSocket server reads the handshake itself.
        disconnect(_socket, nullptr, this, nullptr);
        QTcpSocket *socket = _socket;
        if (_server._upgrade(request, socket)) {
          deleteLater();
          return;
        }
        connect(socket, &QTcpSocket::readyRead, this, &Connection::process);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
      if (!request.header("Transfer-Encoding").isEmpty()) return fail(501);
      bool ok = true;
      const QByteArray lengthText = request.header("Content-Length");
      const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
      if (!ok || length < 0) return fail(400);
      if (length > HttpServer::maxBodyBytes) return fail(413);
      if (_socket->bytesAvailable() < end + 4 + length) return;
      _socket->read(end + 4);
      request.body = _socket->read(length);
      _keepAlive = request.header("Connection").toLower() != "close";
      _busy = true;
      const bool head = request.method == "HEAD";
      QPointer<Connection> self(this);
      _server._handler(request, [self, head](const ServerResponse &response) {
        if (!self || !self->_socket || !self->_busy) return;
        self->_busy = false;
        self->_socket->write(serialise(response, head, self->_keepAlive));
        if (!self->_keepAlive) {
          self->_socket->disconnectFromHost();
          return;
        }
        QMetaObject::invokeMethod(self, [self] {
          if (self) self->process();
        }, Qt::QueuedConnection);
      });
    }
  }

 private:
  void fail(int status) {
    ServerResponse r = ServerResponse::empty(status);
    _socket->write(serialise(r, false, false));
    _socket->disconnectFromHost();
    _busy = true;
  }

  HttpServer &_server;
  QPointer<QTcpSocket> _socket;
  bool _busy = false;
  bool _keepAlive = true;
};

HttpServer::HttpServer(QObject *parent) : QObject(parent) {}

HttpServer::~HttpServer() { close(); }

bool HttpServer::listen(const QHostAddress &address, quint16 port) {
  _server = std::make_unique<QTcpServer>();
  connect(_server.get(), &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
  if (!_server->listen(address, port)) {
    _server.reset();
    return false;
  }
  _port = _server->serverPort();
  return true;
}

void HttpServer::close() {
  if (!_server) return;
  const QList<QTcpSocket *> sockets = _server->findChildren<QTcpSocket *>(QString(), Qt::FindDirectChildrenOnly);
  _server->close();
  for (QTcpSocket *socket : sockets) socket->abort();
  _server.reset();
}

bool HttpServer::isListening() const { return _server && _server->isListening(); }

void HttpServer::onNewConnection() {
  while (QTcpSocket *socket = _server->nextPendingConnection()) {
    // Sockets stay children of the listening server so close() can find and drop them.
    new Connection(*this, socket);
  }
}

}  // namespace localbackend
