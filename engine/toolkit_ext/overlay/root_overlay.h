#pragma once
// Finding the overlay layer of the editor that shows a widget, and the part of it that lies over
// the editor's content, from which the editor's popups measure their distances.
#include <QRect>

class Overlay;
class QWidget;

// The overlay of the editor view that holds `widget` (the view itself, its viewport, or a view
// inside one of the overlay's layers); null when there is none.
Overlay *rootOverlayOf(QWidget *widget);

// The editor's viewport in the overlay's coordinates; the whole overlay when it is not over a
// scroll area.
QRect overlayContentArea(const Overlay &overlay);
