#pragma once
// Copy, cut, paste and paste as plain text. The engine's clipboard carries plain text only.
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

const CommandShortcutEventPtr &copyCommand();
const CommandShortcutEventPtr &cutCommand();
const CommandShortcutEventPtr &pasteCommand();
const CommandShortcutEventPtr &pasteTextWithoutFormattingCommand();
// Paste, then paste as plain text.
const CommandShortcutEvents &pasteCommands();
