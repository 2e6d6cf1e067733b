/*
 * Operations recorded as A, B revert as inverse B, then inverse A, since each inverse fits the
 * document its operation left.
 */
#include "engine/history/history_item.h"

#include "engine/editor_state/editor_state.h"

Transaction HistoryItem::toTransaction(EditorState &state) const {
  Transaction transaction(state.document());
  for (auto it = operations.rbegin(); it != operations.rend(); ++it) transaction.add(it->inverted(), false);
  transaction.selectionAfter = selectionBefore;
  transaction.selectionBefore = selectionAfter;
  return transaction;
}
