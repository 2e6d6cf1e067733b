/*
 * Builds an empty table, writes its insertion into a transaction and applies that transaction only
 * when the caret's block could be used.
 */
#include "engine/editor/block_component/table/table_menu_item.h"

#include "engine/core/document/document.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor_state/editor_state.h"

bool TableMenuItem::insertTableTo(Transaction &transaction) {
  const std::optional<Selection> &selection = transaction.selectionBefore;
  if (!selection || !selection->isCollapsed()) return false;
  const Path path = selection->end().path();
  const NodePtr node = transaction.document().nodeAtPath(path);
  if (!node || path.isEmpty()) return false;
  const NodePtr table = TableNode::fromList({{QString(), QString()}, {QString(), QString()}}).node;
  const std::optional<Delta> delta = node->delta();
  Path tablePath = path.next();
  // A block without a delta is kept, like one with text. An empty block at [3] gives way to a
  // table at [3]; otherwise the table goes to [4].
  if (delta && delta->isEmpty()) {
    transaction.insertNode(path, table, false);
    transaction.deleteNode(node);
    tablePath = path;
  } else {
    transaction.insertNode(tablePath, table, false);
  }
  // The first 0 picks the cell, the second its paragraph: a table at [4] puts the caret in [4, 0,
  // 0].
  transaction.selectionAfter = Selection::single(tablePath.child(0).child(0), 0);
  return true;
}

void TableMenuItem::insertTable(EditorState &editorState) {
  Transaction transaction = editorState.transaction();
  if (insertTableTo(transaction)) editorState.apply(std::move(transaction));
}
