#pragma once
// What the editor's popups share: where a popup anchored to a rectangle opens, the popup frame,
// the hover style of its buttons and a plain scrolling popup box. Lengths are logical pixels;
// "global" points are the editor's own (its viewport's) coordinates.
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

class EditorState;
class QWidget;

struct PopupPosition {
  std::optional<double> top;
  std::optional<double> bottom;
  std::optional<double> left;
};

// Opens downwards 5 below `rect`, or upwards ending 5 above it when its centre lies within 200 of
// the editor's bottom edge; always 10 right of its left edge. The editor must have a view.
PopupPosition positionFromRect(const QRectF &rect, const EditorState &editorState);

// Gives `popup` the popup frame: the theme's card colour, a hairline border, rounded corners.
void buildOverlayDecoration(QWidget *popup);
// A style sheet for flat popup buttons: the theme's hover colour under the pointer, else none.
QString buildOverlayButtonStyle(const QWidget *context);
// A framed box of the given size holding a vertically scrolling column of `children`.
QWidget *basicOverlay(QWidget *parent, int width, int height, const QList<QWidget *> &children);
