#pragma once
// The undo and redo history of one editor state.
//
// Ownership: the manager alone changes its two stacks. The editor state talks to it through
// three calls: `record` after every applied transaction, `sealNewest` when its 50 ms seal timer
// fires, and `undo`/`redo`, which pop an item and hand its inverse back to the editor state's
// `apply` (the only place where history becomes a change of the document again).
//
// Invariants:
//   1. Each stack holds at most `kCapacity` items; pushing onto a full stack forgets the oldest.
//   2. Only the newest undo item can be open (unsealed); every older undo item and every redo
//      item is sealed, or was pushed already complete.
//   3. A change recorded onto a sealed newest undo item empties the redo stack first; a change
//      recorded onto an empty undo stack leaves the redo stack as it is.
//   4. An item sits on exactly one stack: undo moves its inverse to the redo stack (through the
//      transaction that `apply` records with `recordRedo`), redo moves it back.
//   5. Undo and redo take the item off its stack before asking to apply it; when the editor
//      state refuses (read-only or disposed) nothing is popped.
#include <cstddef>

#include "engine/editor_state/apply_options.h"
#include "engine/history/fixed_size_stack.h"

class EditorState;
class Transaction;

class UndoManager {
 public:
  static constexpr std::size_t kCapacity = 200;

  explicit UndoManager(EditorState *state = nullptr) : _state(state) {}

  EditorState *state() const { return _state; }
  void setState(EditorState *state) { _state = state; }

  // The item the next recorded transaction goes into; a new change over a sealed item drops the
  // redo stack.
  HistoryItem &getUndoHistoryItem();

  // Records an applied transaction by its options: into the open undo item (`recordUndo`), as a
  // new redo item (`recordRedo`), or not at all. With `sealNow` the newest undo item is sealed at
  // once. Answers true when the caller must (re)start its seal timer.
  bool record(const Transaction &transaction, ApplyOptions options, bool sealNow);
  // Seals the newest undo item (the seal timer fired); nothing when the undo stack is empty.
  void sealNewest();

  // Apply the inverse of the newest undo (redo) item. Refused, with the item kept, when the
  // editor cannot apply changes (read-only or disposed).
  void undo();
  void redo();

  std::size_t undoCount() const { return _undoStack.size(); }
  std::size_t redoCount() const { return _redoStack.size(); }

 private:
  EditorState *_state;
  FixedSizeStack _undoStack{kCapacity};
  FixedSizeStack _redoStack{kCapacity};
};
