#include "engine/editor/editor_component/service/scroll/scroll_service_widget.h"

#include "engine/editor/editor_component/service/scroll/auto_scroller.h"
#include "engine/editor/editor_component/service/selection/selection_gesture.h"
#include "engine/editor_state/editor_state.h"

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
  std::weak_ptr<bool> alive = _alive;
  auto follow = [this, alive, selection = *selection] {
    if (alive.expired()) return;
    _followSelection(selection);
  };
  if (_afterNextFrame) _afterNextFrame(std::move(follow));
  else follow();
}

void ScrollServiceWidget::_followSelection(const Selection &selection) {
  const QList<QRectF> rects = _editorState.selectionRects();
  if (rects.isEmpty()) return;
  if (AutoScroller *scroller = _editorState.autoScroller(); scroller && scroller->scrolling()) return;

  QString dragMode;
  const Attributes &extra = _editorState.selectionExtraInfo();
  if (extra.is_object()) {
    auto it = extra.find(EditorState::selectionDragMode);
    if (it != extra.end() && it->is_string()) dragMode = QString::fromStdString(it->get<std::string>());
  }
  QRectF target = rects.last();
  std::optional<AxisDirection> direction;
  if (dragMode == toString(MobileSelectionDragMode::leftSelectionHandle)) {
    target = rects.first();
    direction = AxisDirection::up;
  } else if (dragMode == toString(MobileSelectionDragMode::rightSelectionHandle)) {
    direction = AxisDirection::down;
  } else if (_previousSelection && _previousSelection->start().path() == _previousSelection->end().path() &&
             selection.start().path() == _previousSelection->start().path() && selection.isForward()) {
    // Extending upwards inside one block: the first rectangle is the end that moves.
    target = rects.first();
  }
  _previousSelection = selection;
  const QPointF centreRight(target.right(), target.center().y());
  startAutoScroll(centreRight, _editorState.autoScrollEdgeOffset, 0, direction);
}
