#include "app/backend/http_call.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "app/backend/backend_errors.h"
#include "engine/infra/clock.h"

namespace {

struct ReplyDeleter {
  void operator()(QNetworkReply *reply) const {
    if (reply) reply->deleteLater();
  }
};

NetworkError transportError(QNetworkReply::NetworkError code, const QUrl &url) {
  using K = NetworkError::Kind;
  const QString host = url.host();
  switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
      return NetworkError(K::refused, host);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
      return NetworkError(K::closed, host);
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
      return NetworkError(K::hostLookup, QStringLiteral("'%1'").arg(host));
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
      return NetworkError(K::timedOut, host);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::UnknownProxyError:
      return NetworkError(K::unreachable, host);
    default:
      return NetworkError(K::other, host);
  }
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray &name) const {
  for (const auto &[key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager &network, Clock &clock, HttpRequest request) {
  if (request.abort && request.abort->isAborted())
    throw NetworkError(NetworkError::Kind::timedOut, request.url.host());
  QNetworkRequest req(request.url);
  for (const auto &[key, value] : request.headers) req.setRawHeader(key, value);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
      request.method == "HEAD" ? network.head(req)
                               : network.sendCustomRequest(req, request.method, request.body));
  // Aborting finishes the reply at once, which resumes the caller, which deletes the timers (and
  // maybe the network manager): so every abort runs from the event loop, not inside a signal.
  auto gaveUp = std::make_shared<bool>(false);
  QPointer<QNetworkReply> guard(reply.get());
  auto giveUp = [guard, gaveUp] {
    *gaveUp = true;
    QMetaObject::invokeMethod(
        guard, [guard] {
          if (guard) guard->abort();
        },
        Qt::QueuedConnection);
  };
  std::unique_ptr<ClockTimer> deadline, stall;
  if (request.timeoutMs > 0) {
    deadline = clock.createTimer();
    QObject::connect(deadline.get(), &ClockTimer::timeout, reply.get(), giveUp);
    deadline->setSingleShot(true);
    deadline->start(request.timeoutMs);
  }
  if (request.transferTimeoutMs > 0) {
    stall = clock.createTimer();
    QObject::connect(stall.get(), &ClockTimer::timeout, reply.get(), giveUp);
    stall->setSingleShot(true);
    stall->start(request.transferTimeoutMs);
    // Bytes moving in either direction show the exchange is alive: the wait starts again.
    ClockTimer *timer = stall.get();
    const int ms = request.transferTimeoutMs;
    auto progressed = [timer, ms](qint64, qint64) { timer->start(ms); };
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, timer, progressed);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, timer, progressed);
  }
  QMetaObject::Connection abortConnection;
  if (request.abort) abortConnection = QObject::connect(request.abort.get(), &RequestAbort::aborted, reply.get(), giveUp);
  if (!reply->isFinished()) co_await reply.get();
  QObject::disconnect(abortConnection);
  deadline.reset();
  stall.reset();

  if (*gaveUp) throw NetworkError(NetworkError::Kind::timedOut, request.url.host());
  HttpResponse response;
  response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (response.status == 0) throw transportError(reply->error(), request.url);
  response.body = reply->readAll();
  for (const auto &pair : reply->rawHeaderPairs()) response.headers.append(pair);
  co_return response;
}

QByteArray encodeQueryValue(const QString &value) {
  return QUrl::toPercentEncoding(value, QByteArrayLiteral(",.():*"));
}

QByteArray encodeQuery(const QList<QPair<QString, QString>> &pairs) {
  QByteArray out;
  for (const auto &[key, value] : pairs) {
    if (!out.isEmpty()) out += '&';
    out += encodeQueryValue(key) + '=' + encodeQueryValue(value);
  }
  return out;
}

QUrl withQuery(const QUrl &base, const QByteArray &encodedQuery) {
  QByteArray full = base.toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
  if (!encodedQuery.isEmpty()) full += '?' + encodedQuery;
  return QUrl::fromEncoded(full, QUrl::StrictMode);
}
