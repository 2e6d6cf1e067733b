#pragma once
// The standard highlight colours offered by the colour picker, and the picker's custom-colour
// fields as text: what they start with and the colour text they make.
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
// The colour text of the two custom fields: "0x", the alpha of the opacity, the six colour digits.
// A colour field that does not hold six hexadecimal digits gives "FFFFFF", so the result always
// reads back as a colour.
QString combineCustomColor(const QString &colorField, const QString &opacityField);
// What submitting the custom fields stores: the combined colour, or none while the colour field
// holds a hexadecimal number of fewer than six digits (such a colour could not be read back, so
// the picker refuses it rather than store a colour that shows nothing).
std::optional<QString> submittableCustomColor(const QString &colorField, const QString &opacityField);
