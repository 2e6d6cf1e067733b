#pragma once
// The typefaces the application uses by name, installed by the setup script from Debian's font
// packages (Lora and Merriweather, which Debian lacks, from the npm registry). The logo's own face
// ("Elms Sans") has no package: Inter stands in for it.
#include <QString>
#include <QStringList>

inline constexpr const char *uiFontFamily = "Roboto";
inline constexpr const char *noteFontFamily = "Inter";
inline constexpr const char *monoFontFamily = "JetBrains Mono";
inline constexpr const char *logoFontFamily = "Inter";

// Makes sure the packaged faces are known to the font database (adding the Debian font files
// when fontconfig did not list them) and answers the families still missing.
QStringList ensureAppFonts();
