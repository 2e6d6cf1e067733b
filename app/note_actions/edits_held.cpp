#include "app/note_actions/edits_held.h"

#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "engine/editor_state/editor_state.h"

EditsHeld::EditsHeld(NoteSession &session) : _controller(&session.controller()) {
  // Taking a snapshot makes a long note's page join the rest of the note first: a page that takes
  // no edits could not take that join either.
  (void)_controller->snapshotContent();
  hold(_controller->editorState());
  // A page built anew meanwhile (a rebuild for a new look) is held as well.
  _follow = QObject::connect(_controller.data(), &EditorController::editorStateChanged, _controller.data(),
                             [this](EditorState *state) { hold(state); });
}

EditsHeld::~EditsHeld() {
  QObject::disconnect(_follow);
  if (_state) _state->setEditable(_wasEditable);
}

void EditsHeld::hold(EditorState *state) {
  if (state == _state) return;
  if (_state) _state->setEditable(_wasEditable);
  _state = state;
  if (!state) return;
  _wasEditable = state->editable();
  state->setEditable(false);
}
