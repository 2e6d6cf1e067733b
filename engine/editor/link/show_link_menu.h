#pragma once
// Opens the link menu for a selection on the overlay layer of the editor that shows the
// selection's block, and carries out what the user picks there: set the link (only a text that
// `isUri` accepts), open it through the process-wide opener, copy it, remove it.
#include <QRectF>
#include <optional>

struct BlockViewContext;
class EditorState;
class Selection;

// Where the menu goes, in the editor's global coordinates: left or right, top or bottom (the
// menu opens upwards near the editor's bottom and leftwards near its right edge).
struct LinkMenuPosition {
  std::optional<double> left, top, right, bottom;
};
LinkMenuPosition linkMenuPosition(const QRectF &selectionRect, const QRectF &editorRect);

// `context` is the view context of the block at the selection's end; `isHref` tells that the
// whole selection already carries a link, which the menu then shows. Nothing is shown when no
// node lies at the selection's end path or the editor has no overlay.
void showLinkMenu(const BlockViewContext &context, EditorState &editorState, const Selection &selection,
                  bool isHref);
