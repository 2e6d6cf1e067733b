/*
 * Keeps at most one QWebSocket and turns its Qt signals into signals that carry the opening number
 * passed to open().
 */
#include "app/backend/realtime_socket.h"

#include <QWebSocket>

void RealtimeSocket::open(const QUrl &url, int opening) {
  abort();
  _opening = opening;
  _socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  connect(_socket, &QWebSocket::connected, this, [this, opening] { Q_EMIT connected(opening); });
  connect(_socket, &QWebSocket::disconnected, this, [this, opening] { Q_EMIT disconnected(opening); });
  // A failed connection can raise both an error and a disconnect, so the receiver must bear more
  // than one disconnected for the same opening.
  connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, opening](QAbstractSocket::SocketError) { Q_EMIT disconnected(opening); });
  connect(_socket, &QWebSocket::textMessageReceived, this, &RealtimeSocket::onText);
  _socket->open(url);
}

void RealtimeSocket::sendText(const QString &text) {
  if (_socket) _socket->sendTextMessage(text);
}

void RealtimeSocket::abort() {
  if (!_socket) return;
  // The member is cleared and the signals are cut before the abort, so a disconnect raised by
  // aborting is not passed on.
  QWebSocket *socket = std::exchange(_socket, nullptr);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void RealtimeSocket::onText(const QString &text) {
  std::shared_ptr<Json> message;
  try {
    message = std::make_shared<Json>(parseJson(text.toStdString(), false));
  } catch (const std::exception &) {
    return;
  }
  Q_EMIT messageRead(_opening, std::move(message));
}
