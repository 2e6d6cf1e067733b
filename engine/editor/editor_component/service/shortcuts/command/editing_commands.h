#pragma once
// The keyboard commands that act on the editor as a whole: undo, redo, select all, leaving the
// editor, opening the links of the selection and the link menu.
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

const CommandShortcutEventPtr &undoCommand();
const CommandShortcutEventPtr &redoCommand();
const CommandShortcutEventPtr &selectAllCommand();
const CommandShortcutEventPtr &exitEditingCommand();
const CommandShortcutEventPtr &openInlineLinkCommand();
const CommandShortcutEventPtr &openLinksCommand();
const CommandShortcutEventPtr &showLinkMenuCommand();
