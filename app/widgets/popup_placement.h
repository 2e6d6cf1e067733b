#pragma once
// Keeps menus and drop-down lists inside the window they open from: the toolkit only keeps them on
// the screen, so a menu of a button at the window's right edge ran past the window.
#include <QRect>

class QObject;

// Where a pop-up of `size` shown at `popup` lies inside `window`: moved left or up as far as
// needed, never past the window's left or top edge.
QRect popupInsideWindow(const QRect &popup, const QRect &window);
// Watches the application for pop-ups being shown and moves them inside their window. Once per
// process; later calls do nothing.
void installPopupPlacement();
