#pragma once
// The theme colours the application's blocks paint with, read from the editor widget's palette so
// that the blocks follow the light or dark theme of their window. The window's palette carries the
// colour scheme's roles (see app/theme/theme_style.cpp): text is on-surface, placeholder text
// on-surface-variant, button the high surface container, midlight the highest surface container,
// mid the outline variant, dark the outline, highlight the primary colour and bright text the
// error colour.
#include <QColor>

class QWidget;

struct BlockColors {
  QColor outline;
  QColor outlineVariant;
  QColor surfaceContainerHigh;
  QColor surfaceContainerHighest;
  QColor onSurface;
  QColor onSurfaceVariant;
  QColor error;
  QColor primary;
  QColor onPrimary;
};

// The colours of the widget's palette; without a widget, the light scheme's colours.
BlockColors blockColors(const QWidget *widget);

namespace BlockPalette {
// The light scheme's colours, for blocks painted outside an editor (and the fallback above).
inline constexpr QRgb outline = 0xFF79747E;
inline constexpr QRgb outlineVariant = 0xFFCAC4D0;
inline constexpr QRgb surfaceContainerHigh = 0xFFECE6F0;
inline constexpr QRgb surfaceContainerHighest = 0xFFE6E0E9;
inline constexpr QRgb onSurface = 0xFF1C1B1F;
inline constexpr QRgb onSurfaceVariant = 0xFF49454F;
inline constexpr QRgb error = 0xFFB3261E;
inline constexpr QRgb primary = 0xFF6750A4;
inline constexpr QRgb onPrimary = 0xFFFFFFFF;
}  // namespace BlockPalette
