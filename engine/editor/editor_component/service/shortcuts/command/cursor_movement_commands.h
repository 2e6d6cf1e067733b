#pragma once
// The keyboard commands that move the caret or extend the selection within and across blocks
// without changing the document: arrows left and right with their word and line variants, and the
// moves to the start and end of the document.
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

const CommandShortcutEventPtr &moveCursorLeftCommand();
const CommandShortcutEventPtr &moveCursorToBeginCommand();
const CommandShortcutEventPtr &moveCursorToLeftWordCommand();
const CommandShortcutEventPtr &moveCursorLeftSelectCommand();
const CommandShortcutEventPtr &moveCursorBeginSelectCommand();
const CommandShortcutEventPtr &moveCursorLeftWordSelectCommand();
const CommandShortcutEventPtr &moveCursorRightCommand();
const CommandShortcutEventPtr &moveCursorToEndCommand();
const CommandShortcutEventPtr &moveCursorToRightWordCommand();
const CommandShortcutEventPtr &moveCursorRightSelectCommand();
const CommandShortcutEventPtr &moveCursorEndSelectCommand();
const CommandShortcutEventPtr &moveCursorRightWordSelectCommand();
const CommandShortcutEventPtr &moveCursorTopCommand();
const CommandShortcutEventPtr &moveCursorTopSelectCommand();
const CommandShortcutEventPtr &moveCursorBottomCommand();
const CommandShortcutEventPtr &moveCursorBottomSelectCommand();

const CommandShortcutEvents &arrowLeftKeys();
const CommandShortcutEvents &arrowRightKeys();

// Whether the block at the selection's end runs right to left.
bool isRTL(const EditorState &editorState);
