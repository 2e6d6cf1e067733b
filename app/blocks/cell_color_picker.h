#pragma once
// The colour choice of table cells, rows and columns, spreadsheet formats and boards: the one
// colour picker dialog of the application (presets, the standard choice, a custom colour), over
// the editor, with the stored colour text in and out.
#include <QColor>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum class CellColorPresets { background, text };

// The stored colour text: "0x" and the colour's 32-bit ARGB value as eight upper-case digits.
QString cellColorToHex(const QColor &color);
// Whether the text is hexadecimal digits and nothing else (no sign, blank or other character),
// which a number read with base 16 does not check.
bool isHexDigits(const QString &text);

// Opens the colour picker dialog over `context` (the editor's viewport or any widget of the page),
// marking `current` when it is a readable colour. `onChosen` receives the chosen colour's text, or
// none for the standard choice; a cancelled dialog, or one whose context went away, calls nothing.
void showCellColorPicker(QWidget *context, const QString &title, const std::optional<QString> &current,
                         CellColorPresets presets, std::function<void(const std::optional<QString> &)> onChosen);
