/*
 * Converts colours between text and QColor. Reading tries three anchored patterns in turn and
 * gives no colour when none fits; writing first brings the colour into RGB and then prints its
 * channels. Decimal channels above 255 wrap to their low eight bits instead of being rejected, and
 * opacity is truncated, not rounded, to a byte.
 */
#include "engine/editor/color/color_extension.h"

#include <QRegularExpression>
#include <cmath>

#include "engine/infra/number_text.h"

namespace {

// The low eight bits of a decimal integer; none when it does not fit 64 bits.
std::optional<int> lowByte(const QString &digits) {
  bool ok = false;
  const qlonglong value = digits.toLongLong(&ok);
  if (!ok) return std::nullopt;
  // 256 gives 0 and 300 gives 44.
  return int(value & 0xff);
}

int toByte(float channel) { return int(channel * 255.0f); }

}  // namespace

std::optional<QColor> tryToColor(const QString &text) {
  static const QRegularExpression rgb(QStringLiteral("^rgb\\((\\d+),\\s*(\\d+),\\s*(\\d+)\\)\\z"));
  static const QRegularExpression rgba(QStringLiteral("^rgba\\((\\d+),\\s*(\\d+),\\s*(\\d+),\\s*([\\d.]+)\\)\\z"));
  static const QRegularExpression hex(QStringLiteral("^(0x|#)([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})\\z"));

  if (const QRegularExpressionMatch m = rgb.match(text); m.hasMatch()) {
    const auto r = lowByte(m.captured(1)), g = lowByte(m.captured(2)), b = lowByte(m.captured(3));
    if (!r || !g || !b) return std::nullopt;
    return QColor(*r, *g, *b, 255);
  }
  if (const QRegularExpressionMatch m = rgba.match(text); m.hasMatch()) {
    const auto r = lowByte(m.captured(1)), g = lowByte(m.captured(2)), b = lowByte(m.captured(3));
    if (!r || !g || !b) return std::nullopt;
    bool ok = false;
    // The pattern also lets through text such as 1.2.3, which is turned away here.
    const double opacity = m.captured(4).toDouble(&ok);
    if (!ok) return std::nullopt;
    const double scaled = std::trunc(opacity * 255.0);
    // Casting a double outside the qint64 range is undefined, so the bound lies just below 2^63.
    // Opacity 0.5 gives 127; opacity 2 gives 510, whose low byte is 254.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18) return std::nullopt;
    return QColor(*r, *g, *b, int(static_cast<qint64>(scaled) & 0xff));
  }
  if (const QRegularExpressionMatch m = hex.match(text); m.hasMatch()) {
    const QString digits = m.captured(2);
    // The pattern admits at most eight digits, so the value fits 32 bits and needs no success
    // flag.
    const quint32 value = digits.toUInt(nullptr, 16);
    // Six digits leave the top byte zero, which would read as fully transparent without the added
    // ff.
    if (digits.size() == 6) return QColor::fromRgba(0xff000000u | value);
    return QColor::fromRgba(value);
  }
  return std::nullopt;
}

QString toHex(const QColor &color) {
  const QColor rgb = color.toRgb();
  const auto two = [](int byte) { return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')); };
  return QStringLiteral("0x") + two(toByte(rgb.alphaF())) + two(toByte(rgb.redF())) + two(toByte(rgb.greenF())) +
         two(toByte(rgb.blueF()));
}

QString toRgbaString(const QColor &color) {
  const QColor rgb = color.toRgb();
  // Four decimals, rounded up, so that reading the text back (opacity x 255, truncated) gives the
  // same alpha byte and a reader that rounds does too.
  const int tenThousandths = (rgb.alpha() * 10000 + 254) / 255;
  // Alpha 128 becomes 5020 ten-thousandths, written 0.502; 0.502 x 255 is 128.01, which truncates
  // back to 128.
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(rgb.red())
      .arg(rgb.green())
      .arg(rgb.blue())
      .arg(formatShortest(tenThousandths / 10000.0));
}
