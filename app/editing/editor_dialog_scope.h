#pragma once
// Held while a dialog of the editor is open: the editor keeps its caret while the dialog has the
// keyboard, and gets the keyboard and its selection back when the dialog is gone.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor_state/editor_state.h"

class EditorDialogScope {
 public:
  EditorDialogScope(EditorState &state, QWidget *editorView)
      : _state(&state), _view(editorView), _selection(state.selection()) {
    keepEditorFocusNotifier().increase();
  }
  ~EditorDialogScope() {
    keepEditorFocusNotifier().decrease();
    if (_view) _view->setFocus(Qt::OtherFocusReason);
  }
  EditorDialogScope(const EditorDialogScope &) = delete;
  EditorDialogScope &operator=(const EditorDialogScope &) = delete;

  // Puts the remembered selection back when the editor lost it meanwhile; false when the editor
  // went away.
  bool restoreSelection() {
    if (!_state || _state->isDisposed()) return false;
    if (!_state->selection() && _selection) _state->updateSelectionWithReason(_selection, SelectionUpdateReason::uiEvent);
    return true;
  }

 private:
  QPointer<EditorState> _state;
  QPointer<QWidget> _view;
  std::optional<Selection> _selection;
};
