#pragma once
// The application's caret, line and block commands: the caret moves up and down by visual line
// (the lines of a block as the rich text lays them out after soft wrapping) keeping one column
// over a run of presses, Home and End go to the edges of the visual line, Tab and Shift+Tab nest
// and un-nest blocks of every type, and whole blocks are deleted, duplicated and moved with their
// children. Each document change is one transaction and so one undo step.
#include <optional>

#include "engine/core/document/node.h"
#include "engine/core/location/position.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;

// Handlers (editor state -> handled or ignored).
KeyEventResult moveCaretVertical(EditorState &state, bool down, bool select);
KeyEventResult moveCaretToLineEdge(EditorState &state, bool start, bool select);
KeyEventResult indentAnyBlock(EditorState &state);
KeyEventResult outdentAnyBlock(EditorState &state);
KeyEventResult deleteSelectedLines(EditorState &state);
KeyEventResult duplicateSelectedLines(EditorState &state);
KeyEventResult moveSelectedBlocks(EditorState &state, bool up);

// The start or end of the visual line that holds `position`; none while the block is not laid out.
std::optional<Position> visualLineEdgePosition(EditorState &state, const Position &position, bool start);
// The blocks of the normalised selection without those that have another listed block as ancestor.
QList<NodePtr> topLevelSelectedNodes(const EditorState &state);
// Blocks of these types never take children on indent.
bool canHoldChildren(const Node &node);
// Forgets the column kept over a run of vertical moves (the next move aims at the caret again).
void resetStickyCaretColumn();

// The command events, made on first use and shared by every editor.
const CommandShortcutEventPtr &moveCaretUpVisualCommand();
const CommandShortcutEventPtr &moveCaretDownVisualCommand();
const CommandShortcutEventPtr &selectCaretUpVisualCommand();
const CommandShortcutEventPtr &selectCaretDownVisualCommand();
const CommandShortcutEventPtr &moveCursorLineStartCommand();
const CommandShortcutEventPtr &moveCursorLineEndCommand();
const CommandShortcutEventPtr &selectToLineStartCommand();
const CommandShortcutEventPtr &selectToLineEndCommand();
const CommandShortcutEventPtr &indentAnyBlockCommand();
const CommandShortcutEventPtr &outdentAnyBlockCommand();
const CommandShortcutEventPtr &deleteLineCommand();
const CommandShortcutEventPtr &duplicateLineCommand();
const CommandShortcutEventPtr &moveLineUpCommand();
const CommandShortcutEventPtr &moveLineDownCommand();
