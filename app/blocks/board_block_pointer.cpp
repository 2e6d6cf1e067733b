/*
 * Maps a point on the board to an action by searching _spots, a list of rectangles tagged with a
 * part and the ids it belongs to. A tap goes from handleTap() to activate(), which edits the
 * board, opens a menu, starts a text field or changes what is unfolded. A drag runs through
 * dragStart(), dragUpdate() and dragEnd(), and is either a scroll of the columns, held in
 * _scrollDrag, or a reorder, held in _dragging. A reorder changes the board only when it is
 * dropped.
 */
#include "app/blocks/board_block.h"

// What a tap, a hover or a drag on the board does: the spot under the pointer, the reorder of an
// item or sub-item by its handle, the sideways drag of the columns' bar, and each spot's action.
#include <QGuiApplication>
#include <QPointer>

#include "app/board/board_operations.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor_state/editor_state.h"

// Counts the group's rows whose centre lies above y, so the result runs from 0 to the number of
// rows. With centres at 20, 60 and 100, a drop at 70 gives 2. No row is left out, so the dragged
// one counts too if _dragRows lists it.
int BoardBlockWidget::dropIndex(const QString &group, qreal y) const {
  int index = 0;
  for (const auto &[key, rect] : _dragRows)
    if (key == group && rect.center().y() < y) ++index;
  return index;
}

bool BoardBlockWidget::dragStart(const QPointF &local) {
  // The bar is tested before the handles and can be grabbed 4 pixels above and below its track, as
  // it is a thin target.
  if (!_scrollTrack.isEmpty() && _scrollTrack.adjusted(0, -4, 0, 4).contains(local)) {
    // Keeps the pointer and the scroll as they were at the start. Later positions are measured
    // from this pair, so rounding or clamping on the way does not add up.
    _scrollDrag = std::make_pair(local.x(), _columnsScroll);
    return true;
  }
  for (const Spot &s : _spots) {
    if ((s.part == Part::itemDrag || s.part == Part::subDrag) && s.rect.contains(local)) {
      // A copy, so the drag does not depend on _spots staying unchanged until the drop.
      _dragging = s;
      _dragY = local.y();
      return true;
    }
  }
  return false;
}

void BoardBlockWidget::dragUpdate(const QPointF &local) {
  if (_scrollDrag) {
    // The thumb follows the pointer: its free run stands for the whole scroll.
    const qreal run = _scrollTrack.width() - _scrollThumb.width();
    // With a track of 400 and a thumb of 100 the run is 300; if the scroll can reach 600, moving
    // the pointer 30 pixels scrolls by 60. A thumb that fills the track leaves no run, and the
    // check avoids dividing by zero.
    if (run > 0) setColumnsScroll(_scrollDrag->second + (local.x() - _scrollDrag->first) * maxColumnsScroll() / run);
    return;
  }
  if (!_dragging) return;
  _dragY = local.y();
  markNeedsPaint();
}

void BoardBlockWidget::dragEnd(const QPointF &local) {
  if (_scrollDrag) {
    // Applies the final position first, because dragUpdate() only scrolls while _scrollDrag is
    // still set.
    dragUpdate(local);
    _scrollDrag.reset();
    return;
  }
  if (!_dragging) return;
  const Spot moved = *_dragging;
  // Cleared before the edit, so that anything the edit sets off no longer sees a drag in progress.
  _dragging.reset();
  if (moved.part == Part::itemDrag) {
    // The group key has to match those in _dragRows: "i:" with the stage id for items, "s:" with
    // the item id for sub-items. Rows of other groups don't count, so an item stays in its stage
    // and a sub-item in its item.
    const int to = dropIndex(QStringLiteral("i:") + moved.stageId, local.y());
    edit([moved, to](BoardData &b) { return boardReorderWithinStage(b, moved.stageId, moved.index, to); });
  } else {
    const int to = dropIndex(QStringLiteral("s:") + moved.itemId, local.y());
    edit([moved, to](BoardData &b) { return boardReorderSub(b, moved.itemId, moved.index, to); });
  }
  markNeedsPaint();
}

bool BoardBlockWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  // Later spots lie on top (buttons are added before the text under them is not the case here).
  for (const Spot &s : _spots) {
    // These wide areas can have buttons lying on them, so the first pass skips them and lets a
    // button win whatever its place in the list.
    if (s.part == Part::itemText || s.part == Part::subText || s.part == Part::stageToggle) continue;
    if (s.rect.contains(local)) {
      activate(s, mapToGlobal(local));
      return true;
    }
  }
  // Reached only when no other spot was hit, so in effect this pass finds the texts and the stage
  // toggles.
  for (const Spot &s : _spots) {
    if (s.rect.contains(local)) {
      activate(s, mapToGlobal(local));
      return true;
    }
  }
  // A tap on the board's empty area also returns true, although it does nothing.
  return _frame.contains(local);
}

std::optional<Qt::CursorShape> BoardBlockWidget::cursorShapeAt(const QPointF &local) const {
  for (const Spot &s : _spots)
    if (s.rect.contains(local) && s.part != Part::errorBox) return Qt::PointingHandCursor;
  if (_frame.contains(local)) return Qt::ArrowCursor;
  return std::nullopt;
}

// The board's fixed tooltips, as its other texts: Dutch in every language.
QString BoardBlockWidget::toolTipAt(const QPointF &local) const {
  // The first spot under the point decides, even when it has no tooltip; there is no second pass
  // as in handleTap().
  for (const Spot &s : _spots) {
    if (!s.rect.contains(local)) continue;
    switch (s.part) {
      case Part::toggleBoard:
        return _board && _board->collapsed ? QStringLiteral("Uitklappen") : QStringLiteral("Inklappen");
      case Part::boardMenu: return QStringLiteral("Meer");
      case Part::stageToggle:
        if (_board)
          for (const BoardStage &stage : _board->stages)
            if (stage.id == s.stageId) return stage.collapsed ? QStringLiteral("Fase uitklappen") : QStringLiteral("Fase inklappen");
        return {};
      case Part::stageAdd: return QStringLiteral("Item toevoegen");
      case Part::stageMenu: return QStringLiteral("Fase");
      case Part::itemAddSub: return QStringLiteral("Subtaak toevoegen");
      case Part::itemDelete:
      case Part::subDelete: return QStringLiteral("Verwijderen");
      case Part::itemPrev: return QStringLiteral("Vorige fase");
      case Part::itemNext: return QStringLiteral("Volgende fase");
      case Part::itemSubChip:
        if (_board)
          for (const BoardItem &item : _board->items)
            if (item.id == s.itemId)
              return QStringLiteral("Subtaken: %1 van %2").arg(item.doneSubItems()).arg(item.subItems.size());
        return {};
      default: return {};
    }
  }
  return {};
}

void BoardBlockWidget::pointerHover(const QPointF &local) {
  if (_narrow) return;
  QString over;
  // Where rows overlap, the last match in _rows wins.
  for (const auto &[key, rect] : _rows)
    if (rect.contains(local)) over = key;
  // Pointer moves within one row end here; otherwise each of them would ask for a new layout.
  if (over == _hoverRow) return;
  _hoverRow = over;
  markNeedsLayout();
}

void BoardBlockWidget::pointerExit() {
  if (_hoverRow.isEmpty()) return;
  _hoverRow.clear();
  markNeedsLayout();
}

void BoardBlockWidget::activate(const Spot &s, const QPointF &globalAt) {
  // The ids are copied because the operations below capture them by value, while `s` may refer to
  // an element of _spots.
  const QString stageId = s.stageId, itemId = s.itemId, subId = s.subId;
  // Only itemPrev and itemNext use this; for the other parts the value has no meaning.
  const int step = s.part == Part::itemPrev ? -1 : 1;
  switch (s.part) {
    case Part::toggleBoard: edit([](BoardData &b) { return boardToggleCollapsed(b); }); break;
    case Part::viewList: edit([](BoardData &b) { return boardSetView(b, QStringLiteral("list")); }); break;
    case Part::viewBoard: edit([](BoardData &b) { return boardSetView(b, QStringLiteral("board")); }); break;
    case Part::boardMenu: showBoardMenu(globalAt); break;
    case Part::stageToggle: edit([stageId](BoardData &b) { return boardToggleStageCollapsed(b, stageId); }); break;
    case Part::stageAdd:
    // In an add key "i:" is followed by the id of the stage that gets the item, whereas in the
    // edit keys below it is followed by the item's own id.
    case Part::addItem: beginAdd(QStringLiteral("i:") + stageId); break;
    case Part::stageMenu: showStageMenu(stageId, globalAt); break;
    case Part::itemText: {
      QString text;
      if (_board)
        for (const BoardItem &item : _board->items)
          if (item.id == itemId) text = item.text;
      beginEdit(QStringLiteral("i:") + itemId, text);
      break;
    }
    case Part::itemAddSub:
      // Unfolds the item first, so its sub-items are showing when the add field opens under them.
      _expanded.insert(itemId);
      beginAdd(QStringLiteral("s:") + itemId);
      break;
    case Part::itemSubChip:
      if (_expanded.contains(itemId)) _expanded.remove(itemId);
      else _expanded.insert(itemId);
      markNeedsLayout();
      break;
    case Part::itemDelete: deleteItem(itemId); break;
    case Part::itemPrev:
    case Part::itemNext: edit([itemId, step](BoardData &b) { return boardMoveItem(b, itemId, step); }); break;
    case Part::subCheck: edit([itemId, subId](BoardData &b) { return boardToggleSubItem(b, itemId, subId); }); break;
    case Part::subText: {
      QString text;
      if (_board)
        for (const BoardItem &item : _board->items)
          for (const BoardSubItem &sub : item.subItems)
            if (item.id == itemId && sub.id == subId) text = sub.text;
      // commitEdit() splits what follows "s:" at the colons and stores the text only if that gives
      // exactly two parts, so neither id may contain a colon.
      beginEdit(QStringLiteral("s:") + itemId + QLatin1Char(':') + subId, text);
      break;
    }
    case Part::subDelete: edit([itemId, subId](BoardData &b) { return boardDeleteSubItem(b, itemId, subId); }); break;
    case Part::addSub: beginAdd(QStringLiteral("s:") + itemId); break;
    case Part::stageChip:
      // Held in the widget only; the board's data does not change, so a layout is enough.
      _mobileStage = s.index;
      markNeedsLayout();
      break;
    // The handles act through dragStart(), so a plain tap on them does nothing.
    case Part::errorBox:
    case Part::itemDrag:
    case Part::subDrag: break;
  }
}
