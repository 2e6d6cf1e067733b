/*
 * Answers each selection query from the single box that containerBox() supplies.
 * getRectsInSelection holds the geometry, and the caret and block rectangles are just the first
 * entry of its list, so a change there reaches all three.
 */
#include "engine/editor/block_component/base_component/whole_block_selectable.h"

#include "engine/editor/block_component/base_component/block_view.h"

Position WholeBlockSelectable::start() const { return Position(selectableView().node()->path(), 0); }
Position WholeBlockSelectable::end() const { return Position(selectableView().node()->path(), 1); }

Selection WholeBlockSelectable::getSelectionInRange(const QPointF &, const QPointF &) const {
  return Selection(start(), end());
}

QList<QRectF> WholeBlockSelectable::getRectsInSelection(const Selection &, bool shiftWithBaseOffset) const {
  const BlockView &view = selectableView();
  if (!view.hasLayout()) return {};
  const auto box = containerBox();
  // A missing or empty box falls back to the whole view at the origin, whatever the shift flag
  // says.
  if (!box || box->isEmpty()) return {QRectF(QPointF(), view.size())};
  return {QRectF(shiftWithBaseOffset ? box->topLeft() : QPointF(), box->size())};
}

std::optional<QRectF> WholeBlockSelectable::getCursorRectInPosition(const Position &position, bool shift) const {
  if (!selectableView().hasLayout()) return std::nullopt;
  const QList<QRectF> rects = getRectsInSelection(Selection::collapsed(position), shift);
  if (rects.isEmpty()) return std::nullopt;
  return rects.first();
}

QRectF WholeBlockSelectable::getBlockRect(bool shiftWithBaseOffset) const {
  // The selection is ignored by getRectsInSelection, so an invalid one will do.
  const QList<QRectF> rects = getRectsInSelection(Selection::invalid(), shiftWithBaseOffset);
  return rects.isEmpty() ? QRectF() : rects.first();
}

QPointF WholeBlockSelectable::localToGlobal(const QPointF &offset, bool shiftWithBaseOffset) const {
  // Unshifted points are relative to the framed box, as the unshifted rectangles are.
  const auto box = containerBox();
  // With the box at (10, 5), the unshifted point (3, 2) becomes (13, 7) in the view before it is
  // mapped.
  return selectableView().mapToGlobal(shiftWithBaseOffset || !box ? offset : offset + box->topLeft());
}
