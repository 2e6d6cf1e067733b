#pragma once
// A loopback port where every connection is refused, kept for this test while the object lives.
// A listener opened and closed again frees its port, and ctest runs several test programs at once:
// another program's server could take the port in between, answer the "refused" request, and see a
// request it never expected. A socket bound but not listening keeps the port and refuses connections.
#include <QTcpSocket>
#include <QUrl>

class RefusingPort {
 public:
  RefusingPort() { _socket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::ReuseAddressHint); }
  quint16 port() const { return _socket.localPort(); }
  QUrl url(const QString &scheme = QStringLiteral("http")) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port()));
  }

 private:
  QTcpSocket _socket;
};
