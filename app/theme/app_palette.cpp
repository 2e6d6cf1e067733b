/*
 * Converts palettes and theme modes to their stored names and back. The reverse lookups compare
 * against the forward functions, so each name is spelled in one place.
 */
#include "app/theme/app_palette.h"

QString appPaletteName(AppPalette palette) {
  switch (palette) {
    case AppPalette::kantoor: return QStringLiteral("kantoor");
    case AppPalette::rust: return QStringLiteral("rust");
    case AppPalette::bank: return QStringLiteral("bank");
    case AppPalette::warm: return QStringLiteral("warm");
  }
  // Reached just for a value outside the enum, such as one made by a cast.
  return QStringLiteral("kantoor");
}

std::optional<AppPalette> appPaletteFromName(const QString &name) {
  // The comparison is case-sensitive: "rust" is found, "Rust" gives none.
  for (AppPalette palette : allAppPalettes)
    if (appPaletteName(palette) == name) return palette;
  return std::nullopt;
}

QString themeModeName(ThemeMode mode) {
  switch (mode) {
    case ThemeMode::system: return QStringLiteral("system");
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
  }
  return QStringLiteral("light");
}

std::optional<ThemeMode> themeModeFromName(const QString &name) {
  // A new mode must join this list as well as the switch, or its name will not read back.
  for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark})
    if (themeModeName(mode) == name) return mode;
  return std::nullopt;
}
