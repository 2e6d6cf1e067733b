#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include "localbackend/http_server.h"

namespace {

// Everything the server writes back for one request, until it closes.
QByteArray exchange(quint16 port, const QByteArray &request) {
  QTcpSocket socket;
  QByteArray received;
  QEventLoop loop;
  QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
  QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { received += socket.readAll(); });
  QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
  QTimer guard;  // only against a hang: the server closes after its answer
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(10'000);
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  loop.exec();
  return received + socket.readAll();
}

// A header the server writes never holds a line break, whatever text a handler put into it: such
// an answer becomes an error rather than carry lines chosen by someone else.
TEST(ResponseHeadTest, AHeaderWithALineBreakTurnsTheAnswerIntoAnError) {
  struct Case {
    QByteArray name;
    QByteArray value;
    bool written;
  };
  const Case cases[] = {
      {"Cache-Control", "max-age=3600", true},
      {"Cache-Control", "1\r\nContent-Disposition: inline", false},
      {"Cache-Control", "1\rContent-Disposition: inline", false},
      {"Cache-Control", "1\nContent-Disposition: inline", false},
      {"Cache-Control", QByteArray("1\0Content-Disposition: inline", 29), false},
      {"X-Note\r\nContent-Disposition", "inline", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.toStdString() + ": " + c.value.toStdString());
    localbackend::HttpServer server(Clock::system());
    server.setHandler([&](const localbackend::ServerRequest &, localbackend::Respond respond) {
      localbackend::ServerResponse answer = localbackend::ServerResponse::json(200, Json{{"stored", true}});
      answer.setHeader(c.name, c.value);
      respond(answer);
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QByteArray got = exchange(server.port(), "GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    const QByteArray head = got.left(got.indexOf("\r\n\r\n"));
    EXPECT_EQ(head.startsWith("HTTP/1.1 200 "), c.written) << head.toStdString();
    EXPECT_EQ(head.startsWith("HTTP/1.1 500 "), !c.written) << head.toStdString();
    EXPECT_FALSE(head.toLower().contains("inline")) << head.toStdString();
    EXPECT_EQ(got.contains("\"stored\""), c.written);
  }
}

}  // namespace
