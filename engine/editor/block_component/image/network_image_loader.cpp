/*
 * Fetches one picture over HTTP and decodes it on a worker thread. load cancels earlier work,
 * starts a request and reports progress; _finish takes the completed reply and passes its bytes to
 * the decoder. _reply marks the current download, and _generation marks the current request
 * through decoding too, so late results are dropped. The outcome arrives as loaded or failed,
 * while a cancelled load emits neither.
 */
#include "engine/editor/block_component/image/network_image_loader.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>

#include "engine/editor/block_component/image/image_bytes.h"

NetworkImageLoader::NetworkImageLoader(QNetworkAccessManager &network, qint64 maxBytes, QObject *parent)
    : QObject(parent), _network(network), _maxBytes(maxBytes) {}

NetworkImageLoader::~NetworkImageLoader() { cancel(); }

QUrl NetworkImageLoader::requestUrl(const QString &address) {
  const QString text = address.contains(QLatin1String("://")) ? address : QStringLiteral("http://") + address;
  return QUrl(text, QUrl::StrictMode);
}

void NetworkImageLoader::cancel() {
  // Makes a decode still running stale; it cannot be stopped, but its result is ignored.
  ++_generation;
  if (QNetworkReply *reply = _reply) {
    _reply = nullptr;
    // abort() emits finished at once, so the reply is forgotten and disconnected first; otherwise
    // cancelling would be reported as a failure.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
  }
}

void NetworkImageLoader::load(const QString &address, int width) {
  cancel();
  const QUrl url = requestUrl(address);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    // Queued, so the caller sees failed after load has returned, as with a real download.
    QMetaObject::invokeMethod(this, &NetworkImageLoader::failed, Qt::QueuedConnection);
    return;
  }
  QNetworkRequest request(url);
  // Follows redirects, but not from https down to http.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply *reply = _network.get(request);
  _reply = reply;
  connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
    // An unknown total is -1 and never exceeds the limit, so the received count is tested as well.
    if (received > _maxBytes || total > _maxBytes) {
      reply->abort();  // finished follows, as a failure
      return;
    }
    Q_EMIT progress(received, total);
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, width] { _finish(reply, width); });
}

void NetworkImageLoader::_finish(QNetworkReply *reply, int width) {
  // This runs inside the reply's own signal, so the reply may only be deleted later.
  reply->deleteLater();
  if (reply != _reply) return;
  _reply = nullptr;
  if (reply->error() != QNetworkReply::NoError) {
    Q_EMIT failed();
    return;
  }
  const QByteArray bytes = reply->readAll();
  if (bytes.size() > _maxBytes) {
    Q_EMIT failed();
    return;
  }
  const int generation = _generation;
  auto *watcher = new QFutureWatcher<std::optional<QImage>>(this);
  connect(watcher, &QFutureWatcher<std::optional<QImage>>::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    if (generation != _generation) return;  // replaced or cancelled meanwhile
    const std::optional<QImage> image = watcher->result();
    if (image) {
      Q_EMIT loaded(*image);
    } else {
      Q_EMIT failed();
    }
  });
  // Set after connecting, so the finished signal cannot be missed. The task holds copies of the
  // bytes and width, not the loader, which may therefore be destroyed while decoding runs.
  watcher->setFuture(QtConcurrent::run([bytes, width] { return decodeImageBytes(bytes, width); }));
}
