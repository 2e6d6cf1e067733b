#pragma once
// Shared helpers of the table tests: documents from JSON text, applying a transaction's
// operations, and the one-undo round trip.
#include "engine/core/document/document.h"
#include "engine/core/transform/transaction.h"
#include "engine/infra/json.h"

inline NodePtr nodeFromJson(const Json &json) { return Node::fromJson(json); }

inline void applyAll(const Transaction &transaction) {
  for (const Operation &op : transaction.operations()) applyOperation(transaction.document(), op);
}

// The inverse of an applied transaction, applied: what one undo does.
inline void undoAll(const Transaction &transaction) {
  const std::vector<Operation> &ops = transaction.operations();
  for (auto it = ops.rbegin(); it != ops.rend(); ++it) applyOperation(transaction.document(), it->inverted());
}
