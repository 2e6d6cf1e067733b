/*
 * Converts a point to an Open Location Code and a full code back to its area. Encoding shifts the
 * point to non-negative whole units of the finest grid and peels digits off from last to first;
 * decoding adds up place values from the first digit on. The first ten digits alternate latitude
 * and longitude in base 20, and each later digit picks a cell in a grid of 5 rows and 4 columns.
 * olcDecode depends on olcIsFull having accepted the code, so its digit lookups cannot give -1.
 */
#include "app/location/open_location_code.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace detail_olc {

// A character's index is its value: 2 counts 0 and X counts 19.
const char kAlphabet[] = "23456789CFGHJMPQRVWX";
constexpr int kBase = 20;
constexpr int kSeparatorPosition = 8;
constexpr int kMaxDigits = 15;
constexpr int kPairCodeLength = 10;
constexpr int kGridCodeLength = kMaxDigits - kPairCodeLength;
constexpr int kGridColumns = 4;
constexpr int kGridRows = 5;
constexpr std::int64_t kPairPrecision = 8000;           // 20^3
// Counted in units of 1/8000 degree, so one step of the first digit is 20 degrees.
constexpr std::int64_t kPairFirstPlaceValue = 160000;   // 20^4
constexpr std::int64_t kGridLatFirstPlaceValue = 625;   // 5^4
constexpr std::int64_t kGridLngFirstPlaceValue = 256;   // 4^4
// Units per degree with all grid digits used: 25,000,000 for latitude, 8,192,000 for longitude.
constexpr std::int64_t kFinalLatPrecision = kPairPrecision * 3125;  // 5^5
constexpr std::int64_t kFinalLngPrecision = kPairPrecision * 1024;  // 4^5

// Ignores case. The loop stops before the array's closing null, so the 0 put in place of a
// non-ASCII character matches nothing and gives -1.
int digitValue(QChar c) {
  const char u = static_cast<char>(c.toUpper().unicode() < 128 ? c.toUpper().unicode() : 0);
  for (int i = 0; i < kBase; ++i)
    if (kAlphabet[i] == u) return i;
  return -1;
}

// The height in degrees of one cell: 20 for 2 digits, 0.000125 for 10, and a fifth of that for 11.
double latitudePrecision(int codeLength) {
  if (codeLength <= kPairCodeLength) return std::pow(double(kBase), std::floor(codeLength / -2.0 + 2));
  return std::pow(double(kBase), -3) / std::pow(double(kGridRows), codeLength - kPairCodeLength);
}

// The point in units of the finest grid, floored; rounding to six decimals first keeps values like
// 2.5e7 * 20.3701135 from landing one unit low.
std::int64_t toGridUnits(long double value, std::int64_t precision) {
  const long double scaled = value * precision;
  return static_cast<std::int64_t>(std::floor(std::round(scaled * 1e6L) / 1e6L));
}

}  // namespace detail_olc

double OlcCodeArea::latitudeCenter() const { return std::min(latitudeLo + (latitudeHi - latitudeLo) / 2, 90.0); }
double OlcCodeArea::longitudeCenter() const { return std::min(longitudeLo + (longitudeHi - longitudeLo) / 2, 180.0); }

QString olcEncode(double latitude, double longitude, int codeLength) {
  using namespace detail_olc;
  if (codeLength < 2 || (codeLength < kPairCodeLength && codeLength % 2 == 1)) return {};
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return {};
  codeLength = std::min(codeLength, kMaxDigits);
  latitude = std::clamp(latitude, -90.0, 90.0);
  // Wraps into -180 up to but not including 180, so 180 is encoded as -180.
  longitude = std::fmod(longitude + 180.0, 360.0);
  if (longitude < 0) longitude += 360.0;
  longitude -= 180.0;
  // A cell includes its south edge but not its north edge, so the pole moves down one cell height
  // into the topmost cell.
  if (latitude == 90.0) latitude -= latitudePrecision(codeLength);
  std::int64_t latVal = toGridUnits(static_cast<long double>(latitude) + 90, kFinalLatPrecision);
  std::int64_t lngVal = toGridUnits(static_cast<long double>(longitude) + 180, kFinalLngPrecision);
  latVal = std::clamp<std::int64_t>(latVal, 0, 180 * kFinalLatPrecision - 1);
  lngVal = std::clamp<std::int64_t>(lngVal, 0, 360 * kFinalLngPrecision - 1);

  char code[kMaxDigits + 1] = {};
  if (codeLength > kPairCodeLength) {
    for (int i = kMaxDigits - 1; i >= kPairCodeLength; --i) {
      const int latDigit = static_cast<int>(latVal % kGridRows);
      const int lngDigit = static_cast<int>(lngVal % kGridColumns);
      // Row 3 and column 2 give 3 * 4 + 2 = 14, the character P.
      code[i] = kAlphabet[latDigit * kGridColumns + lngDigit];
      latVal /= kGridRows;
      lngVal /= kGridColumns;
    }
  } else {
    // Drops the grid part (5^5 and 4^5 units), leaving units of 1/8000 degree as the loop above
    // would.
    latVal /= 3125;
    lngVal /= 1024;
  }
  // Ten digits are worked out even for a shorter code, because the last comes first; the cut
  // follows below. For 52.379189, 4.899431 the front pair is 9F: 142.379189 / 20 gives 7 and
  // 184.899431 / 20 gives 9.
  for (int i = kPairCodeLength / 2 - 1; i >= 0; --i) {
    code[i * 2] = kAlphabet[latVal % kBase];
    code[i * 2 + 1] = kAlphabet[lngVal % kBase];
    latVal /= kBase;
    lngVal /= kBase;
  }
  QString digits = QString::fromLatin1(code, std::min(codeLength, kMaxDigits));
  // Four digits such as 9F46 become 9F460000+, with nothing after the plus.
  if (codeLength < kSeparatorPosition) digits += QString(kSeparatorPosition - codeLength, QChar(u'0'));
  return digits.left(kSeparatorPosition) + QLatin1Char('+') + digits.mid(kSeparatorPosition);
}

bool olcIsValid(const QString &code) {
  using namespace detail_olc;
  if (code.size() <= 1) return false;
  const qsizetype sep = code.indexOf(u'+');
  if (code.count(u'+') != 1) return false;
  // Digits come in pairs, so the plus stands after an even number of them.
  if (sep > kSeparatorPosition || sep % 2 == 1) return false;
  const qsizetype pad = code.indexOf(u'0');
  // Padding must be one unbroken run of even length, not at the front, in a code that ends with
  // the plus in its full place.
  if (pad != -1) {
    if (sep < kSeparatorPosition || pad == 0) return false;
    const qsizetype rpad = code.lastIndexOf(u'0') + 1;
    const QString pads = code.mid(pad, rpad - pad);
    if (pads.size() % 2 == 1 || pads.count(u'0') != pads.size()) return false;
    if (!code.endsWith(u'+')) return false;
  }
  if (code.size() - sep - 1 == 1) return false;
  for (QChar c : code)
    if (digitValue(c) < 0 && c != u'+' && c != u'0') return false;
  return true;
}

bool olcIsShort(const QString &code) {
  if (!olcIsValid(code)) return false;
  const qsizetype sep = code.indexOf(u'+');
  return sep >= 0 && sep < detail_olc::kSeparatorPosition;
}

bool olcIsFull(const QString &code) {
  using namespace detail_olc;
  if (!olcIsValid(code) || olcIsShort(code)) return false;
  // C is the last first digit allowed (8 * 20 = 160) and V the last second one (17 * 20 = 340).
  if (digitValue(code.at(0)) * kBase >= 180) return false;
  if (code.size() > 1 && digitValue(code.at(1)) * kBase >= 360) return false;
  return true;
}

std::optional<OlcCodeArea> olcDecode(const QString &code) {
  using namespace detail_olc;
  if (!olcIsFull(code)) return std::nullopt;
  QString clean;
  for (QChar c : code)
    if (c != u'+' && c != u'0') clean.append(c.toUpper());
  clean.truncate(kMaxDigits);
  // Sums start at the south-west corner of the world, in units of 1/8000 degree.
  std::int64_t normalLat = -90 * kPairPrecision;
  std::int64_t normalLng = -180 * kPairPrecision;
  std::int64_t gridLat = 0, gridLng = 0;
  const int digits = std::min<int>(static_cast<int>(clean.size()), kPairCodeLength);
  std::int64_t pv = kPairFirstPlaceValue;
  for (int i = 0; i + 1 < digits + 1 && i < digits; i += 2) {
    normalLat += digitValue(clean.at(i)) * pv;
    if (i + 1 < clean.size()) normalLng += digitValue(clean.at(i + 1)) * pv;
    // Not divided after the last pair, so pv ends as the cell size: four divisions bring 160000 to
    // 1 for ten digits, or 1/8000 degree.
    if (i < digits - 2) pv /= kBase;
  }
  double latPrecision = double(pv) / kPairPrecision;
  double lngPrecision = double(pv) / kPairPrecision;
  if (clean.size() > kPairCodeLength) {
    std::int64_t rowpv = kGridLatFirstPlaceValue, colpv = kGridLngFirstPlaceValue;
    const int all = std::min<int>(static_cast<int>(clean.size()), kMaxDigits);
    for (int i = kPairCodeLength; i < all; ++i) {
      const int value = digitValue(clean.at(i));
      // Undoes the encoder's row and column: 14 gives row 3 and column 2.
      gridLat += (value / kGridColumns) * rowpv;
      gridLng += (value % kGridColumns) * colpv;
      if (i < all - 1) {
        rowpv /= kGridRows;
        colpv /= kGridColumns;
      }
    }
    latPrecision = double(rowpv) / kFinalLatPrecision;
    lngPrecision = double(colpv) / kFinalLngPrecision;
  }
  OlcCodeArea area;
  // The pair and grid sums count different units, so each is turned into degrees before they are
  // added.
  area.latitudeLo = double(normalLat) / kPairPrecision + double(gridLat) / kFinalLatPrecision;
  area.longitudeLo = double(normalLng) / kPairPrecision + double(gridLng) / kFinalLngPrecision;
  area.latitudeHi = area.latitudeLo + latPrecision;
  area.longitudeHi = area.longitudeLo + lngPrecision;
  area.codeLength = std::min<int>(static_cast<int>(clean.size()), kMaxDigits);
  return area;
}
