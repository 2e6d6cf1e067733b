/*
 * Builds a heading's character format from its stored style, filling gaps with the level's default
 * size and the caller's colour, and sets the font family last.
 */
#include "app/settings/heading_text_style.h"

#include <QColor>
#include <QFont>
#include <QStringList>
#include <cmath>

#include "app/settings/text_styles.h"

QTextCharFormat applyGoogleFont(const std::optional<QString> &family, QTextCharFormat style) {
  if (family && !family->isEmpty()) style.setFontFamilies(QStringList{*family});
  return style;
}

QTextCharFormat headingTextStyle(QRgb baseColor, int level, const HeadingStyles &styles) {
  const HeadingStyle &style = styles.forLevel(level);
  qreal size = 18;
  if (style.size) size = *style.size;
  else if (level == 1) size = 30;
  else if (level == 2) size = 24;
  else if (level == 3) size = 20;
  QTextCharFormat format;
  // This property holds whole pixels, so a stored 18.5 becomes 19.
  format.setProperty(QTextFormat::FontPixelSize, int(std::lround(size)));
  format.setForeground(QColor::fromRgba(style.color.value_or(baseColor)));
  // Without a stored background the property stays unset, rather than being set to some default
  // colour.
  if (style.bg) format.setBackground(QColor::fromRgba(*style.bg));
  format.setFontWeight(QFont::Bold);
  return applyGoogleFont(style.family, format);
}
