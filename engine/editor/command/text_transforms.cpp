/*
 * Edits block text, formatting and attributes at the current or a given selection, and answers
 * questions about the selected text. An edit resolves the selection to blocks, collects operations
 * in a Transaction, usually sets the selection to hold afterwards, and applies it. Where text in
 * several blocks is handled, the start offset limits the first block, the end offset limits the
 * last, and blocks between count in full. toggleAttribute joins both halves: selectionHasFlag
 * decides the new value and formatDelta writes it, while at a caret the value goes to the editor's
 * toggled style instead.
 */
#include "engine/editor/command/text_transforms.h"

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"

namespace TextTransforms {

// Only a missing block is caught here; the caller must pass an index that lies within the block's
// text.
void insertText(EditorState &editorState, int index, const QString &text, const Path &path) {
  NodePtr node = editorState.getNodeAtPath(path);
  if (!node) return;
  Transaction transaction = editorState.transaction();
  transaction.insertText(node, index, text);
  editorState.apply(std::move(transaction));
}

void insertTextAtCurrentSelection(EditorState &editorState, const QString &text) {
  const std::optional<Selection> &selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return;
  insertText(editorState, selection->start().offset(), text, selection->start().path());
}

void insertTextAtPosition(EditorState &editorState, const QString &text, std::optional<Position> position) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return;
  const Position at = position.value_or(selection->start());
  NodePtr node = editorState.getNodeAtPath(at.path());
  if (!node || !node->delta()) return;
  Transaction transaction = editorState.transaction();
  transaction.insertText(node, at.offset(), text);
  // The caret goes behind the new text, counted in UTF-16 units as QString does: inserting "ab" at
  // offset 3 leaves it at 5.
  transaction.selectionAfter = Selection::collapsed(Position(at.path(), at.offset() + int(text.size())));
  editorState.apply(std::move(transaction));
}

// In "Hello world" split at 5, the old block keeps "Hello" and the new paragraph gets " world". A
// block without text can be split too: it stays as it is and an empty paragraph follows, still
// taking over its children.
void insertNewLine(EditorState &editorState, std::optional<Position> position, const NodeBuilder &builder) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return;
  const Position at = position.value_or(selection->start());
  NodePtr node = editorState.getNodeAtPath(at.path());
  if (!node) return;
  // The new block becomes the next sibling at the same depth, so a split at [2] inserts at [3].
  const Path next = at.path().next();
  const int offset = at.offset();

  Transaction transaction = editorState.transaction();
  const std::optional<Delta> delta = node->delta();
  // This only records the deletion of the tail; `delta` still holds the full text, from which the
  // new block's part is sliced below.
  if (delta) transaction.deleteText(node, offset, int(delta->length()) - offset);

  // The new block takes copies: the factory would otherwise unlink the live children.
  const QList<NodePtr> children = node->children();
  QList<NodePtr> childCopies;
  for (const NodePtr &child : children) {
    childCopies.append(child->copyWith());
    transaction.deleteNode(child);
  }

  ParagraphNodeArgs args;
  args.delta = delta ? delta->slice(offset) : Delta();
  // The text direction is the one block attribute carried over, and only when it is a string.
  const auto direction = node->attributes().find("textDirection");
  if (direction != node->attributes().end() && direction->is_string())
    args.textDirection = fromStd(direction->get<std::string>());
  args.children = childCopies;
  NodePtr inserted = paragraphNode(args);
  // The builder receives the finished paragraph, and its result is what gets inserted. A builder
  // that makes another block type must therefore take over the text and children itself.
  if (builder) inserted = builder(inserted);
  transaction.insertNode(next, inserted);

  transaction.selectionAfter = Selection::collapsed(Position(next, 0));
  transaction.selectionExtraInfo = Json::object();
  transaction.customSelectionType = SelectionType::inline_;
  editorState.apply(std::move(transaction));
}

// Describes the change per block as a delta that skips `from` characters and puts the attributes
// on the rest of the range. A selection from 2 in "Hello" to 3 in "World" gives retain 2, retain 3
// with attributes for the first block, and retain 0, retain 3 for the second. Blocks without text
// are passed over, and a caret changes nothing.
void formatDelta(EditorState &editorState, std::optional<Selection> selection, const Attributes &attributes,
                 bool withUpdateSelection) {
  if (!selection) selection = editorState.selection();
  if (!selection || selection->isCollapsed()) return;
  const Selection normalized = selection->normalized();
  const QList<NodePtr> nodes = editorState.getNodesInSelection(normalized);
  if (nodes.isEmpty()) return;

  Transaction transaction = editorState.transaction();
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    const NodePtr &node = nodes[i];
    const std::optional<Delta> delta = node->delta();
    if (!delta) continue;
    const int from = i == 0 ? normalized.start().offset() : 0;
    const int to = i == nodes.size() - 1 ? normalized.end().offset() : int(delta->length());
    transaction.addDeltaToComposeMap(node, Delta().retain(from).retain(to - from, attributes));
  }
  // Formatting changes no text length, so the old offsets still fit.
  transaction.selectionAfter = transaction.selectionBefore;
  transaction.selectionExtraInfo = Json::object();
  editorState.apply(std::move(transaction), {}, false, withUpdateSelection);
}

// Unlike in insertNewLine, the builder is called without a check, so it must not be empty. A
// missing selection falls back to the editor's current one, and a caret is accepted: its block is
// then replaced.
void formatNode(EditorState &editorState, std::optional<Selection> selection, const NodeBuilder &builder,
                const Attributes &selectionExtraInfo) {
  if (!selection) selection = editorState.selection();
  if (!selection) return;
  const QList<NodePtr> nodes = editorState.getNodesInSelection(selection->normalized());
  if (nodes.isEmpty()) return;
  Transaction transaction = editorState.transaction();
  for (const NodePtr &node : nodes) {
    // The replacement goes in at the old block's path and the old block is then deleted by node,
    // so the new one ends up in its place.
    transaction.insertNode(node->path(), builder(node));
    transaction.deleteNode(node);
  }
  transaction.selectionAfter = transaction.selectionBefore;
  transaction.selectionExtraInfo = selectionExtraInfo;
  editorState.apply(std::move(transaction));
}

// The builder's node serves only as a source of attributes and is never inserted; the existing
// block stays in the tree. As in formatNode, the builder must not be empty.
void updateNode(EditorState &editorState, std::optional<Selection> selection, const NodeBuilder &builder) {
  if (!selection) selection = editorState.selection();
  if (!selection) return;
  const QList<NodePtr> nodes = editorState.getNodesInSelection(selection->normalized());
  if (nodes.isEmpty()) return;
  Transaction transaction = editorState.transaction();
  for (const NodePtr &node : nodes) transaction.updateNode(node, builder(node)->attributes());
  transaction.selectionAfter = transaction.selectionBefore;
  transaction.selectionExtraInfo = Json::object();
  editorState.apply(std::move(transaction));
}

// Over a range the flag is cleared only when all of the text has it, so a mixed selection is first
// turned on as a whole and the next call turns it off. Switching off writes false rather than
// removing the key.
void toggleAttribute(EditorState &editorState, const QString &key) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return;
  const std::string k = toStd(key);
  if (selection->isCollapsed()) {
    const Attributes &toggled = editorState.toggledStyle();
    const auto it = toggled.find(k);
    if (it != toggled.end()) {
      // A toggled value already waiting at the caret takes precedence over the text and is
      // flipped. A value that is not a boolean counts as off and so becomes true.
      editorState.updateToggledStyle(key, !(it->is_boolean() && it->get<bool>()));
      return;
    }
    const Position caret = selection->start();
    // With nothing toggled yet, the character before the caret decides: a caret at 5 looks at 4 to
    // 5. The lower bound of 0 keeps the offset valid at the start of a block.
    const Selection before(caret.copyWith(std::nullopt, std::max(0, caret.offset() - 1)), caret);
    editorState.updateToggledStyle(key, !selectionHasFlag(editorState, before, key));
    return;
  }
  const bool all = selectionHasFlag(editorState, *selection, key);
  formatDelta(editorState, selection, Json{{k, !all}});
}

// Adds up run lengths until the run around the offset is found. With runs of 3 and 4 characters,
// offset 2 gives the first run's attributes and offset 5 the second's.
std::optional<Attributes> getDeltaAttributesInSelectionStart(const EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return std::nullopt;
  const Selection normalized = selection->normalized();
  NodePtr node = editorState.getNodeAtPath(normalized.start().path());
  if (!node) return std::nullopt;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return std::nullopt;
  const int64_t offset = normalized.start().offset();
  int64_t runStart = 0;
  for (const TextOperation &op : *delta) {
    // An offset on the border between runs, such as 3 in that case, or at the start of the text,
    // belongs to no run and gives none.
    if (runStart >= offset) return std::nullopt;
    if (runStart + op.length() > offset) {
      if (!op.attributes().is_object()) return std::nullopt;
      return op.attributes();
    }
    runStart += op.length();
  }
  return std::nullopt;
}

// Only a selection within one block is searched. For a caret, the link is found only when the
// caret lies strictly inside its run, since a run that starts or ends there does not overlap.
std::optional<QString> getDeltaAttributeValueInSelection(const EditorState &editorState,
                                                        std::optional<Selection> selection) {
  if (!selection) selection = editorState.selection();
  if (!selection) return std::nullopt;
  const Selection normalized = selection->normalized();
  if (normalized.start().path() != normalized.end().path()) return std::nullopt;
  NodePtr node = editorState.getNodeAtPath(normalized.start().path());
  if (!node) return std::nullopt;
  const std::optional<Delta> delta = node->delta();
  if (!delta) return std::nullopt;
  const int64_t from = normalized.start().offset();
  const int64_t to = normalized.end().offset();
  int64_t runStart = 0;
  // Runs count as half-open ranges. With plain "ab" followed by a linked "cd", selecting 1 to 3
  // passes the first run, which has no link, and returns the second's; selecting 0 to 2 stops
  // before it.
  for (const TextOperation &op : *delta) {
    if (runStart >= to) break;
    if (runStart + op.length() > from && op.attributes().is_object()) {
      const auto it = op.attributes().find("href");
      if (it != op.attributes().end() && it->is_string()) return fromStd(it->get<std::string>());
    }
    runStart += op.length();
  }
  return std::nullopt;
}

// Blocks without text add no entry, so the list can be shorter than the number of selected blocks.
// When one block is selected it is both first and last, and both offsets apply to it.
QStringList getTextInSelection(const EditorState &editorState, const Selection &selection) {
  QStringList texts;
  if (selection.isCollapsed()) return texts;
  const Selection normalized = selection.normalized();
  const QList<NodePtr> nodes = editorState.getNodesInSelection(normalized);
  for (qsizetype i = 0; i < nodes.size(); ++i) {
    const std::optional<Delta> delta = nodes[i]->delta();
    if (!delta) continue;
    const int from = i == 0 ? normalized.start().offset() : 0;
    const int to = i == nodes.size() - 1 ? normalized.end().offset() : int(delta->length());
    texts.append(delta->slice(from, to).toPlainText());
  }
  return texts;
}

}  // namespace TextTransforms

// A missing key, a false value and a value that is not a boolean all count as not set.
bool selectionHasFlag(const EditorState &editorState, const Selection &selection, const QString &key) {
  const std::string k = toStd(key);
  return NodesExtensions::allSatisfyInSelection(editorState.getNodesInSelection(selection), selection,
                                         [&k](const Delta &delta) {
                                           return NodeExtensions::everyAttributes(delta, [&k](const Attributes &a) {
                                             const auto it = a.find(k);
                                             return it != a.end() && it->is_boolean() && it->get<bool>();
                                           });
                                         });
}

// The given node is changed in place: it takes the current block's text direction, or null when
// that block has none. Without a caret or a block under it the result is false and the node stays
// untouched.
bool insertNodeAfterSelection(EditorState &editorState, const NodePtr &node) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return false;
  NodePtr current = editorState.getNodeAtPath(selection->end().path());
  if (!current) return false;
  const auto direction = current->attributes().find("textDirection");
  node->updateAttributes(Json{{"textDirection", direction != current->attributes().end() ? *direction : Json()}});

  Transaction transaction = editorState.transaction();
  const std::optional<Delta> delta = current->delta();
  Path path = current->path().next();
  // For a current block at [3], an empty text is replaced, so the new node ends up at [3]. A block
  // with text, or one that cannot hold text at all, stays, and the node goes to [4].
  if (delta && delta->isEmpty()) {
    path = current->path();
    transaction.insertNode(path, node);
    transaction.deleteNode(current);
  } else {
    transaction.insertNode(path, node);
  }
  // `path` is where the new node ends up in either case, so the caret starts inside it.
  transaction.selectionAfter = Selection::collapsed(Position(path, 0));
  editorState.apply(std::move(transaction));
  return true;
}

// This helper and those below differ only in the node they create. They drop the result, so a call
// without a caret has no effect and reports nothing.
void insertHeadingAfterSelection(EditorState &editorState, int level) {
  insertNodeAfterSelection(editorState, headingNode(level));
}
void insertCheckboxAfterSelection(EditorState &editorState) {
  insertNodeAfterSelection(editorState, todoListNode(false));
}
void insertQuoteAfterSelection(EditorState &editorState) { insertNodeAfterSelection(editorState, quoteNode()); }
void insertNumberedListAfterSelection(EditorState &editorState) {
  insertNodeAfterSelection(editorState, numberedListNode());
}
void insertBulletedListAfterSelection(EditorState &editorState) {
  insertNodeAfterSelection(editorState, bulletedListNode());
}
