#pragma once
// A UTC instant with microsecond precision. QDateTime keeps only milliseconds, and the backend
// compares update times to the microsecond, so times travel as this value.
#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

class UtcTime {
 public:
  constexpr UtcTime() = default;
  static constexpr UtcTime fromMicros(int64_t micros) { return UtcTime(micros); }
  static constexpr UtcTime fromMillis(int64_t millis) { return UtcTime(millis * 1000); }
  static UtcTime fromDateTime(const QDateTime &dt) { return fromMillis(dt.toMSecsSinceEpoch()); }
  static UtcTime systemNow();

  // Reads ISO-8601: "2024-05-01T10:20:30Z", "...30.123456+02:00", "2024-05-01 10:20:30.1" (no zone
  // means UTC), fractions of any length (beyond six digits truncated). Answers nothing when
  // the text is not such a time.
  static std::optional<UtcTime> parseIso(const QString &text);

  constexpr int64_t micros() const { return _micros; }
  constexpr int64_t millis() const { return _micros >= 0 ? _micros / 1000 : -((-_micros + 999) / 1000); }
  QDateTime toDateTime() const { return QDateTime::fromMSecsSinceEpoch(millis(), Qt::UTC); }

  // "2024-05-01T10:20:30.123Z", or six fraction digits when the instant has microseconds.
  QString toIso() const;
  // Always six fraction digits: "2024-05-01T10:20:30.123456Z".
  QString toIsoMicros() const;
  // Always three fraction digits (microseconds dropped).
  QString toIsoMillis() const;

  constexpr UtcTime addMicros(int64_t d) const { return UtcTime(_micros + d); }
  constexpr UtcTime addMillis(int64_t d) const { return UtcTime(_micros + d * 1000); }
  constexpr auto operator<=>(const UtcTime &) const = default;

 private:
  constexpr explicit UtcTime(int64_t micros) : _micros(micros) {}
  int64_t _micros = 0;
};
