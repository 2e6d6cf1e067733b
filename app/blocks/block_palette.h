#pragma once
// The theme colours the application's blocks paint with, until the app has a theme of its own:
// the light scheme's outline, surface and accent colours as ARGB values.
#include <QColor>

namespace BlockPalette {
inline constexpr QRgb outline = 0xFF79747E;
inline constexpr QRgb outlineVariant = 0xFFCAC4D0;
inline constexpr QRgb surfaceContainerHigh = 0xFFECE6F0;
inline constexpr QRgb onSurface = 0xFF1C1B1F;
inline constexpr QRgb onSurfaceVariant = 0xFF49454F;
inline constexpr QRgb error = 0xFFB3261E;
inline constexpr QRgb primary = 0xFF6750A4;
}  // namespace BlockPalette
