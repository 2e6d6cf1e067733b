#pragma once
// The coordinate functions of a location: their texts, the reading of what a person types or
// pastes, and the card's width rule.
#include <QString>

#include <optional>

struct LatLon {
  double lat = 0;
  double lon = 0;
  bool operator==(const LatLon &) const = default;
};

// The web-map site that opens a point; a setting of the app, this is its default.
inline constexpr const char *kDefaultWebMapHost = "www.openstreetmap.org";

// "52.379189, 4.899431": six decimals each, halves away from zero.
QString formatCoords(double lat, double lon);
// The point's full Open Location Code with 10 digits ("9F469CHX+MQ").
QString locationCodeFor(double lat, double lon);
// The web-map page with a marker at the point and zoom 15.
QString locationUrl(double lat, double lon, const QString &host = QString::fromLatin1(kDefaultWebMapHost));
// A number as the web-map address writes it: shortest digits that read back, ".0" on whole
// numbers, exponent form below 0.000001 ("52.0", "1e-7").
QString locationNumberText(double value);

// Decimal coordinates, a map link or a plus code; none when no usable point is in the text.
std::optional<LatLon> parseCoords(const QString &text);
// The first full plus code in the text, decoded to the centre of its area.
std::optional<LatLon> parsePlusCode(const QString &text);

// The card's shown width: the dragged width, else the stored one, else 300, kept between 160 and
// the available width (520 at most; an unbounded editor counts as 520). When the editor is
// narrower than 160 the card takes the editor's width, so it never overflows.
double locationCardWidth(std::optional<double> dragged, std::optional<double> stored, std::optional<double> available);
// The width a finished resize stores: whole pixels, halves away from zero, kept as a real number.
double locationStoredWidth(double width);
