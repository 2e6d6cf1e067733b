#pragma once
// A LocalBackend on a free port and a plain HTTP client that waits for each answer.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <gtest/gtest.h>
#include <memory>

#include "engine/infra/json.h"
#include "localbackend/local_backend.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

struct HttpAnswer {
  int status = 0;  // 0: no answer (refused, closed)
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  Json json() const;
  QByteArray header(const QByteArray &name) const;
};

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // `bearer` empty: the public key.
  HttpAnswer call(const QByteArray &method, const QString &pathAndQuery, const Json &body = Json(),
                  const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QString &bearer = {});
  HttpAnswer callRaw(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body,
                     const QList<QPair<QByteArray, QByteArray>> &headers);
  // Writes `bytes` as they are on a fresh connection and answers the first response read back
  // (status 0 when the server closed without one). For requests a client library would not send.
  HttpAnswer exchangeBytes(const QByteArray &bytes);
  // The request line and the key and token headers of a hand-made request, without the blank line.
  QByteArray requestHead(const QByteArray &method, const QString &pathAndQuery, const QString &bearer = {}) const;

  struct User {
    QString id;
    QString email;
    QString token;
  };
  // Signs up over HTTP and answers the user with an access token.
  User signUp(const QString &email, const QString &password = QStringLiteral("secret-pass"));

  // What SetUp starts the backend with.
  LocalBackendOptions backendOptions;
  std::unique_ptr<LocalBackend> backend;
  std::unique_ptr<QNetworkAccessManager> network;
};
