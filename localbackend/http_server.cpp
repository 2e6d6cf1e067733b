#include "localbackend/http_server.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QUrl>
#include <algorithm>
#include <climits>
#include <optional>

#include "engine/infra/clock.h"

namespace localbackend {

namespace {

constexpr qint64 maxHeaderBytes = 64 * 1024;
constexpr qint64 maxChunkLineBytes = 4096;
// An answer's file is written a piece at a time, whenever less than a piece waits to be sent.
constexpr qint64 filePieceBytes = 256 * 1024;

// A line of the head ends at CR or LF: a name or value holding one would let whoever chose its
// text write header lines (or a body) of their own.
bool writableHead(const ServerResponse &response) {
  for (const auto &[key, value] : response.headers)
    for (const QByteArray &text : {key, value})
      if (text.contains('\r') || text.contains('\n') || text.contains('\0')) return false;
  return true;
}

// The bytes of the file an answer's body is read from.
qint64 fileBodyBytes(const ServerResponse &response) {
  return response.bodyFile ? qMax<qint64>(response.bodyFile->size() - response.bodyFile->pos(), 0) : 0;
}

// The answer as written, with the body unless it comes from a file (which follows it).
QByteArray serialise(const ServerResponse &given, bool headOnly, bool keepAlive) {
  const bool writable = writableHead(given);
  if (!writable) qWarning("localbackend: an answer with a line break in a header was replaced by an error");
  const ServerResponse unwritable = writable ? ServerResponse() : ServerResponse::json(500, Json{{"message", "Internal server error"}});
  const ServerResponse &response = writable ? given : unwritable;
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
  bool hasLength = false;
  for (const auto &[key, value] : response.headers) {
    if (key.compare("Content-Length", Qt::CaseInsensitive) == 0) hasLength = true;
    out += key + ": " + value + "\r\n";
  }
  if (!hasLength && response.status != 204 && response.status >= 200)
    out += "Content-Length: " + QByteArray::number(response.bodyFile ? fileBodyBytes(response) : response.body.size()) + "\r\n";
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
    const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
    if (line.trimmed().isEmpty()) continue;
    // A folded line or a space before the colon reads differently to different readers (RFC 9112 §5).
    if (line.front() == ' ' || line.front() == '\t') return false;
    const int colon = line.indexOf(':');
    if (colon <= 0 || line.left(colon) != line.left(colon).trimmed()) return false;
    request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
  }
  return true;
}

// Every value given for the header `name`, in order.
QByteArrayList headerValues(const ServerRequest &request, const QByteArray &name) {
  QByteArrayList values;
  for (const auto &[key, value] : request.headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) values << value;
  return values;
}

// A length or chunk size: digits of the base only, no sign, no prefix, no spaces.
std::optional<qint64> parseSize(const QByteArray &text, int base) {
  if (text.isEmpty() || text.size() > 15) return std::nullopt;
  for (const char c : text)
    if (!(c >= '0' && c <= '9') && !(base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))) return std::nullopt;
  return text.toLongLong(nullptr, base);
}

}  // namespace

// Named, not file-local: a member of `HttpServer::Connection` holds one.
namespace detail_http_server {

// A body held in memory while it arrives, in blocks of a fixed size: it grows without moving what
// it holds, so it takes no more memory than it counts (a growing array would at times take twice).
class BodyBlocks {
 public:
  // Reads up to `n` bytes from `from`; answers how many came.
  qint64 readFrom(QIODevice &from, qint64 n) {
    qint64 taken = 0;
    while (taken < n) {
      if (_blocks.isEmpty() || _blocks.back().size() == blockBytes) {
        _blocks.append(QByteArray());
        _blocks.back().reserve(blockBytes);
      }
      QByteArray &block = _blocks.back();
      const qsizetype at = block.size();
      block.resize(at + qsizetype(qMin<qint64>(blockBytes - at, n - taken)));
      const qint64 read = from.read(block.data() + at, block.size() - at);
      block.resize(at + qsizetype(qMax<qint64>(read, 0)));
      if (read <= 0) break;
      taken += read;
    }
    _size += taken;
    return taken;
  }
  // Bytes taken from memory for it.
  qint64 held() const { return qint64(_blocks.size()) * blockBytes; }
  // The body in one piece; the blocks are let go of one by one as they are copied.
  QByteArray take() {
    QByteArray body;
    body.reserve(qsizetype(_size));
    for (QByteArray &block : _blocks) {
      body += block;
      block = QByteArray();
    }
    clear();
    return body;
  }
  void clear() {
    _blocks.clear();
    _size = 0;
  }

 private:
  static constexpr qsizetype blockBytes = 64 * 1024;
  QList<QByteArray> _blocks;
  qint64 _size = 0;
};

}  // namespace detail_http_server

using detail_http_server::BodyBlocks;

namespace {

ServerResponse refusal(int status, const char *message) {
  Json body = Json::object();
  body["message"] = message;
  return ServerResponse::json(status, body);
}

}  // namespace

class HttpServer::Connection : public QObject {
 public:
  Connection(HttpServer &server, QTcpSocket *socket) : QObject(socket), _server(&server), _socket(socket) {
    // Qt reads ahead into its own buffer only as much as one head, so unread bytes are bounded too.
    socket->setReadBufferSize(maxHeaderBytes + 4);
    connect(socket, &QTcpSocket::readyRead, this, &Connection::process);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::bytesWritten, this, &Connection::onBytesWritten);
    _deadline = server._clock.createTimer(this);
    _deadline->setSingleShot(true);
    connect(_deadline.get(), &ClockTimer::timeout, this, &Connection::onDeadline);
    // The first head's time runs from the opening: a connection that says nothing is not kept.
    _deadline->start(server._limits.headDeadlineMs);
    _idleSinceMs = server._clock.monotonicMs();
    _client = socket->peerAddress().toString();
    server._connections.push_back(this);
  }

  // Opened or answered, and nothing of a further request has come: it may go to make room.
  bool waiting() const {
    return _socket && _server && _stage == Stage::head && !_headStarted && _socket->bytesAvailable() == 0 &&
           _socket->state() == QAbstractSocket::ConnectedState;
  }
  int64_t idleSinceMs() const { return _idleSinceMs; }
  QTcpSocket *socket() const { return _socket; }
  const QString &client() const { return _client; }
  qint64 heldInMemory() const { return _counted.memory; }

  ~Connection() override {
    if (!_server) return;
    forget();
    std::erase(_server->_connections, this);
  }

  // The server goes before this connection: nothing is counted for it any more.
  void detach() {
    forget();
    _server = nullptr;
  }

  // Brings the server's count of held bytes up to date with this connection's.
  void recount() {
    if (!_server) return;
    HeldBytes now;
    if (_socket) now.memory += _socket->bytesAvailable();
    now.memory += _body.held();
    now.disk = _spooled;
    _server->_held.memory += now.memory - _counted.memory;
    _server->_held.disk += now.disk - _counted.disk;
    _counted = now;
  }

  void process() {
    if (!_socket || !_server) return;
    if (_stage == Stage::closing) {
      // Whatever a refused client still sends is read and dropped, so the answer is not lost to a reset.
      _socket->readAll();
      recount();
      return;
    }
    while (_socket && reading()) {
      // A client that does not take its answers is not read further until it does (onBytesWritten).
      _paused = _stage == Stage::head && _socket->bytesToWrite() > _server->_limits.maxUnsentPerConnection;
      if (_paused) break;
      if (_stage == Stage::head && !readHead()) break;
      if (_stage == Stage::fixedBody && !readFixedBody()) break;
      if (_stage == Stage::chunkedBody && !readChunkedBody()) break;
      if (_stage == Stage::complete) dispatch();
    }
    if (!_socket || !_server) return;
    recount();
    if (!reading()) return;
    const HttpLimits &limits = _server->_limits;
    const bool pastMemory = _server->_held.memory > limits.maxHeldBytes && _counted.memory > 0;
    const bool pastDisk = _server->_held.disk > limits.maxSpooledBytes && _counted.disk > 0;
    const bool pastShare = _counted.memory > 0 && _server->heldInMemoryBy(_client) > limits.maxHeldBytesPerClient;
    if (pastShare) refuseHeld(429, "Too many unfinished requests from this client");
    else if (pastMemory || pastDisk) refuseHeld(503, "Too many unfinished requests");
  }

 private:
  // answering: the handler has the request; sending: the answer's file is being written.
  enum class Stage { head, fixedBody, chunkedBody, complete, answering, sending, closing };

  bool reading() const { return _stage != Stage::answering && _stage != Stage::sending && _stage != Stage::closing; }
  enum class ChunkPart { size, data, dataEnd, trailers };

  // Takes the request line and headers once they are all in; false while waiting or after the
  // connection was handed over or refused.
  bool readHead() {
    if (!_headStarted) {
      if (_socket->bytesAvailable() == 0) return false;
      // The head's deadline runs from its first byte (the first head's from the opening) and is
      // not renewed by the ones after it.
      _headStarted = true;
      if (!_firstHead) _deadline->start(_server->_limits.headDeadlineMs);
    }
    const QByteArray buffered = _socket->peek(maxHeaderBytes + 4);
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0) {
      if (buffered.size() > maxHeaderBytes) fail(431, "Request header fields too large");
      return false;
    }
    ServerRequest request;
    if (!parseHead(buffered.left(end), request)) return fail(400, "Malformed request");
    request.peer = _socket->peerAddress().toString();
    const std::variant<ServerResponse, BodyRule> decision =
        _server->_headCheck ? _server->_headCheck(request) : std::variant<ServerResponse, BodyRule>(defaultBodyRule);
    const ServerResponse *refused = std::get_if<ServerResponse>(&decision);
    if (!refused && !request.header("Upgrade").isEmpty() && _server->_upgrade) {
      // The WebSocket server reads the handshake itself, from a socket that buffers as Qt's do.
      disconnect(_socket, nullptr, this, nullptr);
      QTcpSocket *socket = _socket;
      socket->setReadBufferSize(0);
      if (_server->_upgrade(request, socket)) {
        _deadline->stop();
        _socket = nullptr;
        recount();
        deleteLater();
        return false;
      }
      socket->setReadBufferSize(maxHeaderBytes + 4);
      connect(socket, &QTcpSocket::readyRead, this, &Connection::process);
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
    // Where the body ends must read the same to every reader, or what follows it could pass for a
    // request of its own (RFC 9112 §6): refused, and the connection closed.
    const QByteArrayList encodings = headerValues(request, "Transfer-Encoding");
    const QByteArrayList lengths = headerValues(request, "Content-Length");
    if (encodings.size() > 1 || (!encodings.isEmpty() && !lengths.isEmpty())) return fail(400, "Ambiguous message framing");
    const QByteArray encoding = encodings.isEmpty() ? QByteArray() : encodings.front().toLower();
    if (!encodings.isEmpty() && encoding != "chunked") return fail(501, "Transfer encoding not supported");
    _remaining = 0;
    for (const QByteArray &text : lengths) {
      const std::optional<qint64> length = parseSize(text, 10);
      if (!length || (text != lengths.front())) return fail(400, "Malformed Content-Length");
      _remaining = *length;
    }
    _socket->read(end + 4);
    _request = std::move(request);
    _headStarted = false;
    _firstHead = false;
    _stage = encoding.isEmpty() ? Stage::fixedBody : Stage::chunkedBody;
    _chunkPart = ChunkPart::size;
    _bodyStartMs = _server->_clock.monotonicMs();
    _bodyReceived = 0;
    scheduleBodyDeadline();
    if (refused) {
      refuseBody(*refused);
      return true;
    }
    _rule = std::get<BodyRule>(decision);
    _client = _rule.client.isEmpty() ? _request.peer : _rule.client;
    if (_stage == Stage::fixedBody && _remaining > _rule.maxBytes) refuseBody(refusal(413, "Payload too large"));
    else if (_rule.toDisk && (_stage == Stage::chunkedBody || _remaining > 0) && !openSpool())
      return fail(500, "Could not keep the body");
    return true;
  }

  bool readFixedBody() {
    if (!takeBody(qMin(_remaining, _socket->bytesAvailable()))) return false;
    if (_remaining > 0) return false;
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
          const std::optional<qint64> parsed = parseSize((extension < 0 ? line : line.left(extension)).trimmed(), 16);
          if (!parsed || line.size() > maxChunkLineBytes) return fail(400, "Malformed chunk");
          const qint64 size = *parsed;
          if (!_discardingBody && size > _rule.maxBytes - _bodyReceived) refuseBody(refusal(413, "Payload too large"));
          _remaining = size;
          _chunkPart = size == 0 ? ChunkPart::trailers : ChunkPart::data;
          break;
        }
        case ChunkPart::data: {
          if (!takeBody(qMin(_remaining, _socket->bytesAvailable()))) return false;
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

  // Takes `n` bytes of the body (or of the current chunk) from the socket: dropped when the request
  // was refused, else written to the spool file or kept. False when the spool could not take them.
  bool takeBody(qint64 n) {
    if (n <= 0) return true;
    if (_discardingBody) {
      n = _socket->skip(n);
    } else if (_spool) {
      const QByteArray piece = _socket->read(n);
      n = piece.size();
      if (_spool->write(piece) != n) return fail(500, "Could not keep the body");
      _spooled += n;
    } else {
      n = _body.readFrom(*_socket, n);
    }
    _remaining -= n;
    _bodyReceived += n;
    scheduleBodyDeadline();
    return true;
  }

  bool openSpool() {
    const QString folder = _server->_spoolFolder.isEmpty() ? QDir::tempPath() : _server->_spoolFolder;
    auto file = std::make_shared<QTemporaryFile>(QDir(folder).filePath(QStringLiteral("body-XXXXXX")));
    if (!file->open()) return false;
    _spool = std::move(file);
    _spooled = 0;
    return true;
  }

  // A spooled body becomes the request's: read in place from the file, which the request keeps.
  bool takeSpool() {
    if (!_spool->flush()) return false;
    if (_spooled > 0) {
      const uchar *mapped = _spool->map(0, _spooled);
      if (!mapped) return false;
      _request.body = QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), qsizetype(_spooled));
    }
    _request.bodyFile = std::move(_spool);
    _spooled = 0;
    return true;
  }

  void dispatch() {
    if (_discardingBody) {
      // The refusal went out when the body began; now that the client has sent it all, close.
      closeQuietly();
      return;
    }
    if (_spool && !takeSpool()) {
      fail(500, "Could not keep the body");
      return;
    }
    if (!_request.bodyFile) _request.body = _body.take();
    _keepAlive = _request.header("Connection").toLower() != "close";
    _stage = Stage::answering;
    // However long the answer takes, the client is not idle while it waits for it.
    _deadline->stop();
    const bool head = _request.method == "HEAD";
    ServerRequest request = std::move(_request);
    request.connection = this;
    _request = ServerRequest();
    // The body is the handler's from here on.
    recount();
    QPointer<Connection> self(this);
    const Respond respond = [self, head](const ServerResponse &response) {
      if (self && self->_socket && self->_server && self->_stage == Stage::answering) self->answer(response, head);
    };
    // Clients have not taken so much of what they were sent that those holding the most go, so that
    // nobody else is refused.
    _server->dropLargestUnsent(_socket);
    _server->_handler(request, respond);
  }

  void answer(const ServerResponse &response, bool headOnly) {
    _socket->write(serialise(response, headOnly, _keepAlive));
    if (response.bodyFile && !headOnly && response.status != 204 && writableHead(response)) {
      _stage = Stage::sending;
      _outgoing = response.bodyFile;
      _outgoingLeft = fileBodyBytes(response);
      _deadline->start(_server->_limits.idleTimeoutMs);
      sendFile();
      return;
    }
    answered();
  }

  // Writes the answer's file a piece at a time as the client takes it, so that an answer never
  // waits in memory whole, however large it is and however slowly it is read.
  void sendFile() {
    while (_stage == Stage::sending && _outgoingLeft > 0 && _socket->bytesToWrite() < filePieceBytes) {
      const QByteArray piece = _outgoing->read(qMin(filePieceBytes, _outgoingLeft));
      if (piece.isEmpty()) {
        // The file ended early: the client must not take what it got for the whole answer.
        _socket->abort();
        return;
      }
      _socket->write(piece);
      _outgoingLeft -= piece.size();
    }
    if (_stage == Stage::sending && _outgoingLeft == 0) answered();
  }

  void onBytesWritten() {
    if (!_socket || !_server) return;
    if (_paused && _socket->bytesToWrite() <= _server->_limits.maxUnsentPerConnection) {
      _deadline->start(_server->_limits.idleTimeoutMs);
      process();
      return;
    }
    if (_stage != Stage::sending) return;
    // The client takes its answer: it is not idle.
    _deadline->start(_server->_limits.idleTimeoutMs);
    sendFile();
  }

  // The whole answer is written: the next request may come.
  void answered() {
    _outgoing.reset();
    _outgoingLeft = 0;
    _stage = Stage::head;
    _headStarted = false;
    _idleSinceMs = _server->_clock.monotonicMs();
    if (!_keepAlive) {
      closeQuietly();
      return;
    }
    _deadline->start(_server->_limits.idleTimeoutMs);
    QPointer<Connection> self(this);
    QMetaObject::invokeMethod(this, [self] {
      if (self) self->process();
    }, Qt::QueuedConnection);
  }

  // The body must have kept up the minimum rate: after the grace period, the bytes it brought pay
  // for the time that has passed.
  void scheduleBodyDeadline() {
    const HttpLimits &limits = _server->_limits;
    const int64_t due = _bodyStartMs + limits.bodyGraceMs + _bodyReceived * 1000 / limits.minBodyBytesPerSecond;
    _deadline->start(int(std::clamp<int64_t>(due - _server->_clock.monotonicMs(), 0, INT_MAX)));
  }

  void onDeadline() {
    if (!_socket || !_server) return;
    switch (_stage) {
      case Stage::answering:
        return;
      case Stage::sending:
        // A client that stops taking its answer keeps the connection no longer.
        _socket->abort();
        return;
      case Stage::closing:
        // A client that does not take its answer keeps the connection no longer.
        _socket->abort();
        return;
      case Stage::head:
        if (_headStarted) fail(408, "Request timeout");
        else closeQuietly();
        return;
      case Stage::fixedBody:
      case Stage::chunkedBody:
      case Stage::complete: {
        // What already arrived counts before the verdict.
        const qint64 before = _bodyReceived;
        process();
        if (!_socket || (_stage != Stage::fixedBody && _stage != Stage::chunkedBody) || _bodyReceived != before) return;
        if (_discardingBody) closeQuietly();
        else fail(408, "Request timeout");
        return;
      }
    }
  }

  // Refuses the request with a JSON answer and closes the connection. Answers false, to end reading.
  bool fail(int status, const char *message) {
    _socket->readAll();
    _socket->write(serialise(refusal(status, message), false, false));
    closeQuietly();
    return false;
  }

  void closeQuietly() {
    _stage = Stage::closing;
    _outgoing.reset();
    _request = ServerRequest();
    _body.clear();
    _spool.reset();
    _spooled = 0;
    _socket->disconnectFromHost();
    if (_socket) _deadline->start(_server->_limits.idleTimeoutMs);
    recount();
  }

  // Refuses the request before its body with `answer` at once, then reads the rest of it without
  // keeping it and closes only after the last byte: closing while the client still sends would
  // reset the connection, and the client would lose the answer.
  void refuseBody(const ServerResponse &answer) {
    _discardingBody = true;
    _body.clear();
    _spool.reset();
    _spooled = 0;
    _socket->write(serialise(answer, _request.method == "HEAD", false));
  }

  // Together, or of its client, the unfinished requests hold more than the server allows: this
  // one, the latest to grow, lets go of what it holds.
  void refuseHeld(int status, const char *message) {
    if ((_stage == Stage::fixedBody || _stage == Stage::chunkedBody) && !_discardingBody) refuseBody(refusal(status, message));
    else if (!_discardingBody) fail(status, message);
    recount();
  }

  void forget() {
    if (!_server) return;
    _server->_held.memory -= _counted.memory;
    _server->_held.disk -= _counted.disk;
    _counted = {};
  }

  HttpServer *_server;
  QPointer<QTcpSocket> _socket;
  Stage _stage = Stage::head;
  ChunkPart _chunkPart = ChunkPart::size;
  ServerRequest _request;
  BodyBlocks _body;  // the body of `_request` while it arrives, unless it goes to `_spool`
  BodyRule _rule = defaultBodyRule;
  qint64 _remaining = 0;  // body bytes still to come: of the whole body, or of the current chunk
  bool _keepAlive = true;
  bool _headStarted = false;     // a byte of the next head has arrived
  bool _firstHead = true;        // no head has been read on the connection yet
  bool _paused = false;          // not read further until its client takes its answers
  int64_t _idleSinceMs = 0;      // when it was opened or last answered
  bool _discardingBody = false;  // the body was refused and is read only to be dropped
  int64_t _bodyStartMs = 0;
  qint64 _bodyReceived = 0;
  std::shared_ptr<QTemporaryFile> _spool;
  qint64 _spooled = 0;
  std::shared_ptr<QFile> _outgoing;  // the file of the answer being sent
  qint64 _outgoingLeft = 0;
  HeldBytes _counted;  // what the server's count holds for this connection
  QString _client;     // whose share its requests take: its address, or the account of its request
  std::unique_ptr<ClockTimer> _deadline;
};

HttpServer::HttpServer(Clock &clock, const HttpLimits &limits, QObject *parent)
    : QObject(parent), _clock(clock), _limits(limits) {}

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
  // Connections of sockets handed over (upgrades) may still wait for their deletion.
  for (Connection *connection : std::vector<Connection *>(_connections)) connection->detach();
  _connections.clear();
}

bool HttpServer::isListening() const { return _server && _server->isListening(); }

HeldBytes HttpServer::heldBytes() {
  for (Connection *connection : _connections) connection->recount();
  HeldBytes held = _held;
  held.unsent = unsentBytes();
  return held;
}

qint64 HttpServer::heldInMemoryBy(const QString &client) const {
  qint64 held = 0;
  for (const Connection *connection : _connections)
    if (connection->client() == client) held += connection->heldInMemory();
  return held;
}

qint64 HttpServer::unsentBytes() {
  qint64 unsent = 0;
  openConnections();
  for (const QPointer<QTcpSocket> &socket : _sockets) unsent += socket->bytesToWrite();
  return unsent;
}

int HttpServer::openConnections() {
  std::erase_if(_sockets, [](const QPointer<QTcpSocket> &socket) { return socket.isNull(); });
  return int(_sockets.size());
}

void HttpServer::dropLargestUnsent(const QTcpSocket *keep) {
  qint64 unsent = unsentBytes();
  while (unsent >= _limits.maxUnsentBytes) {
    QTcpSocket *most = nullptr;
    for (const QPointer<QTcpSocket> &socket : _sockets)
      if (socket != keep && (!most || socket->bytesToWrite() > most->bytesToWrite())) most = socket;
    if (!most || most->bytesToWrite() == 0) return;
    unsent -= most->bytesToWrite();
    most->abort();
  }
}

bool HttpServer::dropLongestWaiting() {
  Connection *longest = nullptr;
  for (Connection *connection : _connections)
    if (connection->waiting() && (!longest || connection->idleSinceMs() < longest->idleSinceMs())) longest = connection;
  if (!longest) return false;
  QTcpSocket *socket = longest->socket();
  std::erase_if(_sockets, [socket](const QPointer<QTcpSocket> &s) { return s == socket; });
  socket->abort();
  return true;
}

void HttpServer::onNewConnection() {
  while (QTcpSocket *socket = _server->nextPendingConnection()) {
    // Sockets stay children of the listening server so close() can find and drop them. A full
    // table makes room by closing the connection that has waited longest without a request.
    if (openConnections() >= _limits.maxConnections && !dropLongestWaiting()) {
      // Answered at once and closed, it holds nothing; what its client sends meanwhile is dropped.
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
      socket->write(serialise(refusal(503, "Too many connections"), false, false));
      socket->disconnectFromHost();
      if (socket->state() == QAbstractSocket::UnconnectedState) socket->deleteLater();
      continue;
    }
    _sockets.emplace_back(socket);
    new Connection(*this, socket);
  }
}

}  // namespace localbackend
