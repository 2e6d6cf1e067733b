#pragma once
// The selection contract of a block that is selected only as a whole: start (path, 0), end
// (path, 1), every point is `end`, a range is the whole block, and every rectangle is the block's
// framed box. Unshifted coordinates are relative to that box, shifted ones to the whole view.
#include <QList>
#include <QRectF>
#include <optional>

#include "engine/editor/block_component/base_component/selectable_mixin.h"

class BlockView;

class WholeBlockSelectable : public SelectableMixin {
 public:
  Position start() const override;
  Position end() const override;
  Position getPositionInOffset(const QPointF &) const override { return end(); }
  Selection getSelectionInRange(const QPointF &, const QPointF &) const override;
  std::optional<QRectF> getCursorRectInPosition(const Position &position, bool shiftWithBaseOffset = false) const override;
  QList<QRectF> getRectsInSelection(const Selection &selection, bool shiftWithBaseOffset = false) const override;
  QPointF localToGlobal(const QPointF &offset, bool shiftWithBaseOffset = false) const override;
  QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;

 protected:
  virtual const BlockView &selectableView() const = 0;
  // The framed box inside the view (none before layout). While it is empty, the rectangles are
  // the whole view's.
  virtual std::optional<QRectF> containerBox() const = 0;
};
