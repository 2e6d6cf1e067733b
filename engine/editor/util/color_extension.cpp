/*
 * Parses colour text by trying three anchored patterns in turn, rgb, rgba and hexadecimal; the
 * first that matches settles the result, even when its numbers then fail to convert.
 */
#include "engine/editor/util/color_extension.h"

#include <QRegularExpression>

namespace ColorExtension {

namespace {
std::optional<int> component(const QString &digits) {
  bool ok = false;
  const qlonglong value = digits.toLongLong(&ok);
  if (!ok) return std::nullopt;
  // Values wrap rather than clamp: 256 becomes 0 and 300 becomes 44. Numbers too long for 64 bits
  // have already failed.
  return int(value % 256);
}
}  // namespace

std::optional<QColor> tryToColor(const QString &text) {
  static const QRegularExpression rgb(QStringLiteral("^rgb\\((\\d+),\\s*(\\d+),\\s*(\\d+)\\)$"));
  static const QRegularExpression rgba(QStringLiteral("^rgba\\((\\d+),\\s*(\\d+),\\s*(\\d+),\\s*([\\d.]+)\\)$"));
  static const QRegularExpression hex(QStringLiteral("^(?:0x|#)([0-9a-fA-F]{6}|[0-9a-fA-F]{8})$"));

  if (const auto m = rgb.match(text); m.hasMatch()) {
    const auto r = component(m.captured(1)), g = component(m.captured(2)), b = component(m.captured(3));
    if (!r || !g || !b) return std::nullopt;
    return QColor(*r, *g, *b);
  }
  if (const auto m = rgba.match(text); m.hasMatch()) {
    const auto r = component(m.captured(1)), g = component(m.captured(2)), b = component(m.captured(3));
    bool ok = false;
    const double opacity = m.captured(4).toDouble(&ok);
    if (!r || !g || !b || !ok) return std::nullopt;
    const int alpha = int(qlonglong(opacity * 255) % 256);
    return QColor(*r, *g, *b, alpha);
  }
  if (const auto m = hex.match(text); m.hasMatch()) {
    const QString digits = m.captured(1);
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    // Eight digits are read as AARRGGBB, so "#80FF0000" is red with alpha 128.
    return digits.size() == 6 ? QColor::fromRgb(0xFF000000u | value) : QColor::fromRgba(value);
  }
  return std::nullopt;
}

}  // namespace ColorExtension
