/*
 * Works out which Web Mercator tiles a square around a point needs and asks a fetcher for them.
 * requestMapTiles walks the list from mapTilesFor, which takes its pixel window from mapWindowFor,
 * which starts from the tile and fractions of mapTileFor. Columns stay unwrapped until a placement
 * is made, so positions run on across longitude 180.
 */
#include "app/location/map_tiles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

MapTile mapTileFor(double lat, double lon) {
  if (!std::isfinite(lat)) lat = 0;
  if (!std::isfinite(lon)) lon = 0;
  const double n = kLocationMapTileCount;
  lat = std::clamp(lat, -kLocationMapMaxLatitude, kLocationMapMaxLatitude);
  lon = std::fmod(lon + 180.0, 360.0);
  // fmod keeps the sign: longitude -190 leaves -10, which becomes 350.
  if (lon < 0) lon += 360.0;
  const double x = lon / 360.0 * n;
  const double phi = lat * std::numbers::pi / 180.0;
  double y = (1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2 * n;
  // The clamp keeps y finite; rounding can still put it a hair outside the square.
  y = std::clamp(y, 0.0, std::nextafter(n, 0.0));
  MapTile tile;
  // A tiny negative remainder plus 360 can round to 360 itself, which would give column 32768.
  tile.column = std::min(static_cast<int>(std::floor(x)), kLocationMapTileCount - 1);
  tile.row = static_cast<int>(std::floor(y));
  tile.xFraction = x - std::floor(x);
  tile.yFraction = y - std::floor(y);
  return tile;
}

MapWindow mapWindowFor(double lat, double lon, double side) {
  const MapTile tile = mapTileFor(lat, lon);
  MapWindow w;
  w.originX = (tile.column + tile.xFraction) * 256 - side / 2;
  w.originY = (tile.row + tile.yFraction) * 256 - side / 2;
  // With side 300 and the centre at pixel 1290 the window runs from 1140 to 1440 and touches
  // columns 4 and 5.
  w.firstColumn = static_cast<int>(std::floor(w.originX / 256));
  w.lastColumn = static_cast<int>(std::floor((w.originX + side) / 256));
  w.firstRow = static_cast<int>(std::floor(w.originY / 256));
  w.lastRow = static_cast<int>(std::floor((w.originY + side) / 256));
  return w;
}

std::vector<MapTilePlacement> mapTilesFor(double lat, double lon, double side, const QString &tileHost) {
  std::vector<MapTilePlacement> out;
  // Written as a negation so that a NaN side is refused too.
  if (!(side > 0) || side > 4096) return out;
  const MapWindow w = mapWindowFor(lat, lon, side);
  for (int column = w.firstColumn; column <= w.lastColumn; ++column) {
    for (int row = w.firstRow; row <= w.lastRow; ++row) {
      if (row < 0 || row >= kLocationMapTileCount) continue;
      MapTilePlacement p;
      // The remainder of a negative column is negative: -1 becomes 32767.
      p.column = ((column % kLocationMapTileCount) + kLocationMapTileCount) % kLocationMapTileCount;
      p.row = row;
      p.topLeft = QPointF(column * 256.0 - w.originX, row * 256.0 - w.originY);
      p.url = QUrl(QStringLiteral("https://%1/%2/%3/%4.png").arg(tileHost).arg(kLocationMapZoom).arg(p.column).arg(p.row));
      out.push_back(std::move(p));
    }
  }
  return out;
}

int requestMapTiles(MapTileFetcher &fetcher, bool mapSetting, double lat, double lon, double side,
                    const std::function<void(const MapTilePlacement &, const QImage &)> &tileLoaded,
                    const QString &tileHost) {
  if (!mapSetting) return 0;
  int requests = 0;
  for (const MapTilePlacement &placement : mapTilesFor(lat, lon, side, tileHost)) {
    // The lambda owns copies, because a fetcher may answer after this loop and its list are gone.
    fetcher.fetchTile(placement.url, [placement, tileLoaded](const QImage &image) { tileLoaded(placement, image); });
    ++requests;
  }
  return requests;
}
