#pragma once
// A loopback server that speaks the hosted backend's conventions, for tests and for running the
// app on a machine without the hosted backend.
#include <QObject>
#include <memory>

class QHttpServer;

class LocalBackend : public QObject {
  Q_OBJECT
 public:
  explicit LocalBackend(QObject *parent = nullptr);
  ~LocalBackend() override;

  // Listens on 127.0.0.1; port 0 picks a free one. Answers false when the port is taken.
  bool listen(quint16 port = 0);
  quint16 port() const { return _port; }

 private:
  std::unique_ptr<QHttpServer> _server;
  quint16 _port = 0;
};
