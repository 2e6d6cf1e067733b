#pragma once
// The keyboard commands that act on the editor as a whole: undo, redo, select all, leaving the
// editor, and opening the links of the selection.
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

const CommandShortcutEventPtr &undoCommand();
const CommandShortcutEventPtr &redoCommand();
const CommandShortcutEventPtr &selectAllCommand();
const CommandShortcutEventPtr &exitEditingCommand();
const CommandShortcutEventPtr &openInlineLinkCommand();
const CommandShortcutEventPtr &openLinksCommand();
