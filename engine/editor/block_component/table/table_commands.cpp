/*
 * Provides the keyboard commands that move the caret between table cells or hold it inside one.
 * Except for backspace, the handlers gather the selected nodes that sit directly in a table part
 * and require a collapsed caret in a single child of a cell. Moves are computed as column and row
 * steps on the grid and land in the target cell's first child, if that has text. A handler returns
 * handled when it consumes the key, even if the caret has nowhere to go, and ignored when the
 * command does not apply.
 */
#include "engine/editor/block_component/table/table_commands.h"

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/block_component/table/util.h"
#include "engine/editor_state/editor_state.h"
#include "engine/l10n/tessel_editor_l10n.h"

namespace {

using Nodes = QList<NodePtr>;

// Looks at the direct parent alone, by a substring of its type, so a node nested deeper inside a
// cell's content is left out. Without a selection the list is empty, which the handlers read as
// not being in a table.
Nodes inTableNodes(const EditorState &state) {
  if (!state.selection()) return {};
  Nodes nodes;
  for (const NodePtr &node : state.getNodesInSelection(*state.selection())) {
    if (node->parent() && node->parent()->type().contains(QLatin1String("table"))) nodes.append(node);
  }
  return nodes;
}

// The size test comes first because the last test reads the first node. That node's parent is not
// null, as inTableNodes keeps just nodes with one. The handlers pass this check before they call
// the grid functions below, which need a non-empty list.
bool hasSelectionAndTableCell(const Nodes &nodes, const std::optional<Selection> &selection) {
  return nodes.size() == 1 && selection && selection->isCollapsed() &&
         nodes.first()->parent()->type() == QLatin1String(TableCellBlockKeys::type);
}

// A missing position, or one that is not a whole number, counts as 0.
int position(const Node &cell, const char *key) {
  return wholeNumber(cell.attributes().value(key, Json())).value_or(0);
}

// The table of the first node's cell and the cell's column and row; none without a table.
struct CellPlace {
  // Borrowed from the document, so a place should not be kept beyond the key press it was computed
  // for.
  const Node *table = nullptr;
  int col = 0, row = 0, colsLen = 0, rowsLen = 0;
};

std::optional<CellPlace> placeOf(const Nodes &nodes) {
  const Node *cell = nodes.first()->parent();
  if (!cell || !cell->parent()) return std::nullopt;
  CellPlace place;
  place.table = cell->parent();
  place.col = position(*cell, TableCellBlockKeys::colPosition);
  place.row = position(*cell, TableCellBlockKeys::rowPosition);
  // Cells are stored column by column, so the last child sits at the grid's far corner.
  const NodePtr last = place.table->childAtIndexOrNull(place.table->childCount() - 1);
  if (!last) return std::nullopt;
  // The grid size is read from the last cell's position and not from the table's own size
  // attributes: a last cell at column 2, row 1 means 3 columns and 2 rows.
  place.colsLen = position(*last, TableCellBlockKeys::colPosition) + 1;
  place.rowsLen = position(*last, TableCellBlockKeys::rowPosition) + 1;
  // The column count is a divisor in getNextNode and getPreviousNode, so it must be positive from
  // here on.
  if (place.colsLen <= 0) return std::nullopt;
  return place;
}

// A position off the grid gives null, which is how the callers learn that there is no cell in that
// direction.
NodePtr cellAt(const CellPlace &place, int col, int row) {
  if (col < 0 || col >= place.colsLen || row < 0 || row >= place.rowsLen) return nullptr;
  return getCellNode(*place.table, col, row);
}

NodePtr getNextNode(const Nodes &nodes, int colStep, int rowStep) {
  const std::optional<CellPlace> place = placeOf(nodes);
  if (!place) return nullptr;
  // Steps past the last column carry into the next row: with 3 columns, one step right from column
  // 2, row 0 makes the sum 3, so column 0 and row 0 + 3 / 3 = 1. The handlers pass column steps of
  // 0 or 1. Going back belongs to getPreviousNode, because this division rounds toward zero and
  // would not move up a row.
  const int sum = place->col + colStep;
  const int col = ((sum % place->colsLen) + place->colsLen) % place->colsLen;
  const int row = place->row + rowStep + sum / place->colsLen;
  return cellAt(*place, col, row);
}

NodePtr getPreviousNode(const Nodes &nodes) {
  const std::optional<CellPlace> place = placeOf(nodes);
  if (!place) return nullptr;
  // Adding the column count first keeps the remainder from going negative: with 3 columns, column
  // 0 wraps to (0 - 1 + 3) % 3 = 2, one row up. From the first cell the row becomes -1, and cellAt
  // returns null.
  const int col = (place->col - 1 + place->colsLen) % place->colsLen;
  const int row = place->col == 0 ? place->row - 1 : place->row;
  return cellAt(*place, col, row);
}

// Accepts null, so a handler can pass the result of a move straight in; once this is true, the
// first child can be used without a further check.
bool nodeHasTextChild(const NodePtr &cell) {
  return cell && cell->hasChildren() && cell->childAtIndexOrNull(0)->delta().has_value();
}

int textLength(const NodePtr &node) {
  const std::optional<Delta> delta = node->delta();
  return delta ? int(delta->length()) : 0;
}

// A move the user made: the selection service's way of setting the selection.
void moveCaret(EditorState &state, const Selection &selection) {
  state.updateSelectionWithReason(selection, SelectionUpdateReason::uiEvent);
}

KeyEventResult enterHandler(EditorState &state) {
  const Nodes nodes = inTableNodes(state);
  // Outside a table the key is left alone. Inside one, a range or a selection over several cells
  // still consumes it, so Enter does nothing there.
  if (nodes.isEmpty()) return KeyEventResult::ignored;
  if (!hasSelectionAndTableCell(nodes, state.selection())) return KeyEventResult::handled;
  const NodePtr below = getNextNode(nodes, 0, 1);
  // Null here usually means the caret is in the bottom row, and Enter then leaves the table
  // through a new paragraph behind it.
  if (!below) {
    const Node *table = nodes.first()->parent()->parent();
    if (!table) return KeyEventResult::handled;
    Transaction transaction = state.transaction();
    const Path after = table->path().next();
    transaction.insertNode(after, paragraphNode(), false);
    // The selection names the path the paragraph will have once it is inserted, so insertion and
    // caret move belong to one transaction.
    transaction.selectionAfter = Selection::single(after, 0);
    state.apply(std::move(transaction));
  } else if (nodeHasTextChild(below)) {
    moveCaret(state, Selection::single(below->childAtIndexOrNull(0)->path(), 0));
  }
  return KeyEventResult::handled;
}

KeyEventResult leftHandler(EditorState &state) {
  const Nodes nodes = inTableNodes(state);
  if (!hasSelectionAndTableCell(nodes, state.selection())) return KeyEventResult::ignored;
  // Within the text the key is ignored here; the jump happens just at offset 0. In the table's
  // first cell there is no previous cell, so the key is consumed and the caret stays.
  if (state.selection()->start().offset() != 0) return KeyEventResult::ignored;
  const NodePtr previous = getPreviousNode(nodes);
  if (nodeHasTextChild(previous)) {
    const NodePtr target = previous->childAtIndexOrNull(0);
    moveCaret(state, Selection::single(target->path(), textLength(target)));
  }
  return KeyEventResult::handled;
}

KeyEventResult rightHandler(EditorState &state) {
  const Nodes nodes = inTableNodes(state);
  if (!hasSelectionAndTableCell(nodes, state.selection())) return KeyEventResult::ignored;
  const std::optional<Delta> delta = nodes.first()->delta();
  // The mirror of leftHandler: the jump needs the caret at the end of the text, and a node without
  // text has no end to compare with. In the last cell the key is consumed and the caret stays.
  if (!delta || state.selection()->start().offset() != delta->length()) return KeyEventResult::ignored;
  const NodePtr next = getNextNode(nodes, 1, 0);
  if (nodeHasTextChild(next)) moveCaret(state, Selection::single(next->childAtIndexOrNull(0)->path(), 0));
  return KeyEventResult::handled;
}

// Serves both up (-1) and down (1) with no column step, so the column is kept. In the top or
// bottom row the target is null and the key is consumed without a move.
KeyEventResult verticalHandler(EditorState &state, int rowStep) {
  const Nodes nodes = inTableNodes(state);
  if (!hasSelectionAndTableCell(nodes, state.selection())) return KeyEventResult::ignored;
  const NodePtr target = getNextNode(nodes, 0, rowStep);
  if (nodeHasTextChild(target)) {
    const NodePtr first = target->childAtIndexOrNull(0);
    // Clamps to the target's text: from offset 7 into a text of length 3 the caret lands at 3,
    // while a longer text keeps it at 7.
    const int offset = std::min(state.selection()->end().offset(), textLength(first));
    moveCaret(state, Selection::single(first->path(), offset));
  }
  return KeyEventResult::handled;
}

KeyEventResult tabHandler(EditorState &state, bool reverse) {
  const Nodes nodes = inTableNodes(state);
  if (!hasSelectionAndTableCell(nodes, state.selection())) return KeyEventResult::ignored;
  const NodePtr target = reverse ? getPreviousNode(nodes) : getNextNode(nodes, 1, 0);
  // Both directions land at the start of the target cell, unlike the left arrow, which lands at
  // the end of the previous one. Tab in the last cell and Shift+Tab in the first change nothing
  // but still consume the key.
  if (nodeHasTextChild(target)) state.setSelection(Selection::single(target->childAtIndexOrNull(0)->path(), 0));
  return KeyEventResult::handled;
}

// Looks up the caret's node directly instead of using inTableNodes, since it needs just that one
// node. Range selections are ignored here.
KeyEventResult backspaceHandler(EditorState &state) {
  const std::optional<Selection> &selection = state.selection();
  if (!selection || !selection->isCollapsed()) return KeyEventResult::ignored;
  const NodePtr node = state.getNodeAtPath(selection->start().path());
  if (!node || !node->delta()) return KeyEventResult::ignored;
  if (node->parent() && node->parent()->type() == QLatin1String(TableCellBlockKeys::type) &&
      selection->start().offset() == 0) {
    // Consuming the key stops backspace at this point, so it does not reach across the cell's
    // edge. This applies at the start of each direct child of a cell, not just the first.
    return KeyEventResult::handled;
  }
  return KeyEventResult::ignored;
}

CommandShortcutEventPtr make(const char *key, const char *command, CommandShortcutEvent::DescriptionFunction description,
                             CommandShortcutEvent::Handler handler) {
  return std::make_shared<CommandShortcutEvent>(QString::fromLatin1(key), QString::fromLatin1(command),
                                                std::move(description), std::move(handler));
}

}  // namespace

// The event is created on the first call and the same pointer is returned from then on, as in the
// accessors below. The description is a function, so its text is looked up in the current language
// when it is asked for and not fixed at creation.
const CommandShortcutEventPtr &enterInTableCell() {
  static const CommandShortcutEventPtr event = make("Don't add new line in table cell", "enter",
                                                    [] { return TesselEditorL10n::current().cmdTableLineBreak(); },
                                                    enterHandler);
  return event;
}

const CommandShortcutEventPtr &leftInTableCell() {
  static const CommandShortcutEventPtr event =
      make("Move to left cell if its at start of current cell", "arrow left",
           [] { return TesselEditorL10n::current().cmdTableMoveToLeftCellIfItsAtStartOfCurrentCell(); }, leftHandler);
  return event;
}

const CommandShortcutEventPtr &rightInTableCell() {
  static const CommandShortcutEventPtr event =
      make("Move to right cell if its at the end of current cell", "arrow right",
           [] { return TesselEditorL10n::current().cmdTableMoveToRightCellIfItsAtTheEndOfCurrentCell(); },
           rightHandler);
  return event;
}

const CommandShortcutEventPtr &upInTableCell() {
  static const CommandShortcutEventPtr event =
      make("Move to up cell at same offset", "arrow up",
           [] { return TesselEditorL10n::current().cmdTableMoveToUpCellAtSameOffset(); },
           [](EditorState &s) { return verticalHandler(s, -1); });
  return event;
}

const CommandShortcutEventPtr &downInTableCell() {
  static const CommandShortcutEventPtr event =
      make("Move to down cell at same offset", "arrow down",
           [] { return TesselEditorL10n::current().cmdTableMoveToDownCellAtSameOffset(); },
           [](EditorState &s) { return verticalHandler(s, 1); });
  return event;
}

const CommandShortcutEventPtr &tabInTableCell() {
  static const CommandShortcutEventPtr event =
      make("Navigate around the cells at same offset", "tab",
           [] { return TesselEditorL10n::current().cmdTableNavigateCells(); },
           [](EditorState &s) { return tabHandler(s, false); });
  return event;
}

const CommandShortcutEventPtr &shiftTabInTableCell() {
  static const CommandShortcutEventPtr event =
      make("Navigate around the cells at same offset in reverse", "shift+tab",
           [] { return TesselEditorL10n::current().cmdTableNavigateCellsReverse(); },
           [](EditorState &s) { return tabHandler(s, true); });
  return event;
}

const CommandShortcutEventPtr &backSpaceInTableCell() {
  static const CommandShortcutEventPtr event =
      make("Stop at the beginning of the cell", "backspace",
           [] { return TesselEditorL10n::current().cmdTableStopAtTheBeginningOfTheCell(); }, backspaceHandler);
  return event;
}

// Holds the same shared events the accessors return, so a change made to an event through its
// accessor also shows in this list.
const CommandShortcutEvents &tableCommands() {
  static const CommandShortcutEvents events{enterInTableCell(),    leftInTableCell(),     rightInTableCell(),
                                            upInTableCell(),       downInTableCell(),     tabInTableCell(),
                                            shiftTabInTableCell(), backSpaceInTableCell()};
  return events;
}
