#include <gtest/gtest.h>

#include <QEventLoop>

#include "tests/localbackend/backend_fixture.h"
#include "tests/support/fake_clock.h"

namespace {

class StorageTest : public BackendTest {};

TEST_F(StorageTest, UploadDownloadSignAndDelete) {
  const User ann = signUp("ann@example.org");
  const User bob = signUp("bob@example.org");
  const QString path = ann.id + QStringLiteral("/0cc175b9c0f1b6a831c399e269772661.png");
  const QString url = "/storage/v1/object/attachments/" + path;
  const auto upload = [&](const User &u, const QByteArray &bytes, const QByteArray &upsert) {
    return callRaw("POST", url, bytes,
                   {{"apikey", backend->apiKey().toUtf8()}, {"Authorization", "Bearer " + u.token.toUtf8()},
                    {"Content-Type", "image/png"}, {"cache-control", "max-age=3600"}, {"x-upsert", upsert}});
  };
  const HttpAnswer first = upload(ann, "first", "false");
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json()["Key"], toStd("attachments/" + path));
  EXPECT_EQ(upload(ann, "again", "false").status, 409);
  EXPECT_EQ(upload(ann, "second", "true").status, 200);
  // Only the user named by the first segment may write there.
  const HttpAnswer foreign = upload(bob, "evil", "true");
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.json()["statusCode"], "403");

  for (const QString &route : QStringList{url, "/storage/v1/object/authenticated/attachments/" + path}) {
    const HttpAnswer got = call("GET", route, Json(), {}, ann.token);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "second");
    EXPECT_EQ(got.header("Content-Type"), "image/png");
    EXPECT_EQ(call("GET", route, Json(), {}, bob.token).status, 404);
  }

  const HttpAnswer signedAnswer = call("POST", "/storage/v1/object/sign/attachments/" + path, Json{{"expiresIn", 3600}}, {}, ann.token);
  ASSERT_EQ(signedAnswer.status, 200);
  const QString signedUrl = fromStd(signedAnswer.json()["signedURL"].get<std::string>());
  EXPECT_TRUE(signedUrl.startsWith("/object/sign/attachments/")) << signedUrl.toStdString();
  EXPECT_EQ(callRaw("GET", "/storage/v1" + signedUrl, {}, {}).body, "second");
  QString tampered = signedUrl;
  tampered.replace(".png", ".gif");
  EXPECT_EQ(callRaw("GET", "/storage/v1" + tampered, {}, {}).status, 400);
  const HttpAnswer thumb = call("POST", "/storage/v1/object/sign/attachments/" + path,
                                Json{{"expiresIn", 3600}, {"transform", {{"width", 320}, {"height", 320}, {"resize", "contain"}}}}, {}, ann.token);
  const QString thumbUrl = fromStd(thumb.json()["signedURL"].get<std::string>());
  EXPECT_TRUE(thumbUrl.startsWith("/render/image/sign/attachments/")) << thumbUrl.toStdString();
  EXPECT_EQ(callRaw("GET", "/storage/v1" + thumbUrl, {}, {}).status, 200);

  const HttpAnswer badPath = call("GET", "/storage/v1/object/attachments/" + ann.id + "/../x", Json(), {}, ann.token);
  EXPECT_NE(badPath.status, 200);

  EXPECT_EQ(call("DELETE", "/storage/v1/object/attachments", Json{{"prefixes", {toStd(path)}}}, {}, bob.token).json(), Json::array());
  const HttpAnswer removed = call("DELETE", "/storage/v1/object/attachments", Json{{"prefixes", {toStd(path)}}}, {}, ann.token);
  EXPECT_EQ(removed.status, 200);
  EXPECT_EQ(removed.json().size(), 1u);
  EXPECT_EQ(call("GET", url, Json(), {}, ann.token).status, 404);
}

class FaultTest : public BackendTest {};

TEST_F(FaultTest, StatusOverridesCountAndClear) {
  backend->failRoute("GET", "/rest/v1/notes*", 503, Json{{"message", "down"}}, 2);
  for (int i = 0; i < 2; ++i) {
    const HttpAnswer a = call("GET", "/rest/v1/notes?select=*");
    EXPECT_EQ(a.status, 503);
    EXPECT_EQ(a.json()["message"], "down");
  }
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=*").status, 200);
  backend->failRoute({}, "/auth/v1/health", 500);
  EXPECT_EQ(call("GET", "/auth/v1/health").status, 500);
  EXPECT_EQ(call("GET", "/rest/v1/folders?select=*").status, 200);
  backend->clearFaults();
  EXPECT_EQ(call("GET", "/auth/v1/health").status, 200);
}

TEST_F(FaultTest, RefusedConnectionsAndHangs) {
  backend->setRefuseConnections(true);
  EXPECT_EQ(call("GET", "/auth/v1/health").status, 0);
  backend->setRefuseConnections(false);
  EXPECT_EQ(call("GET", "/auth/v1/health").status, 200);

  // A hung request is never answered; the client gives up on its own.
  backend->hangRoute("GET", "/rest/v1/notes*", 1);
  QNetworkRequest request(QUrl(backend->baseUrl().toString() + "/rest/v1/notes?select=*"));
  request.setRawHeader("apikey", backend->apiKey().toUtf8());
  QNetworkReply *hung = network->get(request);
  EXPECT_EQ(call("GET", "/rest/v1/folders?select=*").status, 200);
  QCoreApplication::processEvents();
  EXPECT_FALSE(hung->isFinished());
  hung->abort();
  hung->deleteLater();
  EXPECT_EQ(call("GET", "/rest/v1/notes?select=*").status, 200);
}

TEST_F(FaultTest, RequestLogAndManifest) {
  backend->clearRequestLog();
  call("POST", "/rest/v1/rpc/touch_activity", Json::object(), {{"Prefer", "x"}});
  const QList<LoggedRequest> log = backend->requestLog();
  ASSERT_EQ(log.size(), 1);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/rest/v1/rpc/touch_activity");
  EXPECT_EQ(log[0].header("Prefer"), "x");
  EXPECT_EQ(log[0].body, "{}");

  EXPECT_EQ(callRaw("GET", "/downloads/mac.json?t=1", {}, {}).status, 404);
  backend->setManifest(Json{{"version", "1.3.0"}, {"url", "https://downloads.example/app.dmg"}});
  const HttpAnswer manifest = callRaw("GET", "/downloads/mac.json?t=2", {}, {});
  EXPECT_EQ(manifest.status, 200);
  EXPECT_EQ(manifest.json()["version"], "1.3.0");
  const HttpAnswer fn = call("POST", "/functions/v1/mermaid-render", Json{{"code", "graph TD"}});
  EXPECT_EQ(fn.status, 404);
  EXPECT_TRUE(fn.json().contains("error"));
}

}  // namespace

namespace {

TEST(FaultLatencyTest, DelayedAnswersFollowTheServerClock) {
  FakeClock clock;
  LocalBackendOptions options;
  options.clock = &clock;
  LocalBackend server(options);
  ASSERT_TRUE(server.listen(0));
  server.delayRoute("GET", "/auth/v1/health", 500);
  QNetworkAccessManager network;
  QNetworkReply *reply = network.get(QNetworkRequest(QUrl(server.baseUrl().toString() + "/auth/v1/health")));
  // The request reaches the server, which holds the answer back.
  while (server.requestLog().isEmpty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();
  EXPECT_FALSE(reply->isFinished());
  clock.advance(500);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  delete reply;
}

}  // namespace
