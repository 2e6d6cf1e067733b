#pragma once
// The realtime service under /realtime/v1/websocket: channel messages {topic, event, payload,
// ref, join_ref}, or [join_ref, ref, topic, event, payload] for clients of protocol 2.0.0. A
// client joins a topic with row-change filters and an access token, hears the row changes it may
// see (with the table's column names and types), tracks its presence and answers heartbeats on
// the topic "phoenix".
//
// A channel lasts as long as the token it joined with (or the fresher one a client sends as
// "access_token"): when that token's session ends, its account is deactivated or it expires, the
// channel ends with "phx_error". Presence on a note's channel ("note:<id>") is seen and shown only
// for callers who may read that note. A socket that sends nothing (not even a heartbeat) for
// `idleTimeoutMs` is closed.
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "engine/infra/json.h"
#include "localbackend/caller.h"

class Clock;
class ClockTimer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace localbackend {

class AuthService;
struct RowChange;

class RealtimeHub : public QObject {
  Q_OBJECT
 public:
  static constexpr int idleTimeoutMs = 60'000;
  // How often tokens are checked again, so that one that expires ends its channels.
  static constexpr int sweepMs = 5'000;

  // `clock` checks tokens against the server's time; `connectionClock` times idle sockets.
  RealtimeHub(AuthService &auth, Clock &clock, Clock &connectionClock, QObject *parent = nullptr);
  ~RealtimeHub() override;

  // Whether the caller may read the note; without it no presence is seen on note channels.
  void setNoteReader(std::function<bool(const Caller &, const QString &noteId)> mayRead) { _mayReadNote = std::move(mayRead); }

  // Takes a connection whose WebSocket handshake is still unread.
  void accept(QTcpSocket *socket);
  // Users of every joined channel.
  QList<Caller> watchers() const;
  // Sends the change to every joined channel whose user may see it and whose filters match.
  void publish(const RowChange &change);
  // Closes every connection.
  void dropAll();
  // Ends the channels whose token no longer holds and brings presence on note channels in line
  // with who may read the note now. Called when sessions end, before every change goes out, and
  // every `sweepMs`.
  void revalidate();

 private:
  struct ChangeFilter {
    int id = 0;
    QString event, schema, table, column, op, value;
  };
  struct Membership {
    QString topic;
    QString joinRef;
    Caller caller;
    QString token;  // the access token the caller is known by, checked again on every revalidation
    QList<ChangeFilter> filters;
    QString presenceKey;
    std::optional<Json> presence;  // the tracked meta, with its "phx_ref"
    // The tracked meta has been shown to the channel. On a note's channel a caller who may not
    // read the note keeps it unshown; it is shown once they may.
    bool announced = false;
  };
  struct Client {
    QPointer<QWebSocket> socket;
    bool arrays = false;  // messages as [join_ref, ref, topic, event, payload]
    QList<Membership> memberships;
    int64_t lastHeardMs = 0;  // on the clock's monotonic time
  };

  void onConnection();
  void onMessage(Client *client, const QString &text);
  void onClosed(Client *client);
  void join(Client *client, const QString &topic, const Json &payload, const QString &ref, const QString &joinRef);
  void leave(Client *client, const QString &topic, const QString &ref);
  void presence(Client *client, Membership &membership, const Json &payload);
  void untrack(Membership &membership);
  // Shows or hides the membership's tracked meta as its caller's read access now says.
  void announce(Membership &membership);
  void broadcastDiff(const QString &topic, const Json &joins, const Json &leaves);
  // Leaves the channel on the server's side: the client hears "phx_error".
  void endChannel(Client *client, const QString &topic);
  void sweep();
  bool tokenHolds(Membership &membership) const;
  bool seesPresence(const Membership &membership) const;
  std::optional<Caller> callerOfToken(const QString &token) const;
  static void send(Client *client, const QString &topic, const QString &event, const Json &payload, const Json &ref,
                   const QString &joinRef);
  static void reply(Client *client, const QString &topic, const QString &ref, const QString &joinRef, const QString &status,
                    const Json &response);
  static bool matches(const ChangeFilter &filter, const RowChange &change);

  AuthService &_auth;
  Clock &_clock;
  Clock &_connectionClock;
  std::function<bool(const Caller &, const QString &)> _mayReadNote;
  std::unique_ptr<ClockTimer> _sweepTimer;
  std::unique_ptr<QWebSocketServer> _server;
  std::vector<std::unique_ptr<Client>> _clients;
  uint64_t _presenceRef = 0;
  int _filterId = 0;
};

}  // namespace localbackend
