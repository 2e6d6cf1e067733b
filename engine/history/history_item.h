#pragma once
// One undo step: the operations of every transaction recorded into it, and the selection before
// the first and after the last. Open until sealed.
#include <optional>
#include <vector>

#include "engine/core/location/selection.h"
#include "engine/core/transform/operation.h"

class EditorState;
class Transaction;

class HistoryItem {
 public:
  std::vector<Operation> operations;
  std::optional<Selection> selectionBefore;
  std::optional<Selection> selectionAfter;

  void addAll(const std::vector<Operation> &ops) { operations.insert(operations.end(), ops.begin(), ops.end()); }
  void seal() { _sealed = true; }
  bool sealed() const { return _sealed; }

  // The inverse operations, last first, on the state's document; the selections swap places.
  Transaction toTransaction(EditorState &state) const;

 private:
  bool _sealed = false;
};
