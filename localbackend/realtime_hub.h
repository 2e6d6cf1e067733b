#pragma once
// The realtime service under /realtime/v1/websocket: channel messages {topic, event, payload,
// ref, join_ref}, or [join_ref, ref, topic, event, payload] for clients of protocol 2.0.0. A
// client joins a topic with row-change filters and an access token, hears the row changes it may
// see (with the table's column names and types), tracks its presence and answers heartbeats on
// the topic "phoenix".
//
// A socket belongs to one user at a time: the channels joined with a user's token read as the
// user of the token the socket sent last (on a join or as "access_token"; the channels of an
// earlier user end), and that one token is checked when it arrives, when sessions end and every
// `sweepMs`; before a change goes out only its expiry is compared. When the token no longer holds (its session ended, its account was
// deactivated, it expired), the socket's channels of that user end with "phx_error". A socket
// holds at most `channelsPerSocket` channels and a user at most `channelsPerUser` over all
// sockets; a join beyond that is answered with an error. Presence is keyed by the user of the
// token and carries the account's name, whatever the client sends; on a note's channel
// ("note:<id>") it is seen and shown only for callers who may read that note.
//
// No one client or account takes the service from the others: frames and messages from clients
// are bounded (`maxMessageBytes`), and so are a filter's length and its "in" list, which is read
// once at the join; a user has at most `socketsPerAccount` sockets; a client has at most
// `unboundSocketsPerClient` sockets without a user (one more drops its oldest), and such a socket
// goes after `unboundSocketMs`. A socket is dropped, with what waits for it, when it sends nothing
// (not even a heartbeat) for `idleTimeoutMs`, when more than `unsentPerSocketBytes` waits on it
// and its client has taken nothing for `stalledMs`, and when it does not take its messages while
// the server holds too much for its clients (`setUnsentPastBound`). A message is never refused for
// its size: the row of a long note is one message of megabytes, and a client that reads takes it.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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
  // Far above what the app joins (one channel per open note, ten tabs at most, and its settings
  // channel), also with several instances and devices of one person.
  static constexpr int channelsPerSocket = 100;
  static constexpr int channelsPerUser = 500;
  // Sockets open at once: far above what the app opens (one per account and device).
  static constexpr int maxSockets = 128;
  // What a socket may always have waiting to be sent, whatever the others hold.
  static constexpr qint64 unsentSlackBytes = 64 * 1024;
  // What a socket may have waiting however long its client takes nothing, whatever the others hold.
  static constexpr qint64 unsentPerSocketBytes = 1024 * 1024;
  // How long a client with more than that waiting may take nothing of it: its socket's queue has
  // stopped draining. Far above what reading a long note's row takes the app's socket thread.
  static constexpr int stalledMs = 10'000;
  // Sockets of one account (the app opens one per account and device).
  static constexpr int socketsPerAccount = 8;
  // Sockets of one client (peer address) that have not joined a channel with a user's token yet;
  // they do so within moments of opening, or are closed after `unboundSocketMs`.
  static constexpr int unboundSocketsPerClient = 8;
  static constexpr int unboundSocketMs = 10'000;
  // A frame and a message from a client: the app sends joins, presence and heartbeats of a few
  // hundred bytes.
  static constexpr qint64 maxMessageBytes = 64 * 1024;
  // A change filter ("column=op.value"): the app filters by one id.
  static constexpr int filterChars = 4096;
  static constexpr int filterListItems = 100;

  // `clock` checks tokens against the server's time; `connectionClock` times idle sockets.
  RealtimeHub(AuthService &auth, Clock &clock, Clock &connectionClock, QObject *parent = nullptr);
  ~RealtimeHub() override;

  // Whether the caller may read the note; without it no presence is seen on note channels.
  void setNoteReader(std::function<bool(const Caller &, const QString &noteId)> mayRead) { _mayReadNote = std::move(mayRead); }
  // The name a signed-in caller's presence shows to the others on a channel.
  void setViewerName(std::function<QString(const Caller &)> nameOf) { _viewerName = std::move(nameOf); }
  // Whether the server holds more than it allows of what it wrote for its clients: then a message
  // that would leave its socket with more than `unsentSlackBytes` waiting closes the socket
  // instead (its client reconnects and reads what it missed).
  void setUnsentPastBound(std::function<bool()> past) { _unsentPastBound = std::move(past); }

  // Takes a connection whose WebSocket handshake is still unread.
  void accept(QTcpSocket *socket);
  // The connections taken and still open, those in their handshake included.
  int sockets();
  // The users of the joined channels, each once.
  QList<Caller> watchers() const;
  // Sends the change to every joined channel whose user may see it and whose filters match.
  void publish(const RowChange &change);
  // Closes every connection.
  void dropAll();
  // Checks every socket's token once and ends the channels of those that no longer hold, then
  // brings presence on note channels in line with who may read the note now. Called when
  // sessions end and every `sweepMs`.
  void revalidate();

 private:
  struct ChangeFilter {
    int id = 0;
    QString event, schema, table, column, op, value;
    QSet<QString> listed;  // the values of an "in" list, case-folded: read once, at the join
  };
  struct Membership {
    QString topic;
    QString joinRef;
    // The socket's user for a channel joined with a user's token; nobody for the public key.
    Caller caller;
    QList<ChangeFilter> filters;
    QString anonymousKey;  // the presence key while the channel reads as nobody
    std::optional<Json> tracked;  // the meta as the client tracked it, with its "phx_ref"
    // The key and meta the channel's others were shown of it; nothing while unshown. On a note's
    // channel a caller who may not read the note keeps it unshown; it is shown once they may.
    std::optional<std::pair<QString, Json>> shown;
  };
  struct Client {
    QPointer<QWebSocket> socket;
    bool arrays = false;  // messages as [join_ref, ref, topic, event, payload]
    QList<Membership> memberships;
    int64_t lastHeardMs = 0;  // on the clock's monotonic time
    // When its client last took something of what waited for it, or had nearly nothing waiting.
    int64_t drainedMs = 0;
    // The user token the socket sent last, and when it expires; the signed-in channels read as
    // its user.
    QString token;
    int64_t tokenExpiresAt = 0;
    bool dropped = false;  // closed for not taking its messages; nothing more is sent
    QString peer;          // the client's address
    QString userId;        // the user of `token`; empty until a channel is joined with a user's token
    std::unique_ptr<ClockTimer> unboundTimer;  // closes the socket if it stays without a user
  };

  void onConnection();
  void onMessage(Client *client, const QString &text);
  void onClosed(Client *client);
  void join(Client *client, const QString &topic, const Json &payload, const QString &ref, const QString &joinRef);
  void leave(Client *client, const QString &topic, const QString &ref);
  // A token sent for a joined channel: it becomes the socket's when it holds for the socket's user.
  void takeToken(Client *client, Membership &membership, const QString &token);
  // Makes `caller`'s token the socket's; the socket's channels of another user (but `except`) end.
  void bindUser(Client *client, const Caller &caller, const QString &token, const Membership *except);
  int channelsOf(const QString &userId) const;
  // The other sockets (but `except`) that belong to the user.
  int socketsOf(const QString &userId, const Client *except) const;
  // Drops the socket at once, with whatever waits to be sent on it.
  void drop(Client *client);
  // Drops the sockets that sent nothing for `idleTimeoutMs` and those whose queue stopped draining.
  void dropIdle();
  // More than its own bound waits on the socket and its client has taken nothing for `stalledMs`.
  bool stalled(Client *client);
  void presence(Membership &membership, const Json &payload);
  void untrack(Membership &membership);
  // Shows, hides or re-keys the membership's tracked meta as its caller and read access now say.
  void announce(Membership &membership);
  void broadcastDiff(const QString &topic, const Json &joins, const Json &leaves);
  // Leaves the channel on the server's side: the client hears "phx_error".
  void endChannel(Client *client, const QString &topic);
  // Ends the socket's channels that read as its user.
  void endSignedIn(Client *client);
  void sweep();
  bool seesPresence(const Membership &membership) const;
  std::optional<Caller> callerOfToken(const QString &token) const;
  void send(Client *client, const QString &topic, const QString &event, const Json &payload, const Json &ref,
            const QString &joinRef);
  void reply(Client *client, const QString &topic, const QString &ref, const QString &joinRef, const QString &status,
             const Json &response);
  // Whether a message of `bytes` may be queued on the client's socket; if not, the socket is closed.
  bool mayQueue(Client *client, qint64 bytes);
  static bool matches(const ChangeFilter &filter, const RowChange &change);

  AuthService &_auth;
  Clock &_clock;
  Clock &_connectionClock;
  std::function<bool(const Caller &, const QString &)> _mayReadNote;
  std::function<QString(const Caller &)> _viewerName;
  std::function<bool()> _unsentPastBound;
  std::unique_ptr<ClockTimer> _sweepTimer;
  std::unique_ptr<ClockTimer> _idleTimer;  // on the connection clock
  std::unique_ptr<QWebSocketServer> _server;
  std::vector<std::unique_ptr<Client>> _clients;
  std::vector<QPointer<QTcpSocket>> _accepted;
  uint64_t _presenceRef = 0;
  int _filterId = 0;
};

}  // namespace localbackend
