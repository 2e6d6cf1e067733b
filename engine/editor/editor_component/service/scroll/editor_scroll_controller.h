#pragma once
// The scroll controller of one open document: drives the page list through its four list
// controllers and reports which top-level blocks are visible and how far the page has scrolled.
// The application makes one per document and disposes it with the document's editor state.
#include <QObject>
#include <utility>
#include <qcoro/qcorotask.h>

#include "engine/toolkit_ext/scrollable_positioned_list/item_positions_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_notifier.h"

class EditorState;

class EditorScrollController : public QObject {
  Q_OBJECT
 public:
  explicit EditorScrollController(EditorState &editorState, QObject *parent = nullptr);
  ~EditorScrollController() override;

  void dispose();

  EditorState &editorState() const { return _editorState; }
  // The sum of every offset change the list reported (positive: content moved up).
  double scrollOffset() const { return _scrollOffset; }
  // First and last visible top-level block; (-1, -1) until the list reports positions.
  std::pair<int, int> visibleRange() const { return _visibleRange; }

  ItemScrollController itemScrollController;
  ScrollOffsetController scrollOffsetController;
  ItemPositionsNotifier itemPositionsNotifier;
  ScrollOffsetNotifier scrollOffsetNotifier;

  // Jumps to the block with index `offset` (truncated) unless it is visible already.
  void jumpTo(double offset);
  void jumpToTop();
  // Puts the last block at the top of the viewport; does nothing on a page without blocks.
  void jumpToBottom();
  QCoro::Task<> animateTo(double offset);

 Q_SIGNALS:
  void scrollOffsetChanged(double offset);
  void visibleRangeChanged(std::pair<int, int> range);

 private:
  void _listenItemPositions();
  void _jumpToItem(int index);

  EditorState &_editorState;
  double _scrollOffset = 0.0;
  std::pair<int, int> _visibleRange{-1, -1};
  bool _disposed = false;
};
