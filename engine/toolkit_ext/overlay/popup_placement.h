#pragma once
// Keeping a popup inside the area it is shown in (the editor's overlay), so that no menu is cut
// off at the window's edges.
#include <QPoint>
#include <QRect>
#include <QSize>

// The top-left corner for a popup of `size` that would like to sit at `preferred` next to
// `anchor` (what it belongs to: a handle, a selection, the clicked point), inside `area`:
// - a popup that would cross the bottom edge flips above the anchor when it fits there (and one
//   that would cross the top edge flips below it); otherwise it moves just inside the edge;
// - a popup that would cross the left or right edge moves just inside it.
// A popup larger than the area keeps its top-left corner inside.
QPoint keepPopupInside(const QPoint &preferred, const QSize &size, const QRect &anchor, const QRect &area);
