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
  QNetworkRequest req(request.url);
  for (const auto &[key, value] : request.headers) req.setRawHeader(key, value);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
      request.method == "HEAD" ? network.head(req)
                               : network.sendCustomRequest(req, request.method, request.body));
  bool timedOut = false;
  std::unique_ptr<ClockTimer> timer;
  if (request.timeoutMs > 0) {
    timer = clock.createTimer();
    QPointer<QNetworkReply> guard(reply.get());
    QObject::connect(timer.get(), &ClockTimer::timeout, reply.get(), [guard, &timedOut] {
      timedOut = true;
      // Aborting finishes the reply at once, which resumes the caller, which deletes this timer
      // (and maybe the network manager): so abort from the event loop, not inside this signal.
      QMetaObject::invokeMethod(
          guard, [guard] {
            if (guard) guard->abort();
          },
          Qt::QueuedConnection);
    });
    timer->setSingleShot(true);
    timer->start(request.timeoutMs);
  }
  if (!reply->isFinished()) co_await reply.get();
  timer.reset();

  if (timedOut) throw NetworkError(NetworkError::Kind::timedOut, request.url.host());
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
