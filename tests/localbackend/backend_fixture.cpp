/*
 * Runs a LocalBackend for each test and talks to it over real HTTP. call adds the key, token and
 * content type and passes on to callRaw, which sends through the QNetworkAccessManager;
 * exchangeBytes goes round that client with a bare socket, and requestHead supplies the start of
 * such a request. Both ways block the test in a local QEventLoop, so other events of this thread
 * are still handled during the wait.
 */
#include "tests/localbackend/backend_fixture.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// Parses with exceptions off: a body that is not JSON gives a discarded value instead of throwing
// in the middle of a test.
Json HttpAnswer::json() const { return Json::parse(body.toStdString(), nullptr, false); }

QByteArray HttpAnswer::header(const QByteArray &name) const {
  for (const auto &[key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

void BackendTest::SetUp() {
  backend = std::make_unique<LocalBackend>(backendOptions);
  // Port 0 lets the system pick a free port, so addresses must come from baseUrl() or port().
  ASSERT_TRUE(backend->listen(0));
  network = std::make_unique<QNetworkAccessManager>();
}

void BackendTest::TearDown() {
  // The client goes first, taking its open replies with it while the server still exists. Both
  // pointers may be null if a derived SetUp returned early.
  network.reset();
  backend.reset();
}

HttpAnswer BackendTest::callRaw(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body,
                                const QList<QPair<QByteArray, QByteArray>> &headers) {
  QNetworkRequest request(QUrl(backend->baseUrl().toString() + pathAndQuery, QUrl::TolerantMode));
  for (const auto &[k, v] : headers) request.setRawHeader(k, v);
  QNetworkReply *reply = method == "HEAD" ? network->head(request) : network->sendCustomRequest(request, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // A reply that has already finished emits no further signal, so entering the loop then would
  // wait for ever.
  if (!reply->isFinished()) loop.exec();
  HttpAnswer answer;
  // Without an HTTP answer the attribute is invalid and toInt gives 0.
  answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  answer.body = reply->readAll();
  answer.headers = reply->rawHeaderPairs();
  reply->deleteLater();
  return answer;
}

HttpAnswer BackendTest::exchangeBytes(const QByteArray &bytes) {
  QTcpSocket socket;
  QByteArray received;
  HttpAnswer answer;
  QEventLoop loop;
  // Done once the head and as many body bytes as it announces are in.
  const auto complete = [&] {
    // Starts again from the whole buffer at each read, since a read may stop anywhere. The status
    // stays 0 until the answer is whole.
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QList<QByteArray> lines = received.left(end).split('\n');
    answer.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon > 0) answer.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    const qsizetype length = answer.header("Content-Length").toLongLong();
    // With the blank line at 40 and a length of 10, 54 bytes are needed. A missing Content-Length
    // counts as 0.
    if (received.size() < end + 4 + length) return false;
    answer.status = lines.front().split(' ').value(1).toInt();
    answer.body = received.mid(end + 4, length);
    return true;
  };
  QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(bytes); });
  QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
    received += socket.readAll();
    if (complete()) loop.quit();
  });
  QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(10'000);
  socket.connectToHost(QStringLiteral("127.0.0.1"), backend->port());
  loop.exec();
  // A close may leave bytes unread, so take them and try once more.
  received += socket.readAll();
  if (answer.status == 0) complete();
  return answer;
}

QByteArray BackendTest::requestHead(const QByteArray &method, const QString &pathAndQuery, const QString &bearer) const {
  return method + ' ' + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + backend->apiKey().toUtf8() +
         "\r\nAuthorization: Bearer " + (bearer.isEmpty() ? backend->apiKey() : bearer).toUtf8() + "\r\n";
}

HttpAnswer BackendTest::call(const QByteArray &method, const QString &pathAndQuery, const Json &body,
                             const QList<QPair<QByteArray, QByteArray>> &headers, const QString &bearer) {
  QList<QPair<QByteArray, QByteArray>> all = {
      {"apikey", backend->apiKey().toUtf8()},
      {"Authorization", "Bearer " + (bearer.isEmpty() ? backend->apiKey() : bearer).toUtf8()}};
  if (!body.is_null()) all.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
  // Later headers replace earlier ones of the same name in callRaw, so a test can override the
  // defaults.
  all += headers;
  return callRaw(method, pathAndQuery, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), all);
}

BackendTest::User BackendTest::signUp(const QString &email, const QString &password) {
  const HttpAnswer answer = call("POST", QStringLiteral("/auth/v1/signup"),
                                 Json{{"email", toStd(email)}, {"password", toStd(password)}, {"data", Json::object()}});
  EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
  const Json session = answer.json();
  return User{fromStd(session["user"]["id"].get<std::string>()), email, fromStd(session["access_token"].get<std::string>())};
}
