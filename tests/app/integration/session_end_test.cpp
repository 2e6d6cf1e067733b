// Two devices of one account against the in-process backend: signing out on one leaves the other
// signed in; a session the backend ends is noticed at the device's next request of any kind.
#include <functional>

#include <QTest>

#include "app/backend/backend_errors.h"
#include "app/backend/functions_client.h"
#include "app/backend/http_call.h"
#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "app/backend/storage_client.h"
#include "tests/app/integration/backend_access_fixture.h"

namespace session_end_test {

// Counts the sign-outs a device reports.
struct SignOuts {
  int count = 0;
  explicit SignOuts(AccessDevice &device) {
    QObject::connect(&device.auth(), &AuthClient::authStateChanged, &device.auth(), [this](AuthChangeEvent e) {
      if (e == AuthChangeEvent::signedOut) ++count;
    });
  }
};

TEST_F(BackendAccessTest, SigningOutEndsOnlyThisDevicesSession) {
  auto a = signedUpDevice(QStringLiteral("ann@example.nl"));
  auto b = newDevice();
  await(b->auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass")));
  const QString refreshBefore = b->auth().currentSession()->refreshToken;

  await(a->auth().signOut());
  EXPECT_EQ(countRequests("POST", QStringLiteral("/auth/v1/logout"), QStringLiteral("scope=local")), 1);
  // B reads, writes and trades its refresh token as before.
  EXPECT_NO_THROW(await(b->notes->fetchFolders()));
  EXPECT_NO_THROW(await(b->notes->createFolder(QStringLiteral("Werk"), std::nullopt)));
  EXPECT_NE(await(b->auth().refreshSession()).refreshToken, refreshBefore);
  EXPECT_TRUE(b->auth().currentSession().has_value());
}

// The backend ended every session of the account (a sign-out everywhere from elsewhere): the
// device's access token still looks valid to it, so only the answer to its next request can tell.
TEST_F(BackendAccessTest, ASessionEndedByTheBackendSignsTheDeviceOutAtItsNextRequest) {
  struct Case {
    const char *what;
    std::function<QCoro::Task<void>(AccessDevice &)> request;
  };
  const Case cases[] = {
      {"a table read", [](AccessDevice &d) -> QCoro::Task<void> { co_await d.notes->fetchFolders(); }},
      {"a remote procedure", [](AccessDevice &d) -> QCoro::Task<void> { co_await d.client->rpc(QStringLiteral("touch_activity")); }},
      {"an edge function",
       [](AccessDevice &d) -> QCoro::Task<void> {
         co_await d.client->functions().invoke(QStringLiteral("record-consent"), Json::object());
       }},
      {"a storage download",
       [](AccessDevice &d) -> QCoro::Task<void> {
         co_await d.client->storage().download(QStringLiteral("attachments"), d.userId() + QStringLiteral("/x.png"));
       }},
      {"the user's own record", [](AccessDevice &d) -> QCoro::Task<void> { co_await d.auth().fetchUser(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    auto device = signedUpDevice(QStringLiteral("ann@example.nl"));
    SignOuts signOuts(*device);
    // Signed out everywhere from another device: the server's default scope.
    const Json other = server->signInAs(device->userId());
    HttpRequest everywhere;
    everywhere.method = "POST";
    everywhere.url = config().endpoint(QStringLiteral("/auth/v1/logout"));
    everywhere.headers = {{"apikey", config().apiKey.toUtf8()},
                          {"Authorization", "Bearer " + QByteArray::fromStdString(other["access_token"].get<std::string>())}};
    ASSERT_EQ(await(sendHttp(device->client->network(), clock, everywhere)).status, 204);
    EXPECT_ANY_THROW(await(c.request(*device)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return signOuts.count == 1; }, 10000));
    EXPECT_FALSE(device->auth().currentSession().has_value());
    EXPECT_FALSE(device->store.value(QString::fromLatin1(AuthClient::sessionKey)).has_value());
  }
}

// A device that sends nothing (no note open, nothing to push) still hears at once that the backend
// ended its session: the channels it listens on end, and that is checked with a refresh.
TEST_F(BackendAccessTest, ASessionEndedByTheBackendSignsAnIdleDeviceOutWhenItsChannelsEnd) {
  auto device = signedUpDevice(QStringLiteral("ann@example.nl"));
  SignOuts signOuts(*device);
  RealtimeChannel *channel = device->client->realtime().channel(QStringLiteral("user_settings:") + device->userId());
  channel->subscribe();
  ASSERT_TRUE(QTest::qWaitFor([&] { return channel->state() == RealtimeChannel::State::joined; }, 10000));

  const Json other = server->signInAs(device->userId());
  HttpRequest everywhere;
  everywhere.method = "POST";
  everywhere.url = config().endpoint(QStringLiteral("/auth/v1/logout"));
  everywhere.headers = {{"apikey", config().apiKey.toUtf8()},
                        {"Authorization", "Bearer " + QByteArray::fromStdString(other["access_token"].get<std::string>())}};
  ASSERT_EQ(await(sendHttp(device->client->network(), clock, everywhere)).status, 204);
  // The device's clock stands still: no retry or heartbeat of its own asks.
  EXPECT_TRUE(QTest::qWaitFor([&] { return signOuts.count == 1; }, 10000));
  EXPECT_FALSE(device->auth().currentSession().has_value());
}

// A refusal that is not about the session (a row or a file of someone else) signs nobody out, and
// does not trade the refresh token in.
TEST_F(BackendAccessTest, ARefusalOfSomeoneElsesRowOrFileKeepsTheSession) {
  auto ann = signedUpDevice(QStringLiteral("ann@example.nl"));
  auto bob = signedUpDevice(QStringLiteral("bob@example.nl"));
  const Folder folder = await(ann->notes->createFolder(QStringLiteral("Werk"), std::nullopt));
  await(ann->client->storage().upload(QStringLiteral("attachments"), ann->userId() + QStringLiteral("/x.png"), "geheim",
                                      UploadOptions{}));
  SignOuts signOuts(*bob);
  EXPECT_THROW(await(bob->notes->createNoteInSharedFolder(folder.id, false, QStringLiteral("Ingebroken"))), DataApiError);
  EXPECT_THROW(await(bob->client->storage().download(QStringLiteral("attachments"), ann->userId() + QStringLiteral("/x.png"))),
               StorageError);
  EXPECT_NO_THROW(await(bob->notes->fetchFolders()));
  EXPECT_EQ(signOuts.count, 0);
  EXPECT_TRUE(bob->auth().currentSession().has_value());
  EXPECT_EQ(countRequests("POST", QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=refresh_token")), 0);
}

}  // namespace session_end_test
