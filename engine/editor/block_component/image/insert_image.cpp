/*
 * Inserts an image block at the caret through a single transaction, so replacing an empty
 * paragraph and moving the caret are applied together or not at all.
 */
#include "engine/editor/block_component/image/insert_image.h"

#include "engine/core/document/document.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"

bool InsertImage::insertImageNodeTo(Transaction &transaction, const std::optional<Selection> &selection,
                                    const QString &source) {
  if (!selection || !selection->isCollapsed()) return false;
  const Path path = selection->end().path();
  const NodePtr node = transaction.document().nodeAtPath(path);
  // The empty path is the root, which has no sibling position to insert at.
  if (!node || path.isEmpty()) return false;
  // Other block types give no delta here, so even an empty one is kept and the image goes after
  // it.
  const std::optional<Delta> delta = node->type() == QLatin1String(ParagraphBlockKeys::type) ? node->delta() : std::nullopt;
  if (delta && delta->isEmpty()) {
    transaction.insertNode(path, imageNode(source), false);
    transaction.deleteNode(node);
  } else {
    transaction.insertNode(path.next(), imageNode(source), false);
  }
  // With the caret in block 2 this is block 3: the new image when it was inserted after, or the
  // block that followed the replaced paragraph.
  transaction.selectionAfter = Selection::collapsed(Position(path.next(), 0));
  return true;
}

void InsertImage::insertImageNode(EditorState &editorState, const QString &source) {
  Transaction transaction = editorState.transaction();
  if (insertImageNodeTo(transaction, editorState.selection(), source)) editorState.apply(std::move(transaction));
}
