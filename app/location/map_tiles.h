#pragma once
// The map under a location card: Web Mercator tile maths at zoom 15 and the tiles a square map
// needs, fetched through an injectable fetcher (the network one in the app, a fake in tests).
#include <QImage>
#include <QPointF>
#include <QString>
#include <QUrl>

#include <functional>
#include <vector>

inline constexpr int kLocationMapZoom = 15;
inline constexpr int kLocationMapTileCount = 1 << kLocationMapZoom;
inline constexpr double kLocationMapMaxLatitude = 85.0511287798066;  // the edge of the Web Mercator square
inline constexpr const char *kDefaultTileHost = "tile.openstreetmap.org";

struct MapTile {
  int column = 0;
  int row = 0;
  double xFraction = 0;
  double yFraction = 0;
};

struct MapWindow {
  double originX = 0;  // pixel position of the square's top-left corner in the zoom-15 world
  double originY = 0;
  int firstColumn = 0, lastColumn = 0;  // unwrapped: may lie outside 0 … 32767 near longitude 180
  int firstRow = 0, lastRow = 0;        // may lie outside 0 … 32767 near the poles
};

struct MapTilePlacement {
  int column = 0;  // wrapped into 0 … 32767
  int row = 0;
  QPointF topLeft;  // in the square, 256 × 256 px
  QUrl url;
};

// The tile holding the point. The latitude is clamped to the Web Mercator range and the
// longitude wrapped, for the map only: the stored values stay as they are.
MapTile mapTileFor(double lat, double lon);
MapWindow mapWindowFor(double lat, double lon, double side);
// The tiles of a square map of `side` px centred on the point: columns wrap around longitude
// 180, rows beyond the poles are left out (their part of the square stays empty).
std::vector<MapTilePlacement> mapTilesFor(double lat, double lon, double side,
                                          const QString &tileHost = QString::fromLatin1(kDefaultTileHost));

// Fetches one tile image; `done` gets a null image when the tile cannot be loaded.
class MapTileFetcher {
 public:
  virtual ~MapTileFetcher() = default;
  virtual void fetchTile(const QUrl &url, std::function<void(const QImage &)> done) = 0;
};

// Requests the tiles of a card's map when the map setting is on, and nothing otherwise; `tileLoaded`
// gets each placement with its image. Returns the number of requests made.
int requestMapTiles(MapTileFetcher &fetcher, bool mapSetting, double lat, double lon, double side,
                    const std::function<void(const MapTilePlacement &, const QImage &)> &tileLoaded,
                    const QString &tileHost = QString::fromLatin1(kDefaultTileHost));
