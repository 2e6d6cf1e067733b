#pragma once
// The kinds of text the editor's date and time insertion can write.
#include <QString>
#include <array>
#include <cstdint>

class DateTimeInsert {
 public:
  enum Value : uint8_t { dateShort, dateLong, time, dateTimeLong };

  constexpr DateTimeInsert(Value v = dateShort) : _value(v) {}
  constexpr operator Value() const { return _value; }

  static constexpr std::array<Value, 4> values() { return {dateShort, dateLong, time, dateTimeLong}; }

  QString name() const;
  // "DateTimeInsert.dateLong".
  QString toString() const { return QStringLiteral("DateTimeInsert.") + name(); }

 private:
  Value _value;
};
