#pragma once
// The note editor's keyboard commands and typed-character shortcuts: the engine's standard lists
// with the application's own events in place of the engine's ones (matched by equality or by key),
// the line commands appended, and the typed-character list with the application's slash openers,
// the bracket checkbox and the automatic web links, every shortcut disarmed inside code blocks.
// The numeric keypad's navigation keys run the same command list.
#include <QString>
#include <QStringList>
#include <optional>

#include "engine/editor/editor_component/service/shortcuts/character_shortcut_event.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;

CommandShortcutEvents withRichClipboard(const CommandShortcutEvents &events);
CommandShortcutEvents withBlockIndent(const CommandShortcutEvents &events);
CommandShortcutEvents withLineHomeEnd(const CommandShortcutEvents &events);
CommandShortcutEvents withVisualVerticalCaret(const CommandShortcutEvents &events);
// The page's command list: the replacers in their order over `standard`, then the line commands
// (the page applies the link editor's replacer last).
CommandShortcutEvents noteEditorCommands(const CommandShortcutEvents &standard);

const CharacterShortcutEventPtr &inlineCheckboxOnBrackets();
const CharacterShortcutEventPtr &autoFormatUrlOnSpace();
// The typed-character list of one editor (rich or Markdown note).
CharacterShortcutEvents buildCharacterShortcutEvents(bool markdown);
// The event with its handler answering false inside a code block, so the character is typed.
CharacterShortcutEventPtr literalInCodeBlock(const CharacterShortcutEventPtr &event);
// Whether the caret's block or one of its ancestors is a cell of a spanning table.
bool inMarlCell(const EditorState &state);

// The commands a keypad navigation key stands for, in list order. `numpadKey` is the Qt key the
// keypad reports (a digit or the navigation key it carries without Num Lock); `character` is
// the text the key types.
struct NumpadInput {
  int numpadKey = 0;
  std::optional<QString> character;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;
};
CommandShortcutEvents matchNumpadNav(const NumpadInput &input, const CommandShortcutEvents &commands);
// Runs the matching commands in order until one handles the key.
KeyEventResult handleNumpadNav(const NumpadInput &input, EditorState &state, const CommandShortcutEvents &commands);
