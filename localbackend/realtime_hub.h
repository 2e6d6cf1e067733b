#pragma once
// The realtime service under /realtime/v1/websocket: channel messages {topic, event, payload,
// ref, join_ref}, or [join_ref, ref, topic, event, payload] for clients of protocol 2.0.0. A
// client joins a topic with row-change filters and an access token, hears the row changes it may
// see (with the table's column names and types), tracks its presence and answers heartbeats on
// the topic "phoenix".
#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

#include "engine/infra/json.h"
#include "localbackend/caller.h"

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace localbackend {

class AuthService;
struct RowChange;

class RealtimeHub : public QObject {
  Q_OBJECT
 public:
  explicit RealtimeHub(AuthService &auth, QObject *parent = nullptr);
  ~RealtimeHub() override;

  // Takes a connection whose WebSocket handshake is still unread.
  void accept(QTcpSocket *socket);
  // Users of every joined channel.
  QList<Caller> watchers() const;
  // Sends the change to every joined channel whose user may see it and whose filters match.
  void publish(const RowChange &change);
  // Closes every connection.
  void dropAll();

 private:
  struct ChangeFilter {
    int id = 0;
    QString event, schema, table, column, op, value;
  };
  struct Membership {
    QString topic;
    QString joinRef;
    Caller caller;
    QList<ChangeFilter> filters;
    QString presenceKey;
    std::optional<Json> presence;  // the tracked meta, with its "phx_ref"
  };
  struct Client {
    QPointer<QWebSocket> socket;
    bool arrays = false;  // messages as [join_ref, ref, topic, event, payload]
    QList<Membership> memberships;
  };

  void onConnection();
  void onMessage(Client *client, const QString &text);
  void onClosed(Client *client);
  void join(Client *client, const QString &topic, const Json &payload, const QString &ref, const QString &joinRef);
  void leave(Client *client, const QString &topic, const QString &ref);
  void presence(Client *client, Membership &membership, const Json &payload);
  void untrack(Membership &membership);
  void broadcastDiff(const QString &topic, const Json &joins, const Json &leaves);
  std::optional<Caller> callerOfToken(const QString &token) const;
  static void send(Client *client, const QString &topic, const QString &event, const Json &payload, const Json &ref,
                   const QString &joinRef);
  static void reply(Client *client, const QString &topic, const QString &ref, const QString &joinRef, const QString &status,
                    const Json &response);
  static bool matches(const ChangeFilter &filter, const RowChange &change);

  AuthService &_auth;
  std::unique_ptr<QWebSocketServer> _server;
  std::vector<std::unique_ptr<Client>> _clients;
  uint64_t _presenceRef = 0;
  int _filterId = 0;
};

}  // namespace localbackend
