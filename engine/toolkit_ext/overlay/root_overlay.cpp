/*
 * Walks up the parents to find an overlay, and maps a scroll area's viewport into overlay
 * coordinates.
 */
#include "engine/toolkit_ext/overlay/root_overlay.h"

#include <QAbstractScrollArea>

#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/overlay/overlay.h"

Overlay *rootOverlayOf(QWidget *widget) {
  for (QWidget *w = widget; w; w = w->parentWidget()) {
    if (auto *overlay = qobject_cast<Overlay *>(w)) return overlay;
    if (auto *editor = qobject_cast<EditorViewWidget *>(w)) return editor->overlay();
  }
  return nullptr;
}

QRect overlayContentArea(const Overlay &overlay) {
  auto *area = qobject_cast<QAbstractScrollArea *>(overlay.parentWidget());
  if (!area) return overlay.rect();
  QWidget *viewport = area->viewport();
  // Both positions are relative to the scroll area: a viewport at (0, 30) under an overlay at (0,
  // 10) starts at (0, 20).
  return QRect(viewport->mapTo(area, QPoint(0, 0)) - overlay.pos(), viewport->size());
}
