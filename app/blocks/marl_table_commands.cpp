/*
 * Turns the editor's current selection into edits of the table it sits in: inserting, deleting,
 * merging and splitting cells, colouring them, and moving the caret between them. Most commands
 * first resolve the start of the selection to its enclosing cell, then build a whole new table
 * node from the old one and swap it in through replaceMarlTable, so one edit is one transaction.
 * Context menu entries and the keyboard shortcuts are thin wrappers around these functions. Colour
 * choices arrive later from a picker, so that path holds guarded pointers and checks again that
 * the editor and the table are still there.
 */
#include "app/blocks/marl_table_commands.h"

#include "app/blocks/block_actions.h"

#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "app/blocks/cell_color_picker.h"
#include "app/l10n/localization_scope.h"
#include "app/blocks/marl_table_edits.h"
#include "app/table/marl_table_model.h"
#include "app/l10n/app_localizations.h"
#include "engine/core/document/type_error.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/log.h"

namespace detail_marl_table_commands {

bool isCell(const Node &node) { return node.type() == QLatin1String(MarlTableCellKeys::type); }
bool isTable(const Node *node) { return node && node->type() == QLatin1String(MarlTableKeys::type); }

// Looks at the start of the selection alone, so a range that spans several cells acts on the cell
// it starts in. Null without a selection.
NodePtr blockAtSelectionStart(const EditorState &editorState) {
  const std::optional<Selection> &selection = editorState.selection();
  if (!selection) return nullptr;
  return editorState.getNodeAtPath(selection->start().path());
}

// Walks up from the block, the block itself included, and stops at the nearest cell. With a table
// nested in a cell this gives the inner cell. The raw parent pointer is turned back into a shared
// one so the result keeps the node alive.
NodePtr enclosingCell(const NodePtr &block) {
  for (NodePtr node = block; node; node = node->parent() ? node->parent()->shared_from_this() : nullptr)
    if (isCell(*node)) return node;
  return nullptr;
}

// The anchor cell (not covered) whose rectangle holds the grid position, last in child order.
NodePtr anchorCovering(const Node &table, int row, int col) {
  NodePtr found;
  for (const NodePtr &cell : table.children()) {
    if (cell->attributes().value(MarlTableCellKeys::covered, Json(false)) == Json(true)) continue;
    // A cell without a stored position counts as being at row 0, column 0.
    const int r = marlAttrInt(*cell, MarlTableCellKeys::row, 0), c = marlAttrInt(*cell, MarlTableCellKeys::col, 0);
    // A stored span of 0 or less counts as 1, so an anchor covers at least its own position.
    const int rs = std::max(1, marlAttrInt(*cell, MarlTableCellKeys::rowSpan, 1));
    const int cs = std::max(1, marlAttrInt(*cell, MarlTableCellKeys::colSpan, 1));
    // The end of a span is exclusive: a cell at row 1 with a row span of 2 holds rows 1 and 2, and
    // row 3 fails 3 < 1 + 2. The sums are made in 64 bits because large stored values could
    // overflow an int. There is no break after a match, which is what makes the last one win.
    if (row >= r && qint64(row) < qint64(r) + rs && col >= c && qint64(col) < qint64(c) + cs) found = cell;
  }
  return found;
}

// A node with the type and a copy of the attributes of `block`, holding its text from `from` to `to`.
NodePtr sliceNode(const Node &block, const Delta &delta, int from, std::optional<int> to) {
  Attributes attributes = block.attributes();
  // Replaces the copied text with the slice and leaves the other attributes as they were. Without
  // `to` the slice runs to the end of the text.
  attributes["delta"] = delta.slice(from, to ? std::optional<int64_t>(*to) : std::nullopt).toJson();
  return Node::create(block.type(), attributes);
}


// The colour picker for the cell at (row, col) of `table`; a choice replaces that table (the one
// found now, whatever the editor shows when the choice comes) by one whose cell has the colour.
void askMarlCellColor(const QPointer<QWidget> &viewport, const QPointer<EditorState> &state, const NodePtr &table,
                      int row, int col) {
  if (!viewport || !state) return;
  std::optional<QString> current;
  for (const NodePtr &cell : table->children()) {
    // The default of -1 keeps a cell with no stored position from being taken for the one at row 0
    // or column 0.
    if (marlAttrInt(*cell, MarlTableCellKeys::row, -1) == row && marlAttrInt(*cell, MarlTableCellKeys::col, -1) == col) {
      const QString stored = jsonString(cell->attributes(), MarlTableCellKeys::bgColor);
      // An empty stored colour is passed to the picker as no current colour.
      if (!stored.isEmpty()) current = stored;
      break;
    }
  }
  showCellColorPicker(viewport, viewTexts(viewport.data()).cellColor(), current, CellColorPresets::background,
                      [state, table, row, col](const std::optional<QString> &color) {
                        // The callback's shared pointer keeps the table node alive even after it
                        // has left the document. A missing parent shows that another edit has
                        // removed or replaced it, and the choice is then dropped.
                        if (!state || !table->parent()) return;
                        replaceMarlTable(*state, table, marlTableSetCellBg(*table, row, col, color));
                      });
}

}  // namespace detail_marl_table_commands

NodePtr marlCellNode(const EditorState &editorState) {
  return detail_marl_table_commands::enclosingCell(detail_marl_table_commands::blockAtSelectionStart(editorState));
}

// The position, spans and table of the cell at the start of the selection. The nearest cell must
// be a direct child of a table; otherwise there is no context, and no search is made further out.
std::optional<MarlCellContext> marlCellContext(const EditorState &editorState) {
  const NodePtr cell = marlCellNode(editorState);
  if (!cell || !detail_marl_table_commands::isTable(cell->parent())) return std::nullopt;
  MarlCellContext context;
  context.col = marlAttrInt(*cell, MarlTableCellKeys::col, 0);
  context.colSpan = marlAttrInt(*cell, MarlTableCellKeys::colSpan, 1);
  context.row = marlAttrInt(*cell, MarlTableCellKeys::row, 0);
  context.rowSpan = marlAttrInt(*cell, MarlTableCellKeys::rowSpan, 1);
  context.table = cell->parent()->shared_from_this();
  return context;
}

bool inMarlTable(const EditorState &editorState) { return marlCellContext(editorState).has_value(); }

// The single way an edited table enters the document. An edit that has nothing to change can
// return null or the same table: both end here without a transaction.
void replaceMarlTable(EditorState &editorState, const NodePtr &table, const NodePtr &next) {
  using namespace detail_marl_table_commands;
  if (!table || !next || next == table || !table->parent()) return;
  const Path path = table->path();
  Transaction transaction = editorState.transaction();
  // The new table goes in behind the old one and moves up when the old one is deleted. With the
  // old table at [3], the new one is inserted at [4] and ends at [3], so paths built on `path`
  // hold after the transaction.
  transaction.insertNode(path.next(), next, false);
  transaction.deleteNode(table);
  // The selection keeps its path; when that path leads nowhere in the new table (its row or column
  // went), the caret moves to the cell that now covers the old cell's position, clamped to the grid.
  const std::optional<Selection> &selection = editorState.selection();
  auto leadsNowhere = [&](const Position &position) {
    // Positions outside the table, or on the table node itself, need no repair.
    if (!path.isAncestorOf(position.path()) || position.path() == path) return false;
    // Looks up the rest of the path in the new table: for a caret at [3, 5, 0] and a table at [3]
    // it looks for [5, 0], which is missing when the new table has four cells.
    return next->childAtPath(Path(position.path().mid(path.size()))) == nullptr;
  };
  if (selection && (leadsNowhere(selection->start()) || leadsNowhere(selection->end()))) {
    // Read before the transaction is applied, while the selection still points into the old table.
    const std::optional<MarlCellContext> old = marlCellContext(editorState);
    // If the caret was in row 2 and two rows are left, it goes to row 1. The inner max keeps the
    // upper bound from dropping below 0, since std::clamp needs ordered bounds.
    const int row = std::clamp(old ? old->row : 0, 0, std::max(0, marlRowsLen(*next) - 1));
    const int col = std::clamp(old ? old->col : 0, 0, std::max(0, marlColsLen(*next) - 1));
    // A cell without blocks has no place for a caret, so the selection is then not set here.
    if (const NodePtr cell = anchorCovering(*next, row, col); cell && cell->hasChildren())
      transaction.selectionAfter = Selection::collapsed(Position(path.child(cell->indexInParent()).child(0), 0));
  }
  editorState.apply(std::move(transaction));
}

// Runs `edit` with the table and the row and column of the current cell, and swaps in what it
// returns. Does nothing outside a table.
void actOnMarlTable(EditorState &editorState, const std::function<NodePtr(const NodePtr &, int, int)> &edit) {
  const std::optional<MarlCellContext> context = marlCellContext(editorState);
  if (!context) return;
  replaceMarlTable(editorState, context->table, edit(context->table, context->row, context->col));
}

// Splits the merged cell at the caret and divides its content there: blocks before the caret go to
// `stay`, blocks after it to `move`, and the text block at the caret is cut in two. Without a
// collapsed caret inside one of the cell's blocks it falls back to marlTableSplitCell, which gets
// no division of the content.
void splitMarlCellAtCursor(EditorState &editorState) {
  using namespace detail_marl_table_commands;
  const std::optional<MarlCellContext> context = marlCellContext(editorState);
  if (!context) return;
  const NodePtr table = context->table;
  const std::optional<Selection> &selection = editorState.selection();
  const NodePtr cell = marlCellNode(editorState);
  auto plainSplit = [&] { replaceMarlTable(editorState, table, marlTableSplitCell(*table, context->row, context->col)); };
  if (!selection || !selection->isCollapsed() || !cell) return plainSplit();
  const Path cellPath = cell->path();
  const Path caretPath = selection->start().path();
  // The path must go deeper than the cell's own for its next step to be the index of a block in
  // the cell.
  if (caretPath.size() <= cellPath.size()) return plainSplit();
  const int d = caretPath[cellPath.size()];
  const QList<NodePtr> children = cell->children();
  if (d < 0 || d >= children.size()) return plainSplit();
  QList<NodePtr> stay, move;
  // Copies are used because the original blocks still belong to the old table, which stays in the
  // document until the replacement is applied.
  for (int i = 0; i < d; ++i) stay << children[i]->copyWith();
  const NodePtr &atCaret = children[d];
  std::optional<Delta> delta;
  try {
    // Reading the text can throw a TypeError. `delta` then stays unset and the block is handled
    // like one without text.
    delta = atCaret->delta();
  } catch (const TypeError &) {
  }
  if (delta) {
    // Clamped to the text's length so that both slices are in range. With "abcdef" and offset 2,
    // "ab" stays and "cdef" moves; at offset 0 an empty block stays.
    const int offset = int(std::clamp<int64_t>(selection->start().offset(), 0, delta->length()));
    stay << sliceNode(*atCaret, *delta, 0, offset);
    move << sliceNode(*atCaret, *delta, offset, std::nullopt);
  } else {
    // A block without text can't be cut, so it stays whole and the division falls after it.
    stay << atCaret->copyWith();
  }
  for (int i = d + 1; i < children.size(); ++i) move << children[i]->copyWith();
  replaceMarlTable(editorState, table, marlTableSplitCellContent(table, context->row, context->col, stay, move));
}

void pickMarlCellColor(EditorState &editorState) {
  using namespace detail_marl_table_commands;
  const NodePtr block = blockAtSelectionStart(editorState);
  BlockView *view = block ? NodeExtensions::context(*block, editorState) : nullptr;
  if (!view || !view->context()) return;
  // After the current frame, so that the menu that asked is gone and the cell's view is placed.
  QPointer<QWidget> viewport = view->context()->widget;
  // Guarded pointers, since the editor or its widget may be destroyed before the next frame.
  QPointer<EditorState> state(&editorState);
  view->context()->runAfterNextFrame([state, viewport] {
    runBlockAction("choosing a cell colour", [&] {
      if (!state || !viewport) return;
      // The cell and its view are looked up again because the selection or the document may have
      // changed while waiting for the frame.
      const std::optional<MarlCellContext> context = marlCellContext(*state);
      const NodePtr block = blockAtSelectionStart(*state);
      BlockView *view = block ? NodeExtensions::context(*block, *state) : nullptr;
      if (!context || !view || !view->isMounted()) return;
      askMarlCellColor(viewport, state, context->table, context->row, context->col);
    });
  });
}

// Colours a given cell whatever the selection is, and opens the picker at once. The cell's view
// must be mounted.
void pickMarlCellColorOf(EditorState &editorState, const NodePtr &cell) {
  using namespace detail_marl_table_commands;
  if (!cell || !isCell(*cell) || !isTable(cell->parent())) return;
  BlockView *view = NodeExtensions::context(*cell, editorState);
  if (!view || !view->context() || !view->isMounted()) return;
  askMarlCellColor(view->context()->widget, QPointer<EditorState>(&editorState), cell->parent()->shared_from_this(),
                   marlAttrInt(*cell, MarlTableCellKeys::row, 0), marlAttrInt(*cell, MarlTableCellKeys::col, 0));
}

// Builds the entries of the table menu. `l10n` is a function, called each time a name is read, so
// a label follows the texts in use at that moment and not those from when the menu was built.
QList<ContextMenuItem> marlTableMenuItems(std::function<const AppLocalizations &()> l10n) {
  auto item = [l10n](QString (AppLocalizations::*name)() const, std::function<void(EditorState &)> action,
                     std::function<bool(EditorState &)> applicable) {
    ContextMenuItem entry;
    entry.nameGetter = [l10n, name] { return (l10n().*name)(); };
    entry.onPressed = [action](EditorState &state) {
      runBlockAction("a table command", [&] { action(state); });
    };
    entry.isApplicable = std::move(applicable);
    return entry;
  };
  auto inTable = [](EditorState &state) { return inMarlTable(state); };
  // Looks up the cell when the entry is pressed, not when the menu is built. Without a table
  // around the selection the action does nothing.
  auto withContext = [](std::function<void(EditorState &, const MarlCellContext &)> f) {
    return [f](EditorState &state) {
      if (const std::optional<MarlCellContext> context = marlCellContext(state)) f(state, *context);
    };
  };
  auto replaceWith = [withContext](std::function<NodePtr(const MarlCellContext &)> edit) {
    return withContext([edit](EditorState &state, const MarlCellContext &c) { replaceMarlTable(state, c.table, edit(c)); });
  };
  return {
      item(&AppLocalizations::tblRowAbove, replaceWith([](const MarlCellContext &c) { return marlTableInsertRow(*c.table, c.row); }),
           inTable),
      item(&AppLocalizations::tblRowBelow,
           replaceWith([](const MarlCellContext &c) { return marlTableInsertRow(*c.table, c.row + c.rowSpan); }), inTable),
      item(&AppLocalizations::tblRowDelete, replaceWith([](const MarlCellContext &c) { return marlTableDeleteRow(c.table, c.row); }),
           inTable),
      item(&AppLocalizations::tblColLeft,
           replaceWith([](const MarlCellContext &c) { return marlTableInsertColumn(*c.table, c.col); }), inTable),
      item(&AppLocalizations::tblColRight,
           replaceWith([](const MarlCellContext &c) { return marlTableInsertColumn(*c.table, c.col + c.colSpan); }), inTable),
      item(&AppLocalizations::tblColDelete,
           replaceWith([](const MarlCellContext &c) { return marlTableDeleteColumn(c.table, c.col); }), inTable),
      item(&AppLocalizations::tblMergeRight,
           replaceWith([](const MarlCellContext &c) {
             // The second corner is the first column past the cell: a cell at column 1 with a span
             // of 2 is merged with column 3.
             return marlTableMergeCells(*c.table, c.row, c.col, c.row, c.col + c.colSpan);
           }),
           [](EditorState &state) {
             const std::optional<MarlCellContext> c = marlCellContext(state);
             // Offered while a column is left to the right. For column 1 and span 2, a table of
             // four columns passes (3 < 4) and one of three does not.
             return c && qint64(c->col) + c->colSpan < marlAttrInt(*c->table, MarlTableKeys::colsLen, 1);
           }),
      item(&AppLocalizations::tblMergeDown,
           replaceWith([](const MarlCellContext &c) {
             // As for merging right, with the first row below the cell as the second corner.
             return marlTableMergeCells(*c.table, c.row, c.col, c.row + c.rowSpan, c.col);
           }),
           [](EditorState &state) {
             const std::optional<MarlCellContext> c = marlCellContext(state);
             return c && qint64(c->row) + c->rowSpan < marlAttrInt(*c->table, MarlTableKeys::rowsLen, 1);
           }),
      item(&AppLocalizations::tblSplitCell, [](EditorState &state) { splitMarlCellAtCursor(state); },
           [](EditorState &state) {
             const std::optional<MarlCellContext> c = marlCellContext(state);
             // Only a cell that spans more than one row or column can be split.
             return c && (c->rowSpan >= 2 || c->colSpan >= 2);
           }),
      item(&AppLocalizations::tblCellColor, [](EditorState &state) { pickMarlCellColor(state); }, inTable),
  };
}

// Moves the caret to the next or previous cell in reading order. The result says whether the key
// was used: false outside a table, true inside one even when the caret has nowhere to go, so that
// Tab at the last cell isn't passed on to other handlers.
bool marlTableTabNavigate(EditorState &editorState, bool forward) {
  using namespace detail_marl_table_commands;
  const std::optional<Selection> &selection = editorState.selection();
  if (!selection) return false;
  const NodePtr cell = enclosingCell(blockAtSelectionStart(editorState));
  if (!cell || !isTable(cell->parent())) return false;
  QList<NodePtr> cells;
  for (const NodePtr &c : cell->parent()->children()) {
    // Covered cells are hidden under a merged one and are skipped as stops.
    if (c->attributes().value(MarlTableCellKeys::covered, Json(false)) != Json(true)) cells << c;
  }
  // Sorted by row and then column, because the order of the child nodes need not be the reading
  // order. Cells with equal positions keep their child order.
  std::stable_sort(cells.begin(), cells.end(), [](const NodePtr &a, const NodePtr &b) {
    const int ra = marlAttrInt(*a, MarlTableCellKeys::row, 0), rb = marlAttrInt(*b, MarlTableCellKeys::row, 0);
    if (ra != rb) return ra < rb;
    return marlAttrInt(*a, MarlTableCellKeys::col, 0) < marlAttrInt(*b, MarlTableCellKeys::col, 0);
  });
  const qsizetype index = cells.indexOf(cell);
  // The caret's cell is missing from the list when it is itself covered. The key still counts as
  // used.
  if (index < 0) return true;
  const qsizetype target = index + (forward ? 1 : -1);
  if (target < 0 || target >= cells.size()) return true;
  const NodePtr block = cells[target]->childAtIndexOrNull(0);
  if (!block) return true;
  int offset = 0;
  // Going back puts the caret at the end of the first block's text, going forward at its start. A
  // block without readable text gets offset 0.
  if (!forward) {
    try {
      if (const std::optional<Delta> delta = block->delta()) offset = int(delta->length());
    } catch (const TypeError &) {
    }
  }
  editorState.updateSelectionWithReason(Selection::collapsed(Position(block->path(), offset)),
                                        SelectionUpdateReason::uiEvent);
  return true;
}

// Created at the first call and shared by later callers. Outside a table it reports the key as
// ignored, leaving Tab to other handlers.
const CommandShortcutEventPtr &marlTableTabCommand() {
  static const CommandShortcutEventPtr event = std::make_shared<CommandShortcutEvent>(
      QStringLiteral("marl_table next cell"), QStringLiteral("tab"), [] { return QStringLiteral("Volgende tabelcel"); },
      [](EditorState &state) { return marlTableTabNavigate(state, true) ? KeyEventResult::handled : KeyEventResult::ignored; });
  return event;
}

const CommandShortcutEventPtr &marlTableShiftTabCommand() {
  static const CommandShortcutEventPtr event = std::make_shared<CommandShortcutEvent>(
      QStringLiteral("marl_table previous cell"), QStringLiteral("shift+tab"),
      [] { return QStringLiteral("Vorige tabelcel"); },
      [](EditorState &state) { return marlTableTabNavigate(state, false) ? KeyEventResult::handled : KeyEventResult::ignored; });
  return event;
}

// Adds a new line for a caret in a block directly under a cell. A range selection, or a block
// nested deeper in the cell, is ignored here and left to other handlers.
const CommandShortcutEventPtr &marlTableEnterCommand() {
  static const CommandShortcutEventPtr event = std::make_shared<CommandShortcutEvent>(
      QStringLiteral("marl_table new line in cell"), QStringLiteral("enter"),
      [] { return QStringLiteral("Nieuwe regel in tabelcel"); },
      [](EditorState &state) {
        const std::optional<Selection> &selection = state.selection();
        if (!selection || !selection->isCollapsed()) return KeyEventResult::ignored;
        const NodePtr block = state.getNodeAtPath(selection->start().path());
        if (!block || !block->parent() || !detail_marl_table_commands::isCell(*block->parent()))
          return KeyEventResult::ignored;
        TextTransforms::insertNewLine(state, selection->start());
        return KeyEventResult::handled;
      });
  return event;
}

// Puts an empty table after the block at the start of the selection, or in its place when that
// block is an empty paragraph, and moves the caret into the first cell.
void insertMarlTableAfterSelection(EditorState &editorState) {
  const std::optional<Selection> &selection = editorState.selection();
  if (!selection) return;
  const Path path = selection->start().path();
  const NodePtr block = editorState.getNodeAtPath(path);
  // An empty path is the document's root, which has no place after it.
  if (!block || path.isEmpty()) return;
  const NodePtr table = marlEmptyTable();
  Transaction transaction = editorState.transaction();
  bool emptyParagraph = false;
  // A paragraph with child blocks is kept, because deleting it would take them along.
  if (block->type() == QLatin1String("paragraph") && !block->hasChildren()) {
    try {
      const std::optional<Delta> delta = block->delta();
      // A paragraph with no text at all counts as empty. When reading the text throws, the flag
      // stays false and the paragraph is kept.
      emptyParagraph = !delta || delta->isEmpty();
    } catch (const TypeError &) {
    }
  }
  Path tablePath = path.next();
  if (emptyParagraph) {
    transaction.insertNode(path, table, false);
    transaction.deleteNode(block);
    tablePath = path;
  } else {
    transaction.insertNode(tablePath, table, false);
  }
  // Points at the first block of the first cell. From an empty paragraph at [4] the caret goes to
  // [4, 0, 0]; from one with text the table lands at [5] and the caret at [5, 0, 0].
  transaction.selectionAfter = Selection::collapsed(Position(tablePath.child(0).child(0), 0));
  editorState.apply(std::move(transaction));
}
