#pragma once
// The realtime socket of the backend: one WebSocket to /realtime/v1/websocket carrying channel
// messages {"topic", "event", "payload", "ref", "join_ref"}. It sends a heartbeat every 25 s,
// reconnects after 1, 2, 5 and then every 10 s, rejoins its channels, and pushes a new access
// token to every joined channel. The socket itself runs on a thread of the client's own
// (RealtimeSocket), so a long row change is put together and read off the window's thread.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>

#include "engine/infra/json.h"

class Clock;
class ClockTimer;
class QThread;
class RealtimeChannel;
class RealtimeSocket;

class RealtimeClient : public QObject {
  Q_OBJECT
 public:
  static constexpr int heartbeatMs = 25'000;
  static constexpr int backoffMs[] = {1'000, 2'000, 5'000, 10'000};

  // `socketUrl`: ws(s)://host/realtime/v1/websocket?apikey=<key>&vsn=1.0.0.
  RealtimeClient(const QUrl &socketUrl, const QString &accessToken, Clock &clock, QObject *parent = nullptr);
  ~RealtimeClient() override;

  // The channel of that name, owned by this client; the same object while it lives.
  RealtimeChannel *channel(const QString &name);
  // Leaves the channel and deletes it; the socket closes with the last channel.
  void removeChannel(RealtimeChannel *channel);
  QList<RealtimeChannel *> channels() const { return _channels; }

  // The token sent with every join, pushed now to every joined channel.
  void setAccessToken(const QString &token);
  const QString &accessToken() const { return _accessToken; }

  bool isConnected() const { return _connected; }
  void disconnectSocket();

 Q_SIGNALS:
  void connectionChanged(bool connected);
  // The server ended a channel or refused to join it while `accessToken` was the token sent: it
  // may no longer hold, though it has not expired.
  void channelRefused(const QString &accessToken);

 private:
  friend class RealtimeChannel;
  void connectSocket();
  void send(const QString &topic, const QString &event, const Json &payload, const QString &joinRef = {});
  QString nextRef();
  // Starts the socket's thread when it is not running.
  void startSocketThread();
  // Stops the socket and its thread; nothing it still had reaches the client.
  void stopSocketThread();
  void abortSocket();
  void onConnected();
  void onDisconnected();
  void onMessage(int opening, const std::shared_ptr<Json> &message);
  void handleMessage(Json &message);
  void heartbeat();
  void scheduleReconnect();

  QUrl _socketUrl;
  QString _accessToken;
  Clock &_clock;
  std::unique_ptr<QThread> _thread;
  RealtimeSocket *_socket = nullptr;  // lives on _thread, deleted when it finishes
  // Threads of sockets closed before, until each has ended and deleted itself.
  QList<QPointer<QThread>> _endingThreads;
  // The socket's openings, counted: what an earlier one still delivers is dropped.
  int _opening = 0;
  std::unique_ptr<ClockTimer> _heartbeatTimer;
  std::unique_ptr<ClockTimer> _reconnectTimer;
  QList<RealtimeChannel *> _channels;
  bool _connected = false;
  bool _connecting = false;
  int _attempt = 0;
  uint64_t _ref = 0;
  QString _pendingHeartbeat;
};
