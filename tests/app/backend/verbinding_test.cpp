/*
 * Checks how failures are told apart into network trouble and the rest, how a change between
 * online and offline is announced, how a server is probed and which text an error gives. Errors
 * are handed in as text, as exceptions and as exception pointers, the form in which a catch-all
 * keeps them. Network trouble is made on loopback, with a port that refuses or a recorder that
 * does not answer, and time limits run on the FakeClock.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <QSignalSpy>

#include "app/backend/backend_errors.h"
#include "app/data/humanize_error.h"
#include "app/data/verbinding.h"
#include "tests/support/await_task.h"
#include "tests/app/backend/refusing_port.h"
#include "tests/app/backend/test_backend.h"

TEST(Verbinding, RecognisesNetworkFailuresByTheirText) {
  // A text counts by the phrase it holds: "Connection closed" is known, while "the connection was
  // closed" has the same words in another form and is not.
  const std::pair<const char *, bool> cases[] = {
      {"ClientException: Connection closed before full body was received", true},
      {"the connection was closed", false},
      {"TimeoutException after 0:00:05", true},
      {"SocketException: Failed host lookup: 'x'", true},
      {"Network is unreachable", true},
      {"FormatException: bad json", false},
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(lijktVerbindingsfout(QString::fromLatin1(text)), expected) << text;
  // Every transport failure of the client says so in its text.
  for (auto kind : {NetworkError::Kind::refused, NetworkError::Kind::closed, NetworkError::Kind::reset,
                    NetworkError::Kind::hostLookup, NetworkError::Kind::unreachable, NetworkError::Kind::timedOut})
    EXPECT_TRUE(lijktVerbindingsfout(NetworkError(kind, QStringLiteral("host")))) << NetworkError(kind, {}).what();
  // A status of 500 is an answer, so the connection itself worked.
  EXPECT_FALSE(lijktVerbindingsfout(DataApiError(500, QStringLiteral("boom"))));
}

TEST(Verbinding, SettingTheSameValueNotifiesNobody) {
  VerbindingNotifier verbinding;
  QSignalSpy spy(&verbinding, &VerbindingNotifier::changed);
  EXPECT_EQ(verbinding.meldOffline(), Verbinding::offline);
  // The first call changed the state and signalled; this one finds it offline already, so the
  // count stays at 1.
  verbinding.meldOffline();
  EXPECT_EQ(spy.count(), 1);
  verbinding.meldOnline();
  EXPECT_EQ(spy.count(), 2);
  EXPECT_EQ(verbindingText(Verbinding::offline), QStringLiteral("Verbinding.offline"));
}

TEST(Verbinding, ProbeCountsAnyAnswerAndGivesUpOnAHangingServer) {
  FakeClock clock;
  struct Case {
    CannedReply reply;
    bool reachable;
  };
  // The probe asks whether anything answers, not whether the server is well, so a 503 counts as
  // much as a 200.
  const Case cases[] = {{CannedReply{503, "down", {}, false}, true}, {CannedReply{200, "{}", {}, false}, true}};
  for (const Case &c : cases) {
    HttpRecorder server([&](const RecordedRequest &) { return c.reply; });
    EXPECT_EQ(await(serverBereikbaar(QUrl(server.baseUrl().toString() + "/auth/v1/health"), kApiKey, clock)), c.reachable);
    EXPECT_EQ(server.requests().first().header("apikey"), kApiKey.toUtf8());
  }

  // The last field makes the recorder take the request and leave it without an answer.
  HttpRecorder hanging([](const RecordedRequest &) { return CannedReply{0, {}, {}, true}; });
  auto probe = serverBereikbaar(hanging.baseUrl(), kApiKey, clock);
  // The request has to have arrived before the clock moves; the probe then waits through 4999 ms
  // and gives up at 5000.
  ASSERT_TRUE(QTest::qWaitFor([&] { return hanging.hangingCount() == 1; }, 30000));
  clock.advance(4999);
  EXPECT_FALSE(probe.isReady());
  clock.advance(1);
  EXPECT_FALSE(await(std::move(probe)));

  // A refused connection gives its answer without the clock moving.
  const RefusingPort refused;
  EXPECT_FALSE(await(serverBereikbaar(refused.url(), kApiKey, clock)));
}

TEST(HumanizeError, ShowsBackendMessagesAndTextsOfEverythingElse) {
  // Messages of the backend are shown trimmed. One that holds nothing but spaces gives way to
  // what(), so that the user still sees some text.
  const DataApiError padded(400, QStringLiteral("  duplicate key  "));
  const DataApiError blank(400, QStringLiteral("   "));
  const StorageError storage(413, QStringLiteral("Payload too large"));
  const AuthError auth(400, QStringLiteral("Invalid login credentials "), QStringLiteral("invalid_credentials"));
  const FunctionError function(500, Json("kapot"));
  const std::runtime_error other("FormatException: bad");
  EXPECT_EQ(humanizeError(padded), QStringLiteral("duplicate key"));
  EXPECT_EQ(humanizeError(blank), QString::fromUtf8(blank.what()));
  EXPECT_EQ(humanizeError(storage), QStringLiteral("Payload too large"));
  EXPECT_EQ(humanizeError(auth), QStringLiteral("Invalid login credentials"));
  EXPECT_EQ(humanizeError(function), QString::fromUtf8(function.what()));
  EXPECT_EQ(humanizeError(other), QStringLiteral("FormatException: bad"));
}

TEST(HumanizeError, CaughtFailuresGiveTheScreenTextTheLogTextAndWhetherTheNetworkFailed) {
  struct Case {
    const char *name;
    std::exception_ptr error;
    const char *screen;
    const char *log;
    bool network;
  };
  // The cases below keep the pointers that what() returns, so both errors have to live as long as
  // the table.
  const DataApiError padded(400, QStringLiteral("  duplicate key  "));
  const NetworkError timedOut(NetworkError::Kind::timedOut, QStringLiteral("host"));
  // The screen gets the trimmed message and the log the full what(). An int is no std::exception
  // and a null pointer holds no error at all; both give a fixed text, one for the screen and
  // another for the log, and do not count as network failures.
  const Case cases[] = {
      {"backend message", std::make_exception_ptr(padded), "duplicate key", padded.what(), false},
      {"network", std::make_exception_ptr(timedOut), timedOut.what(), timedOut.what(), true},
      {"not a std::exception", std::make_exception_ptr(42), "Unknown error", "onbekende fout", false},
      {"none", nullptr, "Unknown error", "onbekende fout", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(humanizeError(c.error), QString::fromUtf8(c.screen));
    EXPECT_EQ(errorText(c.error), QString::fromUtf8(c.log));
    EXPECT_EQ(lijktVerbindingsfout(c.error), c.network);
  }
}

TEST(HumanizeError, NetworkFailuresOfRealRequests) {
  FakeClock clock;
  InMemoryKeyValueStore store;
  const RefusingPort refused;
  BackendConfig config;
  config.baseUrl = refused.url();
  config.apiKey = kApiKey;
  BackendClient client(config, clock, store);
  try {
    await(client.from(QStringLiteral("notes")).select().rows());
    // The checks stand in the catch block, so a request that succeeds would pass unnoticed without
    // this line.
    FAIL() << "no error";
  } catch (const NetworkError &e) {
    EXPECT_EQ(e.kind(), NetworkError::Kind::refused);
    // The host is named without its port, which the system chooses anew, so the text can be
    // compared whole.
    EXPECT_EQ(humanizeError(e), QStringLiteral("NetworkError: Connection refused: 127.0.0.1"));
    EXPECT_TRUE(lijktVerbindingsfout(e));
  }
}
