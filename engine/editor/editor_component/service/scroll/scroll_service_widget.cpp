#include "engine/editor/editor_component/service/scroll/scroll_service_widget.h"

#include "engine/editor/editor_component/service/scroll/auto_scroller.h"
#include "engine/editor/editor_component/service/selection/selection_gesture.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"

ScrollServiceWidget::ScrollServiceWidget(EditorState &editorState, std::unique_ptr<TesselScrollService> forward,
                                         std::function<void(std::function<void()>)> afterNextFrame)
    : _editorState(editorState), _forward(std::move(forward)), _afterNextFrame(std::move(afterNextFrame)) {
  _connection = connect(&_editorState, &EditorState::selectionChanged, this, &ScrollServiceWidget::_onSelectionChanged);
}

ScrollServiceWidget::~ScrollServiceWidget() {
  *_alive = false;
  disconnect(_connection);
}

void ScrollServiceWidget::_onSelectionChanged() {
  const std::optional<Selection> selection = _editorState.selection();
  if (!selection) return;
  if (_editorState.selectionUpdateReason() == SelectionUpdateReason::selectAll) return;
  _followAfterNextFrame(*selection, true);
}

void ScrollServiceWidget::_followAfterNextFrame(const Selection &selection, bool mayJump) {
  std::weak_ptr<bool> alive = _alive;
  auto follow = [this, alive, selection, mayJump] {
    if (alive.expired()) return;
    _followSelection(selection, mayJump);
  };
  if (_afterNextFrame) _afterNextFrame(std::move(follow));
  else follow();
}

void ScrollServiceWidget::_followSelection(const Selection &selection, bool mayJump) {
  if (AutoScroller *scroller = _editorState.autoScroller(); scroller && scroller->scrolling()) return;
  const QList<QRectF> rects = _editorState.selectionRects();

  // The moving end is `end`; when it lies before `start` it is the first rectangle.
  QString dragMode;
  const Attributes &extra = _editorState.selectionExtraInfo();
  if (extra.is_object()) {
    auto it = extra.find(EditorState::selectionDragMode);
    if (it != extra.end() && it->is_string()) dragMode = QString::fromStdString(it->get<std::string>());
  }
  bool followFirst = selection.isForward();
  if (dragMode == toString(MobileSelectionDragMode::leftSelectionHandle)) followFirst = true;
  else if (dragMode == toString(MobileSelectionDragMode::rightSelectionHandle)) followFirst = false;

  // Far from the laid-out blocks (a long paste, a jump to the end) the moving end has no
  // rectangle yet: bring its block into the list first, then follow it once more.
  const NodePtr endNode = _editorState.getNodeAtPath(selection.end().path());
  EditorViewBridge *view = _editorState.service().view;
  const bool endLaidOut = endNode && view && view->cursorRectInGlobal(*endNode, selection.end()).has_value();
  if ((rects.isEmpty() || !endLaidOut) && mayJump && !selection.end().path().isEmpty()) {
    jumpTo(selection.end().path().first());
    _followAfterNextFrame(selection, false);
    return;
  }
  if (rects.isEmpty()) return;
  // The caret at the moving end is what the user follows; the rectangles stand in only where the
  // end has no caret (a drag handle, a selection of whole blocks).
  const std::optional<QRectF> endCaret =
      dragMode.isEmpty() && endLaidOut ? view->cursorRectInGlobal(*endNode, selection.end()) : std::nullopt;
  const QRectF target = endCaret ? *endCaret : followFirst ? rects.first() : rects.last();
  // The whole line with a margin, so that the caret is never cut at an edge of the view.
  _forward->revealRect(target, _editorState.autoScrollEdgeOffset);
}
