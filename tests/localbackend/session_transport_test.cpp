// What a session's end, a note's read access and the transport's own limits mean for sockets,
// presence, keyless and idle connections and stored files.
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "localbackend/auth_service.h"
#include "localbackend/http_server.h"
#include "localbackend/route_bodies.h"
#include "localbackend/realtime_hub.h"
#include "tests/localbackend/backend_fixture.h"
#include "tests/localbackend/realtime_socket.h"
#include "tests/support/fake_clock.h"

namespace {

// A message without an event counts as not matching.
bool hasEvent(const std::vector<Json> &messages, const char *event) {
  return std::any_of(messages.begin(), messages.end(), [event](const Json &m) { return m.value("event", "") == event; });
}

// Runs the backend on a fake clock, so hours of token life or a week of a signed address pass
// without waiting. Ann, Bob and Carol stand for a read grantee, an owner and a stranger to the
// same note.
class SessionTransportTest : public BackendTest {
 protected:
  // Builds its own backend instead of calling the base setup, since the clocks have to be passed
  // in at construction. One test also calls this again for each case to start from a new backend.
  void SetUp() override {
    LocalBackendOptions options;
    options.clock = &clock;
    // Connection timeouts use the same fake clock as tokens, so moving it forward affects both.
    options.connectionClock = &clock;
    backend = std::make_unique<LocalBackend>(options);
    ASSERT_TRUE(backend->listen(0));
    network = std::make_unique<QNetworkAccessManager>();
    ann = signUp("ann@example.org");
    bob = signUp("bob@example.org");
    carol = signUp("carol@example.org");
    // Bob's note, shared with Ann to read.
    note = fromStd(backend->insertAs(bob.id, "notes", Json{{"title", "Bob's plan"}})[0]["id"].get<std::string>());
    // Bob invites Ann by email, and she then accepts under her own id, which is what gives her
    // access to the note.
    const Json share = backend->insertAs(bob.id, "shares", Json{{"note_id", toStd(note)}, {"invited_email", "ann@example.org"},
                                                                 {"permission", "read"}})[0];
    backend->updateAs(ann.id, "shares", "id=eq." + fromStd(share["id"].get<std::string>()),
                      Json{{"grantee_id", toStd(ann.id)}, {"status", "accepted"}});
  }

  QString topic() const { return "realtime:note:" + note; }
  // Subscribes to updates of this one note only, so an update to another row can't be mistaken for
  // the expected change.
  Json noteFilter() const {
    return Json::array({Json{{"event", "UPDATE"}, {"schema", "public"}, {"table", "notes"}, {"filter", toStd("id=eq." + note)}}});
  }
  // Lets `ms` pass on the server's clock while `socket` heartbeats as the app's client does;
  // what arrived meanwhile is kept in `heard`.
  void passTime(int64_t ms, RealtimeSocket &socket) {
    // Goes in steps of at most 25 seconds, because one large jump would leave the socket no turn
    // to heartbeat and it would look idle. For 60,000 ms the steps are 25,000, 25,000 and 10,000.
    for (int64_t left = ms; left > 0; left -= 25'000) {
      clock.advance(std::min<int64_t>(left, 25'000));
      for (Json &m : socket.drain()) heard.push_back(std::move(m));
    }
  }
  static QString text(const Json &json, const char *key) { return fromStd(json[key].get<std::string>()); }

  // The backend gets this object's address. It isn't reset when a test runs the setup again, so
  // time simply goes on from where the last case left it.
  FakeClock clock;
  // Collects across calls until a test clears it.
  std::vector<Json> heard;
  User ann, bob, carol;
  QString note;
};

// Ann's socket listens to Bob's shared note; then something happens to her session.
TEST_F(SessionTransportTest, ASocketHearsNothingOnceItsSessionIsOver) {
  struct Case {
    const char *what;
    // Gets the tokens of the session the socket joined with, and the socket itself for cases in
    // which time has to pass.
    std::function<void(const Json &session, RealtimeSocket &)> happen;
    // True if the event must cut the socket off, false if it must go on hearing changes.
    bool ended;
  };
  // Opens a further session for Ann, separate from the one her socket uses.
  const auto signInAgain = [this] { return text(backend->signInAs(ann.id), "access_token"); };
  const auto refresh = [this](const QString &token) {
    return call("POST", "/auth/v1/token?grant_type=refresh_token", Json{{"refresh_token", toStd(token)}});
  };
  // The last two cases are the control: they show that a renewed token and a sign-out of other
  // sessions leave the socket alone, so the server can't pass by cutting off every socket.
  const Case cases[] = {
      {"signed out of this session",
       [this](const Json &s, RealtimeSocket &) {
         EXPECT_EQ(call("POST", "/auth/v1/logout?scope=local", Json(), {}, text(s, "access_token")).status, 204);
       },
       true},
      {"signed out everywhere from another device",
       [&, this](const Json &, RealtimeSocket &) {
         EXPECT_EQ(call("POST", "/auth/v1/logout", Json(), {}, signInAgain()).status, 204);
       },
       true},
      {"a new password set on another device",
       [&, this](const Json &, RealtimeSocket &) {
         EXPECT_EQ(call("PUT", "/auth/v1/user", Json{{"password", "a new secret"}}, {}, signInAgain()).status, 200);
       },
       true},
      {"a used refresh token sent again later",
       [&, this](const Json &s, RealtimeSocket &socket) {
         // The first use is normal and succeeds. One second after the reuse window ends, the same
         // token is refused, and the repeat must also end the session.
         EXPECT_EQ(refresh(text(s, "refresh_token")).status, 200);
         passTime((localbackend::AuthService::refreshReuseSeconds + 1) * 1000, socket);
         EXPECT_EQ(refresh(text(s, "refresh_token")).status, 400);
       },
       true},
      {"account deactivated by an administrator",
       [this](const Json &, RealtimeSocket &) {
         // This token is older than the role given on the next line, and the call is still
         // expected to pass, so the role has to take effect without a new sign-in.
         const User admin = signUp("admin@example.org");
         backend->setUserRole(admin.id, "system_admin");
         EXPECT_EQ(call("POST", "/functions/v1/admin-users", Json{{"action", "setActive"}, {"id", toStd(ann.id)}, {"active", false}},
                          {}, admin.token).status, 200);
       },
       true},
      {"the token expired while the socket stayed open",
       [this](const Json &, RealtimeSocket &socket) {
         // The socket heartbeats all the while, so what ends it is the token's age and not
         // silence.
         passTime((localbackend::AuthService::accessTokenSeconds + 1) * 1000LL, socket);
       },
       true},
      {"a fresh token sent before the first expired",
       [&, this](const Json &s, RealtimeSocket &socket) {
         // Half the token's life passes before the renewal and a little more than half after it.
         // The first token is then expired, while the new one has used up only about half of its
         // time.
         passTime(localbackend::AuthService::accessTokenSeconds * 1000LL / 2, socket);
         const HttpAnswer fresh = refresh(text(s, "refresh_token"));
         // Inside a lambda this leaves only the lambda; the checks in the loop still run.
         ASSERT_EQ(fresh.status, 200);
         // Sent on the channel already joined, with the join's reference as the last argument, so
         // the subscription carries on without a second join.
         socket.send(topic(), "access_token", Json{{"access_token", fresh.json()["access_token"]}}, "5", "1");
         passTime((localbackend::AuthService::accessTokenSeconds / 2 + 1) * 1000LL, socket);
       },
       false},
      {"the other sessions signed out from this one",
       [this](const Json &s, RealtimeSocket &) {
         EXPECT_EQ(call("POST", "/auth/v1/logout?scope=others", Json(), {}, text(s, "access_token")).status, 204);
       },
       false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new backend for each case, because the events end sessions, change a password or
    // deactivate the account, and would spoil the cases after them.
    TearDown();
    SetUp();
    const Json session = backend->signInAs(ann.id);
    RealtimeSocket socket(realtimeUrl(*backend));
    socket.send(topic(), "phx_join", realtimeJoin(text(session, "access_token"), noteFilter()), "1", "1");
    // Without a confirmed join, the silence expected later would prove nothing.
    EXPECT_EQ(socket.nextEvent("phx_reply")["payload"]["status"], "ok");

    heard.clear();
    c.happen(session, socket);
    // Takes in what the event itself caused before Bob writes, so that the messages in after can
    // only have come later.
    for (Json &m : socket.drain()) heard.push_back(std::move(m));
    backend->updateAs(bob.id, "notes", "id=eq." + note, Json{{"title", "changed after"}});
    const std::vector<Json> after = socket.drain();
    heard.insert(heard.end(), after.begin(), after.end());
    // The change is looked for only among messages after the update, but the error among all of
    // them, since it may arrive as soon as the session ends.
    EXPECT_EQ(hasEvent(after, "postgres_changes"), !c.ended);
    EXPECT_EQ(hasEvent(heard, "phx_error"), c.ended);
  }
}

// Bob has tracked himself on his note's channel; someone else joins it and tracks too.
TEST_F(SessionTransportTest, PresenceOnANoteIsSeenAndShownOnlyByItsReaders) {
  struct Case {
    const char *what;
    QString token;
    // Whether this visitor may read the note, and so whether presence must flow in both
    // directions.
    bool reads;
  };
  RealtimeSocket bobSocket(realtimeUrl(*backend));
  bobSocket.send(topic(), "phx_join", realtimeJoin(bob.token, Json::array(), "bob"), "1", "1");
  bobSocket.nextEvent("presence_state");
  // Waits for the reply, so the server has handled the tracking before the test goes on to look at
  // its effects.
  const auto bobTracks = [&](const QString &ref) {
    bobSocket.send(topic(), "presence", Json{{"type", "presence"}, {"event", "track"}, {"payload", {{"name", "Bob"}}}}, ref, "1");
    bobSocket.untilReply(topic(), ref);
  };
  bobTracks("2");
  const Case cases[] = {
      {"a stranger", carol.token, false},
      {"the public key alone", backend->apiKey(), false},
      {"a read grantee", ann.token, true},
  };
  // Gives each visitor a presence key of its own and each of Bob's later messages a new reference.
  int round = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RealtimeSocket visitor(realtimeUrl(*backend));
    visitor.send(topic(), "phx_join", realtimeJoin(c.token, Json::array(), QStringLiteral("visitor-%1").arg(++round)), "1", "1");
    // What is here already.
    EXPECT_EQ(visitor.nextEvent("presence_state")["payload"].contains(toStd(bob.id)), c.reads);
    visitor.send(topic(), "presence", Json{{"type", "presence"}, {"event", "track"}, {"payload", {{"name", "Visitor"}}}}, "2", "1");
    visitor.untilReply(topic(), "2");
    // Whether Bob is shown the visitor (known by its account).
    const std::vector<Json> toBob = bobSocket.drain();
    // Asks for a diff with someone in joins, because one that only reports people leaving says
    // nothing about this visitor.
    EXPECT_EQ(std::any_of(toBob.begin(), toBob.end(),
                          [&](const Json &m) { return m.value("event", "") == "presence_diff" && !m["payload"]["joins"].empty(); }),
              c.reads);
    if (c.reads) {
      // The visitor sent the name Visitor and a key of its own, yet Bob must see an entry under
      // Ann's account id with her email as the name. What a client claims about itself is not
      // passed on.
      EXPECT_TRUE(std::any_of(toBob.begin(), toBob.end(), [&](const Json &m) {
        return m.value("event", "") == "presence_diff" &&
               m["payload"]["joins"].value(toStd(ann.id), Json())["metas"][0].value("name", "") == "ann@example.org";
      }));
    }
    // Whether the visitor hears Bob's presence change.
    bobTracks(QStringLiteral("3-%1").arg(round));
    EXPECT_EQ(hasEvent(visitor.drain(), "presence_diff"), c.reads);
  }
}

TEST_F(SessionTransportTest, ARequestWithoutTheKeyIsRefusedBeforeItsBody) {
  // One byte under the limit, so the size gives no reason to refuse and the missing key has to be
  // the cause.
  const QByteArray bigBody = "Content-Length: " + QByteArray::number(localbackend::dataBodyBytes - 1) + "\r\n\r\n";
  // The key is absent, wrong in the header, wrong in the address, and absent with a chunked body.
  // The last announces a chunk of 67,108,863 bytes (3ffffff in hexadecimal) and sends none of it.
  const QByteArray cases[] = {
      "POST /rest/v1/notes HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + bigBody,
      "POST /rest/v1/notes HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: not-the-key\r\n" + bigBody,
      "POST /storage/v1/object/attachments/x/y.png?apikey=wrong HTTP/1.1\r\nHost: 127.0.0.1\r\n" + bigBody,
      "POST /auth/v1/token?grant_type=password HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n3ffffff\r\n",
  };
  for (const QByteArray &head : cases) {
    SCOPED_TRACE(head.left(head.indexOf('\r')).toStdString());
    // Only the head is sent: the answer must not wait for the body.
    const HttpAnswer answer = exchangeBytes(head);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.json()["message"], "Invalid API key");
  }
  // With the key a request is read and answered as before; keyless routes stay open.
  EXPECT_EQ(call("POST", "/rest/v1/notes", Json{{"title", "kept"}}, {}, ann.token).status, 201);
  // Sent without any headers, so no key at all.
  EXPECT_EQ(callRaw("GET", "/auth/v1/health", {}, {}).status, 200);
}

TEST_F(SessionTransportTest, IdleConnectionsAreClosed) {
  struct Case {
    const char *what;
    QByteArray sent;  // before the connection goes quiet
  };
  // Covers the three states in which a connection can fall silent: before a request, between
  // requests and in the middle of a head.
  const Case cases[] = {
      {"nothing sent", ""},
      {"a request answered, then nothing", "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
      {"half a request head", "GET /auth/v1/health HTTP/1.1\r\nHost: 127"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), backend->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    if (!c.sent.isEmpty()) {
      socket.write(c.sent);
      socket.waitForBytesWritten(5000);
      // Only a complete head gets an answer. Waiting for it makes sure that the idle time starts
      // after the request was served and not during it.
      if (c.sent.endsWith("\r\n\r\n")) RealtimeSocket::waitUntil([&] { return socket.bytesAvailable() > 0; });
    }
    // The server sees the connection within a turn or two of the event loop; each turn lets the
    // idle time pass once more.
    for (int turn = 0; turn < 3 && socket.state() == QAbstractSocket::ConnectedState; ++turn) {
      // Moves forward by the default idle limit, which the backend uses here because the setup
      // doesn't change it.
      clock.advance(localbackend::HttpLimits{}.idleTimeoutMs);
      RealtimeSocket::waitUntil([&] { return socket.state() != QAbstractSocket::ConnectedState; }, 1000);
    }
    EXPECT_NE(socket.state(), QAbstractSocket::ConnectedState);
  }
}

TEST_F(SessionTransportTest, RealtimeSocketsStayWhileTheyHeartbeat) {
  // Both connect at the same moment and differ in what follows: only one of them joins and
  // heartbeats.
  RealtimeSocket beating(realtimeUrl(*backend)), silent(realtimeUrl(*backend));
  // A socket that never joins with a user's token goes anyway; hers is joined.
  beating.send("realtime:mine", "phx_join", realtimeJoin(ann.token, Json::array()), "1", "1");
  // Waits until the join has been handled before time starts to move.
  beating.nextEvent("presence_state");
  // Twice the limit, so the beating socket would be closed as well if its heartbeats didn't count.
  passTime(2 * localbackend::RealtimeHub::idleTimeoutMs, beating);
  silent.waitClosed();
  EXPECT_FALSE(silent.isOpen());
  EXPECT_TRUE(beating.isOpen());
}

TEST_F(SessionTransportTest, StoredFilesAreNeverServedAsPagesOfTheBackend) {
  struct Case {
    const char *name;
    QByteArray type;
    // True if the browser must download the file instead of showing it.
    bool attachment;
  };
  // Types that a browser may run or render as a document are sent as downloads, and so is unknown
  // binary data, while images, plain text and PDF may open in place. One entry carries a charset,
  // so the type has to be recognised with parameters after it.
  const Case cases[] = {
      {"page.html", "text/html", true},
      {"page.htm", "text/html; charset=utf-8", true},
      {"drawing.svg", "image/svg+xml", true},
      {"data.xml", "application/xml", true},
      {"script.js", "text/javascript", true},
      {"page.xhtml", "application/xhtml+xml", true},
      {"blob.bin", "application/octet-stream", true},
      {"photo.png", "image/png", false},
      {"notes.txt", "text/plain", false},
      {"invoice.pdf", "application/pdf", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = ann.id + "/" + c.name;
    // The same script text is stored in each case, even as photo.png, so the outcome can't depend
    // on the content.
    ASSERT_EQ(callRaw("POST", "/storage/v1/object/attachments/" + path, "<script>alert(1)</script>",
                      {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()}, {"Content-Type", c.type}})
                  .status,
              200);
    const HttpAnswer signedAnswer = call("POST", "/storage/v1/object/sign/attachments/" + path, Json{{"expiresIn", 3600}}, {}, ann.token);
    // Fetches the file both ways, as a signed-in user and through a signed address without any
    // headers, since each route has to set the protective headers.
    for (const HttpAnswer &got : {call("GET", "/storage/v1/object/authenticated/attachments/" + path, Json(), {}, ann.token),
                                  callRaw("GET", "/storage/v1" + QString::fromStdString(signedAnswer.json()["signedURL"].get<std::string>()), {}, {})}) {
      EXPECT_EQ(got.status, 200);
      EXPECT_EQ(got.header("X-Content-Type-Options"), "nosniff");
      // For types that may open in place the header is expected to be empty.
      EXPECT_EQ(got.header("Content-Disposition"), c.attachment ? QByteArray("attachment") : QByteArray());
    }
  }
}

TEST_F(SessionTransportTest, ASignedAddressLivesAWeekAtMost) {
  const QString path = ann.id + "/photo.png";
  ASSERT_EQ(callRaw("POST", "/storage/v1/object/attachments/" + path, "png",
                    {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + ann.token.toUtf8()}, {"Content-Type", "image/png"}})
                .status,
            200);
  // 604,800 seconds, the longest life a signed address may be given.
  const int64_t week = 7 * 24 * 3600;
  struct Case {
    int64_t seconds;
    int status;
  };
  // Exactly a week is accepted and one second more is refused, not shortened to a week. The 31
  // years are 977,616,000 seconds, which fits in 32 bits as seconds but no longer as milliseconds.
  for (const Case &c : {Case{3600, 200}, Case{week, 200}, Case{week + 1, 400}, Case{31LL * 365 * 24 * 3600, 400}}) {
    SCOPED_TRACE(c.seconds);
    // Signing one path and signing a list are separate routes, so the bound is checked on both.
    EXPECT_EQ(call("POST", "/storage/v1/object/sign/attachments/" + path, Json{{"expiresIn", c.seconds}}, {}, ann.token).status, c.status);
    EXPECT_EQ(call("POST", "/storage/v1/object/sign/attachments", Json{{"expiresIn", c.seconds}, {"paths", {toStd(path)}}}, {}, ann.token).status,
              c.status);
  }
  // A week's address works until the week is over.
  const HttpAnswer signedAnswer = call("POST", "/storage/v1/object/sign/attachments/" + path, Json{{"expiresIn", week}}, {}, ann.token);
  const QString url = "/storage/v1" + QString::fromStdString(signedAnswer.json()["signedURL"].get<std::string>());
  // The server's time stands still unless the test moves it, so this is also the moment of
  // signing.
  const UtcTime signedAt = backend->serverTime();
  // One second before the end the address still works, and one second after it is refused; the
  // exact moment of expiry is left untested.
  backend->setServerTime(signedAt.addMillis((week - 1) * 1000));
  EXPECT_EQ(callRaw("GET", url, {}, {}).status, 200);
  backend->setServerTime(signedAt.addMillis((week + 1) * 1000));
  EXPECT_EQ(callRaw("GET", url, {}, {}).status, 400);
}

}  // namespace
