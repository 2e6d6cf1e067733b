#pragma once
// Keeps an open note's page from taking edits while an action rewrites the stored note and then
// replaces the page (a conversion into or out of an agent workspace, a version restored): a key
// the page took in between would be dropped with the old page, or saved over the rewritten note.
// Keys typed meanwhile are not taken at all; the page takes edits again when the hold ends,
// unless it was replaced meanwhile.
#include <QMetaObject>
#include <QPointer>

class EditorController;
class EditorState;
class NoteSession;

class EditsHeld {
 public:
  explicit EditsHeld(NoteSession &session);
  ~EditsHeld();
  EditsHeld(const EditsHeld &) = delete;
  EditsHeld &operator=(const EditsHeld &) = delete;

 private:
  void hold(EditorState *state);

  QPointer<EditorController> _controller;
  QPointer<EditorState> _state;
  bool _wasEditable = true;
  QMetaObject::Connection _follow;
};
