#pragma once
// The keyboard commands that move the caret or extend the selection within and across blocks
// without changing the document: the arrows with their word, line and select variants, the moves
// to the start and end of the document, and the keys that scroll (Home, End, Page Up, Page Down).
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
const CommandShortcutEventPtr &moveCursorUpCommand();
const CommandShortcutEventPtr &moveCursorUpSelectCommand();
const CommandShortcutEventPtr &moveCursorDownCommand();
const CommandShortcutEventPtr &moveCursorDownSelectCommand();
const CommandShortcutEventPtr &homeCommand();
const CommandShortcutEventPtr &endCommand();
const CommandShortcutEventPtr &pageUpCommand();
const CommandShortcutEventPtr &pageDownCommand();

// How long the scrolling keys animate.
constexpr int scrollKeyAnimationMs = 150;

const CommandShortcutEvents &arrowLeftKeys();
const CommandShortcutEvents &arrowRightKeys();
const CommandShortcutEvents &arrowUpKeys();
const CommandShortcutEvents &arrowDownKeys();

// Whether the block at the selection's end runs right to left.
bool isRTL(const EditorState &editorState);
