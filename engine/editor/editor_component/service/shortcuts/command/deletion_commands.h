#pragma once
// The keyboard commands that delete: Backspace and Delete (a grapheme cluster, a selection, a
// block, or the joining of blocks at their edges), the word to either side, the text before the
// caret, and turning a list, quote or heading into a paragraph with Backspace at its start.
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

const CommandShortcutEventPtr &convertToParagraphCommand();
const CommandShortcutEventPtr &backspaceCommand();
const CommandShortcutEventPtr &deleteLeftWordCommand();
const CommandShortcutEventPtr &deleteLeftSentenceCommand();
const CommandShortcutEventPtr &deleteCommand();
const CommandShortcutEventPtr &deleteRightWordCommand();

// "bulleted_list", "numbered_list", "todo_list", "quote", "heading".
const QStringList &convertibleBlockTypes();
