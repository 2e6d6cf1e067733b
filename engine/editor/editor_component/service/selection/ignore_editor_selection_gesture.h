#pragma once
// An area of the editor (the page footer) inside which a tap in an editable editor places no
// caret and clears the selection: a tap filter under a key of its own, registered with the
// selection service while the area lives, when the editor was editable at its start.
#include <QRectF>
#include <functional>
#include <optional>

#include "engine/editor/editor_component/service/selection/selection_gesture.h"

class EditorState;

class IgnoreEditorSelectionGesture {
 public:
  // `globalBox` gives the area's laid-out box in global coordinates, or none while it has none.
  IgnoreEditorSelectionGesture(EditorState &editorState, std::function<std::optional<QRectF>()> globalBox);
  ~IgnoreEditorSelectionGesture();

  const QString &key() const { return _key; }
  const SelectionGestureInterceptor &interceptor() const { return _interceptor; }

 private:
  bool _canTap(const TapDownDetails &details) const;

  EditorState &_editorState;
  std::function<std::optional<QRectF>()> _globalBox;
  QString _key;
  SelectionGestureInterceptor _interceptor;
};
