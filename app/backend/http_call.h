#pragma once
// One HTTP exchange as a coroutine. Transport failures (no answer) throw NetworkError; every HTTP
// answer, error statuses included, comes back as a response for the caller to judge. A request
// that times out or is aborted is aborted in the network stack too, so its connection is free.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>

class Clock;
class QNetworkAccessManager;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Held by whoever may give up on a request before it ends. Aborting ends the request at once and
// frees its connection: a request that is only forgotten keeps one of the host's few connection
// slots busy until the server answers, which may be never.
class RequestAbort : public QObject {
  Q_OBJECT
 public:
  void abort() {
    if (_aborted) return;
    _aborted = true;
    Q_EMIT aborted();
  }
  bool isAborted() const { return _aborted; }

 Q_SIGNALS:
  void aborted();

 private:
  bool _aborted = false;
};

// The transfer time-out of the backend's data requests (data API and storage): a silent server
// must not hold a connection, and its caller, forever.
inline constexpr int backendTransferTimeoutMs = 30'000;

struct HttpRequest {
  QByteArray method = "GET";
  QUrl url;
  HttpHeaders headers;
  QByteArray body;
  int timeoutMs = 0;          // the whole exchange; 0: no limit beyond the network stack's own
  int transferTimeoutMs = 0;  // no byte sent or received for this long ends it; 0: no such limit
  std::shared_ptr<RequestAbort> abort;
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
