#pragma once
// One HTTP request as the server received it, and the answer it gives.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include "engine/infra/json.h"

namespace localbackend {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct ServerRequest {
  QByteArray method;
  QString path;          // percent-decoded
  QByteArray rawQuery;   // as sent, without "?"
  QList<QPair<QString, QString>> query;  // decoded pairs in the order sent
  HeaderList headers;
  QByteArray body;
  // The connection it came on; null once the client has gone (or for a request made in-process).
  QPointer<QObject> connection;

  // The first header of that name (case-insensitive), empty when absent.
  QByteArray header(const QByteArray &name) const;
  // The token of an "Authorization: Bearer <token>" header (scheme case-insensitive), else empty.
  QByteArray bearerToken() const;
  bool hasQuery(const QString &key) const;
  QString queryValue(const QString &key) const;
};

struct ServerResponse {
  int status = 200;
  HeaderList headers;
  QByteArray body;

  static ServerResponse json(int status, const Json &body);
  static ServerResponse empty(int status);
  void setHeader(const QByteArray &name, const QByteArray &value);
};

// Decodes "a=1&b=%2B": "+" stands for a space, as in every form-encoded query.
QList<QPair<QString, QString>> decodeQuery(const QByteArray &raw);

const char *reasonPhrase(int status);

}  // namespace localbackend
