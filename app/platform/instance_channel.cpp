/*
 * Settles which process owns a named local socket and carries one-line requests to that owner.
 * `claim` first acts as a client, and only when no connection comes about does it remove the name
 * and call `listen`. From then on each new connection is fed to `readFrom`, which acknowledges a
 * complete line and turns it into a signal. The owner therefore needs a running event loop to
 * answer later starts.
 */
#include "app/platform/instance_channel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "instance", QtWarningMsg)

namespace {

constexpr int handOverMs = 3000;

}  // namespace

InstanceChannel::InstanceChannel(QObject *parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::defaultName() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const QString file = QStringLiteral("marlowen-%1.socket").arg(::getuid());
  // The temporary folder is shared between users, so the user id in the file name keeps their
  // sockets apart.
  return runtime.isEmpty() ? QDir(QDir::tempPath()).filePath(file) : QDir(runtime).filePath(file);
}

bool InstanceChannel::listen(const QString &name) {
  _server = std::make_unique<QLocalServer>();
  // Only this user may hand the app a link.
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!_server->listen(name)) return false;
  connect(_server.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket *socket = _server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
      // Bytes may have arrived before `readyRead` was connected; without this direct call that
      // message could sit unread.
      readFrom(socket);
    }
  });
  return true;
}

void InstanceChannel::readFrom(QLocalSocket *socket) {
  if (!socket->canReadLine()) {
    // An unfinished line waits for the next `readyRead`, but 8193 bytes without a newline end the
    // connection, which bounds what a sender can pile up.
    if (socket->bytesAvailable() > maxMessageBytes) {
      qCWarning(lcInstance) << "Bericht van een tweede start te lang, genegeerd";
      socket->abort();
    }
    return;
  }
  const QByteArray line = socket->readLine(maxMessageBytes + 1).trimmed();
  // The "ok" confirms receipt only: it goes out before the line is judged, so a sender of an
  // invalid link also ends with `handedOver`.
  socket->write("ok\n");
  socket->flush();
  socket->disconnectFromServer();
  if (line == "show") {
    Q_EMIT showRequested();
  } else if (line.startsWith("open ")) {
    const QUrl link(QString::fromUtf8(line.mid(5)), QUrl::StrictMode);
    if (link.isValid()) Q_EMIT linkReceived(link);
    else qCWarning(lcInstance) << "Ongeldige link van een tweede start genegeerd";
  } else {
    qCWarning(lcInstance) << "Onbekend bericht van een tweede start genegeerd";
  }
}

InstanceChannel::Role InstanceChannel::claim(const QString &name, const QUrl &link) {
  // Ask first: listening would quietly replace the socket of a running instance.
  QLocalSocket socket;
  socket.connectToServer(name);
  if (socket.waitForConnected(handOverMs)) {
    const QByteArray message =
        link.isEmpty() ? QByteArray("show\n") : "open " + link.toString(QUrl::FullyEncoded).toUtf8() + '\n';
    socket.write(message);
    // Each wait blocks this thread for up to 3000 ms of its own, as no event loop is needed here.
    if (socket.waitForBytesWritten(handOverMs) && socket.waitForReadyRead(handOverMs) && socket.readLine().startsWith("ok"))
      return Role::handedOver;
    qCWarning(lcInstance) << "De lopende Marlowen antwoordde niet:" << socket.errorString();
    // Something accepted the connection, so the socket is in use and must not be removed.
    return Role::unavailable;
  }
  // Nobody answers: no instance runs, or a run that crashed left its socket. Take it over.
  QLocalServer::removeServer(name);
  if (listen(name)) return Role::first;
  qCWarning(lcInstance) << "Geen eigen socket voor tweede starts:" << _server->errorString();
  _server.reset();
  return Role::unavailable;
}
