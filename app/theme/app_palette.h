#pragma once
// The four colour palettes of the theme, stored in the settings by name.
#include <QString>
#include <array>
#include <optional>

enum class AppPalette { kantoor, rust, bank, warm };

inline constexpr std::array<AppPalette, 4> allAppPalettes{AppPalette::kantoor, AppPalette::rust, AppPalette::bank,
                                                          AppPalette::warm};

QString appPaletteName(AppPalette palette);
// None for a name that is not one of the four.
std::optional<AppPalette> appPaletteFromName(const QString &name);

// The light/dark choice of the settings, stored by name.
enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);
std::optional<ThemeMode> themeModeFromName(const QString &name);
