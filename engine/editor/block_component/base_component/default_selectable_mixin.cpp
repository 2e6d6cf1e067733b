/*
 * Answers a text block's selection questions by passing them to its rich text and shifting the
 * local results where asked. Points given in global coordinates go through unchanged, since the
 * rich text takes them as they are. Rectangles gain baseOffset on the way out and localToGlobal
 * takes it off again, so both calls need the same flag.
 */
#include "engine/editor/block_component/base_component/default_selectable_mixin.h"

#include "engine/editor/block_component/base_component/block_view.h"

Position DefaultSelectableMixin::start() const { return forward().start(); }
Position DefaultSelectableMixin::end() const { return forward().end(); }

Position DefaultSelectableMixin::getPositionInOffset(const QPointF &globalOffset) const {
  return forward().getPositionInOffset(globalOffset);
}

Selection DefaultSelectableMixin::getSelectionInRange(const QPointF &start, const QPointF &end) const {
  return forward().getSelectionInRange(start, end);
}

QPointF DefaultSelectableMixin::baseOffset(bool shiftWithBaseOffset) const {
  // Without a layout the offset falls back to zero, so callers get unshifted coordinates.
  if (!shiftWithBaseOffset || !containerView().hasLayout()) return QPointF();
  return forwardOffset().value_or(QPointF());
}

std::optional<QRectF> DefaultSelectableMixin::getCursorRectInPosition(const Position &position,
                                                                      bool shiftWithBaseOffset) const {
  const auto rect = forward().getCursorRectInPosition(position);
  // No caret in the rich text stays no caret, rather than becoming an empty rectangle at the
  // offset.
  if (!rect) return std::nullopt;
  return rect->translated(baseOffset(shiftWithBaseOffset));
}

QList<QRectF> DefaultSelectableMixin::getRectsInSelection(const Selection &selection, bool shiftWithBaseOffset) const {
  QList<QRectF> rects = forward().getRectsInSelection(selection);
  const QPointF shift = baseOffset(shiftWithBaseOffset);
  for (QRectF &r : rects) r.translate(shift);
  return rects;
}

QPointF DefaultSelectableMixin::localToGlobal(const QPointF &offset, bool shiftWithBaseOffset) const {
  // With rich text at (24, 4), its own corner is reported as (24, 4) when shifted; subtracting the
  // offset here leads back to the same global point as (0, 0) without the flag.
  return forward().localToGlobal(offset) - baseOffset(shiftWithBaseOffset);
}

QRectF DefaultSelectableMixin::getBlockRect(bool shiftWithBaseOffset) const {
  const BlockView &container = containerView();
  const auto content = blockComponentRect();
  if (!container.hasLayout() || !content) return QRectF();
  const QPointF offset = content->topLeft();
  // A 600 by 200 container with its content box at (24, 4) gives 576 by 196; the content box's own
  // size plays no part.
  const QSizeF size(container.width() - offset.x(), container.height() - offset.y());
  return QRectF(shiftWithBaseOffset ? offset : QPointF(), size);
}

std::optional<Selection> DefaultSelectableMixin::getWordBoundaryInOffset(const QPointF &globalOffset) const {
  return forward().getWordBoundaryInOffset(globalOffset);
}

std::optional<Selection> DefaultSelectableMixin::getWordBoundaryInPosition(const Position &position) const {
  return forward().getWordBoundaryInPosition(position);
}

Qt::LayoutDirection DefaultSelectableMixin::textDirection() const {
  // The rich text is asked for its direction only once it has been laid out.
  return forwardIsLaidOut() ? forward().textDirection() : Qt::LeftToRight;
}
