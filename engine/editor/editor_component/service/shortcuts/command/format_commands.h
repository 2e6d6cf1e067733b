#pragma once
// The keyboard commands that format text and restructure blocks: inline format toggles, the
// highlight toggle, heading and body toggles, the to-do check toggle, indent and outdent.
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

const CommandShortcutEventPtr &toggleBoldCommand();
const CommandShortcutEventPtr &toggleItalicCommand();
const CommandShortcutEventPtr &toggleUnderlineCommand();
const CommandShortcutEventPtr &toggleStrikethroughCommand();
const CommandShortcutEventPtr &toggleCodeCommand();
const CommandShortcutEventPtr &toggleHighlightCommand();
const CommandShortcutEventPtr &toggleH1();
const CommandShortcutEventPtr &toggleH2();
const CommandShortcutEventPtr &toggleH3();
const CommandShortcutEventPtr &toggleBody();
const CommandShortcutEventPtr &toggleTodoListCommand();
const CommandShortcutEventPtr &indentCommand();
const CommandShortcutEventPtr &outdentCommand();

// Bold, italic, underline, strikethrough, code.
const CommandShortcutEvents &toggleMarkdownCommands();
// Heading 1, 2, 3, body.
const CommandShortcutEvents &toggleHeadingCommands();

// The colour the highlight toggle writes (alpha 0x60 over 0xFFCE00).
struct ToggleColorsStyle {
  QString highlightColor;
};
const ToggleColorsStyle &standardToggleColorsStyle();

bool isIndentable(const EditorState &editorState);
bool isOutdentable(const EditorState &editorState);
