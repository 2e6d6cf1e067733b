#pragma once
// The permission of a share, written as "read" and "edit".
#include <QString>
#include <cstdint>
#include <optional>

class SharePerm {
 public:
  enum Value : uint8_t { read, edit };

  constexpr SharePerm(Value v = read) : _value(v) {}
  constexpr operator Value() const { return _value; }

  // edit only for exactly "edit"; anything else, none included, is read.
  static SharePerm parse(const std::optional<QString> &text);

  QString name() const { return _value == edit ? QStringLiteral("edit") : QStringLiteral("read"); }
  // "SharePerm.edit".
  QString toString() const { return QStringLiteral("SharePerm.") + name(); }

 private:
  Value _value;
};
