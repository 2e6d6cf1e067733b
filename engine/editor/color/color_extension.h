#pragma once
// Colours stored as text in node and text attributes. The canonical form is "0x" followed by eight
// lower-case hexadecimal digits: alpha, red, green, blue.
#include <QColor>
#include <QString>
#include <optional>

// Reads "rgb(r, g, b)", "rgba(r, g, b, opacity)", "0x"/"#" with six or eight hexadecimal digits;
// none for anything else. Never fails.
std::optional<QColor> tryToColor(const QString &text);
// The canonical colour text.
QString toHex(const QColor &color);
// "rgba(r, g, b, opacity)", readable by tryToColor and by CSS.
QString toRgbaString(const QColor &color);
