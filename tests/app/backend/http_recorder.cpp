/*
 * Serves HTTP/1.1 on a local port within the test's own event loop. Bytes gather in a buffer per
 * socket until a whole request is there; it is then recorded, passed to the handler, and either
 * answered at once or its socket is parked until answerHanging() is called.
 */
#include "tests/app/backend/http_recorder.h"

#include <QUrlQuery>

QByteArray RecordedRequest::header(const QByteArray &name) const {
  for (const auto &[k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

std::optional<QString> RecordedRequest::param(const QString &name) const {
  // Splits before decoding, so an encoded %26 or %3D inside a value cannot be taken for a
  // separator.
  for (const QByteArray &pair : query.split('&')) {
    const int eq = pair.indexOf('=');
    const QByteArray key = eq < 0 ? pair : pair.left(eq);
    if (QUrl::fromPercentEncoding(key) != name) continue;
    return QUrl::fromPercentEncoding(eq < 0 ? QByteArray() : pair.mid(eq + 1));
  }
  return std::nullopt;
}

HttpRecorder::HttpRecorder(Handler handler) : _handler(std::move(handler)) {
  // Port 0 lets the system pick a free port, which baseUrl() then reads back.
  _server.listen(QHostAddress::LocalHost, 0);
  connect(&_server, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket *socket = _server.nextPendingConnection()) {
      socket->setParent(this);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

QUrl HttpRecorder::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort())); }

void HttpRecorder::onReadable(QTcpSocket *socket) {
  QByteArray &buffer = _buffers[socket];
  buffer += socket->readAll();
  // One read may bring several requests or only part of one, so this goes on until the buffer
  // holds no complete request.
  for (;;) {
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    RecordedRequest request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    const QByteArray target = first.value(1);
    const int q = target.indexOf('?');
    request.path = q < 0 ? target : target.left(q);
    request.query = q < 0 ? QByteArray() : target.mid(q + 1);
    int length = 0;
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const int colon = line.indexOf(':');
      if (colon < 0) continue;
      request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
      if (line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
        length = line.mid(colon + 1).trimmed().toInt();
    }
    // With Content-Length 10 and 4 body bytes received, the buffer is 6 short. It is left
    // untouched, and the headers are parsed again at the next read.
    if (buffer.size() < headerEnd + 4 + length) return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    _requests.append(request);
    const CannedReply reply = _handler ? _handler(request) : CannedReply{};
    if (reply.hang) _hanging.append(socket);
    else write(socket, reply);
  }
}

void HttpRecorder::answerHanging(const CannedReply &reply) {
  while (!_hanging.isEmpty()) {
    QPointer<QTcpSocket> socket = _hanging.takeFirst();
    // The QPointer is null once the client has closed and the socket is deleted; such entries are
    // dropped and the next oldest is tried.
    if (!socket) continue;
    write(socket, reply);
    return;
  }
}

void HttpRecorder::write(QTcpSocket *socket, const CannedReply &reply) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
  for (const auto &[k, v] : reply.headers) out += k + ": " + v + "\r\n";
  // The exact length tells the client where the body ends, as the connection stays open.
  out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
  socket->write(out);
  socket->flush();
}
