/*
 * Runs a channel protocol over WebSockets: clients join topics, share presence and receive the row
 * changes that match their filters. An accepted socket becomes a Client, onMessage routes its
 * messages to the join, leave, token and presence handlers, and publish sends changes to
 * memberships whose user is in the audience. Everything walks the shared client list, so a send
 * that has to drop a client only marks it; the socket is aborted later from the event loop and
 * onClosed then erases the entry. Presence goes out through announce, which must run again
 * whenever a token, a tracked state or access to a note may have changed.
 */
#include "localbackend/realtime_hub.h"

#include <QSet>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include "engine/infra/clock.h"
#include "localbackend/auth_service.h"
#include "engine/infra/json_nesting.h"
#include "localbackend/rest_query.h"
#include "localbackend/schema.h"
#include "localbackend/table_store.h"

namespace localbackend {

namespace {

// Gives a row value the form in which a filter writes it: text without quotes, true as "true", 5
// as "5", null as "null".
QString valueText(const Json &v) {
  if (v.is_string()) return fromStd(v.get<std::string>());
  if (v.is_null()) return QStringLiteral("null");
  return fromStd(jsonText(v));
}

// The database's short type names, as change payloads list them.
const char *realtimeTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::uuid: return "uuid";
    case ColumnType::text: return "text";
    case ColumnType::boolean: return "bool";
    case ColumnType::integer: return "int8";
    case ColumnType::real: return "float8";
    case ColumnType::timestamp: return "timestamptz";
    case ColumnType::json: return "jsonb";
  }
  return "text";
}

// Secrets that can only be written are left out, so that not even their column names are listed.
// An unknown table gives an empty array.
Json realtimeColumnsOf(const QString &tableName) {
  Json columns = Json::array();
  if (const TableDef *table = Schema::backend().table(tableName))
    for (const ColumnDef &c : table->columns)
      if (c.access != ColumnAccess::writeOnlySecret)
        columns.push_back(Json{{"name", toStd(c.name)}, {"type", realtimeTypeName(c.type)}});
  return columns;
}

// The note whose channel the topic is ("realtime:note:<id>"), else empty.
QString noteOfTopic(const QString &topic) {
  // "realtime:" is 9 characters and "note:" 5, so "realtime:note:abc" gives "abc". A topic without
  // the first prefix is read the same way.
  const QString name = topic.startsWith(QLatin1String("realtime:")) ? topic.mid(9) : topic;
  return name.startsWith(QLatin1String("note:")) ? name.mid(5) : QString();
}

// Runs a handler of socket or timer events: a failure goes to the log, never into Qt.
template <typename Fn>
void guarded(Fn &&fn) {
  try {
    fn();
  } catch (const std::exception &error) {
    qWarning("localbackend: realtime: %s", error.what());
  }
}

// Numbers are compared as numbers when both sides parse: "10" is above "9", though as text it
// would sort before it. Anything else is compared as text, which orders timestamps correctly only
// when both are written in the same format.
int compareValues(const QString &a, const QString &b) {
  bool okA = false, okB = false;
  const double x = a.toDouble(&okA), y = b.toDouble(&okB);
  if (okA && okB) return x < y ? -1 : (x > y ? 1 : 0);
  return QString::compare(a, b);
}

}  // namespace

// Two clocks are at work. _clock drives the sweep and judges token expiry, while _connectionClock
// measures silence, stalls and the time a socket may stay without a user. Both timers repeat, and
// their handlers run guarded.
RealtimeHub::RealtimeHub(AuthService &auth, Clock &clock, Clock &connectionClock, QObject *parent)
    : QObject(parent), _auth(auth), _clock(clock), _connectionClock(connectionClock),
      _server(std::make_unique<QWebSocketServer>(QStringLiteral("localbackend"), QWebSocketServer::NonSecureMode)) {
  connect(_server.get(), &QWebSocketServer::newConnection, this, &RealtimeHub::onConnection);
  _sweepTimer = _clock.createTimer(this);
  _sweepTimer->setSingleShot(false);
  connect(_sweepTimer.get(), &ClockTimer::timeout, this, [this] { guarded([this] { sweep(); }); });
  _sweepTimer->start(sweepMs);
  _idleTimer = _connectionClock.createTimer(this);
  _idleTimer->setSingleShot(false);
  connect(_idleTimer.get(), &ClockTimer::timeout, this, [this] { guarded([this] { dropIdle(); }); });
  _idleTimer->start(sweepMs);
}

RealtimeHub::~RealtimeHub() { dropAll(); }

// Takes the socket from its former parent, so that the parent's end does not delete it during the
// handshake. It is recorded before the handshake starts, which makes sockets() count connections
// that have not become clients yet.
void RealtimeHub::accept(QTcpSocket *socket) {
  socket->setParent(nullptr);
  _accepted.emplace_back(socket);
  _server->handleConnection(socket);
}

int RealtimeHub::sockets() {
  // Sockets destroyed since the last call have left null pointers behind; they are removed here,
  // so the count is of living sockets.
  std::erase_if(_accepted, [](const QPointer<QTcpSocket> &socket) { return socket.isNull(); });
  return int(_accepted.size());
}

void RealtimeHub::onConnection() {
  while (QWebSocket *socket = _server->nextPendingConnection()) {
    // What the app sends is small: a larger frame or message drops the socket as soon as its
    // size is read, before its bytes are kept.
    socket->setMaxAllowedIncomingFrameSize(quint64(maxMessageBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(maxMessageBytes));
    auto client = std::make_unique<Client>();
    client->socket = socket;
    // Silence and stalls are counted from the moment of connection, so a socket that never sends
    // anything also times out.
    client->lastHeardMs = _connectionClock.monotonicMs();
    client->drainedMs = client->lastHeardMs;
    client->peer = socket->peerAddress().toString();
    // Sockets without a user are few per client: the oldest makes room for the newest, so that
    // nobody who opened many keeps a signed-in user out.
    int unbound = 0;
    // New clients are appended, so the list is in order of arrival and the first match is the
    // oldest.
    Client *oldest = nullptr;
    for (const auto &other : _clients)
      if (!other->dropped && other->userId.isEmpty() && other->peer == client->peer) {
        ++unbound;
        if (!oldest) oldest = other.get();
      }
    // The new socket is not in the list yet, so reaching the limit already means one must go. With
    // a limit of 3, the fourth socket pushes out the first.
    if (oldest && unbound >= unboundSocketsPerClient) drop(oldest);
    client->unboundTimer = _connectionClock.createTimer(this);
    client->unboundTimer->setSingleShot(true);
    // Clients of the newer protocol send and expect messages as arrays.
    client->arrays = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
    Client *raw = client.get();
    _clients.push_back(std::move(client));
    connect(socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString &text) {
      guarded([&] { onMessage(raw, text); });
    });
    connect(socket, &QWebSocket::disconnected, this, [this, raw] { onClosed(raw); });
    // Bytes that leave the buffer count as progress; stalled() measures from this moment.
    connect(socket, &QWebSocket::bytesWritten, this, [this, raw] { raw->drainedMs = _connectionClock.monotonicMs(); });
    // Fires once. A socket that has taken a user by then is left alone.
    connect(raw->unboundTimer.get(), &ClockTimer::timeout, this, [this, raw] {
      if (raw->userId.isEmpty()) drop(raw);
    });
    raw->unboundTimer->start(unboundSocketMs);
  }
}

void RealtimeHub::dropAll() {
  // The list is emptied before any socket is aborted, and each socket is disconnected from the hub
  // first, so onClosed does not run for these clients and no presence diffs go out while
  // everything is shut down.
  std::vector<std::unique_ptr<Client>> clients = std::move(_clients);
  _clients.clear();
  for (auto &client : clients) {
    if (!client->socket) continue;
    client->socket->disconnect(this);
    client->socket->abort();
    client->socket->deleteLater();
  }
}

// One Caller for each signed-in user, however many sockets or channels they have; the first
// membership found supplies it.
QList<Caller> RealtimeHub::watchers() const {
  QList<Caller> out;
  QSet<QString> seen;
  for (const auto &client : _clients)
    for (const Membership &m : client->memberships)
      if (m.caller.signedIn() && !seen.contains(m.caller.userId)) {
        seen.insert(m.caller.userId);
        out << m.caller;
      }
  return out;
}

void RealtimeHub::send(Client *client, const QString &topic, const QString &event, const Json &payload, const Json &ref,
                       const QString &joinRef) {
  if (!client->socket || client->dropped) return;
  Json message;
  // The array form has fixed places, so an absent join ref is sent as null there; the object form
  // leaves the key out.
  if (client->arrays) {
    message = Json::array({joinRef.isEmpty() ? Json() : Json(toStd(joinRef)), ref, toStd(topic), toStd(event), payload});
  } else {
    message = Json::object();
    message["topic"] = toStd(topic);
    message["event"] = toStd(event);
    message["payload"] = payload;
    message["ref"] = ref;
    if (!joinRef.isEmpty()) message["join_ref"] = toStd(joinRef);
  }
  const std::string text = jsonText(message);
  // The size is that of the encoded text in bytes. When mayQueue says no, the message is lost and
  // the client is already marked as dropped.
  if (mayQueue(client, qint64(text.size()))) client->socket->sendTextMessage(QString::fromStdString(text));
}

bool RealtimeHub::mayQueue(Client *client, qint64 bytes) {
  const qint64 waiting = client->socket->bytesToWrite();
  // The whole count is taken only for a socket that would hold more than a little.
  const bool crowding = waiting + bytes > unsentSlackBytes && _unsentPastBound && _unsentPastBound();
  // Either reason is enough to drop: this socket has been behind for too long, or _unsentPastBound
  // reports the bound passed and this message would add to it.
  if (!stalled(client) && !crowding) return true;
  drop(client);
  return false;
}

bool RealtimeHub::stalled(Client *client) {
  const int64_t now = _connectionClock.monotonicMs();
  // Nearly nothing waits: the client is not behind, however long ago it last had to take something.
  if (client->socket->bytesToWrite() <= unsentSlackBytes) client->drainedMs = now;
  // Both must hold: much is waiting and nothing has moved for stalledMs. A slow client that still
  // takes bytes keeps renewing drainedMs and stays.
  return client->socket->bytesToWrite() > unsentPerSocketBytes && now - client->drainedMs >= stalledMs;
}

void RealtimeHub::drop(Client *client) {
  // Aborted once the walk over the clients that sends is done; nothing more goes to it meanwhile.
  // Closing would wait behind what the client does not take.
  client->dropped = true;
  // The lambda holds the socket and not the client, because the client may be erased before the
  // queued call runs. The abort then leads to onClosed, which removes the entry.
  QMetaObject::invokeMethod(this, [socket = client->socket] {
    if (socket) socket->abort();
  }, Qt::QueuedConnection);
}

void RealtimeHub::dropIdle() {
  const int64_t now = _connectionClock.monotonicMs();
  // Any message renews lastHeardMs, heartbeats included. Walking the list here is possible because
  // drop only marks and does not erase.
  for (const auto &client : _clients)
    if (client->socket && !client->dropped && (now - client->lastHeardMs >= idleTimeoutMs || stalled(client.get())))
      drop(client.get());
}

// Leaves out the asking socket and those already marked as dropped, so the result is the number of
// other sockets the user holds.
int RealtimeHub::socketsOf(const QString &userId, const Client *except) const {
  int count = 0;
  for (const auto &client : _clients) count += client.get() != except && !client->dropped && client->userId == userId;
  return count;
}

void RealtimeHub::reply(Client *client, const QString &topic, const QString &ref, const QString &joinRef,
                        const QString &status, const Json &response) {
  Json payload = Json::object();
  payload["status"] = toStd(status);
  payload["response"] = response;
  send(client, topic, QStringLiteral("phx_reply"), payload, ref.isEmpty() ? Json() : Json(toStd(ref)), joinRef);
}

// Has three outcomes: a signed-in caller, an empty Caller for nobody, or no value when the token
// must be refused. Callers have to tell the last two apart: nobody may still join a channel, a
// refused token may not. The two-dot test picks out tokens of three parts, the shape of a signed
// token.
std::optional<Caller> RealtimeHub::callerOfToken(const QString &token) const {
  if (token.isEmpty()) return Caller{};
  if (auto caller = _auth.callerOf(token.toUtf8())) {
    // A two-factor account that has not passed its second factor sees nothing yet.
    if (caller->secondFactorPending) return std::nullopt;
    return caller;
  }
  // Not a user's token: the public key reads as nobody, anything else is refused.
  if (token.count(QLatin1Char('.')) != 2) return Caller{};
  return std::nullopt;
}

void RealtimeHub::onMessage(Client *client, const QString &text) {
  // Set before the text is checked, so even a message that is then ignored shows that the client
  // is alive.
  client->lastHeardMs = _connectionClock.monotonicMs();
  // Too deep to read safely: dropped like any other message that is not in the protocol.
  if (jsonNestsDeeperThan(text.toUtf8())) return;
  Json message = parseJson(text.toStdString(), false);
  // One message in array form switches all later answers to arrays, even when the connection URL
  // did not ask for that version.
  if (message.is_array() && message.size() == 5) {
    // [join_ref, ref, topic, event, payload]
    client->arrays = true;
    message = Json{{"join_ref", message[0]}, {"ref", message[1]}, {"topic", message[2]}, {"event", message[3]}, {"payload", message[4]}};
  }
  if (!message.is_object()) return;
  const QString topic = jsonString(message, "topic");
  const QString event = jsonString(message, "event");
  const QString ref = jsonString(message, "ref");
  const QString joinRef = jsonString(message, "join_ref");
  const Json payload = message.value("payload", Json::object());
  // Messages about the connection itself, which belong to no joined channel and so are answered
  // before the membership lookup.
  if (topic == QLatin1String("phoenix")) {
    if (event == QLatin1String("heartbeat")) reply(client, topic, ref, {}, QStringLiteral("ok"), Json::object());
    return;
  }
  // Has to come before the lookup as well, since a topic joined for the first time has no
  // membership yet.
  if (event == QLatin1String("phx_join")) return join(client, topic, payload, ref, joinRef);
  Membership *membership = nullptr;
  for (Membership &m : client->memberships)
    if (m.topic == topic) membership = &m;
  if (!membership) {
    reply(client, topic, ref, joinRef, QStringLiteral("error"), Json{{"reason", "unmatched topic"}});
    return;
  }
  if (event == QLatin1String("phx_leave")) return leave(client, topic, ref);
  if (event == QLatin1String("access_token")) return takeToken(client, *membership, jsonString(payload, "access_token"));
  if (event == QLatin1String("presence")) {
    presence(*membership, payload);
    reply(client, topic, ref, membership->joinRef, QStringLiteral("ok"), Json::object());
    return;
  }
  // Any other event on a joined topic is acknowledged but has no effect; it is not passed on to
  // other members.
  reply(client, topic, ref, joinRef, QStringLiteral("ok"), Json::object());
}

// Makes the caller the user of the whole socket. The topics are collected before any channel ends,
// because endChannel changes the list being walked and would leave `except` pointing at a moved
// entry. Channels that remain and have a user get the fresh Caller; anonymous ones stay anonymous.
void RealtimeHub::bindUser(Client *client, const Caller &caller, const QString &token, const Membership *except) {
  // Channels of an earlier user of the socket read as nobody's any longer: they end.
  QStringList earlier;
  for (const Membership &m : client->memberships)
    if (&m != except && m.caller.signedIn() && m.caller.userId != caller.userId) earlier << m.topic;
  for (const QString &topic : earlier) endChannel(client, topic);
  client->token = token;
  client->tokenExpiresAt = caller.tokenExpiresAt;
  client->userId = caller.userId;
  for (Membership &m : client->memberships)
    if (m.caller.signedIn()) m.caller = caller;
}

// Counts memberships over all sockets, so the same topic joined on two sockets takes two places.
int RealtimeHub::channelsOf(const QString &userId) const {
  int count = 0;
  for (const auto &client : _clients)
    for (const Membership &m : client->memberships) count += m.caller.userId == userId;
  return count;
}

void RealtimeHub::takeToken(Client *client, Membership &membership, const QString &token) {
  const auto caller = callerOfToken(token);
  // A token that is no longer good, or that would take its user past their channels, ends the
  // channel.
  if (!caller) return endChannel(client, membership.topic);
  if (caller->signedIn()) {
    // A channel that already belongs to this user is in the count, so renewing its token needs no
    // free place. Likewise the socket limit below matters only when the socket changes its user.
    const bool counted = membership.caller.userId == caller->userId;
    if (!counted && channelsOf(caller->userId) >= channelsPerUser) return endChannel(client, membership.topic);
    if (client->userId != caller->userId && socketsOf(caller->userId, client) >= socketsPerAccount)
      return endChannel(client, membership.topic);
    // Copied because `membership` is a reference into the list, which bindUser may change.
    const QString topic = membership.topic;
    bindUser(client, *caller, token, &membership);
    // Ending other channels moved the list: the membership is found again.
    for (Membership &m : client->memberships)
      if (m.topic == topic) {
        m.caller = *caller;
        announce(m);
      }
    return;
  }
  // Without a user only this channel changes hands; the socket's token and user stay. announce
  // then moves the presence from the user id to the anonymous key, or withdraws it where nobody
  // may look.
  membership.caller = *caller;
  announce(membership);
}

// Everything that can refuse comes before the first change to the client: a refused join leaves an
// earlier membership of the same topic, the socket's user and its token as they were.
void RealtimeHub::join(Client *client, const QString &topic, const Json &payload, const QString &ref, const QString &joinRef) {
  const QString token = jsonString(payload, "access_token");
  const auto caller = callerOfToken(token);
  // A client that sends no join ref gets its message ref used in that place, and later events on
  // the channel carry it.
  const QString answerRef = joinRef.isEmpty() ? ref : joinRef;
  const auto refuse = [&](const QString &reason) {
    reply(client, topic, ref, answerRef, QStringLiteral("error"), Json{{"reason", toStd(reason)}});
  };
  if (!caller) return refuse(QStringLiteral("Invalid token"));

  Membership membership;
  membership.topic = topic;
  membership.joinRef = answerRef;
  membership.caller = *caller;
  membership.anonymousKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const Json config = payload.value("config", Json::object());
  Json answered = Json::array();
  const Json changes = config.is_object() ? config.value("postgres_changes", Json::array()) : Json::array();
  for (const Json &c : changes.is_array() ? changes : Json::array()) {
    if (!c.is_object()) continue;
    ChangeFilter f;
    // Ids are unique across the hub. The client learns them from the reply and publish names them
    // again in "ids", which ties a change to the filters it matched.
    f.id = ++_filterId;
    f.event = jsonString(c, "event", QStringLiteral("*"));
    f.schema = jsonString(c, "schema", QStringLiteral("public"));
    f.table = jsonString(c, "table");
    const QString filter = jsonString(c, "filter");
    if (filter.size() > filterChars) return refuse(QStringLiteral("filter too long"));
    if (!filter.isEmpty()) {
      // "column=op.value"
      const int eq = filter.indexOf(QLatin1Char('='));
      // The dot is sought only after the first "=", and the value keeps all that follows it.
      // "folder_id=eq.a=b" has "=" at 9 and the dot at 12, which gives column "folder_id",
      // operator "eq" and value "a=b".
      const int dot = filter.indexOf(QLatin1Char('.'), eq + 1);
      if (eq <= 0 || dot < 0) return refuse(QStringLiteral("invalid filter: ") + filter);
      f.column = filter.left(eq);
      f.op = filter.mid(eq + 1, dot - eq - 1);
      f.value = filter.mid(dot + 1);
    }
    if (f.op == QLatin1String("in")) {
      // Read here once, so that a change is matched by a lookup, whatever the list holds.
      QString list = f.value;
      if (list.startsWith(QLatin1Char('('))) list = list.mid(1, list.size() - 2);
      const QStringList items = splitTopLevel(list);
      if (items.size() > filterListItems) return refuse(QStringLiteral("filter lists too many values"));
      // Folded here and again in matches, which makes the lookup ignore letter case; the two must
      // stay alike.
      for (const QString &item : items) f.listed.insert(unquote(item).toCaseFolded());
    }
    membership.filters << f;
    Json entry = Json::object();
    entry["id"] = f.id;
    entry["event"] = toStd(f.event);
    entry["schema"] = toStd(f.schema);
    entry["table"] = toStd(f.table);
    if (!filter.isEmpty()) entry["filter"] = toStd(filter);
    answered.push_back(entry);
  }

  // A second join of the same topic replaces the first, so it takes no further place.
  const Membership *replaced = nullptr;
  for (const Membership &m : client->memberships)
    if (m.topic == topic) replaced = &m;
  // At the limit, joining a topic again still passes, since the old membership is taken off the
  // count; a new topic is refused.
  if (client->memberships.size() - (replaced ? 1 : 0) >= channelsPerSocket)
    return refuse(QStringLiteral("Too many channels on this connection"));
  if (caller->signedIn()) {
    const bool counted = replaced && replaced->caller.userId == caller->userId;
    if (channelsOf(caller->userId) - (counted ? 1 : 0) >= channelsPerUser)
      return refuse(QStringLiteral("Too many channels for this user"));
    if (client->userId != caller->userId && socketsOf(caller->userId, client) >= socketsPerAccount)
      return refuse(QStringLiteral("Too many connections for this user"));
    // Can end channels, the replaced one included when it had another user, so `replaced` must not
    // be used after this line.
    bindUser(client, *caller, token, nullptr);
  }
  // The old presence is withdrawn while its membership still exists; removing the membership first
  // would leave it standing on the screens of others.
  for (Membership &m : client->memberships)
    if (m.topic == topic) untrack(m);
  client->memberships.removeIf([&](const Membership &m) { return m.topic == topic; });
  client->memberships.append(membership);
  reply(client, topic, ref, membership.joinRef, QStringLiteral("ok"), Json{{"postgres_changes", answered}});

  // Who is here already, for those who may see it.
  Json state = Json::object();
  // Built from what was shown to others, not from what clients tracked, so a presence that is
  // hidden stays hidden here too. A user present through two sockets appears as one key with two
  // metas. Whoever may not look gets an empty state.
  if (seesPresence(membership))
    for (const auto &other : _clients)
      for (const Membership &m : other->memberships)
        if (m.topic == topic && m.shown) {
          Json &entry = state[toStd(m.shown->first)];
          if (!entry.is_object()) entry = Json{{"metas", Json::array()}};
          entry["metas"].push_back(m.shown->second);
        }
  send(client, topic, QStringLiteral("presence_state"), state, Json(), membership.joinRef);
}

void RealtimeHub::leave(Client *client, const QString &topic, const QString &ref) {
  QString joinRef;
  for (Membership &m : client->memberships)
    if (m.topic == topic) {
      // Kept before the removal, because both messages below still need it. The reply answers the
      // request, and phx_close then ends the channel.
      joinRef = m.joinRef;
      untrack(m);
    }
  client->memberships.removeIf([&](const Membership &m) { return m.topic == topic; });
  reply(client, topic, ref, joinRef, QStringLiteral("ok"), Json::object());
  send(client, topic, QStringLiteral("phx_close"), Json::object(), ref.isEmpty() ? Json() : Json(toStd(ref)), joinRef);
}

void RealtimeHub::presence(Membership &membership, const Json &payload) {
  const QString event = jsonString(payload, "event");
  if (event == QLatin1String("untrack")) {
    untrack(membership);
    return;
  }
  if (event != QLatin1String("track")) return;
  Json meta = payload.value("payload", Json::object());
  if (!meta.is_object()) meta = Json::object();
  // Each track gets a new number, replacing any the client sent. announce compares it to see
  // whether there is something new to show.
  meta["phx_ref"] = toStd(QString::number(++_presenceRef));
  membership.tracked = meta;
  announce(membership);
}

// Brings what others see in line with what is tracked and allowed now. `tracked` is what the
// client asked to show, `shown` is what was last sent out. Calling it again without a change sends
// nothing, so callers may run it over all memberships whenever access may have changed.
void RealtimeHub::announce(Membership &membership) {
  if (!membership.tracked && !membership.shown) return;
  const bool sees = membership.tracked && seesPresence(membership);
  // Others know a presence by the user of the token, never by a key or name the client chose.
  const QString key = membership.caller.signedIn() ? membership.caller.userId : membership.anonymousKey;
  if (sees && membership.shown && membership.shown->first == key &&
      membership.shown->second.value("phx_ref", Json()) == membership.tracked->value("phx_ref", Json()))
    return;
  if (!sees && !membership.shown) return;
  // What was shown before leaves in the same diff in which its replacement joins.
  Json joins = Json::object(), leaves = Json::object();
  if (membership.shown) leaves[toStd(membership.shown->first)] = Json{{"metas", Json::array({membership.shown->second})}};
  membership.shown.reset();
  if (sees) {
    Json meta = *membership.tracked;
    // Overwrites a name the client may have put in its payload; without a user it is empty.
    meta["name"] = membership.caller.signedIn() && _viewerName ? toStd(_viewerName(membership.caller)) : std::string();
    joins[toStd(key)] = Json{{"metas", Json::array({meta})}};
    membership.shown = std::make_pair(key, std::move(meta));
  }
  broadcastDiff(membership.topic, joins, leaves);
}

void RealtimeHub::untrack(Membership &membership) {
  // With nothing tracked, announce sends only the leave, and only if something had been shown.
  membership.tracked.reset();
  announce(membership);
}

// The membership that caused the diff receives it as well. The right to see presence is asked anew
// for each receiver.
void RealtimeHub::broadcastDiff(const QString &topic, const Json &joins, const Json &leaves) {
  const Json diff = Json{{"joins", joins}, {"leaves", leaves}};
  for (const auto &client : _clients)
    for (const Membership &m : client->memberships)
      if (m.topic == topic && seesPresence(m)) send(client.get(), topic, QStringLiteral("presence_diff"), diff, Json(), m.joinRef);
}

// Topics that are not about a note are open to everyone, anonymous members included. For a note
// the caller must be signed in and able to read it; as long as no _mayReadNote is set, nobody sees
// presence there.
bool RealtimeHub::seesPresence(const Membership &membership) const {
  const QString note = noteOfTopic(membership.topic);
  if (note.isEmpty()) return true;
  return membership.caller.signedIn() && _mayReadNote && _mayReadNote(membership.caller, note);
}

// The error goes out while the membership still exists, since it carries its join ref. Afterwards
// pointers and references into the client's memberships no longer hold.
void RealtimeHub::endChannel(Client *client, const QString &topic) {
  for (Membership &m : client->memberships)
    if (m.topic == topic) {
      send(client, topic, QStringLiteral("phx_error"), Json::object(), Json(), m.joinRef);
      untrack(m);
    }
  client->memberships.removeIf([&](const Membership &m) { return m.topic == topic; });
}

// Only channels with a user end. The socket stays open and its anonymous channels continue, so the
// client can join again with a new token.
void RealtimeHub::endSignedIn(Client *client) {
  QStringList topics;
  for (const Membership &m : client->memberships)
    if (m.caller.signedIn()) topics << m.topic;
  for (const QString &topic : topics) endChannel(client, topic);
  client->token.clear();
  client->tokenExpiresAt = 0;
  client->userId.clear();
}

void RealtimeHub::revalidate() {
  // Collected first: ending a channel sends to the others while the lists are walked.
  QList<Client *> ended;
  for (const auto &client : _clients) {
    const auto signedIn = std::find_if(client->memberships.cbegin(), client->memberships.cend(),
                                       [](const Membership &m) { return m.caller.signedIn(); });
    if (signedIn == client->memberships.cend()) continue;
    // The token is judged again each time, so a user who may no longer connect loses the channels
    // here. When it still holds, bindUser stores the freshly read Caller in the memberships.
    const auto caller = callerOfToken(client->token);
    if (!caller || caller->userId != signedIn->caller.userId) ended << client.get();
    else bindUser(client.get(), *caller, client->token, nullptr);
  }
  for (Client *client : ended) endSignedIn(client);
  // Runs for all clients, because access to a note can change without any token changing; a
  // presence is shown or withdrawn accordingly.
  for (const auto &client : _clients)
    for (Membership &m : client->memberships) announce(m);
}

void RealtimeHub::sweep() { revalidate(); }

void RealtimeHub::onClosed(Client *client) {
  // The memberships are copied and the client erased before the presences are withdrawn, so the
  // diffs go only to those who remain. `client` is gone after the erase and must not be used below
  // it.
  QList<Membership> gone = client->memberships;
  client->memberships.clear();
  if (client->socket) client->socket->deleteLater();
  std::erase_if(_clients, [client](const std::unique_ptr<Client> &c) { return c.get() == client; });
  for (Membership &m : gone) untrack(m);
}

bool RealtimeHub::matches(const ChangeFilter &filter, const RowChange &change) {
  if (filter.schema != QLatin1String("public") && filter.schema != QLatin1String("*")) return false;
  if (filter.table != change.table && filter.table != QLatin1String("*")) return false;
  if (filter.event != QLatin1String("*") && filter.event != change.type) return false;
  if (filter.column.isEmpty()) return true;
  // A deleted row has its values in the old record only, so filters on a DELETE are tested against
  // that.
  const Json &row = change.type == QLatin1String("DELETE") ? change.oldRecord : change.record;
  // A column the record does not carry matches nothing, not even with "neq".
  if (!row.contains(toStd(filter.column))) return false;
  const QString actual = valueText(row[toStd(filter.column)]);
  if (filter.op == QLatin1String("in")) return filter.listed.contains(actual.toCaseFolded());
  // Equality ignores letter case and compares text, so "1.0" does not equal "1"; the ordering
  // operators go through compareValues, where the two are equal. An operator not listed below
  // matches no row.
  const int cmp = filter.op == QLatin1String("eq") || filter.op == QLatin1String("neq")
                      ? actual.compare(filter.value, Qt::CaseInsensitive)
                      : compareValues(actual, filter.value);
  if (filter.op == QLatin1String("eq")) return cmp == 0;
  if (filter.op == QLatin1String("neq")) return cmp != 0;
  if (filter.op == QLatin1String("gt")) return cmp > 0;
  if (filter.op == QLatin1String("gte")) return cmp >= 0;
  if (filter.op == QLatin1String("lt")) return cmp < 0;
  if (filter.op == QLatin1String("lte")) return cmp <= 0;
  return false;
}

void RealtimeHub::publish(const RowChange &change) {
  // Nothing goes out on a channel whose token has expired since it was last checked; a session
  // that ended was told at once (revalidate).
  const int64_t now = _clock.now().micros() / 1'000'000;
  QList<Client *> expired;
  for (const auto &client : _clients)
    if (!client->token.isEmpty() && now >= client->tokenExpiresAt) expired << client.get();
  for (Client *client : expired) endSignedIn(client);
  // Done before the change goes out, so that a presence which the change has hidden or opened is
  // settled first.
  for (const auto &client : _clients)
    for (Membership &m : client->memberships) announce(m);
  for (const auto &client : _clients) {
    for (const Membership &m : client->memberships) {
      // Row changes go only to signed-in members named in the audience; a filter narrows that down
      // and cannot widen it.
      if (!m.caller.signedIn() || !change.audience.contains(m.caller.userId)) continue;
      // One message per channel however many filters match: if filters 4 and 7 do, it is sent once
      // with ids [4,7]. Without a match nothing is sent.
      Json ids = Json::array();
      for (const ChangeFilter &f : m.filters)
        if (matches(f, change)) ids.push_back(f.id);
      if (ids.empty()) continue;
      Json data = Json::object();
      data["schema"] = "public";
      data["table"] = toStd(change.table);
      data["columns"] = realtimeColumnsOf(change.table);
      data["commit_timestamp"] = toStd(change.commitTimestamp);
      data["type"] = toStd(change.type);
      data["record"] = change.record;
      data["old_record"] = change.oldRecord;
      data["errors"] = nullptr;
      send(client.get(), m.topic, QStringLiteral("postgres_changes"), Json{{"data", data}, {"ids", ids}}, Json(), m.joinRef);
    }
  }
}

}  // namespace localbackend
