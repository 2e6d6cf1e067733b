#pragma once
// The colour choice of table cells and spreadsheet formats: the engine's colour picker on the
// editor's overlay, offering the standard choice (no colour) first and then the presets.
#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum class CellColorPresets { background, text };

// The stored colour text: "0x" and the colour's 32-bit ARGB value as eight upper-case digits.
QString cellColorToHex(const QColor &color);

// Opens the picker below `anchor` (in the coordinates of `viewport`, the editor's viewport).
// `onChosen` receives the chosen colour's text, or none for the standard choice; a dismissed
// picker calls nothing. Does nothing when the viewport belongs to no editor overlay.
void showCellColorPicker(QWidget *viewport, const QRectF &anchor, const QString &title,
                         const std::optional<QString> &current, CellColorPresets presets,
                         std::function<void(const std::optional<QString> &)> onChosen);
