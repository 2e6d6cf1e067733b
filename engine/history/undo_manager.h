#pragma once
// The undo and redo stacks of one editor state. Transactions applied in quick succession share
// the open (unsealed) newest undo item; the editor state seals it 50 ms after the last one.
#include "engine/history/fixed_size_stack.h"

class EditorState;

class UndoManager {
 public:
  explicit UndoManager(EditorState *state = nullptr) : _state(state) {}

  FixedSizeStack undoStack{200};
  FixedSizeStack redoStack{200};

  EditorState *state() const { return _state; }
  void setState(EditorState *state) { _state = state; }

  // The item the next recorded transaction goes into; a new change over a sealed item drops the
  // redo stack.
  HistoryItem &getUndoHistoryItem();
  // Apply the inverse of the newest undo (redo) item. Refused, with the item kept, when the
  // editor cannot apply changes (read-only or disposed).
  void undo();
  void redo();

 private:
  EditorState *_state;
};
