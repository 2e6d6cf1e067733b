#include "app/blocks/block_contract.h"

#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor_state/editor_state.h"

void updateBlockData(EditorState &editorState, const NodePtr &node, const Attributes &changes) {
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
  if (!current || !current->parent() || nodes.isEmpty()) return false;
  Transaction transaction = editorState.transaction();
  Path path = current->path().next();
  if (replaceEmptyParagraph && isEmptyParagraph(*current)) {
    path = current->path();
    transaction.insertNodes(path, nodes);
    transaction.deleteNode(current);
  } else {
    transaction.insertNodes(path, nodes);
  }
  Path target = path;
  target.last() += caret.nodeIndex;
  target.append(caret.childPath);
  transaction.selectionAfter = Selection::collapsed(Position(target, 0));
  editorState.apply(std::move(transaction));
  return true;
}

Position TextlessBlockSelectable::start() const { return Position(selectableView().node()->path(), 0); }
Position TextlessBlockSelectable::end() const { return Position(selectableView().node()->path(), 1); }

Selection TextlessBlockSelectable::getSelectionInRange(const QPointF &, const QPointF &) const {
  return Selection(start(), end());
}

QList<QRectF> TextlessBlockSelectable::getRectsInSelection(const Selection &, bool shiftWithBaseOffset) const {
  const BlockView &view = selectableView();
  if (!view.hasLayout()) return {};
  const auto box = containerBox();
  if (!box) return {QRectF(QPointF(), view.size())};
  return {QRectF(shiftWithBaseOffset ? box->topLeft() : QPointF(), box->size())};
}

std::optional<QRectF> TextlessBlockSelectable::getCursorRectInPosition(const Position &position, bool shift) const {
  if (!selectableView().hasLayout()) return std::nullopt;
  const QList<QRectF> rects = getRectsInSelection(Selection::collapsed(position), shift);
  if (rects.isEmpty()) return std::nullopt;
  return rects.first();
}

QRectF TextlessBlockSelectable::getBlockRect(bool shiftWithBaseOffset) const {
  const QList<QRectF> rects = getRectsInSelection(Selection::invalid(), shiftWithBaseOffset);
  return rects.isEmpty() ? QRectF() : rects.first();
}

QPointF TextlessBlockSelectable::localToGlobal(const QPointF &offset, bool) const {
  return selectableView().mapToGlobal(offset);
}

bool selectionCoversNode(const EditorState &editorState, const Node &node) {
  const auto &selection = editorState.selection();
  if (!selection) return false;
  const Selection n = selection->normalized();
  const Path path = node.path();
  return !(path < n.start().path()) && !(path > n.end().path());
}
