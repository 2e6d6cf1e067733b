/*
 * Wraps the engine's editing functions in replaceable callables, so that the text-input handlers
 * reach them through one table. Functions that deliver their result at once are put in a coroutine
 * where the member's type asks for a task. The shared table is filled on first use, and replacing
 * a member changes it for everyone who goes through that table.
 */
#include "engine/editor/editor_component/service/ime/text_input_commands.h"

#include "engine/editor/command/selection_transform.h"
#include "engine/editor/editor_component/service/shortcuts/character/markdown_syntax_shortcuts.h"
#include "engine/editor/editor_component/service/shortcuts/command/deletion_commands.h"

// Builds a new set on each call, so it can also supply the original of a member replaced in the
// shared one.
TextInputCommands engineTextInputCommands() {
  TextInputCommands commands;
  commands.convertToParagraph = [](EditorState &editorState) {
    return convertToParagraphCommand()->execute(editorState);
  };
  commands.backspace = [](EditorState &editorState) { return backspaceCommand()->execute(editorState); };
  commands.deleteSelection = [](EditorState &editorState, const Selection &selection) -> QCoro::Task<bool> {
    co_return SelectionTransform::deleteSelection(editorState, selection);
  };
  commands.checkSingleCharacterFormatShouldBeApplied = [](const QString &character, EditorState &editorState,
                                                          FormatStyleByWrappingWithSingleChar style,
                                                          const Selection &selection) {
    // The result is a pair, of which the member's bool type takes only the first part.
    return ::checkSingleCharacterFormatShouldBeApplied(character, editorState, style, selection).first;
  };
  commands.handleFormatByWrappingWithSingleCharacter =
      [](const QString &character, EditorState &editorState,
         FormatStyleByWrappingWithSingleChar style) -> QCoro::Task<bool> {
    co_return ::handleFormatByWrappingWithSingleCharacter(character, editorState, style);
  };
  return commands;
}

TextInputCommands &textInputCommands() {
  static TextInputCommands commands = engineTextInputCommands();
  return commands;
}
