#pragma once
// The text style of a heading level from the user's heading styles, and the one way a family
// name from the settings is put on a style.
#include <QRgb>
#include <QString>
#include <QTextCharFormat>
#include <optional>

class HeadingStyles;

// The style with its family replaced by `family` when that is present and not empty.
QTextCharFormat applyGoogleFont(const std::optional<QString> &family, QTextCharFormat style);

// Size (the level's stored size, else 30/24/20 for levels 1-3 and 18 for any other level, not
// clamped), colour (stored, else `baseColor`), stored background, bold, stored family.
QTextCharFormat headingTextStyle(QRgb baseColor, int level, const HeadingStyles &styles);
