/*
 * Converts between a count of microseconds since 1970 and ISO-8601 text with integer calendar
 * arithmetic alone. Parsing turns the date into a day number, adds the time of day and takes off
 * the zone offset. Formatting runs the other way, from the count to a day number and the rest of
 * that day, then to calendar fields.
 */
#include "engine/infra/utc_time.h"

#include <QRegularExpression>
#include <chrono>

UtcTime UtcTime::systemNow() {
  using namespace std::chrono;
  return fromMicros(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // the counted year and shifts no later month.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  // Day of a year that starts on 1 March: for 1 May, (153 * 2 + 2) / 5 + 1 - 1 = 61, the days of
  // March and April.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

QString format(int64_t micros, int fractionDigits) {
  constexpr int64_t perDay = 86400LL * 1000000;
  // Rounds down, not towards zero, so that the rest is never negative: -1 gives day -1 and rest
  // 86399999999, printed as 1969-12-31T23:59:59.999999Z.
  int64_t days = micros >= 0 ? micros / perDay : -((-micros + perDay - 1) / perDay);
  int64_t rest = micros - days * perDay;
  int64_t y;
  unsigned mo, d;
  civilFromDays(days, y, mo, d);
  int64_t secs = rest / 1000000, frac = rest % 1000000;
  QString out = QStringLiteral("%1-%2-%3T%4:%5:%6")
                    .arg(y, 4, 10, QLatin1Char('0'))
                    .arg(mo, 2, 10, QLatin1Char('0'))
                    .arg(d, 2, 10, QLatin1Char('0'))
                    .arg(secs / 3600, 2, 10, QLatin1Char('0'))
                    .arg((secs / 60) % 60, 2, 10, QLatin1Char('0'))
                    .arg(secs % 60, 2, 10, QLatin1Char('0'));
  if (fractionDigits == 3) out += QStringLiteral(".%1").arg(frac / 1000, 3, 10, QLatin1Char('0'));
  if (fractionDigits == 6) out += QStringLiteral(".%1").arg(frac, 6, 10, QLatin1Char('0'));
  return out + QLatin1Char('Z');
}

}  // namespace

std::optional<UtcTime> UtcTime::parseIso(const QString &text) {
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*(-?\d{4,})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?\s*$)"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const int64_t y = m.captured(1).toLongLong();
  const unsigned mo = m.captured(2).toUInt(), d = m.captured(3).toUInt();
  const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), s = m.captured(6).toInt();
  // Hour 24 and second 60 pass and carry over in the sum below, so 24:00:00 becomes midnight of
  // the next day.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 24 || mi > 59 || s > 60) return std::nullopt;
  QString frac = m.captured(7).left(6);
  // Pads on the right, since the digits are a fraction: "1" becomes "100000" microseconds, not 1.
  int64_t fracMicros = frac.isEmpty() ? 0 : QString(frac + QString(6 - frac.size(), QLatin1Char('0'))).toLongLong();
  int64_t offsetSecs = 0;
  const QString zone = m.captured(8);
  if (!zone.isEmpty() && zone != QLatin1String("Z") && zone != QLatin1String("z")) {
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int oh = digits.left(2).toInt(), om = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
    offsetSecs = (oh * 3600 + om * 60) * (zone[0] == QLatin1Char('-') ? -1 : 1);
  }
  // Local time minus its offset is UTC: 10:20+02:00 becomes 08:20Z.
  const int64_t secs = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s - offsetSecs;
  return UtcTime(secs * 1000000 + fracMicros);
}

QString UtcTime::toIso() const { return format(_micros, _micros % 1000 == 0 ? 3 : 6); }
QString UtcTime::toIsoMicros() const { return format(_micros, 6); }
// Rounds down to a whole millisecond as millis() does, also before 1970: -1 becomes -1000, which
// prints .999.
QString UtcTime::toIsoMillis() const { return format(_micros - ((_micros % 1000 + 1000) % 1000), 3); }
