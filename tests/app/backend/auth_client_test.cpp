/*
 * Checks how the auth client gets, renews, stores and drops a session, with a recorder giving
 * canned replies in place of a server. A TestBackend holds the recorder, the key-value store, a
 * clock moved by hand and the client; its signIn() puts a session in place without a recorded
 * request. Each test picks replies by path or status, starts calls on the client, and compares the
 * recorded requests, the stored session and the authStateChanged events, whose order matters as
 * much as their content.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>

#include "app/backend/backend_errors.h"
#include <QTest>

#include "tests/support/await_task.h"
#include "tests/app/backend/refusing_port.h"
#include "tests/app/backend/test_backend.h"

namespace {

// The token lasts 3600 seconds, and the test of the refresh ahead of time works out its moment
// from that hour.
Json sessionAnswer(const char *access, const char *refresh) {
  return Json{{"access_token", access}, {"token_type", "bearer"}, {"expires_in", 3600}, {"refresh_token", refresh},
              {"user", {{"id", "u1"}, {"email", "ann@example.nl"}}}};
}

// Reads the store and not the client, so it shows what has been written down. It is empty when no
// session is stored.
QString storedRefreshToken(const TestBackend &b) {
  const auto stored = b.store.value(QString::fromLatin1(AuthClient::sessionKey));
  if (!stored) return {};
  return jsonString(Json::parse(stored->toStdString()), "refresh_token");
}

// Which requests reached the recorder, for a failure message.
std::string describeRequests(const QList<RecordedRequest> &requests) {
  std::string text;
  for (const RecordedRequest &r : requests)
    text += QByteArray(r.method + ' ' + r.path + '?' + r.query + " [" + r.header("Authorization") + "] " + r.body + '\n').toStdString();
  return text;
}

// Kept at file level because a Qt message handler is a plain function and cannot capture a list of
// the test's own.
QStringList captured;
void captureMessages(QtMsgType, const QMessageLogContext &, const QString &message) { captured << message; }

}  // namespace

TEST(AuthClient, OneRefreshInFlightAndTheNewTokenIsStoredBeforeUse) {
  TestBackend b([](const RecordedRequest &r) {
    if (r.path == "/auth/v1/token") return CannedReply{0, {}, {}, true};  // answered by the test
    return CannedReply::json(Json::array());
  });
  b.signIn();
  QStringList storedAtEvent;
  QObject::connect(&b.client->auth(), &AuthClient::authStateChanged, [&](AuthChangeEvent e) {
    // The store is read while the event is being sent, so the new token must already be there when
    // listeners hear of it. Stored any later, the list would hold refresh-1.
    if (e == AuthChangeEvent::tokenRefreshed) storedAtEvent << storedRefreshToken(b);
  });
  // Both calls start before either is awaited. They have to share one request, since a second one
  // would send refresh-1 again after it had been used.
  auto first = b.client->auth().refreshSession();
  auto second = b.client->auth().refreshSession();
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.recorder.hangingCount() == 1; }, 30000));
  b.recorder.answerHanging(CannedReply::json(sessionAnswer("access-2", "refresh-2")));
  EXPECT_EQ(await(std::move(first)).accessToken, QStringLiteral("access-2"));
  EXPECT_EQ(await(std::move(second)).refreshToken, QStringLiteral("refresh-2"));
  ASSERT_EQ(b.recorder.requests().size(), 1);
  EXPECT_EQ(b.recorder.requests()[0].query, QByteArray("grant_type=refresh_token"));
  EXPECT_EQ(b.recorder.requests()[0].json(), (Json{{"refresh_token", "refresh-1"}}));
  EXPECT_EQ(storedAtEvent, QStringList{QStringLiteral("refresh-2")});

  // The next request carries the new access token; the next refresh the new refresh token.
  await(b.client->from(QStringLiteral("notes")).select().rows());
  EXPECT_EQ(b.recorder.requests().last().header("Authorization"), QByteArray("Bearer access-2"));
  auto third = b.client->auth().refreshSession();
  // The first hanging request has been answered, so a count of one now means the new refresh.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.recorder.hangingCount() == 1; }, 30000));
  b.recorder.answerHanging(CannedReply::json(sessionAnswer("access-3", "refresh-3")));
  await(std::move(third));
  EXPECT_EQ(b.recorder.requests().last().json(), (Json{{"refresh_token", "refresh-2"}}));
}

// Waiters of a refresh resume from the event loop after it ended; a client closed in between (its
// owner went away) must not be reached by them: they fail instead of going on with their request.
TEST(AuthClient, WaitersOfARefreshNeverReachAClientClosedBeforeTheyResume) {
  TestBackend b([](const RecordedRequest &r) {
    if (r.path == "/auth/v1/token") return CannedReply::json(sessionAnswer("access-2", "refresh-2"));
    return CannedReply::json(Json{{"id", "u1"}, {"email", "ann@example.nl"}});
  });
  // The token has 30 seconds left, less than the one minute margin, so both calls below must
  // refresh before they can send their own request.
  b.signIn(QStringLiteral("u1"), QStringLiteral("ann@example.nl"), QStringLiteral("refresh-1"), 30'000);
  // The close is queued while the refresh is being adopted, so it runs before the waiters resume.
  QObject::connect(&b.client->auth(), &AuthClient::authStateChanged, [&](AuthChangeEvent e) {
    // Queued because the client is still sending this very signal; destroying it here would pull
    // it from under its own code.
    if (e == AuthChangeEvent::tokenRefreshed)
      QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { b.client.reset(); }, Qt::QueuedConnection);
  });
  // Both are started before the first await, so both are waiting when the refresh ends.
  auto user = b.client->auth().fetchUser();
  auto factors = b.client->auth().listFactors();
  EXPECT_THROW(await(std::move(user)), AuthError);
  EXPECT_THROW(await(std::move(factors)), AuthError);
  EXPECT_EQ(b.client, nullptr);
  // The refresh is the one request made: neither call went on to ask for the user or the factors.
  ASSERT_EQ(b.recorder.requests().size(), 1) << describeRequests(b.recorder.requests());
  EXPECT_EQ(b.recorder.requests()[0].path, QByteArray("/auth/v1/token"));
}

TEST(AuthClient, NetworkFailureKeepsTheSessionARefusalEndsIt) {
  struct Case {
    const char *name;
    bool network;
    int status;
    bool signedOutAfter;
  };
  // The reply's body is the same for both statuses, so the status alone decides: 503 leaves the
  // session, 400 ends it. The refused connection never gets as far as a reply.
  const Case cases[] = {
      {"connection refused", true, 0, false},
      {"server error", false, 503, false},
      {"refresh token already used", false, 400, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestBackend b([&](const RecordedRequest &) {
      return CannedReply::json(Json{{"error_code", "refresh_token_already_used"}, {"msg", "Invalid Refresh Token"}}, c.status);
    });
    const RefusingPort gone;
    if (c.network) {
      BackendConfig config;
      config.baseUrl = gone.url();
      config.apiKey = kApiKey;
      // Replaced before signIn(), so the session belongs to the client that points at the refusing
      // port. It is given the same clock and store, which keeps the checks below valid for it.
      b.client = std::make_unique<BackendClient>(config, b.clock, b.store);
    }
    b.signIn();
    int signedOut = 0;
    QObject::connect(&b.client->auth(), &AuthClient::authStateChanged, [&](AuthChangeEvent e) {
      if (e == AuthChangeEvent::signedOut) ++signedOut;
    });
    // The refresh fails in all three rows; what differs is what is left of the session. The
    // client, the event count and the store have to agree on it.
    EXPECT_ANY_THROW(await(b.client->auth().refreshSession()));
    EXPECT_EQ(b.client->auth().currentSession().has_value(), !c.signedOutAfter);
    EXPECT_EQ(signedOut, c.signedOutAfter ? 1 : 0);
    EXPECT_EQ(storedRefreshToken(b).isEmpty(), c.signedOutAfter);
  }
}

TEST(AuthClient, ExpiringTokenIsRefreshedBeforeARequestAndAheadOfTime) {
  TestBackend b([](const RecordedRequest &r) {
    if (r.path == "/auth/v1/token") return CannedReply::json(sessionAnswer("access-2", "refresh-2"));
    return CannedReply::json(Json::array());
  });
  b.signIn(QStringLiteral("u1"), QStringLiteral("ann@example.nl"), QStringLiteral("refresh-1"), 30'000);
  await(b.client->from(QStringLiteral("notes")).select().rows());
  // The order counts: first the refresh, then the query carrying the token it brought.
  ASSERT_EQ(b.recorder.requests().size(), 2) << describeRequests(b.recorder.requests());
  EXPECT_EQ(b.recorder.requests()[0].path, QByteArray("/auth/v1/token"));
  EXPECT_EQ(b.recorder.requests()[1].header("Authorization"), QByteArray("Bearer access-2"));

  // The new session lasts an hour; its refresh is due a minute before the end.
  b.recorder.clear();
  // With a margin of a minute this is 3'600'000 - 60'000 - 1 = 3'539'999 ms, one millisecond
  // early. The next step of 1 reaches the due time exactly.
  b.clock.advance(3'600'000 - AuthClient::refreshMarginMs - 1);
  EXPECT_TRUE(b.recorder.requests().isEmpty());
  b.clock.advance(1);
  // Moving the clock makes the refresh due, but its request travels through the event loop and has
  // to be waited for.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.recorder.requests().size() == 1; }, 30000));
  EXPECT_EQ(b.recorder.requests()[0].json(), (Json{{"refresh_token", "refresh-2"}}));
}

TEST(AuthClient, SignInSignUpAndSignOutWithoutLoggingSecrets) {
  captured.clear();
  // Turns on the backend's logging categories down to debug level, so that the search at the end
  // covers their most talkative output.
  QLoggingCategory::setFilterRules(QStringLiteral("backend.*=true"));
  const QtMessageHandler previous = qInstallMessageHandler(captureMessages);
  TestBackend b([](const RecordedRequest &r) {
    // Comes before the general token reply, which would otherwise accept the wrong password too. A
    // body without a password falls back to an empty text and passes on.
    if (r.path == "/auth/v1/token" && r.json().value("password", "") == "wrong")
      return CannedReply::json(Json{{"code", 400}, {"error_code", "invalid_credentials"}, {"msg", "Invalid login credentials"}}, 400);
    if (r.path == "/auth/v1/token") return CannedReply::json(sessionAnswer("secret-access", "secret-refresh"));
    if (r.path == "/auth/v1/signup") return CannedReply::json(Json{{"id", "u2"}, {"email", "new@example.nl"}});
    if (r.path == "/auth/v1/logout") return CannedReply{503, {}, {}, false};
    return CannedReply::json(Json::object());
  });
  QList<AuthChangeEvent> events;
  QObject::connect(&b.client->auth(), &AuthClient::authStateChanged, [&](AuthChangeEvent e) { events << e; });

  try {
    await(b.client->auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("wrong")));
    // Reached only if the call did not throw; without it the checks in the catch block would be
    // skipped unnoticed.
    ADD_FAILURE() << "wrong password accepted";
  } catch (const AuthError &e) {
    EXPECT_EQ(e.status(), 400);
    EXPECT_EQ(e.code(), QStringLiteral("invalid_credentials"));
    EXPECT_EQ(e.message(), QStringLiteral("Invalid login credentials"));
  }
  const AuthSession session =
      await(b.client->auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("hunter2-pass")));
  EXPECT_EQ(session.user.id, QStringLiteral("u1"));
  EXPECT_EQ(b.recorder.requests().last().query, QByteArray("grant_type=password"));
  // Compares the body as text, so an extra field or another order of the two would fail as well.
  EXPECT_EQ(b.recorder.requests().last().body.toStdString(), R"({"email":"ann@example.nl","password":"hunter2-pass"})");

  // A sign-up that waits for the address to be confirmed answers a user without a session.
  const AuthResponse signUp = await(b.client->auth().signUp(QStringLiteral("new@example.nl"), QStringLiteral("pw-new-123"),
                                                            Json{{"onboarded", false}}));
  EXPECT_FALSE(signUp.session.has_value());
  EXPECT_EQ(signUp.user->id, QStringLiteral("u2"));
  EXPECT_EQ(b.recorder.requests().last().json()["data"], (Json{{"onboarded", false}}));

  // Sign-out forgets the session here even when the server cannot be told.
  await(b.client->auth().signOut());
  EXPECT_FALSE(b.client->auth().currentSession().has_value());
  EXPECT_FALSE(b.store.value(QString::fromLatin1(AuthClient::sessionKey)).has_value());
  // The sign-out request must still carry the access token, although the session is gone by the
  // time the call returns.
  EXPECT_EQ(b.recorder.requests().last().header("Authorization"), QByteArray("Bearer secret-access"));
  // The refused sign-in and the sign-up without a session are absent, as neither changed who is
  // signed in.
  EXPECT_EQ(events, (QList<AuthChangeEvent>{AuthChangeEvent::signedIn, AuthChangeEvent::signedOut}));

  // The handler and the filter rules apply to the whole process, so they are put back for the
  // tests that follow.
  qInstallMessageHandler(previous);
  QLoggingCategory::setFilterRules(QString());
  // Any line with one of these texts fails, even the plain word "wrong" in an ordinary message.
  for (const QString &line : captured)
    for (const char *secret : {"hunter2-pass", "wrong", "secret-access", "secret-refresh", "pw-new-123"})
      EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
}
