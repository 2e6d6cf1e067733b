#pragma once
// Icons come from the Material Design icon fonts that the setup script installs: an icon is its
// ligature name ("error_outline"), drawn as one glyph of the filled face ("Material Icons"); a name
// ending in "_outlined" ("place_outlined") is the same icon drawn from the outlined face ("Material
// Icons Outlined", whose ligatures are the filled face's names).
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

inline constexpr const char *materialIconFamily = "Material Icons";
inline constexpr const char *materialIconOutlinedFamily = "Material Icons Outlined";

// The filled icon font at `pixelSize`.
QFont materialIconFont(int pixelSize);
// Whether the face that `name` names is available and has that icon (one glyph).
bool hasMaterialIcon(const QString &name);
QPixmap materialIconPixmap(const QString &name, const QColor &color, int pixelSize, qreal devicePixelRatio = 1.0);
QIcon materialIcon(const QString &name, const QColor &color, int pixelSize = 24);
// Draws the icon as a glyph (sharp at any scale: on a page, in a PDF) centred in `box`.
void paintMaterialIcon(QPainter &painter, const QRectF &box, const QString &name, const QColor &color, int pixelSize);
// The name of the Material icon that `icon` or `pixmap` (or a copy of it) shows, as drawn by the
// two functions above on the window's thread; empty for anything else.
QString materialIconName(const QIcon &icon);
QString materialIconName(const QPixmap &pixmap);
// The names drawn so far on the window's thread whose face has no such icon (each drew an empty
// square), sorted.
QStringList materialIconsDrawnBlank();
