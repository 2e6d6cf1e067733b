/*
 * Applies a range deletion, a one-character backward deletion and caret moves to the editor state.
 * Both deletions collect their operations in a Transaction and hand it to EditorState::apply,
 * while a caret move changes nothing but the selection. A deletion over several blocks keeps the
 * first one as the target of the join and then walks the others, removing each or only emptying
 * its text. Blocks inside table cells are emptied rather than removed, so the helpers for cells
 * and tables steer most of the branches.
 */
#include "engine/editor/command/selection_transform.h"

#include <QStringList>

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/command/block_caret.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

QString toString(SelectionMoveDirection direction) {
  return QStringLiteral("SelectionMoveDirection.") +
         (direction == SelectionMoveDirection::forward ? QStringLiteral("forward") : QStringLiteral("backward"));
}

// The names are indexed by the enumerator's value, so their order must follow the declaration of
// SelectionMoveRange, and a new enumerator needs its name here.
QString toString(SelectionMoveRange range) {
  static const char *const names[] = {"character", "word", "line"};
  return QStringLiteral("SelectionMoveRange.") + QLatin1String(names[int(range)]);
}

// The list is built on the first call and shared afterwards. deleteSelection also uses it to
// decide whether rescued nested blocks may go under the first block.
const QStringList &indentableBlockTypes() {
  static const QStringList types{QStringLiteral("bulleted_list"), QStringLiteral("numbered_list"),
                                 QStringLiteral("todo_list"), QStringLiteral("paragraph")};
  return types;
}

namespace {

// Looks one level up only: a block directly in a cell counts, the cell node itself does not. That
// is why deleteSelection also tests for the cell type.
bool inTableCell(const Node &node) {
  return node.parent() && node.parent()->type() == QLatin1String(TableCellBlockKeys::type);
}

NodePtr tableOf(const Node &node) {
  return NodeExtensions::findParent(node, [](const Node &n) { return n.type() == QLatin1String(TableBlockKeys::type); });
}

// Without `to` the deletion runs to the end of the text: from 2 in "Hello" removes three
// characters. A block without text or an empty range adds no operation, so callers need not check
// for either.
void deleteTextFrom(Transaction &transaction, const NodePtr &node, int from, std::optional<int> to = std::nullopt) {
  const std::optional<Delta> delta = node->delta();
  if (!delta) return;
  const int end = to.value_or(int(delta->length()));
  if (end > from) transaction.deleteText(node, from, end - from);
}

}  // namespace

namespace SelectionTransform {

// A range in one block is cut directly. Over several blocks the ends are joined first and the loop
// then deals with every block but the first. All offsets come from the normalized selection, so a
// selection dragged backwards gives the same result.
bool deleteSelection(EditorState &editorState, const Selection &selection) {
  if (selection.isCollapsed()) return false;
  const Selection normalized = selection.normalized();
  const int startOffset = normalized.start().offset();
  const int endOffset = normalized.end().offset();
  const QList<NodePtr> nodes = editorState.getNodesInSelection(normalized);
  if (nodes.isEmpty()) return false;

  Transaction transaction = editorState.transaction();
  if (nodes.size() == 1) {
    NodePtr block = nodes.first();
    // The offsets refer to the text block inside the cell, so the cell is swapped for its first
    // child. A cell without children leaves `block` null and adds no operation.
    if (block->type() == QLatin1String(TableCellBlockKeys::type)) block = block->childAtIndexOrNull(0);
    if (block) {
      if (block->delta()) deleteTextFrom(transaction, block, startOffset, endOffset);
      else if (!inTableCell(*block)) transaction.deleteNode(block);
    }
  } else {
    const NodePtr &first = nodes.first();
    const NodePtr &last = nodes.last();
    const bool firstHasText = first->delta().has_value();
    // A first block without text cannot take the last block's remaining text; the last block then
    // stays with that text instead of disappearing with it.
    bool keepLast = false;
    // Text is joined only when neither end lies in a cell; otherwise content would move across a
    // cell border.
    if (last->delta() && !inTableCell(*first) && !inTableCell(*last)) {
      if (firstHasText) {
        // With "Hello" selected from 2 and "World" up to 3, the first block becomes "Held". The
        // loop below then deletes the last block.
        transaction.mergeText(first, last, startOffset, endOffset);
        const QList<NodePtr> nested = last->children();
        if (!nested.isEmpty()) {
          QList<NodePtr> copies;
          // Deleting the last block takes its nested blocks with it, so copies are inserted to
          // keep them.
          for (const NodePtr &child : nested) copies.append(child->copyWith());
          // For a first block at [2], the copies start at [2, 0] when its type can hold indented
          // blocks, and at [3] as following siblings when it cannot.
          const Path at = indentableBlockTypes().contains(first->type()) ? first->path().child(0) : first->path().next();
          transaction.insertNodes(at, copies, false);
        }
      } else {
        keepLast = true;
      }
    } else if (firstHasText) {
      deleteTextFrom(transaction, first, startOffset);
    }

    // Starts at 1 because the first block holds the joined text and the caret, so it must stay.
    for (qsizetype i = 1; i < nodes.size(); ++i) {
      const NodePtr &node = nodes[i];
      const bool isLast = i == nodes.size() - 1;
      if (inTableCell(*node)) {
        const NodePtr table = tableOf(*node);
        if (table && nodes.contains(table)) continue;  // goes with the table
        // The block stays so that its cell keeps its content block. Only the last one keeps the
        // text after the end offset.
        deleteTextFrom(transaction, node, 0, isLast ? std::optional<int>(endOffset) : std::nullopt);
        continue;
      }
      if (isLast && (inTableCell(*first) || keepLast)) {
        deleteTextFrom(transaction, node, 0, endOffset);
        continue;
      }
      if (node->type() == QLatin1String(TableCellBlockKeys::type)) continue;
      transaction.deleteNode(node);
    }
  }

  transaction.selectionAfter = Selection::collapsed(normalized.start());
  const TesselEditorLogChannel &log = TesselEditorLog::editor();
  // The operations are turned into JSON only when debug logging is on, and before apply, which is
  // given the transaction by move.
  if (log.debugEnabled()) {
    QStringList ops;
    for (const Operation &op : transaction.operations()) ops.append(fromStd(jsonText(op.toJson())));
    log.debug(QStringLiteral("deleteSelection: [") + ops.join(QStringLiteral(", ")) + QLatin1Char(']'));
  }
  editorState.apply(std::move(transaction));
  return true;
}

bool deleteBackward(EditorState &editorState) {
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) return false;
  NodePtr node = editorState.getNodeAtPath(selection->start().path());
  if (!node) return false;
  const std::optional<Delta> delta = node->delta();
  const int caret = selection->start().offset();
  // At offset 0 there is nothing before the caret in this block; joining blocks is Backspace's job.
  if (!delta || caret <= 0) return false;
  // Stepping back by a whole character keeps surrogate pairs together: with the caret at 5 after a
  // two-unit emoji, `from` is 3 and two units go.
  const int from = delta->prevRunePosition(caret);
  Transaction transaction = editorState.transaction();
  transaction.deleteText(node, from, caret - from);
  editorState.apply(std::move(transaction));
  return true;
}

// Tries three cases in order: a range is collapsed, a caret at the edge of its block jumps to a
// neighbour, and any other caret moves within the text. When no target is found, the selection
// stays as it was.
void moveCursor(EditorState &editorState, SelectionMoveDirection direction, SelectionMoveRange range) {
  if (!editorState.selection()) return;
  const Selection selection = editorState.selection()->normalized();
  const bool forward = direction == SelectionMoveDirection::forward;
  // For character and word moves, dropping the range is the whole move; no further step is taken.
  if (!selection.isCollapsed() && range != SelectionMoveRange::line) {
    editorState.setSelection(selection.collapse(forward));
    return;
  }
  NodePtr node = editorState.getNodeAtPath(selection.start().path());
  if (!node) return;
  const int offset = forward ? selection.start().offset() : selection.end().offset();
  const auto canHoldCaret = [&editorState](const Node &n) { return BlockCaret::canHoldCaret(editorState, n); };

  std::optional<Position> target;
  // At the edge all three ranges act alike: the caret goes to the end of the nearest earlier block
  // that can hold one, passing over those that cannot. The branch below mirrors this toward the
  // document's end.
  if (forward && offset <= BlockCaret::start(*node).offset()) {
    NodePtr previous = NodeExtensions::previousNodeWhere(*node, canHoldCaret);
    if (!previous) return;
    target = BlockCaret::end(*previous);
  } else if (!forward && offset >= BlockCaret::end(*node).offset()) {
    NodePtr next = NodeExtensions::nextNodeWhere(*node, canHoldCaret);
    if (!next) return;
    target = BlockCaret::start(*next);
  } else {
    const std::optional<Delta> delta = node->delta();
    if (!delta) return;
    const Path &path = selection.start().path();
    switch (range) {
      case SelectionMoveRange::character:
        target = Position(path, forward ? delta->prevRunePosition(offset) : delta->nextRunePosition(offset));
        break;
      case SelectionMoveRange::word: {
        // Going forward, the probe sits one character back so that it falls in the word before the
        // caret. In "foo bar" with the caret at 7 it is 6, inside "bar", and the caret lands at 4.
        const Position probe(path, forward ? delta->prevRunePosition(offset) : offset);
        const std::optional<Selection> word = BlockCaret::wordBoundaryInPosition(*node, probe);
        if (!word) return;
        target = forward ? word->start() : word->end();
        break;
      }
      case SelectionMoveRange::line:
        // The line here is the block's whole text, not a visual line, so in a wrapped paragraph
        // the caret goes to the paragraph's start or end.
        target = Position(path, forward ? 0 : int(delta->length()));
        break;
    }
  }
  editorState.updateSelectionWithReason(Selection::collapsed(*target), SelectionUpdateReason::uiEvent);
}

}  // namespace SelectionTransform
