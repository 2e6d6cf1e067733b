#pragma once
// The selectable contract of a text block: every question goes to the block's rich text (the
// `forward` selectable), and rectangles and points are translated between the rich text's
// coordinates and the block's by `baseOffset`. A block provides three things: its rich text,
// where that rich text sits inside the block, and where its own padded content box sits (the
// block without its children).
#include "engine/editor/block_component/base_component/selectable_mixin.h"

class BlockView;

class DefaultSelectableMixin : public SelectableMixin {
 public:
  Position start() const override;
  Position end() const override;
  Position getPositionInOffset(const QPointF &globalOffset) const override;
  Selection getSelectionInRange(const QPointF &start, const QPointF &end) const override;
  std::optional<QRectF> getCursorRectInPosition(const Position &position, bool shiftWithBaseOffset = false) const override;
  QList<QRectF> getRectsInSelection(const Selection &selection, bool shiftWithBaseOffset = false) const override;
  QPointF localToGlobal(const QPointF &offset, bool shiftWithBaseOffset = false) const override;
  // From the top-left corner of the block's content box to the bottom-right corner of the whole
  // view (children included); at that corner with the flag, at the origin without. Zero while
  // the block is not laid out.
  QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;
  std::optional<Selection> getWordBoundaryInOffset(const QPointF &globalOffset) const override;
  std::optional<Selection> getWordBoundaryInPosition(const Position &position) const override;
  // Left-to-right while the rich text is not laid out.
  Qt::LayoutDirection textDirection() const override;

  // The rich text's offset inside the block with the flag; zero without it or before layout.
  QPointF baseOffset(bool shiftWithBaseOffset) const;

 protected:
  // The rich text ("forwardKey").
  virtual const SelectableMixin &forward() const = 0;
  virtual bool forwardIsLaidOut() const = 0;
  // Where the rich text sits in the block; none before layout.
  virtual std::optional<QPointF> forwardOffset() const = 0;
  // The block's padded content box ("blockComponentKey") in the block; none before layout.
  virtual std::optional<QRectF> blockComponentRect() const = 0;
  // The whole block view ("containerKey").
  virtual const BlockView &containerView() const = 0;
};
