/*
 * Keeps clicks inside a given box from placing the editor's selection, by registering a tap filter
 * for as long as the object lives.
 */
#include "engine/editor/editor_component/service/selection/ignore_editor_selection_gesture.h"

#include <QUuid>

#include "engine/editor/editor_component/service/selection/tessel_selection_service.h"
#include "engine/editor_state/editor_state.h"

// The random part makes the key unique, so removing one filter leaves those of other instances in
// place. An editor that is not editable at this moment gets no filter.
IgnoreEditorSelectionGesture::IgnoreEditorSelectionGesture(EditorState &editorState,
                                                           std::function<std::optional<QRectF>()> globalBox)
    : _editorState(editorState),
      _globalBox(std::move(globalBox)),
      _key(QStringLiteral("ignore_editor_selection_gesture_") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  _interceptor = SelectionGestureInterceptor{_key, [this](const TapDownDetails &d) { return _canTap(d); }};
  if (_editorState.editable()) {
    if (TesselSelectionService *service = _editorState.selectionService())
      service->registerGestureInterceptor(_interceptor);
  }
}

IgnoreEditorSelectionGesture::~IgnoreEditorSelectionGesture() {
  // The filter refers to this object, so it leaves with it whatever the editor's mode is now.
  if (TesselSelectionService *service = _editorState.selectionService()) service->unregisterGestureInterceptor(_key);
}

// Returns false inside the box, and true when there is no box. For a 200 by 40 box at (50, 100), a
// tap at (60, 110) is refused, while one at (250, 110) has local x 200 and passes.
bool IgnoreEditorSelectionGesture::_canTap(const TapDownDetails &details) const {
  const std::optional<QRectF> box = _globalBox ? _globalBox() : std::nullopt;
  if (!box) return true;
  const QPointF local = details.globalPosition - box->topLeft();
  const bool inside = local.x() >= 0 && local.y() >= 0 && local.x() < box->width() && local.y() < box->height();
  return !inside;
}
