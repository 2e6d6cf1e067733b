#include "app/location/network_tile_fetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace detail_network_tile_fetcher {
// Tiles are small; a few hundred cover every card a note shows.
constexpr int maxCachedTiles = 400;
constexpr qint64 maxTileBytes = 1 << 20;
}  // namespace detail_network_tile_fetcher

NetworkTileFetcher::NetworkTileFetcher(QObject *parent) : QObject(parent), _network(new QNetworkAccessManager(this)) {}

void NetworkTileFetcher::fetchTile(const QUrl &url, std::function<void(const QImage &)> done) {
  using namespace detail_network_tile_fetcher;
  if (const auto it = _cache.constFind(url); it != _cache.constEnd()) {
    done(*it);
    return;
  }
  auto &waiting = _waiting[url];
  waiting << std::move(done);
  if (waiting.size() > 1) return;
  QNetworkRequest request(url);
  // The tile service asks every client to name itself.
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Marlowen notes"));
  request.setTransferTimeout(15000);
  QNetworkReply *reply = _network->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
    reply->deleteLater();
    QImage image;
    if (reply->error() == QNetworkReply::NoError) {
      const QByteArray bytes = reply->read(maxTileBytes);
      image.loadFromData(bytes);
    }
    if (!image.isNull()) {
      if (_cache.size() >= maxCachedTiles) _cache.clear();
      _cache.insert(url, image);
    }
    const auto callbacks = _waiting.take(url);
    for (const auto &callback : callbacks) {
      try {
        callback(image);
      } catch (const std::exception &) {
        // A view that fails to take its tile keeps an empty square.
      }
    }
  });
}
