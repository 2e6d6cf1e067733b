/*
 * Keeps one channel's join state, change filters and presence list, and turns the server's
 * messages into signals. The client owns the socket: outgoing messages go through its send(), and
 * it passes each incoming message for this topic to handle(). A join starts in subscribe() or in
 * the client after a reconnect, and its reply moves the state to joined or errored. The join ref
 * ties messages to the current join.
 */
#include "app/backend/realtime_channel.h"

#include <stdexcept>

#include "app/backend/realtime_client.h"
#include "engine/infra/release_in_background.h"

RealtimeChannel::RealtimeChannel(RealtimeClient &client, const QString &name)
    : QObject(nullptr), _client(client), _name(name) {}

// Filters reach the server only inside the join payload, so one added to a joined channel is not
// sent before the next join.
RealtimeChannel &RealtimeChannel::onPostgresChanges(const PostgresChangeFilter &filter) {
  _filters.append(filter);
  return *this;
}

void RealtimeChannel::subscribe() {
  // Set before anything else: without an open socket no join is sent here, and the client, once
  // connected, joins just the channels marked as wanted.
  _wanted = true;
  if (_state == State::joining || _state == State::joined) return;
  setState(State::joining);
  if (_client.isConnected()) sendJoin();
  else _client.connectSocket();
}

void RealtimeChannel::track(const Json &payload) {
  if (_state != State::joined) throw std::logic_error("realtime channel is not joined");
  // Kept so that handle() can announce it again after a rejoin, when the server starts from a
  // fresh join.
  _tracked = payload;
  Json message = Json::object();
  message["type"] = "presence";
  message["event"] = "track";
  message["payload"] = payload;
  _client.send(topic(), QStringLiteral("presence"), message, _joinRef);
}

void RealtimeChannel::untrack() {
  // Forgotten even when not joined, otherwise the next successful join would announce it again.
  _tracked.reset();
  if (_state != State::joined) return;
  Json message = Json::object();
  message["type"] = "presence";
  message["event"] = "untrack";
  _client.send(topic(), QStringLiteral("presence"), message, _joinRef);
}

Json RealtimeChannel::joinPayload() const {
  Json changes = Json::array();
  for (const PostgresChangeFilter &f : _filters) {
    Json c = Json::object();
    c["event"] = toStd(f.event);
    c["schema"] = toStd(f.schema);
    c["table"] = toStd(f.table);
    if (!f.filter.isEmpty()) c["filter"] = toStd(f.filter);
    changes.push_back(c);
  }
  Json config = Json::object();
  config["broadcast"] = Json{{"ack", false}, {"self", false}};
  config["presence"] = Json{{"key", toStd(_presenceKey)}};
  config["postgres_changes"] = changes;
  config["private"] = false;
  Json payload = Json::object();
  payload["config"] = config;
  // Read at each join, so a rejoin carries the client's current token.
  payload["access_token"] = toStd(_client.accessToken());
  return payload;
}

void RealtimeChannel::sendJoin() {
  // The join's own ref also serves as its message ref, which is how handle() recognises the reply.
  _joinRef = _client.nextRef();
  _presence.clear();
  setState(State::joining);
  _client.send(topic(), QStringLiteral("phx_join"), joinPayload(), _joinRef);
}

void RealtimeChannel::setState(State state) {
  if (_state == state) return;
  // Stored before the signal, so a listener that reads state() or calls track() sees the new
  // state.
  _state = state;
  Q_EMIT stateChanged(state);
}

void RealtimeChannel::handle(const QString &event, Json &payload, const QString &ref) {
  if (event == QLatin1String("phx_reply")) {
    // After a join with ref 7 and a rejoin with ref 9, a late reply to 7 is dropped here. Replies
    // to other messages, such as track, are dropped as well.
    if (ref != _joinRef || _state != State::joining) return;
    if (jsonString(payload, "status") == QLatin1String("ok")) {
      setState(State::joined);
      Q_EMIT subscribed();
      // Works only after the state is joined, since track() throws otherwise.
      if (_tracked) track(*_tracked);
    } else {
      setState(State::errored);
      Q_EMIT _client.channelRefused(_client.accessToken());
    }
  } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
    setState(_wanted ? State::errored : State::closed);
    if (event == QLatin1String("phx_error")) Q_EMIT _client.channelRefused(_client.accessToken());
  } else if (event == QLatin1String("postgres_changes")) {
    Json noData = Json::object();
    const auto dataAt = payload.find("data");
    Json &data = dataAt != payload.end() ? *dataAt : noData;
    RealtimeChange change;
    change.type = jsonString(data, "type");
    change.schema = jsonString(data, "schema");
    change.table = jsonString(data, "table");
    // A record that is missing or not an object leaves the empty object in place, so listeners can
    // always dereference it.
    if (auto it = data.find("record"); it != data.end() && it->is_object()) *change.record = std::move(*it);
    if (auto it = data.find("old_record"); it != data.end() && it->is_object()) change.oldRecord = std::move(*it);
    change.commitTimestamp = jsonString(data, "commit_timestamp");
    // Only table and event are compared; the row condition in a filter is left to the server.
    const bool wanted = std::any_of(_filters.begin(), _filters.end(), [&](const PostgresChangeFilter &f) {
      return f.table == change.table && (f.event == QLatin1String("*") || f.event == change.type);
    });
    // Counted before the signal goes out, because takeRecord() moves the row away when there is a
    // single listener and copies it otherwise.
    change.onlyListener = receivers(SIGNAL(postgresChange(RealtimeChange))) == 1;
    if (wanted) Q_EMIT postgresChange(change);
    // A long note's row is freed on a worker, not on the window's thread.
    releaseInBackground(std::move(change.record));
  } else if (event == QLatin1String("presence_state")) {
    // This message carries the full list, so the old one is dropped rather than merged.
    _presence.clear();
    applyPresenceState(payload);
    Q_EMIT presenceSync();
  } else if (event == QLatin1String("presence_diff")) {
    applyPresenceDiff(payload);
    Q_EMIT presenceSync();
  }
}

// Adds to the entries already there, which lets a diff's joins use it too: a known key gains
// presences, a new key gets its own entry.
void RealtimeChannel::applyPresenceState(const Json &state) {
  if (!state.is_object()) return;
  for (auto it = state.begin(); it != state.end(); ++it) {
    const Json metas = it.value().value("metas", Json::array());
    if (!metas.is_array()) continue;
    PresenceEntry *entry = nullptr;
    for (PresenceEntry &e : _presence)
      if (e.key == fromStd(it.key())) entry = &e;
    if (!entry) {
      _presence.append(PresenceEntry{fromStd(it.key()), {}});
      entry = &_presence.last();
    }
    for (const Json &meta : metas) entry->presences.append(meta);
  }
}

// Leaves are matched by phx_ref, not by key alone. If key u holds ref A and a diff joins B and
// leaves A, u stays with B.
void RealtimeChannel::applyPresenceDiff(const Json &diff) {
  applyPresenceState(diff.value("joins", Json::object()));
  const Json leaves = diff.value("leaves", Json::object());
  if (!leaves.is_object()) return;
  for (auto it = leaves.begin(); it != leaves.end(); ++it) {
    QStringList gone;
    for (const Json &meta : it.value().value("metas", Json::array())) gone << jsonString(meta, "phx_ref");
    for (PresenceEntry &e : _presence) {
      if (e.key != fromStd(it.key())) continue;
      e.presences.erase(std::remove_if(e.presences.begin(), e.presences.end(),
                                       [&](const Json &m) { return gone.contains(jsonString(m, "phx_ref")); }),
                        e.presences.end());
    }
  }
  // A key goes only when its last presence has left, so a user with two windows open stays listed
  // after closing one.
  _presence.erase(std::remove_if(_presence.begin(), _presence.end(),
                                 [](const PresenceEntry &e) { return e.presences.isEmpty(); }),
                  _presence.end());
}
