#include "app/backend/http_call.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <memory>
#include <qcoro/qcoronetworkreply.h>

#include "app/backend/backend_errors.h"
#include "engine/infra/clock.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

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

// Moves what has arrived of the answer to the end of `body`, read straight into it: room for the
// whole answer is made once when its length is known, so no piece is copied twice.
void takeArrived(QNetworkReply &reply, QByteArray &body) {
  const qint64 available = reply.bytesAvailable();
  if (available <= 0) return;
  const qsizetype at = body.size();
  if (body.capacity() - at < available) {
    // The announced length is the server's word: trusted only up to a sane size.
    constexpr qint64 largestAnnounced = qint64(512) << 20;
    const qint64 announced = std::min(reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(), largestAnnounced);
    body.reserve(qsizetype(std::max<qint64>(announced, (at + available) * 2)));
  }
  body.resize(at + qsizetype(available));
  const qint64 read = reply.read(body.data() + at, available);
  body.resize(at + qsizetype(std::max<qint64>(read, 0)));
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
  // Taken as it arrives: reading a large answer (a page of large notes) in one go at the end is a
  // copy of all of it at once, many frames on this thread.
  auto body = std::make_shared<QByteArray>();
  QNetworkReply *source = reply.get();
  QObject::connect(source, &QNetworkReply::readyRead, source, [source, body] { takeArrived(*source, *body); });
  if (!reply->isFinished()) co_await reply.get();
  QObject::disconnect(abortConnection);
  deadline.reset();
  stall.reset();

  if (*gaveUp) throw NetworkError(NetworkError::Kind::timedOut, request.url.host());
  HttpResponse response;
  response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (response.status == 0) throw transportError(reply->error(), request.url);
  takeArrived(*reply, *body);
  response.body = std::move(*body);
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
