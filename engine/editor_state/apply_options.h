#pragma once
// What travels with every applied transaction on the editor state's transaction streams.
#include <QString>
#include <memory>

class Transaction;

struct ApplyOptions {
  bool recordUndo = true;
  bool recordRedo = false;
  // Set by the undo manager's redo: the change becomes an undo step of its own and leaves what is
  // still to be redone in place.
  bool redo = false;
};

enum class TransactionTime { before, after };
QString toString(TransactionTime time);

struct TransactionEvent {
  TransactionTime time;
  std::shared_ptr<const Transaction> transaction;
  ApplyOptions options;
};
