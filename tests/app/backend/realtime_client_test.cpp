/*
 * Runs the realtime client against a real WebSocket server on loopback and checks joins,
 * heartbeats, token pushes, the waits between reconnects and the delivery of row changes. A test
 * takes a channel from the client, connects its listeners, subscribes, waits until the join has
 * reached the server and answers it; the row changes it then sends carry the ref of that join.
 * Time is a FakeClock moved by hand, while the messages travel over real sockets and need the
 * event loop, so a test waits with QTest::qWaitFor before it looks at a result.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "tests/app/backend/refusing_port.h"
#include "tests/support/fake_clock.h"

namespace {

// The server end of a connection. It takes each incoming socket, keeps them in order of arrival
// and gathers the parsed messages of all of them in one list, so `received` does not tell which
// connection a message came from. The handlers hold `this`, so the object has to stay where it was
// built.
struct SocketServer {
  QWebSocketServer server{QStringLiteral("test"), QWebSocketServer::NonSecureMode};
  QList<QWebSocket *> sockets;
  QList<Json> received;
  SocketServer() {
    // Port 0 lets the system choose a free port, so test programs running side by side do not
    // collide; url() reads the chosen port back.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      // The socket is a child of the server and goes when the server does, so nothing here deletes
      // it.
      QWebSocket *s = server.nextPendingConnection();
      sockets << s;
      QObject::connect(s, &QWebSocket::textMessageReceived,
                       [this](const QString &t) { received << Json::parse(t.toStdString()); });
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket").arg(server.serverPort())); }
  void reply(const Json &to, const Json &response) {
    // The answer repeats the topic and ref of the message it answers, which is how a Phoenix
    // client pairs a reply with its request.
    Json m{{"topic", to["topic"]}, {"event", "phx_reply"}, {"payload", {{"status", "ok"}, {"response", response}}}, {"ref", to["ref"]}};
    sockets.last()->sendTextMessage(QString::fromStdString(m.dump()));
  }
  // Counts over all connections so far: a test that joins a second time has to clear `received`
  // first.
  int count(const char *event) const {
    return int(std::count_if(received.begin(), received.end(), [&](const Json &m) { return m["event"] == event; }));
  }
};

// Subscribes the channel to the changes of note n1 and answers its join: the join, or null when
// the join or its answer did not come.
Json joinedToNoteChanges(SocketServer &server, RealtimeChannel &channel) {
  channel.onPostgresChanges({QStringLiteral("UPDATE"), QStringLiteral("public"), QStringLiteral("notes"), QStringLiteral("id=eq.n1")});
  // Put up before subscribe(), so the signal cannot come unseen.
  QSignalSpy subscribed(&channel, &RealtimeChannel::subscribed);
  channel.subscribe();
  // Gives null instead of asserting, because gtest's ASSERT macros work only in functions that
  // return void; the calling test checks is_null() and stops there.
  if (!QTest::qWaitFor([&] { return server.count("phx_join") == 1; }, 30000)) return Json();
  // The join itself: a message of an earlier socket (the leave of a channel before) may come
  // in before it.
  const Json join = *std::find_if(server.received.begin(), server.received.end(),
                                  [](const Json &m) { return m["event"] == "phx_join"; });
  server.reply(join, Json::object());
  if (!QTest::qWaitFor([&] { return subscribed.count() == 1; }, 30000)) return Json();
  return join;
}

}  // namespace

TEST(RealtimeClient, JoinsWithFiltersHeartbeatsAndPushesTokens) {
  FakeClock clock;
  SocketServer server;
  RealtimeClient client(server.url(), QStringLiteral("token-1"), clock);
  RealtimeChannel *channel = client.channel(QStringLiteral("note:n1"));
  channel->onPostgresChanges({QStringLiteral("UPDATE"), QStringLiteral("public"), QStringLiteral("notes"), QStringLiteral("id=eq.n1")});
  int subscribed = 0;
  QObject::connect(channel, &RealtimeChannel::subscribed, [&] { ++subscribed; });
  QList<RealtimeChange> changes;
  QObject::connect(channel, &RealtimeChannel::postgresChange, [&](const RealtimeChange &c) { changes << c; });
  channel->subscribe();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("phx_join") == 1; }, 30000));
  // Nothing was sent on this new server before the join, so the first message is the join.
  const Json join = server.received.first();
  EXPECT_EQ(join["topic"], "realtime:note:n1");
  EXPECT_EQ(join["payload"]["access_token"], "token-1");
  EXPECT_EQ(join["payload"]["config"]["postgres_changes"],
            Json::array({Json{{"event", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"filter", "id=eq.n1"}}}));
  // The join's own ref doubles as its join_ref, the mark that later messages of this subscription
  // carry, as the change below does.
  EXPECT_EQ(join["ref"], join["join_ref"]);
  server.reply(join, Json::object());
  ASSERT_TRUE(QTest::qWaitFor([&] { return subscribed == 1; }, 30000));

  Json change{{"topic", "realtime:note:n1"}, {"event", "postgres_changes"}, {"join_ref", join["ref"]},
              {"payload", {{"data", {{"type", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"record", {{"id", "n1"}}}}}}}};
  server.sockets.last()->sendTextMessage(QString::fromStdString(change.dump()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 1; }, 30000));
  EXPECT_EQ((*changes[0].record)["id"], "n1");

  // One millisecond before the interval ends nothing may have gone out. processEvents() gives a
  // heartbeat sent too early the chance to reach the server before the count is taken.
  clock.advance(RealtimeClient::heartbeatMs - 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(server.count("heartbeat"), 0);
  clock.advance(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("heartbeat") == 1; }, 30000));
  // A heartbeat belongs to the connection and not to a channel, so it has the protocol's own
  // topic.
  EXPECT_EQ(server.received.last()["topic"], "phoenix");

  // The join carried token-1; the new token follows as a message of its own over the open
  // connection.
  client.setAccessToken(QStringLiteral("token-2"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.count("access_token") == 1; }, 30000));
  EXPECT_EQ(server.received.last()["payload"], (Json{{"access_token", "token-2"}}));
}

TEST(RealtimeClient, ReconnectsAfterOneTwoFiveAndTenSecondsAndRejoins) {
  FakeClock clock;
  // Its socket is still bound when the server below listens on the same port, which leans on the
  // ReuseAddressHint it was bound with.
  const RefusingPort placeholder;
  const quint16 port = placeholder.port();
  RealtimeClient client(QUrl(QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket").arg(port)), QStringLiteral("t"), clock);
  int connects = 0;
  RealtimeChannel *channel = client.channel(QStringLiteral("user_settings:u1"));
  channel->subscribe();
  // Each failed attempt waits the next backoff step before trying again.
  for (int delay : {1000, 2000, 5000, 10000, 10000}) {
    // A running timer means that the last attempt has failed and its wait has begun. The refusal
    // comes through the real event loop, so moving the clock sooner would count time before the
    // wait existed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.activeTimers() >= 1; }, 30000));
    clock.advance(delay - 1);
    // A timer that had already fired would no longer be active. For the first step, 999 ms pass
    // with the timer still waiting and the next millisecond starts the attempt.
    EXPECT_EQ(clock.activeTimers(), 1) << "attempt came early, after " << delay - 1 << " ms";
    clock.advance(1);
    ++connects;
  }
  EXPECT_EQ(connects, 5);
  // A server appears on the port: the next attempt connects and the channel joins again.
  QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
  QList<Json> received;
  QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
    QWebSocket *s = server.nextPendingConnection();
    QObject::connect(s, &QWebSocket::textMessageReceived, [&](const QString &t) { received << Json::parse(t.toStdString()); });
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return clock.activeTimers() >= 1; }, 30000));
  // The wait stays at its last step, as the repeated 10000 in the loop shows, so ten seconds are
  // enough to reach the next attempt.
  clock.advance(10000);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 30000));
  // subscribe() was called once, before there was a server; the client remembers the channel and
  // sends its join when a connection comes about.
  EXPECT_EQ(received.first()["event"], "phx_join");
  EXPECT_EQ(received.first()["topic"], "realtime:user_settings:u1");
}

// A row change carrying a long note is read apart from the window's thread; every change still
// arrives whole and in the order it was sent, also around one that cannot be read.
TEST(RealtimeClient, LongAndShortChangesArriveWholeInTheirOrder) {
  FakeClock clock;
  SocketServer server;
  RealtimeClient client(server.url(), QStringLiteral("token-1"), clock);
  RealtimeChannel *channel = client.channel(QStringLiteral("note:n1"));
  QList<RealtimeChange> changes;
  QObject::connect(channel, &RealtimeChannel::postgresChange, [&](const RealtimeChange &c) { changes << c; });
  const Json join = joinedToNoteChanges(server, *channel);
  ASSERT_FALSE(join.is_null());

  // Changes 1 and 3 carry this text and 2 and 4 only a few characters, so a short change would
  // overtake the long one before it if it did not wait its turn.
  const std::string longText(600 * 1024, 'x');
  const auto changeOf = [&](int n, bool isLong) {
    Json record{{"id", "n1"}, {"n", n}, {"content", {{"text", isLong ? longText : std::string("short")}}}};
    Json m{{"topic", "realtime:note:n1"}, {"event", "postgres_changes"}, {"join_ref", join["ref"]},
           {"payload", {{"data", {{"type", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"record", record}}}}}};
    return QString::fromStdString(m.dump());
  };
  QWebSocket *socket = server.sockets.last();
  socket->sendTextMessage(changeOf(1, true));
  socket->sendTextMessage(changeOf(2, false));
  // Long and not JSON: it has to drop out without holding up changes 3 and 4, so five messages
  // give four changes.
  socket->sendTextMessage(QString(400 * 1024, QLatin1Char('{')));
  socket->sendTextMessage(changeOf(3, true));
  socket->sendTextMessage(changeOf(4, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 4; }, 30000));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*changes[i].record)["n"], i + 1);
    // i counts from 0 and n from 1: at i = 0 and 2 stand changes 1 and 3 with the long text, at i
    // = 1 and 3 the ones holding "short", five characters.
    EXPECT_EQ((*changes[i].record)["content"]["text"].get<std::string>().size(), i % 2 == 0 ? longText.size() : 5u);
  }
}

// The socket reads on its own thread: a client destroyed while a long change is still being read
// neither crashes nor hands the change to anyone.
TEST(RealtimeClient, DestroyedWhileALongChangeIsReadHandsNothingOn) {
  FakeClock clock;
  SocketServer server;
  // Held by pointer so that the test can end the client's life at a moment of its choosing.
  auto client = std::make_unique<RealtimeClient>(server.url(), QStringLiteral("token-1"), clock);
  RealtimeChannel *channel = client->channel(QStringLiteral("note:n1"));
  int changes = 0;
  QObject::connect(channel, &RealtimeChannel::postgresChange, [&](const RealtimeChange &) { ++changes; });
  const Json join = joinedToNoteChanges(server, *channel);
  ASSERT_FALSE(join.is_null());

  // The size makes it likely that the change is still being read when reset() runs. If it has been
  // read by then, it must be dropped all the same.
  Json record{{"id", "n1"}, {"content", {{"text", std::string(8 * 1024 * 1024, 'x')}}}};
  Json change{{"topic", "realtime:note:n1"}, {"event", "postgres_changes"}, {"join_ref", join["ref"]},
              {"payload", {{"data", {{"type", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"record", record}}}}}};
  server.sockets.last()->sendTextMessage(QString::fromStdString(change.dump()));
  // No event loop runs between the send and reset(), so what can go out now is pushed out by hand.
  server.sockets.last()->flush();
  client.reset();
  // Whatever the socket's thread still handed on is now in this thread's queue.
  QCoreApplication::processEvents();
  // processEvents() leaves deferred deletes alone, so objects waiting on deleteLater() are
  // destroyed here, before the count is checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(changes, 0);
}

// A row change reaches every listener of its channel whole, whether a listener reads the row or
// takes it to keep (the only listener takes it without a copy).
TEST(RealtimeClient, EveryListenerOfAChangeHasTheWholeRow) {
  // With one listener the row may be moved out; with two, the first to take it must not leave the
  // second with an empty one.
  for (int takers : {1, 2}) {
    SCOPED_TRACE(takers);
    FakeClock clock;
    SocketServer server;
    RealtimeClient client(server.url(), QStringLiteral("token-1"), clock);
    RealtimeChannel *channel = client.channel(QStringLiteral("note:n1"));
    QList<Json> taken;
    for (int i = 0; i < takers; ++i)
      QObject::connect(channel, &RealtimeChannel::postgresChange, [&](const RealtimeChange &c) { taken << c.takeRecord(); });
    const Json join = joinedToNoteChanges(server, *channel);
    ASSERT_FALSE(join.is_null());

    const Json record{{"id", "n1"}, {"title", "Tuin"}, {"content", {{"text", "lang"}}}};
    Json change{{"topic", "realtime:note:n1"}, {"event", "postgres_changes"}, {"join_ref", join["ref"]},
                {"payload", {{"data", {{"type", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"record", record}}}}}};
    server.sockets.last()->sendTextMessage(QString::fromStdString(change.dump()));
    // One change is sent, and each listener adds its own row to the list, so two listeners make
    // two rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.size() == takers; }, 30000));
    for (const Json &row : taken) EXPECT_EQ(row, record);
  }
}

// The socket closes with the last channel without waiting for a long change its thread is still
// reading: a channel joined right after gets its own changes on a new socket, and nothing of the
// old one, however late its thread hands it on.
TEST(RealtimeClient, AChannelJoinedAfterTheLastLeftMidReadGetsOnlyItsOwnChanges) {
  FakeClock clock;
  SocketServer server;
  RealtimeClient client(server.url(), QStringLiteral("token-1"), clock);
  RealtimeChannel *first = client.channel(QStringLiteral("note:n1"));
  const Json firstJoin = joinedToNoteChanges(server, *first);
  ASSERT_FALSE(firstJoin.is_null());
  // The join is a parameter because both subscriptions use the same topic, and each change has to
  // carry the ref of the join it belongs to.
  const auto changeOf = [](const Json &join, const std::string &text) {
    Json record{{"id", "n1"}, {"content", {{"text", text}}}};
    Json m{{"topic", "realtime:note:n1"}, {"event", "postgres_changes"}, {"join_ref", join["ref"]},
           {"payload", {{"data", {{"type", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"record", record}}}}}};
    return QString::fromStdString(m.dump());
  };
  server.sockets.last()->sendTextMessage(changeOf(firstJoin, std::string(8 * 1024 * 1024, 'x')));
  server.sockets.last()->flush();
  client.removeChannel(first);
  // Checked without any waiting: the connection has to be gone as soon as removeChannel() returns,
  // even with the long change under way.
  EXPECT_FALSE(client.isConnected());

  RealtimeChannel *second = client.channel(QStringLiteral("note:n1"));
  QList<Json> changes;
  QObject::connect(second, &RealtimeChannel::postgresChange, [&](const RealtimeChange &c) { changes << c.takeRecord(); });
  // The first join is still in the list. Left there, it would satisfy the count of one at once,
  // and joinedToNoteChanges() would answer the old join instead of the new.
  server.received.clear();
  const Json secondJoin = joinedToNoteChanges(server, *second);
  ASSERT_FALSE(secondJoin.is_null());
  // A second socket shows that the first was not used again, and makes sockets.last() the new
  // connection.
  EXPECT_EQ(server.sockets.size(), 2);
  server.sockets.last()->sendTextMessage(changeOf(secondJoin, "kort"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 30000));
  // One more round of events lets a late change of the first socket show itself before the count
  // is held to one.
  QCoreApplication::processEvents();
  ASSERT_EQ(changes.size(), 1);
  EXPECT_EQ(changes[0]["content"]["text"], "kort");
}
