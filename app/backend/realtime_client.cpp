#include "app/backend/realtime_client.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
#include <algorithm>

#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_socket.h"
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
  stopSocketThread();
  // Nothing of the client may run after it: a socket's thread still ending is waited for here.
  for (const QPointer<QThread> &ending : std::exchange(_endingThreads, {})) {
    if (!ending) continue;
    ending->wait();
    delete ending.data();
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
  stopSocketThread();
  for (RealtimeChannel *c : _channels) c->setState(RealtimeChannel::State::closed);
  if (was) Q_EMIT connectionChanged(false);
}

void RealtimeClient::startSocketThread() {
  if (_thread) return;
  _thread = std::make_unique<QThread>();
  _thread->setObjectName(QStringLiteral("realtime socket"));
  _socket = new RealtimeSocket;
  _socket->moveToThread(_thread.get());
  connect(_thread.get(), &QThread::finished, _socket, &QObject::deleteLater);
  // Queued: each reaches the client in the order the socket gave it, and none once the client is gone.
  connect(_socket, &RealtimeSocket::connected, this, [this](int opening) {
    if (opening == _opening) onConnected();
  }, Qt::QueuedConnection);
  connect(_socket, &RealtimeSocket::disconnected, this, [this](int opening) {
    if (opening == _opening) onDisconnected();
  }, Qt::QueuedConnection);
  connect(_socket, &RealtimeSocket::messageRead, this, &RealtimeClient::onMessage, Qt::QueuedConnection);
  _thread->start();
}

void RealtimeClient::stopSocketThread() {
  if (!_thread) return;
  ++_opening;
  _socket->disconnect(this);
  QMetaObject::invokeMethod(_socket, &RealtimeSocket::abort, Qt::QueuedConnection);
  _thread->quit();
  // Not waited for: the thread may still be reading a long row change (a tenth of a second and
  // more for a long note), and nothing it reads reaches the client any more. It deletes itself
  // once it has ended.
  QThread *ending = _thread.release();
  connect(ending, &QThread::finished, ending, &QObject::deleteLater);
  _endingThreads.removeAll(nullptr);
  _endingThreads.append(ending);
  _socket = nullptr;
}

void RealtimeClient::abortSocket() {
  ++_opening;
  if (_socket) QMetaObject::invokeMethod(_socket, &RealtimeSocket::abort, Qt::QueuedConnection);
}

void RealtimeClient::connectSocket() {
  if (_connected || _connecting) return;
  _connecting = true;
  startSocketThread();
  const int opening = ++_opening;
  QMetaObject::invokeMethod(_socket, [socket = _socket, url = _socketUrl, opening] { socket->open(url, opening); },
                            Qt::QueuedConnection);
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
    abortSocket();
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
  QMetaObject::invokeMethod(_socket, [socket = _socket, text = QString::fromStdString(jsonText(message))] { socket->sendText(text); },
                            Qt::QueuedConnection);
}

void RealtimeClient::onMessage(int opening, const std::shared_ptr<Json> &message) {
  if (opening != _opening || !message) return;
  // Taken out of the queued call, which would otherwise free a long message here when it ends;
  // the socket's thread let go of it when it handed it on.
  Json taken = std::move(*message);
  handleMessage(taken);
  // What is left of a long message is freed on a worker too.
  releaseInBackground(std::move(taken));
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
