#pragma once
// One HTTP exchange as a coroutine. Transport failures (no answer) throw NetworkError; every HTTP
// answer, error statuses included, comes back as a response for the caller to judge.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <qcoro/qcorotask.h>

class Clock;
class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;
  QByteArray body;
  int timeoutMs = 0;  // 0: no limit beyond the network stack's own
};

struct HttpResponse {
  int status = 0;
  QByteArray body;
  HttpHeaders headers;
  // The first header of that name (case-insensitive), empty when absent.
  QByteArray header(const QByteArray &name) const;
};

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager &network, Clock &clock, HttpRequest request);

// Percent-encodes a query or path value so that reserved characters ("+", "&", "=", "#", "%",
// quotes, spaces, non-ASCII) reach the server as written. "," "." "(" ")" ":" "*" stay readable.
QByteArray encodeQueryValue(const QString &value);
// "key=value&key=value" from already ordered pairs, each side encoded.
QByteArray encodeQuery(const QList<QPair<QString, QString>> &pairs);
// `base` with the encoded query appended, exactly as given.
QUrl withQuery(const QUrl &base, const QByteArray &encodedQuery);
