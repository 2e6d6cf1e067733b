#pragma once
// The standard highlight colours offered by the colour picker, and the picker's custom-colour
// fields as text: what they start with and the colour text they make.
#include <QColor>
#include <QList>
#include <QString>
#include <optional>

struct ColorOption {
  QString colorHex;
  QString name;
};

// Grey, brown, yellow, green, blue, purple, pink and red at 30 % opacity, named in the current
// language.
QList<ColorOption> generateHighlightColorOptions();

// The colour field's first text: the current colour without "0x" and its alpha, "FFFFFF" without one.
QString initialColorFieldText(const std::optional<QString> &currentColor);
// The opacity field's first text: the current alpha in percent, "100" without a current colour.
QString initialOpacityFieldText(const std::optional<QString> &currentColor);
// The colour text of the two custom fields: "0x", the alpha of the opacity, then the colour field's
// first six characters, or "FFFFFF" when they are not hexadecimal digits. Fewer than six digits
// stay as typed and are handed on: such a text reads as no colour where it is applied.
QString combineCustomColor(const QString &colorField, const QString &opacityField);
// A combined text read as one hexadecimal number (alpha, red, green, blue from the top), white when
// it is not one; a short colour part so comes out faint, as it will show.
QColor customColorAsNumber(const QString &combined);
