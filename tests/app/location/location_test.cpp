/*
 * Covers the location code behind a map card: Open Location Codes, reading and writing
 * coordinates, the card's width and the map tiles to load. The codes are checked against rows of
 * CSV fixtures, the rest against cases written out here. The tile tests follow a point from
 * mapTileFor, which finds its tile and the place within it, through mapWindowFor, the square of
 * pixels around it, to mapTilesFor, the tiles covering that square. requestMapTiles is run with a
 * fake fetcher, so no network is needed.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "app/location/location_coords.h"
#include "app/location/map_tiles.h"
#include "app/location/open_location_code.h"
#include "tests/support/fixtures.h"

#include <cmath>
#include <optional>

namespace {

// Skips blank lines and lines starting with #. Trimming the whole line also drops a carriage
// return, which would otherwise stick to the last field. Fields are split at each comma without
// any quoting, so a fixture value cannot contain one.
std::vector<QStringList> olcFixtureRows(const QString &name) {
  std::vector<QStringList> rows;
  for (const QString &line : QString::fromUtf8(readFixture(QStringLiteral("olc/") + name)).split(u'\n')) {
    if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
    rows.push_back(line.trimmed().split(u','));
  }
  return rows;
}

// Notes each address and answers within the same call with a null image, so a test can check its
// counts straight after the request without running an event loop.
class FakeMapTileFetcher : public MapTileFetcher {
 public:
  std::vector<QUrl> requested;
  void fetchTile(const QUrl &url, std::function<void(const QImage &)> done) override {
    requested.push_back(url);
    done(QImage());
  }
};

}  // namespace

TEST(OpenLocationCode, EncodesTheReferenceVectors) {
  const auto rows = olcFixtureRows(QStringLiteral("encoding.csv"));
  // A fixture that came back empty would let the loop pass without a single comparison.
  ASSERT_GT(rows.size(), 10u);
  // Columns: latitude, longitude, code length, expected code.
  for (const QStringList &row : rows)
    EXPECT_EQ(olcEncode(row[0].toDouble(), row[1].toDouble(), row[2].toInt()), row[3]) << row.join(u',').toStdString();
}

TEST(OpenLocationCode, DecodesTheReferenceVectors) {
  for (const QStringList &row : olcFixtureRows(QStringLiteral("decoding.csv"))) {
    const std::optional<OlcCodeArea> area = olcDecode(row[0]);
    // The area is read through the optional below, so a code that does not decode has to end the
    // test here.
    ASSERT_TRUE(area) << row[0].toStdString();
    EXPECT_EQ(area->codeLength, row[1].toInt()) << row[0].toStdString();
    // Columns 2 to 5 hold the low corner and then the high corner, each as latitude before
    // longitude.
    EXPECT_NEAR(area->latitudeLo, row[2].toDouble(), 1e-10) << row[0].toStdString();
    EXPECT_NEAR(area->longitudeLo, row[3].toDouble(), 1e-10) << row[0].toStdString();
    EXPECT_NEAR(area->latitudeHi, row[4].toDouble(), 1e-10) << row[0].toStdString();
    EXPECT_NEAR(area->longitudeHi, row[5].toDouble(), 1e-10) << row[0].toStdString();
  }
}

TEST(OpenLocationCode, ValidityOfTheReferenceVectors) {
  for (const QStringList &row : olcFixtureRows(QStringLiteral("validity.csv"))) {
    EXPECT_EQ(olcIsValid(row[0]), row[1] == QLatin1String("true")) << row[0].toStdString();
    EXPECT_EQ(olcIsShort(row[0]), row[2] == QLatin1String("true")) << row[0].toStdString();
    EXPECT_EQ(olcIsFull(row[0]), row[3] == QLatin1String("true")) << row[0].toStdString();
  }
  // A short code can be valid and still has no place of its own, so decoding refuses it.
  EXPECT_FALSE(olcDecode(QStringLiteral("9C3W+RQ")));
}

TEST(LocationCoords, ParsesWhatAPersonTypesOrPastes) {
  struct Case {
    const char *text;
    std::optional<LatLon> expected;
  };
  const std::optional<LatLon> none;
  // The comma can separate the numbers or be their decimal sign. "52, 4" is refused while "52.0,
  // 4.0" is read, so a number needs a decimal part to count as a coordinate. The limits of 90 and
  // 180 are themselves allowed, a third number is ignored, and a single one is not enough.
  const Case cases[] = {
      {"52.379189, 4.899431", LatLon{52.379189, 4.899431}},
      {"52,379189 4,899431", LatLon{52.379189, 4.899431}},
      {"https://www.openstreetmap.org/?mlat=52.37&mlon=4.89#map=15/52.37/4.89", LatLon{52.37, 4.89}},
      {"52, 4", none},
      {"52.0, 4.0", LatLon{52.0, 4.0}},
      {"90.0, 180.0", LatLon{90.0, 180.0}},
      {"-90.0, -180.0", LatLon{-90.0, -180.0}},
      {"90.5, 4.0", none},
      {"45.0, 180.5", none},
      {"52.1 4.2 6.3", LatLon{52.1, 4.2}},
      {"   ", none},
      {"", none},
      {"only 52.1", none},
      {"9C3W+RQ 52.1, 4.2", LatLon{52.1, 4.2}},  // a short code is not read as a code
  };
  for (const Case &c : cases) {
    const std::optional<LatLon> got = parseCoords(QString::fromUtf8(c.text));
    // Both sides must agree on whether there is a point before the values are read; after this
    // line, got being set means that expected is set too.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_DOUBLE_EQ(got->lat, c.expected->lat) << c.text;
      EXPECT_DOUBLE_EQ(got->lon, c.expected->lon) << c.text;
    }
  }
  // A full code anywhere in the text wins over numbers in the same text, in either case.
  const std::optional<LatLon> code = parseCoords(QStringLiteral("at 10.5, 20.5 or 8fvc2222+22 there"));
  ASSERT_TRUE(code);
  // The result is the middle of the code's cell: a ten-digit cell is 0.000125 degrees high, and
  // half of that on top of 47 gives 47.0000625.
  EXPECT_NEAR(code->lat, 47.0000625, 1e-9);
  EXPECT_NEAR(code->lon, 8.0000625, 1e-9);
}

TEST(LocationCoords, TextsOfAPoint) {
  EXPECT_EQ(formatCoords(52.379189, 4.899431), QStringLiteral("52.379189, 4.899431"));
  EXPECT_EQ(formatCoords(0, 0), QStringLiteral("0.000000, 0.000000"));
  // Six decimals, with a half rounded away from zero on both sides: -0.0000005 becomes -0.000001
  // and 1.0000005 becomes 1.000001.
  EXPECT_EQ(formatCoords(-0.0000005, 1.0000005), QStringLiteral("-0.000001, 1.000001"));
  EXPECT_EQ(locationCodeFor(47.0000625, 8.0000625), QStringLiteral("8FVC2222+22"));
  // The shortest text of the number, but whole numbers keep ".0" and the exponent form starts
  // below 0.000001. So 0.000001 is written out, while 1e-7 is not.
  const struct {
    double value;
    const char *text;
  } numbers[] = {{52.0, "52.0"}, {1e-7, "1e-7"}, {-1.5e-7, "-1.5e-7"}, {0.000001, "0.000001"}, {0.1, "0.1"},
                 {52.379189, "52.379189"}, {-4.9, "-4.9"}, {180, "180.0"}, {0, "0.0"}, {123.456e-3, "0.123456"}};
  for (const auto &n : numbers) EXPECT_EQ(locationNumberText(n.value), QString::fromLatin1(n.text)) << n.text;
  EXPECT_EQ(locationUrl(52.0, 1e-7, QStringLiteral("map.example")),
            QStringLiteral("https://map.example/?mlat=52.0&mlon=1e-7#map=15/52.0/1e-7"));
}

TEST(LocationCoords, CardWidthStaysWithinItsBounds) {
  const std::optional<double> none;
  EXPECT_EQ(locationCardWidth(none, none, none), 300);
  // The second argument is held between 160 and 520: 1000 gives 520, and 50 gives 160 two lines
  // on. The third is an upper limit that beats even the 160, as the case with 120 shows. A first
  // argument within these bounds is taken before the second.
  EXPECT_EQ(locationCardWidth(none, 1000.0, none), 520);
  EXPECT_EQ(locationCardWidth(none, 1000.0, 400.0), 400);
  EXPECT_EQ(locationCardWidth(none, 50.0, 800.0), 160);
  EXPECT_EQ(locationCardWidth(250.0, 400.0, 800.0), 250);
  EXPECT_EQ(locationCardWidth(none, none, 120.0), 120);  // a narrow editor never overflows
  // Stored widths are whole numbers, with a half rounded up.
  EXPECT_EQ(locationStoredWidth(287.5), 288.0);
  EXPECT_EQ(locationStoredWidth(287.4), 287.0);
}

TEST(MapTiles, TileMathsAtZoom15) {
  // At zoom 15 the world is 32768 tiles wide. (4.899431 + 180) / 360 * 32768 is about 16829.957,
  // which is column 16829 and a fraction of 0.957.
  const MapTile amsterdam = mapTileFor(52.379189, 4.899431);
  EXPECT_EQ(amsterdam.column, 16829);
  EXPECT_NEAR(amsterdam.xFraction, 0.957097, 1e-5);
  EXPECT_EQ(amsterdam.row, 10767);
  EXPECT_NEAR(amsterdam.yFraction, 0.464740, 1e-5);
  const MapTile origin = mapTileFor(0, 0);
  EXPECT_EQ(origin.column, 16384);
  EXPECT_EQ(origin.row, 16384);
  EXPECT_NEAR(origin.xFraction, 0, 1e-9);
  // The point lies at pixel 16384 * 256 = 4194304. A square of 276 starts 138 before it, at
  // 4194166, and ends at 4194442. Divided by 256 these are 16383.46 and 16384.54, hence the
  // columns 16383 and 16384.
  const MapWindow w = mapWindowFor(0, 0, 276);
  EXPECT_NEAR(w.originX, 16384 * 256 - 138, 1e-6);
  EXPECT_EQ(w.firstColumn, 16383);
  EXPECT_EQ(w.lastColumn, 16384);
  EXPECT_EQ(w.firstRow, 16383);
  EXPECT_EQ(w.lastRow, 16384);
  const auto tiles = mapTilesFor(0, 0, 276, QStringLiteral("tiles.example"));
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0].url, QUrl(QStringLiteral("https://tiles.example/15/16383/16383.png")));
  // Positions are relative to the square: 16383 * 256 - 4194166 = -118, so the first tile begins
  // outside it to the left and above.
  EXPECT_EQ(tiles[0].topLeft, QPointF(-118, -118));
}

TEST(MapTiles, PolesAndTheDateLineGiveOnlyRealTiles) {
  // The Mercator projection runs to infinity at the poles, and longitude 180 falls one column past
  // the last. NAN and INFINITY must also end in an existing tile, since turning them into an
  // integer unchecked is undefined.
  const double cases[][2] = {{90, 0}, {-90, 0}, {89.9, 179.99}, {-85.06, -180}, {0, 180}, {0, -180},
                             {45, 179.999}, {45, -179.999}, {NAN, INFINITY}};
  for (const auto &c : cases) {
    const MapTile t = mapTileFor(c[0], c[1]);
    EXPECT_GE(t.column, 0);
    EXPECT_LT(t.column, kLocationMapTileCount);
    EXPECT_GE(t.row, 0);
    EXPECT_LT(t.row, kLocationMapTileCount);
    for (const MapTilePlacement &p : mapTilesFor(c[0], c[1], 276)) {
      EXPECT_GE(p.column, 0);
      EXPECT_LT(p.column, kLocationMapTileCount);
      EXPECT_GE(p.row, 0);
      EXPECT_LT(p.row, kLocationMapTileCount);
      EXPECT_TRUE(std::isfinite(p.topLeft.x()) && std::isfinite(p.topLeft.y()));
    }
  }
  // At the north pole the square's upper half lies beyond the map: only the lower row is fetched.
  const auto north = mapTilesFor(90, 0, 276);
  ASSERT_EQ(north.size(), 2u);
  for (const auto &p : north) EXPECT_EQ(p.row, 0);
  // Around longitude 180 the square takes the last column and wraps to the first.
  const auto dateLine = mapTilesFor(0, 180, 276);
  ASSERT_EQ(dateLine.size(), 4u);
  EXPECT_EQ(dateLine[0].column, kLocationMapTileCount - 1);
  // The list runs column by column with two rows each, so index 2 is the top of the second column.
  EXPECT_EQ(dateLine[2].column, 0);
  // Only the column number wraps to 0. The position does not, or the tile would be drawn at the
  // far left.
  EXPECT_LT(dateLine[0].topLeft.x(), dateLine[2].topLeft.x());
}

TEST(MapTiles, NoRequestWithTheMapSettingOff) {
  FakeMapTileFetcher fetcher;
  int loaded = 0;
  // With the setting off, the fetcher is not called at all: a request alone would already tell the
  // map server where the note's place is.
  EXPECT_EQ(requestMapTiles(fetcher, false, 52.37, 4.89, 276, [&](const MapTilePlacement &, const QImage &) { ++loaded; }), 0);
  EXPECT_TRUE(fetcher.requested.empty());
  EXPECT_EQ(requestMapTiles(fetcher, true, 52.37, 4.89, 276, [&](const MapTilePlacement &, const QImage &) { ++loaded; }), 4);
  EXPECT_EQ(fetcher.requested.size(), 4u);
  // The callback also runs for a null image, so it has to cope with a tile that did not load.
  EXPECT_EQ(loaded, 4);
}
