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
//   3. A new change (anything recorded for undo but a redo) empties the redo stack, also when the
//      undo stack is empty: the redo items were made for the document before it.
//   4. An item sits on exactly one stack: undo moves its inverse to the redo stack (through the
//      transaction that `apply` records with `recordRedo`), redo moves it back.
//   5. Undo and redo take the item off its stack before asking to apply it; when the editor
//      state refuses (read-only or disposed) nothing is popped.
//   6. A redo is one sealed undo item of its own and leaves the rest of the redo stack, so that
//      every undone step can be redone, one press at a time, however quick or slow the presses.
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

  // The item the next recorded change goes into; the redo stack is dropped.
  HistoryItem &getUndoHistoryItem();

  // Records an applied transaction by its options: as a sealed undo item of its own (`recordUndo`
  // with `redo`), into the open undo item (`recordUndo`), as a new redo item (`recordRedo`), or not
  // at all. With `sealNow` the newest undo item is sealed at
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
