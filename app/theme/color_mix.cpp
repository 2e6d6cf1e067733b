/*
 * Blends each channel, alpha included, on its own in floating-point RGB: 0.2 to 0.6 at 0.25 gives
 * 0.3.
 */
#include "app/theme/color_mix.h"

QColor mixColors(const QColor &from, const QColor &to, double t) {
  const auto step = [t](float a, float b) { return float(a + (b - a) * t); };
  return QColor::fromRgbF(step(from.redF(), to.redF()), step(from.greenF(), to.greenF()), step(from.blueF(), to.blueF()),
                          step(from.alphaF(), to.alphaF()));
}
