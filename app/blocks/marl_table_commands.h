#pragma once
// What lets the user work on a spanning table from the editor: the context-menu entries shown
// while the caret is in a cell, the cell colour, splitting a merged cell at the caret, Tab and
// Shift+Tab between cells, Enter inside a cell and inserting a new table. Each structural command
// computes a new table with an edit and puts it in place of the old one in one transaction.
#include <QList>
#include <functional>
#include <optional>

#include "engine/core/document/node.h"
#include "engine/editor/context_menu/context_menu_item.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class AppLocalizations;
class EditorState;

// The cell that holds the start of the selection, read from its attributes, and its table.
struct MarlCellContext {
  int col = 0;
  int colSpan = 1;
  int row = 0;
  int rowSpan = 1;
  NodePtr table;
};

// None without a selection, without a cell around the block at the selection's start, or when
// that cell's parent is no spanning table.
std::optional<MarlCellContext> marlCellContext(const EditorState &editorState);
// The nearest "marl_table_cell" that encloses (or is) the block at the start of the selection.
NodePtr marlCellNode(const EditorState &editorState);
bool inMarlTable(const EditorState &editorState);

// Puts `next` in place of `table` in one transaction. The selection stays where it was, unless its
// place no longer exists in the new table (the row or column that held it was removed): then it
// goes to the start of the cell that now covers the old cell's clamped position.
void replaceMarlTable(EditorState &editorState, const NodePtr &table, const NodePtr &next);
// Runs `edit` on the table of the cell context (nothing without one) and replaces the table.
void actOnMarlTable(EditorState &editorState, const std::function<NodePtr(const NodePtr &table, int row, int col)> &edit);

// Splits the merged cell that holds the caret; at a collapsed caret the blocks after it move to
// the next cell.
void splitMarlCellAtCursor(EditorState &editorState);

// Shows the colour picker for the cell at the caret (after the current frame) and stores the choice.
void pickMarlCellColor(EditorState &editorState);
// Shows the colour picker for `cell` of a spanning table and stores the choice in its "bgColor".
void pickMarlCellColorOf(EditorState &editorState, const NodePtr &cell);

// The ten context-menu entries, named through `l10n` each time the menu shows.
QList<ContextMenuItem> marlTableMenuItems(std::function<const AppLocalizations &()> l10n);

// Tab (forward) or Shift+Tab inside a spanning table: true when the key is consumed.
bool marlTableTabNavigate(EditorState &editorState, bool forward);
// The Tab and Shift+Tab commands that try the table first (ignored outside a table).
const CommandShortcutEventPtr &marlTableTabCommand();
const CommandShortcutEventPtr &marlTableShiftTabCommand();
// Enter in a block directly inside a cell makes a new block in the same cell.
const CommandShortcutEventPtr &marlTableEnterCommand();

// A new 3 x 3 table after the block at the selection's start (in place of an empty paragraph),
// with the caret in its first cell.
void insertMarlTableAfterSelection(EditorState &editorState);
