/*
 * Checks the type of an attribute's value before reading it, so that a missing or badly typed one
 * reads as off or absent instead of throwing. The named readers pick a key and pass it to flag(),
 * text() or colour(), and colour() itself builds on text(). The two key lists stand apart from the
 * readers and are built on first use.
 */
#include "engine/editor/block_component/rich_text/tessel_rich_text_keys.h"

#include "engine/editor/util/color_extension.h"

const QStringList &TesselRichTextKeys::partialSliced() {
  // The strings repeat the header's constants, so a renamed key has to change in both places; the
  // list below has the same tie.
  static const QStringList keys{QStringLiteral("code"), QStringLiteral("href")};
  return keys;
}

const QStringList &TesselRichTextKeys::supportSliced() {
  static const QStringList keys{QStringLiteral("bold"),      QStringLiteral("italic"),   QStringLiteral("underline"),
                                QStringLiteral("strikethrough"), QStringLiteral("font_color"), QStringLiteral("bg_color"),
                                QStringLiteral("code")};
  return keys;
}

namespace TesselRichTextAttributes {

bool flag(const Attributes &attributes, const char *key) {
  if (!attributes.is_object()) return false;
  const auto it = attributes.find(key);
  // The type test stands before get<bool>(), which throws on other types: the string "true" or the
  // number 1 gives false.
  return it != attributes.end() && it->is_boolean() && it->get<bool>();
}

std::optional<QString> text(const Attributes &attributes, const char *key) {
  if (!attributes.is_object()) return std::nullopt;
  const auto it = attributes.find(key);
  if (it == attributes.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

std::optional<QColor> colour(const Attributes &attributes, const char *key) {
  const auto value = text(attributes, key);
  // tryToColor() is asked only when there is text, and may itself answer nothing.
  return value ? ColorExtension::tryToColor(*value) : std::nullopt;
}

bool bold(const Attributes &a) { return flag(a, TesselRichTextKeys::bold); }
bool italic(const Attributes &a) { return flag(a, TesselRichTextKeys::italic); }
bool underline(const Attributes &a) { return flag(a, TesselRichTextKeys::underline); }
bool strikethrough(const Attributes &a) { return flag(a, TesselRichTextKeys::strikethrough); }
std::optional<QString> href(const Attributes &a) { return text(a, TesselRichTextKeys::href); }
std::optional<QColor> color(const Attributes &a) { return colour(a, TesselRichTextKeys::textColor); }
std::optional<QColor> backgroundColor(const Attributes &a) { return colour(a, TesselRichTextKeys::backgroundColor); }

}  // namespace TesselRichTextAttributes
