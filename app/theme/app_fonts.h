#pragma once
// The typefaces the application uses by name, installed by the setup script from Debian's font
// packages (Lora, Merriweather, the logo's own Elms Sans and the outlined icon face, which Debian
// lacks, from the npm registry).
#include <QString>
#include <QStringList>

inline constexpr const char *uiFontFamily = "Roboto";
inline constexpr const char *noteFontFamily = "Inter";
inline constexpr const char *monoFontFamily = "JetBrains Mono";
inline constexpr const char *logoFontFamily = "Elms Sans";

// Makes sure the packaged faces are known to the font database (adding the Debian font files
// when fontconfig did not list them) and answers the families still missing.
QStringList ensureAppFonts();
