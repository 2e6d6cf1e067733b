/*
 * Checks which versions count as newer, which answers of the site lead to an offer and when the
 * checker asks. An HttpRecorder plays the site and a FakeClock the time. A check fetches a small
 * JSON object with a version and an address, and download() passes the address of an accepted
 * offer to the callback given at construction, so the tests see what would be opened.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/data/update_checker.h"
#include "tests/support/await_task.h"
#include "tests/app/backend/http_recorder.h"
#include "tests/support/fake_clock.h"

TEST(UpdateChecker, ComparesVersionsPieceByPiece) {
  const std::pair<const char *, bool> cases[] = {
      {"1.2.10", true}, {"1.3", true}, {"2", true}, {" 1.2.2 ", true}, {"1.2.1.0", false}, {"1.2", false},
      {"1.2.1", false}, {"v1.3", false}, {"1.3.0-beta", false}, {"1..3", false}, {"", false},
  };
  for (const auto &[version, newer] : cases)
    EXPECT_EQ(UpdateChecker::isNewerVersion(QString::fromLatin1(version)), newer) << version;
}

TEST(UpdateChecker, TrustsOnlyNewerVersionsOnASecureAddressOfTheSameHost) {
  struct Case {
    const char *name;
    int status;
    std::string body;
    bool offer;
  };
  const Case cases[] = {
      {"newer, secure, same host", 200, R"({"version":"1.3.0","url":"https://127.0.0.1/Marlowen-1.3.0.dmg"})", true},
      {"plain scheme", 200, R"({"version":"1.3.0","url":"http://127.0.0.1/Marlowen.dmg"})", false},
      {"other host", 200, R"({"version":"1.3.0","url":"https://elsewhere.example/Marlowen.dmg"})", false},
      {"not newer", 200, R"({"version":"1.2.1","url":"https://127.0.0.1/Marlowen.dmg"})", false},
      {"version not a text", 200, R"({"version":1.3,"url":"https://127.0.0.1/Marlowen.dmg"})", false},
      {"not modified", 304, "", false},
      {"not found", 404, R"({"version":"9.0","url":"https://127.0.0.1/x"})", false},
      {"not an object", 200, R"(["1.3.0"])", false},
      {"not JSON", 200, "<html>", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    HttpRecorder site([&](const RecordedRequest &) { return CannedReply{c.status, QByteArray::fromStdString(c.body), {}, false}; });
    QList<QUrl> opened;
    UpdateChecker checker(UpdateChecker::macVersionUrl(site.baseUrl()), clock, [&](const QUrl &u) { opened << u; });
    // No check has run yet, so there is no address to open.
    await(checker.download());
    EXPECT_TRUE(opened.isEmpty());
    await(checker.checkMac());
    ASSERT_EQ(site.requests().size(), 1);
    EXPECT_EQ(site.requests()[0].path, QByteArray("/downloads/mac.json"));
    // The time in the query gives checks at different moments different addresses, so an answer
    // cached under an earlier one does not fit.
    EXPECT_EQ(site.requests()[0].query, "t=" + QByteArray::number(qlonglong(clock.now().millis())));
    EXPECT_EQ(checker.updateAvailable(), c.offer);
    await(checker.download());
    EXPECT_EQ(opened.size(), c.offer ? 1 : 0);
  }
}

TEST(UpdateChecker, ChecksAfterEightSecondsThenEverySixHoursUntilAnOffer) {
  FakeClock clock;
  bool offering = false;
  HttpRecorder site([&](const RecordedRequest &) {
    return offering ? CannedReply{200, R"({"version":"1.3","url":"https://127.0.0.1/x.dmg"})", {}, false}
                    : CannedReply{404, {}, {}, false};
  });
  UpdateChecker checker(UpdateChecker::macVersionUrl(site.baseUrl()), clock, [](const QUrl &) {});
  checker.start();
  // The second start must not add a second schedule, which would show as extra requests in the
  // counts below.
  checker.start();
  clock.advance(7999);
  EXPECT_TRUE(site.requests().isEmpty());
  clock.advance(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return site.requests().size() == 1; }, 30000));
  offering = true;
  clock.advance(UpdateChecker::checkIntervalMs);
  ASSERT_TRUE(QTest::qWaitFor([&] { return checker.updateAvailable(); }, 30000));
  EXPECT_EQ(checker.version(), QStringLiteral("1.3"));
  clock.advance(3LL * UpdateChecker::checkIntervalMs);
  QCoreApplication::processEvents();
  // Three more intervals add nothing to the two requests, the 404 and the offer: the checks end
  // once there is an offer.
  EXPECT_EQ(site.requests().size(), 2);
}
