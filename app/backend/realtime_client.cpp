#include "app/backend/realtime_client.h"

#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QPointer>
#include <QWebSocket>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <atomic>

#include "app/backend/realtime_channel.h"
#include "engine/infra/clock.h"
#include "engine/infra/release_in_background.h"

Q_LOGGING_CATEGORY(lcRealtime, "backend.realtime")

RealtimeClient::RealtimeClient(const QUrl &socketUrl, const QString &accessToken, Clock &clock, QObject *parent)
    : QObject(parent), _socketUrl(socketUrl), _accessToken(accessToken), _clock(clock) {
  _heartbeatTimer = _clock.createTimer(this);
  _heartbeatTimer->setSingleShot(false);
  connect(_heartbeatTimer.get(), &ClockTimer::timeout, this, &RealtimeClient::heartbeat);
  _reconnectTimer = _clock.createTimer(this);
  _reconnectTimer->setSingleShot(true);
  connect(_reconnectTimer.get(), &ClockTimer::timeout, this, &RealtimeClient::connectSocket);
}

RealtimeClient::~RealtimeClient() {
  if (_socket) {
    _socket->disconnect(this);
    _socket->abort();
  }
  qDeleteAll(_channels);
}

RealtimeChannel *RealtimeClient::channel(const QString &name) {
  for (RealtimeChannel *c : _channels)
    if (c->name() == name) return c;
  auto *c = new RealtimeChannel(*this, name);
  _channels.append(c);
  return c;
}

void RealtimeClient::removeChannel(RealtimeChannel *channel) {
  if (!channel || !_channels.contains(channel)) return;
  _channels.removeAll(channel);
  if (channel->_state == RealtimeChannel::State::joined && _connected)
    send(channel->topic(), QStringLiteral("phx_leave"), Json::object(), channel->_joinRef);
  channel->_wanted = false;
  channel->deleteLater();
  if (_channels.isEmpty()) disconnectSocket();
}

void RealtimeClient::setAccessToken(const QString &token) {
  _accessToken = token;
  if (!_connected) return;
  for (RealtimeChannel *c : _channels) {
    if (c->_state != RealtimeChannel::State::joined) continue;
    Json payload = Json::object();
    payload["access_token"] = toStd(token);
    send(c->topic(), QStringLiteral("access_token"), payload, c->_joinRef);
  }
}

void RealtimeClient::disconnectSocket() {
  _reconnectTimer->stop();
  _heartbeatTimer->stop();
  _pendingHeartbeat.clear();
  _attempt = 0;
  _connecting = false;
  const bool was = _connected;
  _connected = false;
  if (_socket) {
    _socket->disconnect(this);
    _socket->abort();
    _socket.release()->deleteLater();
  }
  for (RealtimeChannel *c : _channels) c->setState(RealtimeChannel::State::closed);
  if (was) Q_EMIT connectionChanged(false);
}

void RealtimeClient::connectSocket() {
  if (_connected || _connecting) return;
  _connecting = true;
  if (_socket) {
    _socket->disconnect(this);
    _socket.release()->deleteLater();
  }
  _socket = std::make_unique<QWebSocket>();
  connect(_socket.get(), &QWebSocket::connected, this, &RealtimeClient::onConnected);
  connect(_socket.get(), &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
  connect(_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) { onDisconnected(); });
  connect(_socket.get(), &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);
  _socket->open(_socketUrl);
}

void RealtimeClient::onConnected() {
  _connecting = false;
  _connected = true;
  _attempt = 0;
  _pendingHeartbeat.clear();
  _heartbeatTimer->start(heartbeatMs);
  Q_EMIT connectionChanged(true);
  for (RealtimeChannel *c : _channels)
    if (c->_wanted) c->sendJoin();
}

void RealtimeClient::onDisconnected() {
  const bool was = _connected;
  _connected = false;
  _connecting = false;
  _heartbeatTimer->stop();
  _pendingHeartbeat.clear();
  for (RealtimeChannel *c : _channels)
    if (c->_wanted) c->setState(RealtimeChannel::State::joining);
  if (was) Q_EMIT connectionChanged(false);
  scheduleReconnect();
}

void RealtimeClient::scheduleReconnect() {
  const bool wanted = std::any_of(_channels.begin(), _channels.end(), [](RealtimeChannel *c) { return c->_wanted; });
  if (!wanted || _reconnectTimer->isActive()) return;
  const int index = std::min<int>(_attempt, int(std::size(backoffMs)) - 1);
  ++_attempt;
  qCDebug(lcRealtime) << "Realtime: opnieuw verbinden over" << backoffMs[index] << "ms";
  _reconnectTimer->start(backoffMs[index]);
}

void RealtimeClient::heartbeat() {
  if (!_connected) return;
  if (!_pendingHeartbeat.isEmpty()) {
    // The previous heartbeat went unanswered: the connection is dead even if the socket says not.
    qCInfo(lcRealtime) << "Realtime: geen antwoord op hartslag, opnieuw verbinden";
    if (_socket) _socket->abort();
    onDisconnected();
    return;
  }
  _pendingHeartbeat = nextRef();
  send(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), Json::object(), {});
}

QString RealtimeClient::nextRef() { return QString::number(++_ref); }

void RealtimeClient::send(const QString &topic, const QString &event, const Json &payload, const QString &joinRef) {
  if (!_socket || !_connected) return;
  Json message = Json::object();
  message["topic"] = toStd(topic);
  message["event"] = toStd(event);
  message["payload"] = payload;
  // The heartbeat took its ref already; every other message gets the next one.
  message["ref"] = toStd(event == QLatin1String("heartbeat") ? _pendingHeartbeat
                         : event == QLatin1String("phx_join") ? joinRef
                                                              : nextRef());
  if (!joinRef.isEmpty()) message["join_ref"] = toStd(joinRef);
  _socket->sendTextMessage(QString::fromStdString(jsonText(message)));
}

// A message read on a worker: set there, then marked ready.
struct RealtimeClient::Arriving {
  std::shared_ptr<Json> message;
  std::atomic<bool> ready = false;
};

namespace realtime_client {

// A row change carries the whole row, a long note's content with it: reading that here would
// hold the window for a good part of a second, so a message this long is read on a worker.
constexpr qsizetype kReadApartChars = 256 * 1024;

Json readMessage(const QString &text) {
  try {
    return parseJson(text.toStdString(), false);
  } catch (const std::exception &) {
    return Json();
  }
}

}  // namespace realtime_client

void RealtimeClient::onMessage(const QString &text) {
  using realtime_client::kReadApartChars;
  if (_arriving.empty() && text.size() < kReadApartChars) {
    Json message = realtime_client::readMessage(text);
    handleMessage(message);
    return;
  }
  auto arriving = std::make_shared<Arriving>();
  _arriving.push_back(arriving);
  if (text.size() < kReadApartChars) {
    // Read now, handed on after the long one before it.
    arriving->message = std::make_shared<Json>(realtime_client::readMessage(text));
    arriving->ready = true;
    return;
  }
  auto *watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
    watcher->deleteLater();
    deliverArrived();
  });
  watcher->setFuture(QtConcurrent::run([text, arriving] {
    arriving->message = std::make_shared<Json>(realtime_client::readMessage(text));
    arriving->ready.store(true, std::memory_order_release);
  }));
}

void RealtimeClient::deliverArrived() {
  QPointer<RealtimeClient> self(this);
  while (self && !_arriving.empty() && _arriving.front()->ready.load(std::memory_order_acquire)) {
    std::shared_ptr<Json> message = std::move(_arriving.front()->message);
    _arriving.pop_front();
    handleMessage(*message);
    // What is left of a long message is freed on a worker too.
    releaseInBackground(std::move(message));
  }
}

void RealtimeClient::handleMessage(Json &message) {
  if (!message.is_object()) return;
  const QString topic = jsonString(message, "topic");
  const QString event = jsonString(message, "event");
  const QString ref = jsonString(message, "ref");
  // Read in place: a row change carries the whole note, which a copy would walk again.
  Json noPayload = Json::object();
  const auto payloadAt = message.find("payload");
  Json &payload = payloadAt != message.end() ? *payloadAt : noPayload;
  if (topic == QLatin1String("phoenix")) {
    if (event == QLatin1String("phx_reply") && ref == _pendingHeartbeat) _pendingHeartbeat.clear();
    return;
  }
  for (RealtimeChannel *c : _channels) {
    if (c->topic() != topic) continue;
    const QString joinRef = jsonString(message, "join_ref");
    // Messages of an earlier join of the same topic belong to nobody now.
    if (!joinRef.isEmpty() && joinRef != c->_joinRef) return;
    c->handle(event, payload, ref);
    return;
  }
}
