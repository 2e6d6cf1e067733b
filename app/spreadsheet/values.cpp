/*
 * Converts between the text of a cell and its typed value. Parsing trims the text, checks the
 * whole of it against a fixed number grammar and only then hands it to the library conversion, so
 * partly numeric text is refused. Display goes by the type the value holds, and numbers that
 * aren't shown as plain integers pass through sheetNumberText.
 */
#include "app/spreadsheet/values.h"

#include <QHash>
#include <charconv>
#include <cmath>
#include <string>

size_t qHash(const SheetError &error, size_t seed) { return qHash(error.code, seed); }

namespace detail_values {

bool isTrimmedAway(QChar c) {
  const char16_t u = c.unicode();
  // The byte order mark (0xFEFF) is named separately because isSpace doesn't count it as white
  // space.
  return u == 0xFEFF || c.isSpace() || (u >= 0x09 && u <= 0x0D) || u == 0x85;
}

}  // namespace detail_values

QString trimSheetText(const QString &text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && detail_values::isTrimmedAway(text[start])) ++start;
  while (end > start && detail_values::isTrimmedAway(text[end - 1])) --end;
  return text.mid(start, end - start);
}

// Digits may stand on either side of the point, so "5." and ".5" are numbers, while ".", "-" and
// "1e" are not. Nothing is returned for blank or malformed text.
std::optional<double> parseSheetNumber(const QString &text) {
  const QString t = trimSheetText(text);
  if (t.isEmpty()) return std::nullopt;
  qsizetype i = 0;
  bool negative = false;
  if (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')) {
    negative = t[0] == QLatin1Char('-');
    ++i;
  }
  const QStringView rest = QStringView(t).mid(i);
  // The two words are matched exactly, including case; other spellings such as "inf" fail below
  // for lack of digits.
  if (rest == u"Infinity") return negative ? -INFINITY : INFINITY;
  if (rest == u"NaN") return std::nan("");
  auto isDigit = [&](qsizetype k) { return k < t.size() && t[k] >= QLatin1Char('0') && t[k] <= QLatin1Char('9'); };
  qsizetype intDigits = 0;
  while (isDigit(i)) ++i, ++intDigits;
  qsizetype fracDigits = 0;
  if (i < t.size() && t[i] == QLatin1Char('.')) {
    ++i;
    while (isDigit(i)) ++i, ++fracDigits;
  }
  if (intDigits == 0 && fracDigits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
    ++i;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) ++i;
    qsizetype expDigits = 0;
    while (isDigit(i)) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  // Anything left over after the number makes the text no number at all, as in "12abc".
  if (i != t.size()) return std::nullopt;
  // Only ASCII is left, and from_chars takes neither a leading "+" nor a bare trailing point.
  std::string ascii = t.toStdString();
  if (ascii[0] == '+') ascii.erase(0, 1);
  double value = 0;
  const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars refuses what does not fit; the number reads as the nearest double (±inf or ±0).
    return std::strtod(ascii.c_str(), nullptr);
  }
  if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size()) return std::nullopt;
  return value;
}

QString sheetNumberText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (value == 0) return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back as the same double. The
  // code then places the point itself: 1234.5 arrives as "1.2345e+03", giving digits "12345" and
  // exponent 3.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string s(buf, res.ptr);
  const bool negative = s[0] == '-';
  const size_t e = s.find('e');
  const int exponent = std::stoi(s.substr(e + 1));
  std::string digits;
  for (size_t k = negative ? 1 : 0; k < e; ++k)
    if (s[k] != '.') digits.push_back(s[k]);
  std::string out = negative ? "-" : "";
  // Exponents from -6 to 20 are written out, others keep the exponent form: 1e20 ends in ".0",
  // while 1e21 becomes "1e+21".
  if (exponent >= -6 && exponent <= 20) {
    if (exponent >= 0) {
      // Exponent 3 means four digits before the point, so "12345" splits into "1234.5"; too few
      // digits are padded with zeros.
      const size_t whole = size_t(exponent) + 1;
      if (digits.size() <= whole) {
        out += digits + std::string(whole - digits.size(), '0') + ".0";
      } else {
        out += digits.substr(0, whole) + "." + digits.substr(whole);
      }
    } else {
      // For 0.00012 the exponent is -4, so three zeros go between the point and "12".
      out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += exponent < 0 ? "e-" : "e+";
    out += std::to_string(std::abs(exponent));
  }
  return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString formatValue(const SheetValue &value) {
  if (std::holds_alternative<std::monostate>(value)) return {};
  if (const auto *error = std::get_if<SheetError>(&value)) return error->code;
  if (const bool *truth = std::get_if<bool>(&value)) return *truth ? QStringLiteral("WAAR") : QStringLiteral("ONWAAR");
  if (const double *number = std::get_if<double>(&value)) {
    const double v = *number;
    // Infinities and NaN are displayed as the division error, so this test must precede the
    // integer conversion.
    if (!std::isfinite(v)) return SheetError::divideByZero().code;
    // The limit also keeps the cast to qint64 in range. 999999999999999 is shown as an integer,
    // but 1e15 as "1000000000000000.0".
    if (std::trunc(v) != v || std::fabs(v) >= 1e15) return sheetNumberText(v);
    if (v == 0) return QStringLiteral("0");
    return QString::number(qint64(v));
  }
  // Only a text may get this far, as std::get throws for another alternative.
  return std::get<QString>(value);
}
