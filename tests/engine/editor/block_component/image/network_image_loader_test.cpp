/*
 * Runs the image loader against a real HTTP exchange on the local machine. A small server answers
 * with a prepared response, the loader fetches it, and signal spies record whether the load ended
 * in loaded or in failed. Server, loader and test share one thread, so nothing moves until a spy's
 * wait() runs the event loop. The spies are attached before load() so that no signal is missed.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include "engine/editor/block_component/image/network_image_loader.h"

namespace {

// Answers every request on 127.0.0.1 with one fixed HTTP response.
class OneResponseServer {
 public:
  // listen() without a port lets the system pick a free one, which address() reads back. The
  // lambda holds this, so the server object must stay where it was built. The reply goes out as
  // soon as request data arrives, without parsing it, and disconnectFromHost() closes only after
  // the pending bytes are written.
  explicit OneResponseServer(QByteArray response) : _response(std::move(response)) {
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      QTcpSocket *socket = _server.nextPendingConnection();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        socket->readAll();
        socket->write(_response);
        socket->disconnectFromHost();
      });
    });
  }
  QString address(const char *path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(QLatin1String(path));
  }

 private:
  QTcpServer _server;
  QByteArray _response;
};

// The length is taken from the body, so the client can tell when the picture is complete. The
// empty line before the body ends the headers and must stay.
QByteArray httpResponse(int status, const QByteArray &body) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: image/png\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::green);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

TEST(NetworkImageLoader, LoadsWithProgressAndScalesToTheWidth) {
  OneResponseServer server(httpResponse(200, png(80, 40)));
  QNetworkAccessManager network;
  NetworkImageLoader loader(network);
  QSignalSpy progress(&loader, &NetworkImageLoader::progress);
  QSignalSpy loaded(&loader, &NetworkImageLoader::loaded);
  // The second argument is the wanted width: the 80 x 40 picture arrives as 40 x 20.
  loader.load(server.address("/a.png"), 40);
  ASSERT_TRUE(loaded.wait());
  EXPECT_EQ(loaded.first().first().value<QImage>().size(), QSize(40, 20));
  EXPECT_FALSE(progress.isEmpty());
  EXPECT_FALSE(loader.isLoading());
}

// Each row fails at another point: the status, the decoding, the size. The second row is labelled
// image/png like the others, so the bytes and not the header decide whether it is a picture.
TEST(NetworkImageLoader, FailuresEndInFailed) {
  struct Case {
    const char *name;
    QByteArray response;
    qint64 limit;
  };
  const Case cases[] = {
      {"not found", httpResponse(404, "missing"), NetworkImageLoader::defaultMaxBytes},
      {"not a picture", httpResponse(200, "<html>"), NetworkImageLoader::defaultMaxBytes},
      {"over the byte limit", httpResponse(200, png(300, 300)), 100},
  };
  for (const Case &c : cases) {
    OneResponseServer server(c.response);
    QNetworkAccessManager network;
    NetworkImageLoader loader(network, c.limit);
    QSignalSpy failed(&loader, &NetworkImageLoader::failed);
    QSignalSpy loaded(&loader, &NetworkImageLoader::loaded);
    loader.load(server.address("/a.png"));
    EXPECT_TRUE(failed.wait()) << c.name;
    EXPECT_TRUE(loaded.isEmpty()) << c.name;
  }
}

// An address without a scheme gets http. The loader is stricter than the source validator, which
// accepts ftp addresses.
TEST(NetworkImageLoader, OnlyWebAddressesAreRequested) {
  EXPECT_EQ(NetworkImageLoader::requestUrl(QStringLiteral("example.com/a.png")).toString(),
            QStringLiteral("http://example.com/a.png"));
  QNetworkAccessManager network;
  NetworkImageLoader loader(network);
  QSignalSpy failed(&loader, &NetworkImageLoader::failed);
  loader.load(QStringLiteral("ftp://example.com/a.png"));
  // wait() counts only signals that arrive while it runs. The refusal must therefore be reported
  // after load() has returned; a signal sent from within load() would make this time out.
  EXPECT_TRUE(failed.wait());
}
