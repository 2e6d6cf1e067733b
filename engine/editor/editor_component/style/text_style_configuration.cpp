/*
 * Supplies three default formats, each an empty character format with a single property set, so
 * underline and strikethrough can be merged without one switching off the other.
 */
#include "engine/editor/editor_component/style/text_style_configuration.h"

#include <QColor>

QTextCharFormat TextStyleConfiguration::underlineDecoration() {
  QTextCharFormat format;
  format.setFontUnderline(true);
  return format;
}

QTextCharFormat TextStyleConfiguration::strikethroughDecoration() {
  QTextCharFormat format;
  format.setFontStrikeOut(true);
  return format;
}

QTextCharFormat TextStyleConfiguration::autoCompleteStyle() {
  QTextCharFormat format;
  // The leading FF is the alpha byte, so the grey is opaque.
  format.setForeground(QColor::fromRgba(0xFF9E9E9E));
  return format;
}
