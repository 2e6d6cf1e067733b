/*
 * Writes a point as text (plain coordinates, plus code, web-map address) and finds a point in
 * typed or pasted text. parseCoords tries parsePlusCode first and falls back to two decimal
 * numbers; locationUrl gets its numbers from locationNumberText. Apart from the two compiled
 * patterns no state is kept. The last two functions decide a card's width.
 */
#include "app/location/location_coords.h"

#include "app/location/open_location_code.h"
#include "engine/infra/number_text.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

QString formatCoords(double lat, double lon) {
  return formatFixed(lat, 6) + QStringLiteral(", ") + formatFixed(lon, 6);
}

QString locationCodeFor(double lat, double lon) { return olcEncode(lat, lon, 10); }

QString locationNumberText(double value) {
  if (!std::isfinite(value)) return formatShortest(value);
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  char buf[64];
  // Without a precision, to_chars writes the fewest digits that read back as the same value:
  // 52.379189 gives 5.2379189e+01, so digits 52379189 and exponent 1.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string s(buf, res.ptr);
  const std::size_t e = s.find('e');
  const int exponent = std::stoi(s.substr(e + 1));
  std::string digits;
  const bool negative = s[0] == '-';
  for (std::size_t i = negative ? 1 : 0; i < e; ++i)
    if (s[i] != '.') digits.push_back(s[i]);
  std::string out = negative ? "-" : "";
  if (std::fabs(value) < 1e-6 || exponent >= 21) {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "e" + std::string(exponent >= 0 ? "+" : "") + std::to_string(exponent);
  } else if (exponent < 0) {
    // 0.05 is 5e-02: exponent -2 puts one zero after the point, then the 5.
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    // 120 has digits 12 and exponent 2, so one zero fills up the three whole digits: 120.0.
    if (digits.size() <= intDigits) {
      out += digits + std::string(intDigits - digits.size(), '0') + ".0";
    } else {
      out += digits.substr(0, intDigits) + "." + digits.substr(intDigits);
    }
  }
  return QString::fromStdString(out);
}

QString locationUrl(double lat, double lon, const QString &host) {
  const QString la = locationNumberText(lat), lo = locationNumberText(lon);
  return QStringLiteral("https://") + host + QStringLiteral("/?mlat=") + la + QStringLiteral("&mlon=") + lo +
         QStringLiteral("#map=15/") + la + QStringLiteral("/") + lo;
}

std::optional<LatLon> parsePlusCode(const QString &text) {
  static const QRegularExpression pattern(
      QStringLiteral("\\b([23456789CFGHJMPQRVWX]{8}\\+[23456789CFGHJMPQRVWX]{2,7})\\b"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QString code = match.captured(1).toUpper();
  // The pattern accepts any code character in front; this refuses a first one above C or a second
  // one above V, which lie off the globe.
  if (!olcIsFull(code)) return std::nullopt;
  const std::optional<OlcCodeArea> area = olcDecode(code);
  if (!area) return std::nullopt;
  return LatLon{area->latitudeCenter(), area->longitudeCenter()};
}

std::optional<LatLon> parseCoords(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (auto code = parsePlusCode(trimmed)) return code;
  // The decimal part is required, so the zoom in "#map=15/52.37/4.89" is passed over.
  static const QRegularExpression number(QStringLiteral("-?\\d{1,3}[.,]\\d+"));
  double values[2] = {0, 0};
  int found = 0;
  auto it = number.globalMatch(trimmed);
  while (it.hasNext() && found < 2) {
    QString n = it.next().captured(0);
    n.replace(u',', u'.');
    bool ok = false;
    const double v = n.toDouble(&ok);
    if (!ok) return std::nullopt;
    values[found++] = v;
  }
  if (found < 2) return std::nullopt;
  if (values[0] < -90 || values[0] > 90 || values[1] < -180 || values[1] > 180) return std::nullopt;
  return LatLon{values[0], values[1]};
}

double locationCardWidth(std::optional<double> dragged, std::optional<double> stored, std::optional<double> available) {
  const double limit = available ? std::min(*available, 520.0) : 520.0;
  double width = dragged ? *dragged : stored ? *stored : 300.0;
  // std::max and std::min would hand a NaN straight through.
  if (!std::isfinite(width)) width = 300.0;
  // The limit is applied last so that it beats the 160: in a 120 px editor, 300 becomes 120.
  return std::min(std::max(width, 160.0), limit);
}

double locationStoredWidth(double width) { return std::round(width); }
