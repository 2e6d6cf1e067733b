/*
 * Converts the text styles to JSON objects and back, for the mark highlighter and the four heading
 * levels. Writing leaves out each colour, size or family that has no value, and reading turns a
 * missing key into no value, so a style keeps its gaps through a round trip. The object checks
 * come first in each read and throw TextStyleJsonError, as do a size, family or flag of the wrong
 * type. A colour is more lenient and reads as none. The level styles reuse the single heading
 * style for each of their entries.
 */
#include "app/settings/text_styles.h"

namespace detail_text_styles {

// A colour is taken only from an integer; any other value reads as no colour.
std::optional<QRgb> readColor(const Json &json, const char *key) {
  auto it = json.find(key);
  if (it == json.end() || !it->is_number_integer()) return std::nullopt;
  // The mask keeps the low 32 bits, so a colour stored as a negative number still reads: -1
  // becomes 0xFFFFFFFF.
  return static_cast<QRgb>(it->get<int64_t>() & 0xFFFFFFFF);
}

std::optional<double> readSize(const Json &json) {
  auto it = json.find("size");
  if (it == json.end() || it->is_null()) return std::nullopt;
  // Null means no size, but a text such as "12" throws instead of being converted.
  if (!it->is_number()) throw TextStyleJsonError("size is not a number");
  return it->get<double>();
}

std::optional<QString> readFamily(const Json &json) {
  auto it = json.find("family");
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw TextStyleJsonError("family is not a string");
  return fromStd(it->get<std::string>());
}

bool readFlag(const Json &json, const char *key, bool fallback) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return fallback;
  if (!it->is_boolean()) throw TextStyleJsonError(std::string(key) + " is not a boolean");
  return it->get<bool>();
}

void writeOptional(Json &json, const std::optional<QRgb> &color, const std::optional<QRgb> &bg,
                   const std::optional<double> &size, const std::optional<QString> &family) {
  // Widened to 64 bits, the value stays positive in the text: 0xFFD32F2F is written as 4292030255.
  if (color) json["color"] = static_cast<int64_t>(*color);
  if (bg) json["bg"] = static_cast<int64_t>(*bg);
  if (size) {
    // Whole sizes stay integers in the text, as they were written.
    if (*size == static_cast<double>(static_cast<int64_t>(*size))) json["size"] = static_cast<int64_t>(*size);
    else json["size"] = *size;
  }
  if (family) json["family"] = toStd(*family);
}

void requireObject(const Json &json) {
  if (!json.is_object()) throw TextStyleJsonError("style is not an object");
}

}  // namespace detail_text_styles

MarkStyle MarkStyle::settingsDefault() {
  MarkStyle style;
  style.color = 0xFFD32F2F;
  style.bg = 0xFFFFF9C4;
  return style;
}

bool MarkStyle::isEmpty() const {
  // An empty family name counts as none here. Bold is on by default, so a MarkStyle with nothing
  // set is not empty until bold is switched off.
  return !bold && !italic && !underline && !color && !bg && !size && (!family || family->isEmpty());
}

Json MarkStyle::toJson() const {
  Json json = Json::object();
  json["bold"] = bold;
  json["italic"] = italic;
  json["underline"] = underline;
  detail_text_styles::writeOptional(json, color, bg, size, family);
  return json;
}

MarkStyle MarkStyle::fromJson(const Json &json) {
  using namespace detail_text_styles;
  requireObject(json);
  MarkStyle style;
  style.bold = readFlag(json, "bold", true);
  style.italic = readFlag(json, "italic", false);
  style.underline = readFlag(json, "underline", false);
  style.color = readColor(json, "color");
  style.bg = readColor(json, "bg");
  style.size = readSize(json);
  style.family = readFamily(json);
  return style;
}

Json HeadingStyle::toJson() const {
  Json json = Json::object();
  detail_text_styles::writeOptional(json, color, bg, size, family);
  return json;
}

HeadingStyle HeadingStyle::fromJson(const Json &json) {
  using namespace detail_text_styles;
  requireObject(json);
  HeadingStyle style;
  style.color = readColor(json, "color");
  style.bg = readColor(json, "bg");
  style.size = readSize(json);
  style.family = readFamily(json);
  return style;
}

HeadingStyles HeadingStyles::withLevel(int level, const HeadingStyle &style) const {
  HeadingStyles copy = *this;
  // Only the copy changes. Slots start at 0, so level 2 goes to slot 1, and level 9 is clamped to
  // 4 and goes to slot 3.
  copy._levels[clampLevel(level) - 1] = style;
  return copy;
}

Json HeadingStyles::toJson() const {
  Json json = Json::object();
  for (int level = 1; level <= 4; ++level) json[std::to_string(level)] = _levels[level - 1].toJson();
  return json;
}

HeadingStyles HeadingStyles::fromJson(const Json &json) {
  detail_text_styles::requireObject(json);
  HeadingStyles styles;
  for (int level = 1; level <= 4; ++level) {
    auto it = json.find(std::to_string(level));
    // A missing level keeps its empty style, but one level with a wrongly typed key makes the
    // whole read throw.
    if (it != json.end() && it->is_object()) styles._levels[level - 1] = HeadingStyle::fromJson(*it);
  }
  return styles;
}

QString colorToHex(QRgb color) {
  // Padding keeps the alpha digits when they are zero: 0x0000FF00 gives "0x0000FF00", not
  // "0xFF00".
  return QStringLiteral("0x") + QString::number(color, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}
