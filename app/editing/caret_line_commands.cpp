/*
 * Carries out caret moves by visible line and edits on whole blocks, and wraps each action as a
 * keyboard command. A command's handler receives the editor state and works from its current
 * selection. Caret moves look up a target position, by probing the laid-out text where possible,
 * and write the new selection directly. Block edits collect the selected nodes, put all changes
 * and the resulting selection into one transaction and apply it once. Vertical moves also share a
 * remembered column, which holds only while the selection stays as the last move left it.
 */
#include "app/editing/caret_line_commands.h"

#include <QPointer>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "app/blocks/marl_table_commands.h"
#include "engine/core/document/delta.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/command/position_extension.h"
#include "engine/editor/editor_component/service/scroll/tessel_scroll_service.h"
#include "engine/editor/editor_component/service/selection/tessel_selection_service.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"

namespace detail_caret_line_commands {

// The column a run of vertical moves aims at, and the selection the last move left; process-wide,
// so a move in another editor or any other selection change starts a new run.
std::optional<double> stickyCaretX;
std::optional<Selection> stickyCaretSelection;

// Extending keeps the selection's start and moves only its end; otherwise both collapse onto
// `end`. The selection is dereferenced unchecked, so callers must have established that there is
// one.
void select(EditorState &state, const Position &end, bool extend) {
  const Selection current = *state.selection();
  state.updateSelectionWithReason(extend ? current.copyWith(std::nullopt, end) : Selection::collapsed(end),
                                  SelectionUpdateReason::uiEvent);
}

// A block without a delta counts as length 0, so a caret put at its end lands on offset 0.
int textLength(const Node &node) {
  const std::optional<Delta> delta = node.delta();
  return delta ? int(delta->length()) : 0;
}

// The nearest sibling after (down) or before (up) the block at `path` that has text: at its start
// going down, at its end going up. Only siblings count.
std::optional<Position> adjacentTextCaret(const EditorState &state, const Path &path, bool down) {
  NodePtr node = state.getNodeAtPath(path);
  if (!node) return std::nullopt;
  // Blocks without text are stepped over: going down from a paragraph followed by a divider and
  // another paragraph gives the start of that second paragraph. Children of the siblings are not
  // searched.
  for (NodePtr sibling = down ? node->nextSibling() : node->previousSibling(); sibling;
       sibling = down ? sibling->nextSibling() : sibling->previousSibling()) {
    if (sibling->delta()) return Position(sibling->path(), down ? 0 : textLength(*sibling));
  }
  return std::nullopt;
}

// The caret rectangle of a block's view at a position, in global coordinates.
std::optional<QRectF> globalCaretRect(const SelectableMixin &selectable, const Position &position) {
  // The rectangle comes back in the block's own coordinates, while the position lookups elsewhere
  // take global points, hence the conversion. Without a rectangle the callers take their fallback
  // route.
  const std::optional<QRectF> local = selectable.getCursorRectInPosition(position);
  if (!local) return std::nullopt;
  return selectable.transformRectToGlobal(*local);
}

// Start is offset 0 without looking the block up; the end needs its text length, so a missing
// block or one without text returns the position unchanged.
Position blockEdgePosition(const EditorState &state, const Position &position, bool start) {
  if (start) return position.copyWith(std::nullopt, 0);
  NodePtr node = state.getNodeAtPath(position.path());
  if (!node || !node->delta()) return position;
  return position.copyWith(std::nullopt, textLength(*node));
}

// Prefers the edge of the wrapped line the caret is on and falls back to the edge of the whole
// block when the layout gives no answer.
Position homeEndTarget(EditorState &state, const Position &position, bool start) {
  if (std::optional<Position> edge = visualLineEdgePosition(state, position, start)) return *edge;
  return blockEdgePosition(state, position, start);
}

// The blocks the selection covers, in document order, descendants included.
QList<NodePtr> selectedNodesInOrder(const EditorState &state) {
  if (!state.selection()) return {};
  return state.getNodesInSelection(state.selection()->normalized());
}

// Changes one index of a copied path: [2, 5] with depthIndex 0 and by 1 becomes [3, 5], so a
// position inside a nested child follows its moved ancestor. An index outside the path leaves it
// unchanged.
Path withIndexShift(Path path, int depthIndex, int by) {
  if (depthIndex >= 0 && depthIndex < path.size()) path[depthIndex] += by;
  return path;
}

// Block types that may not receive indented blocks. A type missing from this set is accepted as a
// parent, so a new childless type has to be added here.
const QSet<QString> &childlessTypes() {
  static const QSet<QString> types{QStringLiteral("page"),  QStringLiteral("board"), QStringLiteral("attachment"),
                                   QStringLiteral("spreadsheet"), QStringLiteral("table"), QStringLiteral("divider"),
                                   QStringLiteral("image")};
  return types;
}

// `key` receives the descriptive command name and `command` the shortcut itself. The description
// is captured by value, so the stored callback owns its text.
CommandShortcutEventPtr makeAppCommand(const char *key, const char *command, const char *description,
                                       CommandShortcutEvent::Handler handler, const char *macOSCommand = "") {
  const QString text = QString::fromUtf8(description);
  return std::make_shared<CommandShortcutEvent>(QString::fromUtf8(key), QString::fromUtf8(command),
                                                [text] { return text; }, std::move(handler),
                                                QString::fromUtf8(macOSCommand));
}

}  // namespace detail_caret_line_commands

namespace caretcmd = detail_caret_line_commands;

// Continuing a run requires both values, so after this the next vertical move aims at the caret's
// own centre again.
void resetStickyCaretColumn() {
  caretcmd::stickyCaretX.reset();
  caretcmd::stickyCaretSelection.reset();
}

bool canHoldChildren(const Node &node) { return !caretcmd::childlessTypes().contains(node.type()); }

// Drops each selected block that has a selected ancestor, keeping document order. With A, its
// child A1 and the sibling B selected the result is A and B; otherwise an edit would handle A1
// both by itself and inside A.
QList<NodePtr> topLevelSelectedNodes(const EditorState &state) {
  const QList<NodePtr> nodes = caretcmd::selectedNodesInOrder(state);
  // All selected nodes are collected before the ancestor check, which walks up through every level
  // because the selected ancestor need not be the direct parent.
  QSet<const Node *> listed;
  for (const NodePtr &node : nodes) listed.insert(node.get());
  QList<NodePtr> top;
  for (const NodePtr &node : nodes) {
    bool nested = false;
    for (const Node *up = node->parent(); up && !nested; up = up->parent()) nested = listed.contains(up);
    if (!nested) top << node;
  }
  return top;
}

// Moves from the selection's end through successive fallbacks: a neighbouring text block if the
// caret has no rectangle, a probe just past the caret, the engine's vertical move, and finally
// scrolling followed by a retry. The helper `select` is called with its namespace because the
// parameter of that name hides it.
KeyEventResult moveCaretVertical(EditorState &state, bool down, bool select) {
  if (!state.selection()) return KeyEventResult::ignored;
  const Position end = state.selection()->end();
  NodePtr block = state.getNodeAtPath(end.path());
  SelectableMixin *selectable = block ? NodeExtensions::selectable(*block, state) : nullptr;
  const std::optional<QRectF> caret = selectable ? caretcmd::globalCaretRect(*selectable, end) : std::nullopt;
  if (!caret) {
    const std::optional<Position> next = caretcmd::adjacentTextCaret(state, end.path(), down);
    if (!next) return KeyEventResult::ignored;
    caretcmd::select(state, *next, select);
    return KeyEventResult::handled;
  }
  const double h = caret->height();
  // The remembered column applies only if the selection is still exactly the one recorded. That
  // lets a caret pass through a short line and return to its old column on a longer one.
  const bool continuing = caretcmd::stickyCaretX && caretcmd::stickyCaretSelection && *caretcmd::stickyCaretSelection == *state.selection();
  const double x = continuing ? *caretcmd::stickyCaretX : caret->center().x();
  // Probes 0.6 caret heights beyond the caret's edge. For a caret from 100 to 120 the height is
  // 20, so down probes at 132 and up at 88.
  const double y = down ? caret->bottom() + 0.6 * h : caret->top() - 0.6 * h;

  TesselSelectionService *service = state.selectionService();
  std::optional<Position> target = service ? service->getPositionInOffset(QPointF(x, y)) : std::nullopt;
  // A hit on the position the caret already has is no progress and falls through to the next
  // attempt.
  if (target && *target != end) {
    NodePtr at = state.getNodeAtPath(target->path());
    // A block without text is passed over in the direction of travel; if no sibling with text
    // follows, the block itself stays the target.
    if (at && !at->delta()) {
      if (std::optional<Position> text = caretcmd::adjacentTextCaret(state, target->path(), down)) target = text;
    }
    caretcmd::select(state, *target, select);
    // Stores the aimed-at x, not the x where the caret landed, since a short line would otherwise
    // shift the column for the rest of the run.
    caretcmd::stickyCaretX = x;
    caretcmd::stickyCaretSelection = state.selection();
    return KeyEventResult::handled;
  }

  // The target line lies outside the viewport. The engine's own probe reaches the neighbouring
  // block when nothing is laid out under the point; the view then scrolls to the new caret.
  if (std::optional<Position> next = moveVertical(end, state, !down); next && *next != end) {
    // The same skipping of blocks without text as for the probed target.
    NodePtr at = state.getNodeAtPath(next->path());
    if (at && !at->delta()) {
      if (std::optional<Position> text = caretcmd::adjacentTextCaret(state, next->path(), down)) next = text;
    }
    caretcmd::select(state, *next, select);
    caretcmd::stickyCaretX = x;
    caretcmd::stickyCaretSelection = state.selection();
    return KeyEventResult::handled;
  }
  TesselScrollService *scroll = state.scrollService();
  const std::optional<QRectF> box = state.renderBox();
  if (!scroll || !box) return KeyEventResult::handled;
  const double top = box->top();
  const double bottom = box->bottom();
  // Scrolling makes sense only if the probe point falls outside the viewport, with a margin of one
  // unit. A probe well inside it that found nothing means there is nowhere to go, and the key
  // counts as handled.
  if (down ? !(y > bottom - 1) : !(y < top + 1)) return KeyEventResult::handled;
  // Scrolls by the overshoot plus two caret heights. With the bottom at 600, a probe at 612 and
  // height 20 the amount is 12 + 40 = 52; upward, with the top at 0 and a probe at -8, it is -48.
  const double amount = down ? (y - bottom) + 2 * h : -((top - y) + 2 * h);
  const double current = scroll->dy();
  const double wanted = std::clamp(current + amount, scroll->minScrollExtent(), scroll->maxScrollExtent());
  // The clamp leaves practically no movement at either end of the scroll range. Stopping here also
  // ends the chain of retries, which could otherwise schedule itself again without moving.
  if (std::abs(wanted - current) <= 0.5) return KeyEventResult::handled;
  scroll->scrollTo(wanted, 0);
  // The selection has not changed yet; recording it now makes the retry count as a continuing run,
  // so it keeps the same column after the scroll.
  caretcmd::stickyCaretX = x;
  caretcmd::stickyCaretSelection = state.selection();
  BlockView *view = NodeExtensions::context(*block, state);
  if (view && view->context()) {
    // The callback runs a frame later, when the editor may have been destroyed or disposed, so it
    // holds a guarded pointer instead of the reference.
    QPointer<EditorState> guard(&state);
    view->context()->runAfterNextFrame([guard, down, select] {
      if (guard && !guard->isDisposed()) moveCaretVertical(*guard, down, select);
    });
  }
  return KeyEventResult::handled;
}

// Finds the edge of the wrapped line holding the position by probing the layout at the caret's
// vertical centre. Returns nothing if the block has no usable view, caret rectangle or hit, so the
// caller can fall back to the block edge.
std::optional<Position> visualLineEdgePosition(EditorState &state, const Position &position, bool start) {
  NodePtr node = state.getNodeAtPath(position.path());
  if (!node) return std::nullopt;
  SelectableMixin *selectable = NodeExtensions::selectable(*node, state);
  if (!selectable || !NodeExtensions::renderBox(*node, state)) return std::nullopt;
  const QRectF box = NodeExtensions::rect(*node, state);
  const std::optional<QRectF> caret = caretcmd::globalCaretRect(*selectable, position);
  if (!caret) return std::nullopt;
  const double y = caret->center().y();
  const double h = caret->height();
  TesselSelectionService *service = state.selectionService();
  if (!service) return std::nullopt;
  // One unit inside the block's left or right side, so the probe point does not fall on the
  // boundary itself.
  const double x = start ? box.left() + 1 : box.left() + box.width() - 1;
  const std::optional<Position> found = service->getPositionInOffset(QPointF(x, y));
  // A hit in another block, for instance a nested or adjacent one, is not an edge of this line.
  if (!found || found->path() != position.path()) return std::nullopt;
  if (start) return found;
  // An offset the layout puts at the start of the next wrapped line steps back onto this line.
  int i = found->offset();
  // Steps back while the caret would be drawn more than half a height below this line's centre.
  // With centre 50 and height 20 the limit is 60: an offset drawn at 70 is rejected, the one
  // before it at 50 is kept. The search does not step back past the original offset.
  while (i > position.offset()) {
    const std::optional<QRectF> at = caretcmd::globalCaretRect(*selectable, Position(position.path(), i));
    if (at && at->center().y() <= y + h / 2) break;
    --i;
  }
  return Position(position.path(), i);
}

KeyEventResult moveCaretToLineEdge(EditorState &state, bool start, bool select) {
  if (!state.selection()) return KeyEventResult::ignored;
  const Position target = caretcmd::homeEndTarget(state, state.selection()->end(), start);
  caretcmd::select(state, target, select);
  return KeyEventResult::handled;
}

// Makes the selected siblings the last children of the block just before them. A table gets the
// key first, so that Tab can move between its cells. Where indenting is impossible the key still
// counts as handled.
KeyEventResult indentAnyBlock(EditorState &state) {
  if (marlTableTabNavigate(state, true)) return KeyEventResult::handled;
  if (!state.selection()) return KeyEventResult::ignored;
  const QList<NodePtr> nodes = caretcmd::selectedNodesInOrder(state);
  if (nodes.isEmpty()) return KeyEventResult::handled;
  NodePtr target = nodes.first()->previousSibling();
  if (!target || !canHoldChildren(*target)) return KeyEventResult::handled;
  // Only the first block's siblings move: a block of the same depth under another parent stays.
  const Node *parent = nodes.first()->parent();
  QList<NodePtr> moving;
  for (const NodePtr &node : nodes)
    if (node->parent() == parent) moving << node;
  if (moving.isEmpty()) return KeyEventResult::handled;
  const Path targetPath = target->path();
  // Read before the transaction is built, because it is the index of the first moved block. The
  // target lies before the moved blocks, so removing them does not shift its path.
  const int childCount = int(target->childCount());
  Transaction transaction = state.transaction();
  transaction.deleteNodes(moving);
  transaction.insertNodes(targetPath.child(childCount), moving);
  const Selection old = *state.selection();
  // If the target at [1] has two children, the blocks [2] and [3] become [1, 2] and [1, 3]. The
  // selection takes those paths and keeps its offsets.
  transaction.selectionAfter =
      Selection(old.start().copyWith(targetPath.child(childCount)),
                old.end().copyWith(targetPath.child(childCount + int(moving.size()) - 1)));
  state.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Moves blocks to just after their parent. A single block takes its following siblings along as
// children, whereas a selection over several blocks moves only the siblings of its first block and
// leaves later ones with the old parent.
KeyEventResult outdentAnyBlock(EditorState &state) {
  if (marlTableTabNavigate(state, false)) return KeyEventResult::handled;
  if (!state.selection()) return KeyEventResult::ignored;
  const Selection old = *state.selection();
  Transaction transaction = state.transaction();
  if (old.start().path() == old.end().path()) {
    NodePtr node = state.getNodeAtPath(old.start().path());
    // A path of one index is already at the top level and has no parent block to leave.
    if (!node || !node->parent() || node->path().size() < 2) return KeyEventResult::handled;
    const Path after = node->path().parent().next();
    QList<NodePtr> following;
    for (NodePtr next = node->nextSibling(); next; next = next->nextSibling()) following << next;
    // With nothing behind it the block can simply move. Otherwise it has to adopt what follows, or
    // those blocks would end up above it: outdenting a from a, b, c leaves a after the parent with
    // b and c still beneath it.
    if (following.isEmpty()) {
      transaction.moveNode(after, node);
    } else {
      QList<NodePtr> children;
      // Its own children come first, then the former siblings, which preserves the reading order.
      // Copies go into the rebuilt block because the originals are deleted in the same
      // transaction.
      for (const NodePtr &child : node->children()) children << child->copyWith();
      for (const NodePtr &next : following) children << next->copyWith();
      NodePtr adopted = node->copyWith(std::nullopt, children);
      transaction.deleteNodes(QList<NodePtr>{node} + following);
      transaction.insertNode(after, adopted, false);
    }
    transaction.selectionAfter = Selection::collapsed(Position(after, old.start().offset()));
    state.apply(std::move(transaction));
    return KeyEventResult::handled;
  }
  const QList<NodePtr> nodes = caretcmd::selectedNodesInOrder(state);
  if (nodes.isEmpty() || !nodes.first()->parent()) return KeyEventResult::handled;
  // One top-level block anywhere in the selection cancels the whole action, so it is not carried
  // out halfway.
  for (const NodePtr &node : nodes)
    if (node->path().size() < 2) return KeyEventResult::handled;
  const Node *parent = nodes.first()->parent();
  QList<NodePtr> moving;
  for (const NodePtr &node : nodes)
    if (node->parent() == parent) moving << node;
  if (moving.isEmpty()) return KeyEventResult::handled;
  const Path after = parent->path().next();
  transaction.deleteNodes(moving);
  transaction.insertNodes(after, moving);
  // The moved blocks are consecutive from `after`: two children of [2] become [3] and [4], so the
  // end path is [3] with its last index raised by 2 - 1.
  transaction.selectionAfter =
      Selection(old.start().copyWith(after), old.end().copyWith(caretcmd::withIndexShift(after, int(after.size()) - 1,
                                                                                int(moving.size()) - 1)));
  state.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Deletes the outermost selected blocks with everything below them and leaves the caret at the
// nearest remaining place: the end of the previous sibling, else the block that moves up, else the
// parent.
KeyEventResult deleteSelectedLines(EditorState &state) {
  const QList<NodePtr> top = topLevelSelectedNodes(state);
  if (top.isEmpty()) return KeyEventResult::ignored;
  const NodePtr first = top.first();
  const NodePtr previous = first->previousSibling();
  Node *parent = first->parent();
  const Path firstPath = first->path();
  const int siblings = parent ? int(parent->childCount()) : 0;
  Transaction transaction = state.transaction();
  // True only if the selection starts at the first top-level block and covers at least as many
  // blocks as there are siblings. Emptying a nested parent needs no replacement, since the parent
  // itself remains.
  const bool emptiesNote = !previous && top.size() >= siblings && firstPath.size() == 1;
  // A note never ends up without blocks: the empty paragraph goes in first, so that undo takes
  // exactly it out again.
  if (emptiesNote) transaction.insertNode(firstPath, paragraphNode(), false);
  transaction.deleteNodes(top);
  std::optional<Position> caret;
  // The previous sibling lies before the deleted range, so its path stays valid afterwards.
  if (previous) {
    caret = Position(previous->path(), caretcmd::textLength(*previous));
  } else if (top.size() < siblings) {
    // The next remaining sibling slides into the freed path: after deleting [0] of three blocks,
    // the old [1] is at [0].
    caret = Position(firstPath, 0);
  } else if (emptiesNote) {
    caret = Position(firstPath, 0);
  } else if (parent) {
    caret = Position(parent->path(), caretcmd::textLength(*parent));
  }
  if (caret) transaction.selectionAfter = Selection::collapsed(*caret);
  state.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Puts the copies directly after the last selected block and the caret in the first copy. Blocks
// [1] and [2] yield copies at [3] and [4], with the caret at [3].
KeyEventResult duplicateSelectedLines(EditorState &state) {
  const QList<NodePtr> top = topLevelSelectedNodes(state);
  if (top.isEmpty()) return KeyEventResult::ignored;
  const Path at = top.last()->path().next();
  Transaction transaction = state.transaction();
  transaction.insertNodes(at, top);
  // One duplicated block keeps the caret's column; several start at 0. A non-empty block list
  // implies a selection, so dereferencing it here is valid.
  const int offset = top.size() == 1 ? state.selection()->normalized().start().offset() : 0;
  transaction.selectionAfter = Selection::collapsed(Position(at, offset));
  state.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Shifts the selected blocks one place by moving the single neighbour to their other side, which
// leaves the blocks themselves untouched. Going up from [2] and [3], the block at [1] moves behind
// them and they become [1] and [2].
KeyEventResult moveSelectedBlocks(EditorState &state, bool up) {
  const QList<NodePtr> top = topLevelSelectedNodes(state);
  if (top.isEmpty()) return KeyEventResult::ignored;
  const Node *parent = top.first()->parent();
  if (!parent) return KeyEventResult::handled;
  // One neighbour can only trade places with blocks under a single parent, so a selection across
  // parents does nothing.
  for (const NodePtr &node : top)
    if (node->parent() != parent) return KeyEventResult::handled;
  const NodePtr neighbour = up ? top.first()->previousSibling() : top.last()->nextSibling();
  if (!neighbour) return KeyEventResult::handled;
  Transaction transaction = state.transaction();
  transaction.moveNode(up ? top.last()->path().next() : top.first()->path(), neighbour);
  const Selection old = *state.selection();
  // Only the index at the level of the moved blocks changes. A caret in a nested child at [2, 1]
  // therefore follows to [1, 1] when its block goes up.
  const int depth = int(top.first()->path().size()) - 1;
  const int by = up ? -1 : 1;
  transaction.selectionAfter = Selection(old.start().copyWith(caretcmd::withIndexShift(old.start().path(), depth, by)),
                                         old.end().copyWith(caretcmd::withIndexShift(old.end().path(), depth, by)));
  state.apply(std::move(transaction));
  return KeyEventResult::handled;
}

// Defines an accessor that builds its command on the first call and returns the same object from
// then on. The variable arguments allow the separate macOS shortcut to be left out.
#define MARLOWEN_APP_COMMAND(name, ...)                                       \
  const CommandShortcutEventPtr &name() {                                     \
    static const CommandShortcutEventPtr event = caretcmd::makeAppCommand(__VA_ARGS__); \
    return event;                                                             \
  }

// The flags differ per handler: vertical moves take down and select, line-edge moves take start
// and select, and block moves take up. So `true` as the direction means down for the caret but up
// for a block.
MARLOWEN_APP_COMMAND(moveCaretUpVisualCommand, "move the cursor upward", "arrow up", "Cursor omhoog (visuele regel)",
                     [](EditorState &s) { return moveCaretVertical(s, false, false); })
MARLOWEN_APP_COMMAND(moveCaretDownVisualCommand, "move the cursor downward", "arrow down",
                     "Cursor omlaag (visuele regel)", [](EditorState &s) { return moveCaretVertical(s, true, false); })
MARLOWEN_APP_COMMAND(selectCaretUpVisualCommand, "move cursor up and select one line", "shift+arrow up",
                     "Selecteer omhoog (visuele regel)",
                     [](EditorState &s) { return moveCaretVertical(s, false, true); })
MARLOWEN_APP_COMMAND(selectCaretDownVisualCommand, "move cursor down and select one line", "shift+arrow down",
                     "Selecteer omlaag (visuele regel)", [](EditorState &s) { return moveCaretVertical(s, true, true); })
MARLOWEN_APP_COMMAND(moveCursorLineStartCommand, "move the cursor at the start of line", "home",
                     "Naar begin van de regel", [](EditorState &s) { return moveCaretToLineEdge(s, true, false); },
                     "cmd+arrow left")
MARLOWEN_APP_COMMAND(moveCursorLineEndCommand, "move the cursor to the end of line", "end", "Naar eind van de regel",
                     [](EditorState &s) { return moveCaretToLineEdge(s, false, false); }, "cmd+arrow right")
MARLOWEN_APP_COMMAND(selectToLineStartCommand, "move cursor to select till start of line", "shift+home",
                     "Selecteer tot begin van de regel",
                     [](EditorState &s) { return moveCaretToLineEdge(s, true, true); }, "cmd+shift+arrow left")
MARLOWEN_APP_COMMAND(selectToLineEndCommand, "move cursor to select till end of line", "shift+end",
                     "Selecteer tot eind van de regel",
                     [](EditorState &s) { return moveCaretToLineEdge(s, false, true); }, "cmd+shift+arrow right")
MARLOWEN_APP_COMMAND(indentAnyBlockCommand, "indent any block", "tab", "Inspringen", indentAnyBlock)
MARLOWEN_APP_COMMAND(outdentAnyBlockCommand, "outdent any block", "shift+tab", "Uitspringen", outdentAnyBlock)
MARLOWEN_APP_COMMAND(deleteLineCommand, "delete current line or block", "ctrl+shift+k", "Regel/blok wissen",
                     deleteSelectedLines, "cmd+shift+k")
MARLOWEN_APP_COMMAND(duplicateLineCommand, "duplicate current line or block", "ctrl+shift+d", "Regel dupliceren",
                     duplicateSelectedLines, "cmd+shift+d")
MARLOWEN_APP_COMMAND(moveLineUpCommand, "move current block up", "alt+arrow up", "Regel omhoog",
                     [](EditorState &s) { return moveSelectedBlocks(s, true); })
MARLOWEN_APP_COMMAND(moveLineDownCommand, "move current block down", "alt+arrow down", "Regel omlaag",
                     [](EditorState &s) { return moveSelectedBlocks(s, false); })

#undef MARLOWEN_APP_COMMAND
