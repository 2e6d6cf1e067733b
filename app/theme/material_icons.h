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
