#pragma once
// The map tiles of the running app: fetched over HTTPS with the toolkit's network access, one
// request per tile address at a time, kept in a small in-memory cache for the process.
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

#include "app/location/map_tiles.h"

class QNetworkAccessManager;

class NetworkTileFetcher final : public QObject, public MapTileFetcher {
 public:
  explicit NetworkTileFetcher(QObject *parent = nullptr);
  void fetchTile(const QUrl &url, std::function<void(const QImage &)> done) override;

 private:
  QNetworkAccessManager *_network;
  QHash<QUrl, QImage> _cache;
  QHash<QUrl, QList<std::function<void(const QImage &)>>> _waiting;
};
