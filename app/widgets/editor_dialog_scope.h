#pragma once
// Held while a dialog of the editor is open: the editor keeps its caret while the dialog has the
// keyboard, and gets the keyboard and its selection back when the dialog is gone.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "engine/core/location/selection.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor_state/editor_state.h"

// The editor view widget that shows the state, or none.
QWidget *editorWidgetOf(const EditorState &state);
// The editor view widget `widget` belongs to (the widget itself, its viewport, a child), or none.
QWidget *editorWidgetAround(QWidget *widget);
// The keyboard to the view once a dialog over its window has gone: its window becomes the active
// one again when no window is (the dialog had it), and the view takes the focus.
void giveKeyboardBack(QWidget *view);

class EditorDialogScope {
 public:
  // The editor view around `editorView`, else the one that shows the state, gets the keyboard back.
  EditorDialogScope(EditorState &state, QWidget *editorView = nullptr)
      : _state(&state),
        _view(editorView && editorWidgetAround(editorView) ? editorWidgetAround(editorView) : editorWidgetOf(state)),
        _selection(state.selection()) {
    keepEditorFocusNotifier().increase();
  }
  ~EditorDialogScope() {
    keepEditorFocusNotifier().decrease();
    giveKeyboardBack(_view);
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
