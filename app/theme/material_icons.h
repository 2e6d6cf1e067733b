#pragma once
// Icons come from the Material Design icon font that the setup script installs (family
// "Material Icons"): an icon is its ligature name ("error_outline"), drawn as one glyph.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

inline constexpr const char *materialIconFamily = "Material Icons";

// The icon font at `pixelSize`.
QFont materialIconFont(int pixelSize);
// Whether the icon font is available and `name` is one of its icons (one glyph).
bool hasMaterialIcon(const QString &name);
QPixmap materialIconPixmap(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio = 1.0);
QIcon materialIcon(const QString &name, const QColor &color, int pixelSize = 24);
// The name of the Material icon that `icon` or `pixmap` (or a copy of it) shows, as drawn by the
// two functions above on the window's thread; empty for anything else.
QString materialIconName(const QIcon &icon);
QString materialIconName(const QPixmap &pixmap);
