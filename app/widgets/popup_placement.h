#pragma once
// Where a pop-up opens: at what opened it (a button, a row's "⋮", the point a pointer clicked), on
// the screen that holds it. A menu moved inside its window on every side ended up far from a "⋮"
// low in a short window, with another entry under the pointer.
#include <QPoint>
#include <QRect>
#include <QSize>

class QAction;
class QMenu;
class QWidget;

// Where a pop-up of `size` opens for `anchor` (a button's rectangle, or the clicked point as a
// rectangle of one pixel; global coordinates) in a window at `window` on a screen whose free area
// is `screen`. Below the anchor, its left edge at the anchor's left, or leftwards from the
// anchor's right edge where it would run past the window or the screen; above the anchor when
// there is no room below: inside the window where it fits there, else on the screen, else on the
// side with more room. Never off the screen.
QPoint popupPlacement(const QRect &anchor, const QSize &size, const QRect &window, const QRect &screen);
// A widget's rectangle in global coordinates.
QRect globalRect(const QWidget *widget);
// Shows `menu` at `anchor` (global) and returns at once, or waits for the choice.
void popUpMenuAt(QMenu *menu, const QRect &anchor);
QAction *execMenuAt(QMenu *menu, const QRect &anchor);
// Watches the application for pop-ups being shown and puts each at what opened it: the anchor given
// to the two functions above, a drop-down list's field, the button a menu belongs to. A menu asked
// for at a bare point keeps the toolkit's place there. Once per process; later calls do nothing.
void installPopupPlacement();
