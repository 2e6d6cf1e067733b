#pragma once
// One HTTP request as the server received it, and the answer it gives.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <memory>

#include "engine/infra/json.h"

class QFile;

namespace localbackend {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// How much body a route takes, where it is kept while it arrives, and whose share of the memory
// it takes.
struct BodyRule {
  qint64 maxBytes = 0;  // 0: the route takes no body
  bool toDisk = false;  // written to a temporary file as it arrives (uploads), not held in memory
  QString client{};     // who holds it (the caller's account); empty: the client's address
};

struct ServerRequest {
  QByteArray method;
  QString path;          // percent-decoded
  QByteArray rawQuery;   // as sent, without "?"
  QList<QPair<QString, QString>> query;  // decoded pairs in the order sent
  HeaderList headers;
  QByteArray body;
  // A body that was written to disk as it arrived: `body` reads that file in place, so `body` and
  // copies of it are valid only while the file lives (as long as a copy of the request).
  std::shared_ptr<QFile> bodyFile;
  // The connection it came on; null once the client has gone (or for a request made in-process).
  QPointer<QObject> connection;
  // The client's address, as the connection tells it.
  QString peer;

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
  // A body read from a file open for reading, in place of `body`: written from where the file
  // stands to its end, as the client takes it.
  std::shared_ptr<QFile> bodyFile;

  static ServerResponse json(int status, const Json &body);
  static ServerResponse empty(int status);
  void setHeader(const QByteArray &name, const QByteArray &value);
};

// Decodes "a=1&b=%2B": "+" stands for a space, as in every form-encoded query.
QList<QPair<QString, QString>> decodeQuery(const QByteArray &raw);

const char *reasonPhrase(int status);

}  // namespace localbackend
