#include "localbackend/http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include "engine/infra/clock.h"

namespace localbackend {

namespace {

constexpr qint64 maxHeaderBytes = 64 * 1024;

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
    if (server._clock) {
      _idle = server._clock->createTimer(this);
      _idle->setSingleShot(true);
      connect(_idle.get(), &ClockTimer::timeout, this, &Connection::closeIdle);
      _idle->start(server._idleMs);
    }
  }

  void process() {
    // Something arrived, or an answer went out and the next request is awaited.
    if (_idle && _stage != Stage::answering) _idle->start(_server._idleMs);
    while (_socket && _stage != Stage::answering && _stage != Stage::closing) {
      if (_stage == Stage::head && !readHead()) return;
      if (_stage == Stage::fixedBody && !readFixedBody()) return;
      if (_stage == Stage::chunkedBody && !readChunkedBody()) return;
      if (_stage == Stage::complete) dispatch();
    }
    // Whatever a refused client still sends is read and dropped, so the answer is not lost to a reset.
    if (_socket && _stage == Stage::closing) _socket->readAll();
  }

 private:
  enum class Stage { head, fixedBody, chunkedBody, complete, answering, closing };
  enum class ChunkPart { size, data, dataEnd, trailers };

  // Takes the request line and headers once they are all in; false while waiting or after the
  // connection was handed over or refused.
  bool readHead() {
    const QByteArray buffered = _socket->peek(maxHeaderBytes + 4);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) {
      if (buffered.size() > maxHeaderBytes) fail(431, "Request header fields too large");
      return false;
    }
    ServerRequest request;
    if (!parseHead(buffered.left(end), request)) return fail(400, "Malformed request");
    if (!request.header("Upgrade").isEmpty() && _server._upgrade) {
      // The WebSocket server reads the handshake itself.
      disconnect(_socket, nullptr, this, nullptr);
      QTcpSocket *socket = _socket;
      if (_server._upgrade(request, socket)) {
        _socket = nullptr;
        deleteLater();
        return false;
      }
      connect(socket, &QTcpSocket::readyRead, this, &Connection::process);
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    const QByteArray encoding = request.header("Transfer-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "chunked") return fail(501, "Transfer encoding not supported");
    _remaining = 0;
    if (encoding.isEmpty()) {
      bool ok = true;
      const QByteArray lengthText = request.header("Content-Length");
      _remaining = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
      if (!ok || _remaining < 0) return fail(400, "Malformed Content-Length");
    }
    _socket->read(end + 4);
    _request = std::move(request);
    _stage = encoding.isEmpty() ? Stage::fixedBody : Stage::chunkedBody;
    _chunkPart = ChunkPart::size;
    if (_server._headCheck)
      if (const std::optional<ServerResponse> refused = _server._headCheck(_request)) {
        refuseBody(*refused);
        return true;
      }
    if (_remaining > HttpServer::maxBodyBytes) refuseBody(refusal(413, "Payload too large"));
    return true;
  }

  bool readFixedBody() {
    if (_discardingBody) {
      _remaining -= _socket->skip(_remaining);
      if (_remaining > 0) return false;
    } else {
      if (_socket->bytesAvailable() < _remaining) return false;
      _request.body = _socket->read(_remaining);
    }
    _stage = Stage::complete;
    return true;
  }

  // Transfer-Encoding: chunked, read as it arrives; chunk extensions and trailers are ignored.
  bool readChunkedBody() {
    for (;;) {
      switch (_chunkPart) {
        case ChunkPart::size: {
          if (!_socket->canReadLine()) {
            if (_socket->bytesAvailable() > maxChunkLineBytes) return fail(400, "Malformed chunk");
            return false;
          }
          const QByteArray line = _socket->readLine();
          const qsizetype extension = line.indexOf(';');
          const QByteArray sizeText = (extension < 0 ? line : line.left(extension)).trimmed();
          bool ok = false;
          const qint64 size = sizeText.toLongLong(&ok, 16);
          if (!ok || size < 0 || line.size() > maxChunkLineBytes) return fail(400, "Malformed chunk");
          if (!_discardingBody && size > HttpServer::maxBodyBytes - _request.body.size())
            refuseBody(refusal(413, "Payload too large"));
          _remaining = size;
          _chunkPart = size == 0 ? ChunkPart::trailers : ChunkPart::data;
          break;
        }
        case ChunkPart::data: {
          if (_discardingBody) {
            _remaining -= _socket->skip(_remaining);
          } else {
            const QByteArray piece = _socket->read(qMin(_remaining, _socket->bytesAvailable()));
            _request.body += piece;
            _remaining -= piece.size();
          }
          if (_remaining > 0) return false;
          _chunkPart = ChunkPart::dataEnd;
          break;
        }
        case ChunkPart::dataEnd: {
          if (_socket->bytesAvailable() < 2) return false;
          if (_socket->read(2) != "\r\n") return fail(400, "Malformed chunk");
          _chunkPart = ChunkPart::size;
          break;
        }
        case ChunkPart::trailers: {
          if (!_socket->canReadLine()) {
            if (_socket->bytesAvailable() > maxHeaderBytes) return fail(431, "Request header fields too large");
            return false;
          }
          if (_socket->readLine().trimmed().isEmpty()) {
            _stage = Stage::complete;
            return true;
          }
          break;
        }
      }
    }
  }

  void dispatch() {
    if (_discardingBody) {
      // The refusal went out when the body began; now that the client has sent it all, close.
      _stage = Stage::closing;
      _socket->disconnectFromHost();
      return;
    }
    _keepAlive = _request.header("Connection").toLower() != "close";
    _stage = Stage::answering;
    // However long the answer takes, the client is not idle while it waits for it.
    if (_idle) _idle->stop();
    const bool head = _request.method == "HEAD";
    ServerRequest request = std::move(_request);
    request.connection = this;
    _request = ServerRequest();
    QPointer<Connection> self(this);
    _server._handler(request, [self, head](const ServerResponse &response) {
      if (!self || !self->_socket || self->_stage != Stage::answering) return;
      self->_stage = Stage::head;
      self->_socket->write(serialise(response, head, self->_keepAlive));
      if (!self->_keepAlive) {
        self->_stage = Stage::closing;
        self->_socket->disconnectFromHost();
        return;
      }
      QMetaObject::invokeMethod(self, [self] {
        if (self) self->process();
      }, Qt::QueuedConnection);
    });
  }

  // Refuses the request with a JSON answer and closes the connection. Answers false, to end reading.
  bool fail(int status, const char *message) {
    _stage = Stage::closing;
    _socket->readAll();
    _socket->write(serialise(refusal(status, message), false, false));
    _socket->disconnectFromHost();
    return false;
  }

  // Refuses the request before its body with `answer` at once, then reads the rest of it without
  // keeping it and closes only after the last byte: closing while the client still sends would
  // reset the connection, and the client would lose the answer.
  void refuseBody(const ServerResponse &answer) {
    _discardingBody = true;
    _socket->write(serialise(answer, _request.method == "HEAD", false));
  }

  void closeIdle() {
    if (!_socket || _stage == Stage::answering) return;
    _stage = Stage::closing;
    _socket->disconnectFromHost();
  }

  static ServerResponse refusal(int status, const char *message) {
    Json body = Json::object();
    body["message"] = message;
    return ServerResponse::json(status, body);
  }

  static constexpr qint64 maxChunkLineBytes = 4096;

  HttpServer &_server;
  QPointer<QTcpSocket> _socket;
  Stage _stage = Stage::head;
  ChunkPart _chunkPart = ChunkPart::size;
  ServerRequest _request;
  qint64 _remaining = 0;  // body bytes still to come: of the whole body, or of the current chunk
  bool _keepAlive = true;
  bool _discardingBody = false;  // the body was refused and is read only to be dropped
  std::unique_ptr<ClockTimer> _idle;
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
