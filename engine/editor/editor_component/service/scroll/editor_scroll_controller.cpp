/*
 * Condenses the list's notifications into a running scroll offset and a range of visible blocks,
 * and signals their changes. Commands travel the other way: jumps address a block through the item
 * controller, animations a pixel offset through the offset controller. Both are dropped while no
 * list is attached.
 */
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/editor_state/editor_state.h"

EditorScrollController::EditorScrollController(EditorState &editorState, QObject *parent)
    : QObject(parent), _editorState(editorState) {
  connect(&scrollOffsetNotifier, &ScrollOffsetNotifier::offsetChanged, this, [this](double change) {
    // The notifier reports differences, so the total is right only if no report is missed or
    // counted twice.
    _scrollOffset += change;
    Q_EMIT scrollOffsetChanged(_scrollOffset);
  });
  connect(&itemPositionsNotifier, &ItemPositionsNotifier::itemPositionsChanged, this,
          &EditorScrollController::_listenItemPositions);
}

EditorScrollController::~EditorScrollController() { dispose(); }

void EditorScrollController::dispose() {
  // The owner may dispose early and the destructor calls this again; the second call must do
  // nothing.
  if (_disposed) return;
  _disposed = true;
  disconnect(&scrollOffsetNotifier, nullptr, this, nullptr);
  disconnect(&itemPositionsNotifier, nullptr, this, nullptr);
}

void EditorScrollController::_listenItemPositions() {
  const QList<ItemPosition> &positions = itemPositionsNotifier.itemPositions();
  std::pair<int, int> range{-1, -1};
  if (!positions.isEmpty()) {
    const ItemPosition *first = nullptr;
    const ItemPosition *last = nullptr;
    for (const ItemPosition &p : positions) {
      // Edges are fractions of the viewport, and the order of positions does not matter. Items at
      // (-0.5, -0.1), (-0.1, 0.4) and (0.4, 1.2) make the second one first and the third one last.
      if (p.itemTrailingEdge() > 0 && (!first || p.itemTrailingEdge() < first->itemTrailingEdge())) first = &p;
      if (p.itemLeadingEdge() < 1 && (!last || p.itemLeadingEdge() > last->itemLeadingEdge())) last = &p;
    }
    range.first = first ? first->index() : -1;
    range.second = last ? last->index() : -1;
    const int blocks = int(_editorState.document().root()->childCount());
    // The footer's index equals the block count: with 5 blocks, a last index of 5 becomes 4.
    if (_editorState.showFooter && range.second >= blocks) range.second -= 1;
  }
  // Positions change during scrolling far more often than the range, so listeners hear of real
  // changes only.
  if (range == _visibleRange) return;
  _visibleRange = range;
  Q_EMIT visibleRangeChanged(range);
}

void EditorScrollController::_jumpToItem(int index) {
  if (!itemScrollController.isAttached()) return;
  itemScrollController.jumpTo(index, 0);
}

void EditorScrollController::jumpTo(double offset) {
  const int index = int(std::trunc(offset));
  const auto [first, last] = _visibleRange;
  // `_visibleRange` includes partly visible blocks, so a block cut off at an edge is left where it
  // is.
  if (first <= index && index <= last) return;
  _jumpToItem(std::max(index, 0));
}

void EditorScrollController::jumpToTop() { _jumpToItem(0); }

void EditorScrollController::jumpToBottom() {
  const int index = int(_editorState.document().root()->childCount()) - 1;
  // An empty page has no last block; index -1 would address nothing.
  if (index < 0) return;
  // Goes past the visibility check in `jumpTo`, so the last block moves even when it is already on
  // screen.
  _jumpToItem(index);
}

QCoro::Task<> EditorScrollController::animateTo(double offset) {
  if (!scrollOffsetController.isAttached()) co_return;
  // Offsets below 0 are the blocks above the block the list last jumped to; the scroll service
  // keeps every target within the list's extents.
  co_await scrollOffsetController.animateTo(offset);
}
