#include "localbackend/local_backend.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerResponse>

LocalBackend::LocalBackend(QObject *parent) : QObject(parent), _server(std::make_unique<QHttpServer>()) {
  _server->route(QStringLiteral("/auth/v1/health"), []() -> QHttpServerResponse {
    return QHttpServerResponse(QByteArrayLiteral("application/json"), QByteArrayLiteral(R"({"status":"ok"})"));
  });
}

LocalBackend::~LocalBackend() = default;

bool LocalBackend::listen(quint16 port) {
  const int bound = _server->listen(QHostAddress::LocalHost, port);
  if (bound == 0) return false;
  _port = quint16(bound);
  return true;
}
