#include "localbackend/realtime_hub.h"

#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketServer>

#include "localbackend/auth_service.h"
#include "engine/infra/json_nesting.h"
#include "localbackend/rest_query.h"
#include "localbackend/schema.h"
#include "localbackend/table_store.h"

namespace localbackend {

namespace {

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

Json realtimeColumnsOf(const QString &tableName) {
  Json columns = Json::array();
  if (const TableDef *table = Schema::backend().table(tableName))
    for (const ColumnDef &c : table->columns)
      if (c.access != ColumnAccess::writeOnlySecret)
        columns.push_back(Json{{"name", toStd(c.name)}, {"type", realtimeTypeName(c.type)}});
  return columns;
}

int compareValues(const QString &a, const QString &b) {
  bool okA = false, okB = false;
  const double x = a.toDouble(&okA), y = b.toDouble(&okB);
  if (okA && okB) return x < y ? -1 : (x > y ? 1 : 0);
  return QString::compare(a, b);
}

}  // namespace

RealtimeHub::RealtimeHub(AuthService &auth, QObject *parent)
    : QObject(parent), _auth(auth),
      _server(std::make_unique<QWebSocketServer>(QStringLiteral("localbackend"), QWebSocketServer::NonSecureMode)) {
  connect(_server.get(), &QWebSocketServer::newConnection, this, &RealtimeHub::onConnection);
}

RealtimeHub::~RealtimeHub() { dropAll(); }

void RealtimeHub::accept(QTcpSocket *socket) {
  socket->setParent(nullptr);
  _server->handleConnection(socket);
}

void RealtimeHub::onConnection() {
  while (QWebSocket *socket = _server->nextPendingConnection()) {
    auto client = std::make_unique<Client>();
    client->socket = socket;
    // Clients of the newer protocol send and expect messages as arrays.
    client->arrays = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("vsn")) == QLatin1String("2.0.0");
    Client *raw = client.get();
    _clients.push_back(std::move(client));
    connect(socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString &text) { onMessage(raw, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, raw] { onClosed(raw); });
  }
}

void RealtimeHub::dropAll() {
  std::vector<std::unique_ptr<Client>> clients = std::move(_clients);
  _clients.clear();
  for (auto &client : clients) {
    if (!client->socket) continue;
    client->socket->disconnect(this);
    client->socket->abort();
    client->socket->deleteLater();
  }
}

QList<Caller> RealtimeHub::watchers() const {
  QList<Caller> out;
  for (const auto &client : _clients)
    for (const Membership &m : client->memberships)
      if (m.caller.signedIn()) out << m.caller;
  return out;
}

void RealtimeHub::send(Client *client, const QString &topic, const QString &event, const Json &payload, const Json &ref,
                       const QString &joinRef) {
  if (!client->socket) return;
  Json message;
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
  client->socket->sendTextMessage(QString::fromStdString(jsonText(message)));
}

void RealtimeHub::reply(Client *client, const QString &topic, const QString &ref, const QString &joinRef,
                        const QString &status, const Json &response) {
  Json payload = Json::object();
  payload["status"] = toStd(status);
  payload["response"] = response;
  send(client, topic, QStringLiteral("phx_reply"), payload, ref.isEmpty() ? Json() : Json(toStd(ref)), joinRef);
}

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
  // Too deep to read safely: dropped like any other message that is not in the protocol.
  if (jsonNestsDeeperThan(text.toUtf8())) return;
  Json message = parseJson(text.toStdString(), false);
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
  if (topic == QLatin1String("phoenix")) {
    if (event == QLatin1String("heartbeat")) reply(client, topic, ref, {}, QStringLiteral("ok"), Json::object());
    return;
  }
  if (event == QLatin1String("phx_join")) return join(client, topic, payload, ref, joinRef);
  Membership *membership = nullptr;
  for (Membership &m : client->memberships)
    if (m.topic == topic) membership = &m;
  if (!membership) {
    reply(client, topic, ref, joinRef, QStringLiteral("error"), Json{{"reason", "unmatched topic"}});
    return;
  }
  if (event == QLatin1String("phx_leave")) return leave(client, topic, ref);
  if (event == QLatin1String("access_token")) {
    const auto caller = callerOfToken(jsonString(payload, "access_token"));
    if (!caller) {
      // A token that is no longer good ends the channel.
      send(client, topic, QStringLiteral("phx_error"), Json::object(), Json(), membership->joinRef);
      untrack(*membership);
      client->memberships.removeIf([&](const Membership &m) { return m.topic == topic; });
      return;
    }
    membership->caller = *caller;
    return;
  }
  if (event == QLatin1String("presence")) {
    presence(client, *membership, payload);
    reply(client, topic, ref, membership->joinRef, QStringLiteral("ok"), Json::object());
    return;
  }
  reply(client, topic, ref, joinRef, QStringLiteral("ok"), Json::object());
}

void RealtimeHub::join(Client *client, const QString &topic, const Json &payload, const QString &ref, const QString &joinRef) {
  const auto caller = callerOfToken(jsonString(payload, "access_token"));
  if (!caller) {
    reply(client, topic, ref, joinRef, QStringLiteral("error"), Json{{"reason", "Invalid token"}});
    return;
  }
  // A second join of the same topic replaces the first.
  for (Membership &m : client->memberships)
    if (m.topic == topic) untrack(m);
  client->memberships.removeIf([&](const Membership &m) { return m.topic == topic; });

  Membership membership;
  membership.topic = topic;
  membership.joinRef = joinRef.isEmpty() ? ref : joinRef;
  membership.caller = *caller;
  const Json config = payload.value("config", Json::object());
  const Json presenceConfig = config.is_object() ? config.value("presence", Json::object()) : Json::object();
  membership.presenceKey = presenceConfig.is_object() ? jsonString(presenceConfig, "key") : QString();
  if (membership.presenceKey.isEmpty()) membership.presenceKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
  Json answered = Json::array();
  const Json changes = config.is_object() ? config.value("postgres_changes", Json::array()) : Json::array();
  for (const Json &c : changes.is_array() ? changes : Json::array()) {
    if (!c.is_object()) continue;
    ChangeFilter f;
    f.id = ++_filterId;
    f.event = jsonString(c, "event", QStringLiteral("*"));
    f.schema = jsonString(c, "schema", QStringLiteral("public"));
    f.table = jsonString(c, "table");
    const QString filter = jsonString(c, "filter");
    if (!filter.isEmpty()) {
      // "column=op.value"
      const int eq = filter.indexOf(QLatin1Char('='));
      const int dot = filter.indexOf(QLatin1Char('.'), eq + 1);
      if (eq <= 0 || dot < 0) {
        reply(client, topic, ref, membership.joinRef, QStringLiteral("error"),
              Json{{"reason", toStd(QStringLiteral("invalid filter: ") + filter)}});
        return;
      }
      f.column = filter.left(eq);
      f.op = filter.mid(eq + 1, dot - eq - 1);
      f.value = filter.mid(dot + 1);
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
  client->memberships.append(membership);
  reply(client, topic, ref, membership.joinRef, QStringLiteral("ok"), Json{{"postgres_changes", answered}});

  // Who is here already.
  Json state = Json::object();
  for (const auto &other : _clients)
    for (const Membership &m : other->memberships)
      if (m.topic == topic && m.presence) {
        Json &entry = state[toStd(m.presenceKey)];
        if (!entry.is_object()) entry = Json{{"metas", Json::array()}};
        entry["metas"].push_back(*m.presence);
      }
  send(client, topic, QStringLiteral("presence_state"), state, Json(), membership.joinRef);
}

void RealtimeHub::leave(Client *client, const QString &topic, const QString &ref) {
  QString joinRef;
  for (Membership &m : client->memberships)
    if (m.topic == topic) {
      joinRef = m.joinRef;
      untrack(m);
    }
  client->memberships.removeIf([&](const Membership &m) { return m.topic == topic; });
  reply(client, topic, ref, joinRef, QStringLiteral("ok"), Json::object());
  send(client, topic, QStringLiteral("phx_close"), Json::object(), ref.isEmpty() ? Json() : Json(toStd(ref)), joinRef);
}

void RealtimeHub::presence(Client *, Membership &membership, const Json &payload) {
  const QString event = jsonString(payload, "event");
  if (event == QLatin1String("untrack")) {
    untrack(membership);
    return;
  }
  if (event != QLatin1String("track")) return;
  Json meta = payload.value("payload", Json::object());
  if (!meta.is_object()) meta = Json::object();
  meta["phx_ref"] = toStd(QString::number(++_presenceRef));
  Json leaves = Json::object();
  if (membership.presence) leaves[toStd(membership.presenceKey)] = Json{{"metas", Json::array({*membership.presence})}};
  membership.presence = meta;
  Json joins = Json::object();
  joins[toStd(membership.presenceKey)] = Json{{"metas", Json::array({meta})}};
  broadcastDiff(membership.topic, joins, leaves);
}

void RealtimeHub::untrack(Membership &membership) {
  if (!membership.presence) return;
  Json leaves = Json::object();
  leaves[toStd(membership.presenceKey)] = Json{{"metas", Json::array({*membership.presence})}};
  membership.presence.reset();
  broadcastDiff(membership.topic, Json::object(), leaves);
}

void RealtimeHub::broadcastDiff(const QString &topic, const Json &joins, const Json &leaves) {
  const Json diff = Json{{"joins", joins}, {"leaves", leaves}};
  for (const auto &client : _clients)
    for (const Membership &m : client->memberships)
      if (m.topic == topic) send(client.get(), topic, QStringLiteral("presence_diff"), diff, Json(), m.joinRef);
}

void RealtimeHub::onClosed(Client *client) {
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
  const Json &row = change.type == QLatin1String("DELETE") ? change.oldRecord : change.record;
  if (!row.contains(toStd(filter.column))) return false;
  const QString actual = valueText(row[toStd(filter.column)]);
  if (filter.op == QLatin1String("in")) {
    QString list = filter.value;
    if (list.startsWith(QLatin1Char('('))) list = list.mid(1, list.size() - 2);
    for (const QString &item : splitTopLevel(list))
      if (unquote(item).compare(actual, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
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
  for (const auto &client : _clients) {
    for (const Membership &m : client->memberships) {
      if (!m.caller.signedIn() || !change.audience.contains(m.caller.userId)) continue;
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
