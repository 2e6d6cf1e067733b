/*
 * Builds the highlight palette and translates between stored colour text and the picker's two text
 * fields. The fields take their first texts from a current colour only when it has the exact
 * ten-character form. The way back joins alpha and colour digits as strings, putting white or full
 * opacity in place of unusable input, and the joined text can then be read as a number for
 * display.
 */
#include "engine/editor/color/color_option.h"

#include <QRegularExpression>
#include <cmath>

#include "engine/editor/color/color_extension.h"
#include "engine/l10n/tessel_editor_l10n.h"

namespace {

QString withThirtyPercent(quint32 rgb) {
  QColor color = QColor::fromRgb(rgb);
  // 0.3 x 255 is 76.5 and toHex truncates, so these texts begin with 0x4c.
  color.setAlphaF(0.3f);
  return toHex(color);
}

// False for an empty text as well, since the pattern needs at least one digit.
bool isHexDigits(const QString &text) {
  static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]+\\z"));
  return pattern.match(text).hasMatch();
}

}  // namespace

QList<ColorOption> generateHighlightColorOptions() {
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  return {
      {withThirtyPercent(0x9E9E9E), l10n.backgroundColorGray()},
      {withThirtyPercent(0x795548), l10n.backgroundColorBrown()},
      {withThirtyPercent(0xFFEB3B), l10n.backgroundColorYellow()},
      {withThirtyPercent(0x4CAF50), l10n.backgroundColorGreen()},
      {withThirtyPercent(0x2196F3), l10n.backgroundColorBlue()},
      {withThirtyPercent(0x9C27B0), l10n.backgroundColorPurple()},
      {withThirtyPercent(0xE91E63), l10n.backgroundColorPink()},
      {withThirtyPercent(0xF44336), l10n.backgroundColorRed()},
  };
}

// The picker's own form: "0x" and eight hexadecimal digits. Any other current colour starts the
// fields as if there were none, so every stored text opens the picker.
static bool isPickerForm(const std::optional<QString> &color) {
  return color && color->size() == 10 && color->startsWith(QLatin1String("0x")) && isHexDigits(color->mid(2));
}

QString initialColorFieldText(const std::optional<QString> &currentColor) {
  // Skips 0x and the two alpha digits: 0x4c9e9e9e gives 9e9e9e.
  return isPickerForm(currentColor) ? currentColor->mid(4) : QStringLiteral("FFFFFF");
}

QString initialOpacityFieldText(const std::optional<QString> &currentColor) {
  if (!isPickerForm(currentColor)) return QStringLiteral("100");
  const int alpha = currentColor->mid(2, 2).toInt(nullptr, 16);
  // Alpha 0x66 is 102, and 102 / 2.55 gives 40; combineCustomColor turns 40 back into 66.
  return QString::number(int(std::lround(alpha / 2.55)));
}

QString combineCustomColor(const QString &colorField, const QString &opacityField) {
  QString colour = colorField.left(6);
  if (!isHexDigits(colour)) colour = QStringLiteral("FFFFFF");
  // Matches 0 to 99 without a leading zero. The text 100 does not match but reaches 100 through
  // the fallback, as do an empty field, 05 and 250.
  static const QRegularExpression percent(QStringLiteral("^(0|[1-9][0-9]?)\\z"));
  const int opacity = percent.match(opacityField).hasMatch() ? opacityField.toInt() : 100;
  const long alpha = std::lround(opacity * 2.55);
  // The padding keeps alpha two digits wide; at opacity 0 a single 0 would shift the colour digits
  // into the alpha place.
  return QStringLiteral("0x") + QStringLiteral("%1").arg(int(alpha), 2, 16, QLatin1Char('0')) + colour;
}

QColor customColorAsNumber(const QString &combined) {
  bool read = false;
  // The flag stays false when the prefix is absent, so that case ends in white just as a failed
  // parse does.
  const uint argb = combined.startsWith(QLatin1String("0x")) ? combined.mid(2).toUInt(&read, 16) : 0;
  return read ? QColor::fromRgba(argb) : QColor(Qt::white);
}
