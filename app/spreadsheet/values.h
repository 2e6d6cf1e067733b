#pragma once
// What a spreadsheet cell computes to, and how such a value is shown. A value is exactly one of:
// none (an empty cell), a number, a text, a truth value or one of the five error values. Formula
// errors are values that flow through operators, never exceptions.
#include <QString>
#include <optional>
#include <variant>

struct SheetError {
  QString code;

  static SheetError circular() { return {QStringLiteral("#CIRC!")}; }
  static SheetError name() { return {QStringLiteral("#NAME?")}; }
  static SheetError value() { return {QStringLiteral("#VALUE!")}; }
  static SheetError divideByZero() { return {QStringLiteral("#DIV/0!")}; }
  static SheetError ref() { return {QStringLiteral("#REF!")}; }

  friend bool operator==(const SheetError &a, const SheetError &b) { return a.code == b.code; }
};
size_t qHash(const SheetError &error, size_t seed = 0);

// The alternatives in this order: none, number, text, truth value, error.
using SheetValue = std::variant<std::monostate, double, QString, bool, SheetError>;

inline bool isSheetError(const SheetValue &value) { return std::holds_alternative<SheetError>(value); }
inline bool isSheetNumber(const SheetValue &value) { return std::holds_alternative<double>(value); }

// The display text: "" for none, the code of an error, "WAAR"/"ONWAAR", "#DIV/0!" for a number that
// is not finite, whole numbers below 1e15 as plain digits, other numbers as `sheetNumberText`.
QString formatValue(const SheetValue &value);

// Shortest round-trip digits; positional when the first significant digit's power of ten lies in
// -6 … 20 (a whole number then ends in ".0"), else exponent form with a signed exponent (1e-7,
// 1.5e+21). Also the text a number compares as against a text.
QString sheetNumberText(double value);

// The number syntax of cells and conversions: surrounding white space ignored, an optional sign,
// digits with an optional point (or a point and digits), an optional exponent; Infinity and NaN
// with an optional sign. None for anything else (no decimal comma, separators or hexadecimal).
std::optional<double> parseSheetNumber(const QString &text);

// Trims the white space the number syntax ignores: Unicode white space and the byte order mark.
QString trimSheetText(const QString &text);
