#pragma once
// The names of the text attributes on a delta's inserts, and readers for one insert's map.
#include <QColor>
#include <QStringList>
#include <optional>

#include "engine/core/document/attributes.h"

struct TesselRichTextKeys {
  static constexpr const char *bold = "bold";
  static constexpr const char *italic = "italic";
  static constexpr const char *underline = "underline";
  static constexpr const char *strikethrough = "strikethrough";
  static constexpr const char *textColor = "font_color";
  static constexpr const char *backgroundColor = "bg_color";
  static constexpr const char *findBackgroundColor = "find_bg_color";
  static constexpr const char *code = "code";
  static constexpr const char *href = "href";
  static constexpr const char *fontFamily = "font_family";
  static constexpr const char *fontSize = "font_size";
  static constexpr const char *autoComplete = "auto_complete";
  static constexpr const char *transparent = "transparent";

  // Read by the slicing rules of deltas.
  static const QStringList &partialSliced();
  static const QStringList &supportSliced();
};

// Read-only views of one insert's attribute map (null counts as empty).
namespace TesselRichTextAttributes {
bool bold(const Attributes &attributes);
bool italic(const Attributes &attributes);
bool underline(const Attributes &attributes);
bool strikethrough(const Attributes &attributes);
std::optional<QString> href(const Attributes &attributes);
std::optional<QColor> color(const Attributes &attributes);
std::optional<QColor> backgroundColor(const Attributes &attributes);

// Helpers for the keys above: a flag counts only when it is true; text only when it is a string.
bool flag(const Attributes &attributes, const char *key);
std::optional<QString> text(const Attributes &attributes, const char *key);
std::optional<QColor> colour(const Attributes &attributes, const char *key);
}  // namespace TesselRichTextAttributes
