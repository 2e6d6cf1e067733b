#pragma once
// One channel of the realtime service ("note:<id>", "user_settings:<id>"): row changes of the
// data API that match its filters, and presence (who else is here).
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "engine/infra/json.h"

class RealtimeClient;

// Which row changes a channel asks for: event "INSERT", "UPDATE", "DELETE" or "*".
struct PostgresChangeFilter {
  QString event = QStringLiteral("*");
  QString schema = QStringLiteral("public");
  QString table;
  QString filter;  // e.g. "id=eq.<id>"; empty for all rows the user may see
};

struct RealtimeChange {
  QString type;  // INSERT, UPDATE or DELETE
  QString schema;
  QString table;
  // The new row (empty for DELETE), shared by the change's listeners: a long note's row is handed
  // on without a copy.
  std::shared_ptr<Json> record = std::make_shared<Json>(Json::object());
  Json oldRecord = Json::object();  // what the server sends of the old row
  QString commitTimestamp;
  // The channel had no other listener for the change when it was handed on.
  bool onlyListener = false;

  // The row for a listener to keep, taken once: moved out when no other listener reads it, else a copy.
  Json takeRecord() const { return onlyListener ? std::move(*record) : *record; }
};

// One presence key with the payloads announced under it.
struct PresenceEntry {
  QString key;
  QList<Json> presences;  // each the announced payload plus "presence_ref"
};

class RealtimeChannel : public QObject {
  Q_OBJECT
 public:
  enum class State { closed, joining, joined, errored };

  const QString &name() const { return _name; }
  QString topic() const { return QStringLiteral("realtime:") + _name; }
  State state() const { return _state; }

  // Registered before subscribe(); the server filters by them.
  RealtimeChannel &onPostgresChanges(const PostgresChangeFilter &filter);
  void setPresenceKey(const QString &key) { _presenceKey = key; }

  // Joins now, or as soon as the socket is open; rejoins after every reconnect.
  void subscribe();
  // Announces this client's presence payload; repeated after a rejoin. Throws std::logic_error
  // when the channel is not joined.
  void track(const Json &payload);
  void untrack();

  QList<PresenceEntry> presenceState() const { return _presence; }

 Q_SIGNALS:
  void stateChanged(RealtimeChannel::State state);
  void subscribed();
  void postgresChange(const RealtimeChange &change);
  void presenceSync();

 private:
  friend class RealtimeClient;
  RealtimeChannel(RealtimeClient &client, const QString &name);
  void sendJoin();
  // The payload's row is moved into the change it announces.
  void handle(const QString &event, Json &payload, const QString &ref);
  void setState(State state);
  void applyPresenceState(const Json &state);
  void applyPresenceDiff(const Json &diff);
  Json joinPayload() const;

  RealtimeClient &_client;
  QString _name;
  State _state = State::closed;
  bool _wanted = false;  // subscribe() was called and the channel was not removed
  QString _joinRef;
  QString _presenceKey;
  QList<PostgresChangeFilter> _filters;
  std::optional<Json> _tracked;
  QList<PresenceEntry> _presence;
};
