#pragma once
// The keyboard inside an engine table: Tab and Shift+Tab walk the cells in reading order, the
// arrow keys cross cell borders at the ends of a cell's text, Enter goes to the cell below (or
// leaves the table under its last row) and Backspace never merges a cell into the block before
// it. The list sits early in the standard commands; every command answers ignored when it does
// not apply, so the general commands after it still run.
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

const CommandShortcutEventPtr &enterInTableCell();
const CommandShortcutEventPtr &leftInTableCell();
const CommandShortcutEventPtr &rightInTableCell();
const CommandShortcutEventPtr &upInTableCell();
const CommandShortcutEventPtr &downInTableCell();
const CommandShortcutEventPtr &tabInTableCell();
const CommandShortcutEventPtr &shiftTabInTableCell();
const CommandShortcutEventPtr &backSpaceInTableCell();

// The eight commands in the order above; built once and shared.
const CommandShortcutEvents &tableCommands();
