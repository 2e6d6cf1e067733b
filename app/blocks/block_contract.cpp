/*
 * Carries out the changes and selection tests that the blocks have in common. Both the data update
 * and the insert build one transaction and apply it, so nodes, deletion and caret change together.
 * Inserting at the selection merely looks up the block at its start and passes it on to
 * `placeBlocksAt`.
 */
#include "app/blocks/block_contract.h"

#include "engine/editor_state/editor_state.h"

void updateBlockData(EditorState &editorState, const NodePtr &node, const Attributes &changes) {
  // Attributes that are not an object are replaced by an empty one, so keys can be set on them.
  Attributes data = node->attributes().is_object() ? node->attributes() : Json::object();
  for (auto it = changes.begin(); it != changes.end(); ++it) data[it.key()] = it.value();
  Transaction transaction = editorState.transaction();
  transaction.updateNode(node, data);
  editorState.apply(std::move(transaction));
}

bool isEmptyParagraph(const Node &node) {
  if (node.type() != QLatin1String("paragraph") || node.hasChildren()) return false;
  const auto delta = node.delta();
  return !delta || delta->isEmpty();
}

bool placeBlocksAtSelection(EditorState &editorState, const QList<NodePtr> &nodes, bool replaceEmptyParagraph,
                            const InsertCaret &caret) {
  const auto &selection = editorState.selection();
  if (!selection) return false;
  return placeBlocksAt(editorState, editorState.getNodeAtPath(selection->start().path()), nodes, replaceEmptyParagraph,
                       caret);
}

bool placeBlocksAt(EditorState &editorState, const NodePtr &current, const QList<NodePtr> &nodes,
                   bool replaceEmptyParagraph, const InsertCaret &caret) {
  // Without a parent there is no list of siblings to insert into.
  if (!current || !current->parent() || nodes.isEmpty()) return false;
  Transaction transaction = editorState.transaction();
  Path path = current->path().next();
  // The new nodes take the paragraph's own path instead of the next one, so the caret below is
  // counted from there.
  if (replaceEmptyParagraph && isEmptyParagraph(*current)) {
    path = current->path();
    transaction.insertNodes(path, nodes);
    transaction.deleteNode(current);
  } else {
    transaction.insertNodes(path, nodes);
  }
  // Inserting after block [3] gives path [4]; a `nodeIndex` of 1 with `childPath` [0] puts the
  // caret at [5, 0].
  Path target = path;
  target.last() += caret.nodeIndex;
  target.append(caret.childPath);
  transaction.selectionAfter = Selection::collapsed(Position(target, 0));
  editorState.apply(std::move(transaction));
  return true;
}

bool selectionCoversNode(const EditorState &editorState, const Node &node) {
  const auto &selection = editorState.selection();
  if (!selection) return false;
  // A selection may run backwards; normalizing puts its start first. The blocks at both ends count
  // as covered.
  const Selection n = selection->normalized();
  const Path path = node.path();
  return !(path < n.start().path()) && !(path > n.end().path());
}
