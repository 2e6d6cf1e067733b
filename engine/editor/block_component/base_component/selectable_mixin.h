#pragma once
// The questions every block that can hold the caret or take part in a selection answers. The
// selection, keyboard and scroll services, the caret and highlight painting and the caret
// commands never look inside a block: they find its SelectableMixin through the node -> view
// registry (`selectable` in engine/editor/extensions/node_extensions.h) and ask it.
//
// Coordinates. "Global" means the coordinates of the editor view's viewport widget (the widget
// that pointer events arrive in). Everything else is local to a view of the block: with
// `shiftWithBaseOffset` false, the view that draws the text (for a text block, its rich text);
// with true, the block's whole view. Callers that turn a local rectangle into a global one pass
// the same flag to both calls and get the same global result either way.
#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>

#include "engine/core/location/position.h"
#include "engine/core/location/selection.h"
#include "engine/render/selection/cursor_style.h"

class SelectableMixin {
 public:
  virtual ~SelectableMixin() = default;

  virtual Position start() const = 0;
  virtual Position end() const = 0;
  // The position in the block nearest to a global point.
  virtual Position getPositionInOffset(const QPointF &globalOffset) const = 0;
  // The selection of the block between two global points.
  virtual Selection getSelectionInRange(const QPointF &start, const QPointF &end) const = 0;
  // The caret rectangle at a position, or none (no caret there).
  virtual std::optional<QRectF> getCursorRectInPosition(const Position &position,
                                                        bool shiftWithBaseOffset = false) const = 0;
  // The rectangles that cover the part of the selection inside this block.
  virtual QList<QRectF> getRectsInSelection(const Selection &selection, bool shiftWithBaseOffset = false) const = 0;
  virtual QPointF localToGlobal(const QPointF &offset, bool shiftWithBaseOffset = false) const = 0;
  // A rectangle of the block; for a block with children it reaches down over the children.
  virtual QRectF getBlockRect(bool shiftWithBaseOffset = false) const = 0;

  // Blocks without text have no words: none.
  virtual std::optional<Selection> getWordBoundaryInOffset(const QPointF &globalOffset) const { return std::nullopt; }
  virtual std::optional<Selection> getWordBoundaryInPosition(const Position &position) const { return std::nullopt; }
  virtual Qt::LayoutDirection textDirection() const { return Qt::LeftToRight; }
  virtual CursorStyle cursorStyle() const { return CursorStyle::verticalLine; }
  // Whether the block's caret blinks; a block whose caret must stay solid answers false.
  virtual bool shouldCursorBlink() const { return true; }

  // The rectangle's top-left corner through localToGlobal (same flag); its size is kept.
  QRectF transformRectToGlobal(const QRectF &rect, bool shiftWithBaseOffset = false) const {
    return QRectF(localToGlobal(rect.topLeft(), shiftWithBaseOffset), rect.size());
  }
};
