/*
 * Turns the deletion shortcuts into edits of the document and registers them as commands. A
 * handler reads the selection, works out the block and offsets concerned, and records its edits in
 * one transaction, or for a plain range leaves them to SelectionTransform. Backspace and Delete
 * pick their routine by the kind of selection: a block selection first, then a caret, then a
 * range. The word deletions stay within one text block and hand a caret at its edge to those two
 * commands. Joining blocks at their edges never crosses the border of a table.
 */
#include "engine/editor/editor_component/service/shortcuts/command/deletion_commands.h"

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/command/position_extension.h"
#include "engine/editor/command/selection_transform.h"
#include "engine/editor/editor_component/service/shortcuts/command/make_command.h"
#include "engine/editor_state/editor_state.h"

namespace {

bool hasType(const Node &node, const char *type) { return node.type() == QLatin1String(type); }

// The nearest table (itself or an ancestor), or null outside tables.
const Node *tableContext(const Node &node) {
  // The walk starts at the node itself, so a table counts as being inside itself. Callers compare
  // the returned pointers: two blocks may be joined when both give the same table, or both give
  // null because they lie outside tables.
  for (const Node *n = &node; n; n = n->parent())
    if (hasType(*n, "table")) return n;
  return nullptr;
}

// Callers must have checked that a selection exists, since it is dereferenced here. The selection
// type is cleared after the edit, so that the next key is not taken for another block deletion.
KeyEventResult deleteInBlockSelection(EditorState &s) {
  if (s.selectionType() != SelectionType::block) return KeyEventResult::ignored;
  Transaction transaction = s.transaction();
  transaction.deleteNodesAtPath(s.selection()->start().path());
  s.apply(std::move(transaction));
  s.setSelectionType(std::nullopt);
  return KeyEventResult::handled;
}

KeyEventResult deleteRange(EditorState &s) {
  const Selection selection = *s.selection();
  if (selection.isCollapsed()) return KeyEventResult::ignored;
  SelectionTransform::deleteSelection(s, selection);
  return KeyEventResult::handled;
}

// The nodes are gathered before the transaction is built. The empty paragraph goes in with the
// same transaction that removes them, so the document keeps a text block at path [0] for the caret
// to land in.
KeyEventResult backspaceInSelectAll(EditorState &s) {
  const QList<NodePtr> nodes = s.getNodesInSelection(*s.selection());
  Transaction transaction = s.transaction();
  transaction.insertNode(Path{0}, paragraphNode());
  for (const NodePtr &node : nodes) transaction.deleteNode(node);
  transaction.selectionAfter = Selection::collapsed(Position(Path{0}, 0));
  s.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Tries its cases in a fixed order: a block without text is removed whole, a caret inside text
// deletes one step to the left, and a caret at offset 0 either lifts the block out of its parent
// or joins it to the text before it. The later cases rely on the offset being 0.
KeyEventResult backspaceAtCaret(EditorState &s) {
  const Position caret = s.selection()->start();
  NodePtr node = s.getNodeAtPath(caret.path());
  if (!node) return KeyEventResult::ignored;
  const std::optional<Delta> delta = node->delta();
  Transaction transaction = s.transaction();
  if (!delta) {
    transaction.deleteNode(node);
    // The caret keeps its path, which after the deletion names whatever block has moved up into
    // that place.
    transaction.selectionAfter = Selection::collapsed(Position(caret.path(), 0));
    s.apply(std::move(transaction));
    return KeyEventResult::handled;
  }
  if (caret.offset() > 0) {
    // The start comes from the delta rather than from offset - 1, because one visible character
    // can take several UTF-16 units and must not be cut in half.
    const int from = delta->prevRunePosition(caret.offset());
    transaction.deleteText(node, from, caret.offset() - from);
    s.apply(std::move(transaction));
    return KeyEventResult::handled;
  }
  Node *parent = node->parent();
  // A last child without children of its own moves out one level instead of merging. The parent
  // must hold text and must not be the root. For example, the last child [1, 3] of block [1] is
  // removed and reinserted at [2], right after its former parent, with the caret at its start.
  if (!node->nextSibling() && !node->hasChildren() && parent && parent->parent() && parent->delta()) {
    const Path target = parent->path().next();
    transaction.deleteNode(node);
    transaction.insertNode(target, node->copyWith());
    transaction.selectionAfter = Selection::collapsed(Position(target, 0));
    s.apply(std::move(transaction));
    return KeyEventResult::handled;
  }
  // A block directly inside a table cell stays where it is. Returning handled uses up the key
  // without an edit.
  if (parent && hasType(*parent, "table/cell")) return KeyEventResult::handled;

  const Node *table = tableContext(*node);
  // The search stops at the first earlier block that has text or belongs to another table context.
  // The check below then rejects the second kind, so a block that passes it has a delta and can be
  // read without a further test.
  NodePtr previous = NodeExtensions::previousNodeWhere(
      *node, [table](const Node &n) { return tableContext(n) != table || n.delta().has_value(); });
  if (!previous || tableContext(*previous) != table) return KeyEventResult::ignored;
  // Read before the merge, as it marks the seam between the texts: joining "de" onto "abc" gives
  // "abcde" with the caret at 3.
  const int joinAt = int(previous->delta()->length());
  transaction.mergeText(previous, node);
  // The children would vanish with their parent, so copies of them are placed as siblings right
  // after the block that took the text.
  QList<NodePtr> children;
  for (const NodePtr &child : node->children()) children.append(child->copyWith());
  transaction.insertNodes(previous->path().next(), children, false);
  transaction.deleteNode(node);
  transaction.selectionAfter = Selection::collapsed(Position(previous->path(), joinAt));
  s.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// The block selection is tested first, so it wins even if its selection is collapsed. Select-all
// is recognised by the reason recorded with the selection, not by its extent; a range that happens
// to cover everything takes the ordinary path.
KeyEventResult backspace(EditorState &s) {
  if (!s.selection()) return KeyEventResult::ignored;
  if (s.selectionType() == SelectionType::block) return deleteInBlockSelection(s);
  if (s.selection()->isCollapsed()) return backspaceAtCaret(s);
  if (s.selectionUpdateReason() == SelectionUpdateReason::selectAll) return backspaceInSelectAll(s);
  return deleteRange(s);
}

// The mirror of backspaceAtCaret: at the end of the text it pulls the next text block into this
// one, elsewhere it removes one step to the right. A block without text is left alone here,
// whereas Backspace deletes it.
KeyEventResult deleteAtCaret(EditorState &s) {
  const Position caret = s.selection()->start();
  NodePtr node = s.getNodeAtPath(caret.path());
  if (!node) return KeyEventResult::ignored;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return KeyEventResult::ignored;
  Transaction transaction = s.transaction();
  if (caret.offset() == int(delta->length())) {
    const Node *table = tableContext(*node);
    NodePtr next = NodeExtensions::findDownward(
        *node, [table](const Node &n) { return tableContext(n) != table || n.delta().has_value(); });
    if (!next || tableContext(*next) != table) return KeyEventResult::ignored;
    QList<NodePtr> children;
    for (const NodePtr &child : next->children()) children.append(child->copyWith());
    // Copies of the next block's children go behind the children this block already has: with two
    // present, they start at child index 2.
    transaction.insertNodes(node->path().child(int(node->childCount())), children, false);
    transaction.deleteNode(next);
    transaction.mergeText(node, next);
    // The joined text is added behind the caret, so its offset stays valid unchanged.
    transaction.selectionAfter = Selection::collapsed(caret);
    s.apply(std::move(transaction));
    return KeyEventResult::handled;
  }
  const int to = delta->nextRunePosition(caret.offset());
  if (to > delta->length()) return KeyEventResult::ignored;
  transaction.deleteText(node, caret.offset(), to - caret.offset());
  s.apply(std::move(transaction));
  return KeyEventResult::handled;
}

KeyEventResult deleteKey(EditorState &s) {
  if (!s.selection()) return KeyEventResult::ignored;
  if (s.selectionType() == SelectionType::block) return deleteInBlockSelection(s);
  if (s.selection()->isCollapsed()) return deleteAtCaret(s);
  return deleteRange(s);
}

// The text block that holds the whole selection, or null.
NodePtr singleTextBlock(const EditorState &s) {
  // The caller must make sure that there is a selection. A selection over several blocks, a
  // missing node and a block without text all give null, which the word and line deletions answer
  // with ignored.
  const Selection &selection = *s.selection();
  if (selection.start().path() != selection.end().path()) return nullptr;
  NodePtr node = s.getNodeAtPath(selection.start().path());
  return node && node->delta() ? node : nullptr;
}

// The offsets may come in either order, so leftward and rightward callers can share this: 8 and 5
// both ways read three characters from 5. The node must have a delta. An empty stretch counts as
// blank.
bool blankBetween(const Node &node, int from, int to) {
  return node.delta()->toPlainText().mid(std::min(from, to), std::abs(to - from)).trimmed().isEmpty();
}

// A word edge for the word deletions; positions in a neighbouring block do not count, since these
// deletions only ever remove text of the caret's own block.
std::optional<int> wordEdge(const EditorState &s, const Position &from, bool towardStart) {
  // The search may land in a neighbouring block; comparing paths turns that result into nullopt.
  const std::optional<Position> found = moveHorizontal(from, s, towardStart, SelectionRange::word);
  if (!found || found->path() != from.path()) return std::nullopt;
  return found->offset();
}

// Only a caret past offset 0 is handled here. A range within the block, or a caret at its start,
// goes through the Backspace command and so gets its range deletion or block joining.
KeyEventResult deleteLeftWord(EditorState &s) {
  if (!s.selection()) return KeyEventResult::ignored;
  NodePtr node = singleTextBlock(s);
  if (!node) return KeyEventResult::ignored;
  const Selection selection = *s.selection();
  const int caret = selection.start().offset();
  if (!selection.isCollapsed() || caret == 0) return backspaceCommand()->execute(s);
  std::optional<int> from = wordEdge(s, selection.start(), true);
  if (!from) return KeyEventResult::ignored;
  // If the first edge only spans blanks, a second step takes the word before them too. With
  // "hello" and three spaces, a caret at 8 and a first edge at 5, the search goes on from 5; an
  // edge at 0 then deletes 0 to 8. Without a further edge, just the blanks go.
  if (blankBetween(*node, *from, caret)) {
    if (const std::optional<int> further = wordEdge(s, selection.start().copyWith(std::nullopt, *from), true))
      from = further;
  }
  Transaction transaction = s.transaction();
  transaction.deleteText(node, *from, caret - *from);
  s.apply(std::move(transaction));
  return KeyEventResult::handled;
}

KeyEventResult deleteRightWord(EditorState &s) {
  if (!s.selection()) return KeyEventResult::ignored;
  NodePtr node = singleTextBlock(s);
  if (!node) return KeyEventResult::ignored;
  const Selection selection = *s.selection();
  const Position end = selection.end();
  const int length = int(node->delta()->length());
  // At the end of the text the Delete command takes over, which joins the next block.
  if (selection.isCollapsed() && end.offset() == length) return deleteCommand()->execute(s);
  if (end.offset() >= length) return KeyEventResult::handled;  // nothing of this block lies to the right
  std::optional<int> to = wordEdge(s, end, false);
  if (!to) return KeyEventResult::ignored;
  // As on the left side, a stretch of nothing but blanks is extended by one more word step.
  if (blankBetween(*node, end.offset(), *to)) {
    if (const std::optional<int> further = wordEdge(s, end.copyWith(std::nullopt, *to), false)) to = further;
  }
  Transaction transaction = s.transaction();
  transaction.deleteText(node, end.offset(), *to - end.offset());
  s.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Deletes back to offset 0 of the block, regardless of how its text is wrapped on screen. With the
// caret already at 0 the transaction holds no text change and the key still counts as handled.
KeyEventResult deleteLeftSentence(EditorState &s) {
  if (!s.selection() || !s.selection()->isCollapsed()) return KeyEventResult::ignored;
  NodePtr node = singleTextBlock(s);
  if (!node) return KeyEventResult::ignored;
  const int caret = s.selection()->start().offset();
  Transaction transaction = s.transaction();
  if (caret > 0) transaction.deleteText(node, 0, caret);
  transaction.selectionAfter = Selection::collapsed(s.selection()->start().copyWith(std::nullopt, 0));
  s.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Shares its key with the Backspace command and must get it first, because that command would act
// on a caret at offset 0 itself. Returning ignored leaves the key to it.
KeyEventResult convertToParagraph(EditorState &s) {
  const std::optional<Selection> selection = s.selection();
  if (!selection || !selection->isCollapsed()) return KeyEventResult::ignored;
  NodePtr node = s.getNodeAtPath(selection->start().path());
  if (!node || !node->delta() || !convertibleBlockTypes().contains(node->type())) return KeyEventResult::ignored;
  // A position of 0 or more means there is still text to the left of the caret; just a negative
  // result marks the start of the block.
  if (node->delta()->prevRunePosition(selection->start().offset()) >= 0) return KeyEventResult::ignored;
  ParagraphNodeArgs args;
  args.delta = node->delta();
  const auto direction = node->attributes().find("textDirection");
  if (direction != node->attributes().end() && direction->is_string())
    args.textDirection = fromStd(direction->get<std::string>());
  for (const NodePtr &child : node->children()) args.children.append(child->copyWith());
  Transaction transaction = s.transaction();
  // The paragraph takes the old block's path, so the selection from before the edit is still right
  // and is restored below. The old block is removed by node, not by that path.
  transaction.insertNode(node->path(), paragraphNode(args));
  transaction.deleteNode(node);
  transaction.selectionAfter = transaction.selectionBefore;
  s.apply(std::move(transaction));
  return KeyEventResult::handled;
}

}  // namespace

// Shared with convertToParagraph as its gate: a block type left out of this list keeps its type on
// Backspace.
const QStringList &convertibleBlockTypes() {
  static const QStringList types{QStringLiteral("bulleted_list"), QStringLiteral("numbered_list"),
                                 QStringLiteral("todo_list"), QStringLiteral("quote"), QStringLiteral("heading")};
  return types;
}

using L = TesselEditorLocalizations;
// The names defined here are the accessors declared in the header; the word deletions above call
// two of them to reach the plain Backspace and Delete behaviour.
MARLOWEN_COMMAND(convertToParagraphCommand, "convert to paragraph", "backspace", &L::cmdConvertToParagraph,
                 convertToParagraph)
MARLOWEN_COMMAND(backspaceCommand, "backspace", "backspace, shift+backspace", &L::cmdDeleteLeft, backspace)
MARLOWEN_COMMAND(deleteLeftWordCommand, "delete the left word", "ctrl+backspace", &L::cmdDeleteWordLeft,
                 deleteLeftWord, "alt+backspace")
MARLOWEN_COMMAND(deleteLeftSentenceCommand, "delete the left line", "ctrl+alt+backspace", &L::cmdDeleteLineLeft,
                 deleteLeftSentence, "cmd+backspace")
MARLOWEN_COMMAND(deleteCommand, "Delete Key", "delete, shift+delete", &L::cmdDeleteRight, deleteKey)
MARLOWEN_COMMAND(deleteRightWordCommand, "delete the right word", "ctrl+delete", &L::cmdDeleteWordRight,
                 deleteRightWord, "alt+delete")
