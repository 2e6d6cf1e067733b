#pragma once
// The realtime client's WebSocket, on a thread of its own: a row change carries the whole row, a
// long note's content with it, and putting such a message together and reading it would hold the
// window's thread. Opened, written and aborted by queued calls from the client; every text message
// is read here and handed on, in the order it came, with the number of the opening it came through
// (the client drops what an earlier opening still delivers).
#include <QObject>
#include <QUrl>
#include <memory>

#include "engine/infra/json.h"

class QWebSocket;

class RealtimeSocket : public QObject {
  Q_OBJECT
 public:
  // Each open replaces the socket before it.
  void open(const QUrl &url, int opening);
  void sendText(const QString &text);
  void abort();

 Q_SIGNALS:
  void connected(int opening);
  // Closed, or failed to open.
  void disconnected(int opening);
  // A message that cannot be read is dropped.
  void messageRead(int opening, std::shared_ptr<Json> message);

 private:
  void onText(const QString &text);

  QWebSocket *_socket = nullptr;
  int _opening = 0;
};
