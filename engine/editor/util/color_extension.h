#pragma once
// Colours stored in notes as text: "rgb(r, g, b)", "rgba(r, g, b, opacity)" and "0x"/"#" with six
// (opaque) or eight (alpha first) hexadecimal digits.
#include <QColor>
#include <QString>
#include <optional>

namespace ColorExtension {
// The colour, or none for any other text.
std::optional<QColor> tryToColor(const QString &text);
}  // namespace ColorExtension
