#include "engine/infra/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

QString formatShortest(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (value == 0) return QStringLiteral("0");
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return QString::fromLatin1(buf, int(res.ptr - buf));
}

namespace {

// Decimal digits and exponent of the shortest representation: value = 0.d1d2d3... * 10^exp10.
struct Decimal {
  bool negative = false;
  std::string digits;  // no leading zeros, at least one digit
  int pointPos = 0;    // digits before the decimal point (may be <= 0 or > digits.size())
};

Decimal toDecimal(double value) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string s(buf, res.ptr);
  Decimal d;
  size_t i = 0;
  if (s[i] == '-') { d.negative = true; ++i; }
  size_t e = s.find('e');
  int exponent = std::stoi(s.substr(e + 1));
  for (size_t k = i; k < e; ++k)
    if (s[k] != '.') d.digits.push_back(s[k]);
  d.pointPos = exponent + 1;
  return d;
}

}  // namespace

QString formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) return formatShortest(value);
  if (decimals < 0) decimals = 0;
  if (value == 0) {
    QString out = QStringLiteral("0");
    if (decimals > 0) out += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return out;
  }
  Decimal d = toDecimal(value);
  // Lay out all digits as integer digits of value * 10^decimals.
  int keep = d.pointPos + decimals;  // number of digits that stay
  std::string digits = d.digits;
  bool roundUp = false;
  if (keep < 0) {
    digits.clear();
  } else if (keep < int(digits.size())) {
    roundUp = digits[size_t(keep)] >= '5';
    digits.resize(size_t(keep));
  } else {
    digits.append(size_t(keep) - digits.size(), '0');
  }
  if (roundUp) {
    int k = int(digits.size()) - 1;
    while (k >= 0 && digits[size_t(k)] == '9') digits[size_t(k--)] = '0';
    if (k < 0) digits.insert(digits.begin(), '1');
    else digits[size_t(k)]++;
  }
  // Pad so that there is at least one digit before the point.
  if (int(digits.size()) < decimals + 1) digits.insert(0, size_t(decimals + 1) - digits.size(), '0');
  std::string intPart = digits.substr(0, digits.size() - size_t(decimals));
  std::string fracPart = digits.substr(digits.size() - size_t(decimals));
  bool allZero = digits.find_first_not_of('0') == std::string::npos;
  std::string out = (d.negative && !allZero) ? "-" : "";
  out += intPart;
  if (decimals > 0) out += "." + fracPart;
  return QString::fromLatin1(out.data(), int(out.size()));
}
