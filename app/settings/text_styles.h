#pragma once
// The user's text-styling preferences: the mark highlighter's style, the style of each heading
// level and the style of web links and note links. They are settings (they apply to every note),
// kept by AppSettings as JSON objects; these are their value types and JSON forms.
#include <QRgb>
#include <QString>
#include <array>
#include <optional>
#include <stdexcept>

#include "engine/infra/json.h"

// A style object whose keys have the wrong types; the settings fall back to their default.
class TextStyleJsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MarkStyle {
  bool bold = true;
  bool italic = false;
  bool underline = false;
  std::optional<QRgb> color;
  std::optional<QRgb> bg;
  std::optional<double> size;
  std::optional<QString> family;

  // Bold, text 0xFFD32F2F on 0xFFFFF9C4: what a fresh installation marks with.
  static MarkStyle settingsDefault();
  // Applying an empty style changes nothing.
  bool isEmpty() const;

  Json toJson() const;
  // Missing or null flags read as bold on, italic and underline off. Throws TextStyleJsonError.
  static MarkStyle fromJson(const Json &json);

  bool operator==(const MarkStyle &) const = default;
};

struct HeadingStyle {
  std::optional<QRgb> color;
  std::optional<QRgb> bg;
  std::optional<double> size;
  std::optional<QString> family;

  bool isEmpty() const { return !color && !bg && !size && !family; }
  Json toJson() const;
  // Throws TextStyleJsonError.
  static HeadingStyle fromJson(const Json &json);

  bool operator==(const HeadingStyle &) const = default;
};

// The styles of heading levels 1 to 4.
class HeadingStyles {
 public:
  // Levels are clamped to 1..4.
  const HeadingStyle &forLevel(int level) const { return _levels[clampLevel(level) - 1]; }
  HeadingStyles withLevel(int level, const HeadingStyle &style) const;

  // {"1": {...}, "2": ..., "3": ..., "4": ...}.
  Json toJson() const;
  // Reads exactly "1" to "4"; a value that is not an object gives the empty style for that level.
  // Throws TextStyleJsonError when a level object has keys of the wrong type.
  static HeadingStyles fromJson(const Json &json);

  bool operator==(const HeadingStyles &) const = default;

 private:
  static int clampLevel(int level) { return level < 1 ? 1 : (level > 4 ? 4 : level); }
  std::array<HeadingStyle, 4> _levels{};
};

// "0x" and the ARGB value in eight upper-case hexadecimal digits.
QString colorToHex(QRgb color);
