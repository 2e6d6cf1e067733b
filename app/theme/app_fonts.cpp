/*
 * Checks a fixed list of font families against Qt's font database, loads files from a family's
 * directory when it is absent, and returns the families that remain absent. QFontDatabase needs a
 * running QGuiApplication, so the call belongs after its creation.
 */
#include "app/theme/app_fonts.h"

#include <QDir>
#include <QFontDatabase>

#include "app/theme/material_icons.h"

namespace detail_app_fonts {

// The family must match the name the font itself reports, because both lookups compare it exactly.
struct PackagedFace {
  const char *family;
  const char *directory;  // where the Debian package (or the setup script) puts its files
};

// The free faces Debian lacks, which scripts/setup.sh installs from the npm registry.
constexpr const char *setupFontsDirectory = "/usr/local/share/fonts/marlowen";

constexpr PackagedFace packagedFaces[] = {
    {"Inter", "/usr/share/fonts/opentype/inter"},
    {"Roboto", "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF"},
    {"Lato", "/usr/share/fonts/truetype/lato"},
    {"Lora", setupFontsDirectory},
    {"Merriweather", setupFontsDirectory},
    {"Elms Sans", setupFontsDirectory},
    {"JetBrains Mono", "/usr/share/fonts/truetype/jetbrains-mono"},
    {"Noto Color Emoji", "/usr/share/fonts/truetype/noto"},
    {"Material Icons", "/usr/share/fonts/truetype/material-design-icons-iconfont"},
    {"Material Icons Outlined", setupFontsDirectory},
};

}  // namespace detail_app_fonts

QStringList ensureAppFonts() {
  QStringList missing;
  for (const auto &face : detail_app_fonts::packagedFaces) {
    const QString family = QString::fromLatin1(face.family);
    // The list is read afresh for each face, since faces sharing a directory may already have been
    // loaded by an earlier one.
    if (QFontDatabase::families().contains(family)) continue;
    const QDir dir(QString::fromLatin1(face.directory));
    for (const QString &file : dir.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.woff2")}, QDir::Files))
      QFontDatabase::addApplicationFont(dir.filePath(file));
    // Load results are not inspected; this second lookup decides, and it also covers a directory
    // that is absent or empty.
    if (!QFontDatabase::families().contains(family)) missing.append(family);
  }
  return missing;
}
