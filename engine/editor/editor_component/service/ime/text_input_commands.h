#pragma once
// The editing commands that the text-input handlers fall back on: block commands for a deletion
// that is not a text edit, deleting a selection across blocks before typing over it, and the
// backtick wrapping format. They start out as the engine's own commands; a holder may replace a
// member (an emptied one answers "not done", and the handlers then leave the document as it is).
#include <functional>
#include <qcoro/qcorotask.h>

#include "engine/editor/editor_component/service/shortcuts/character/format_style_by_wrapping_with_single_char.h"
#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;
class Selection;

struct TextInputCommands {
  // `convertToParagraphCommand` and `backspaceCommand`, run on the editor state.
  std::function<KeyEventResult(EditorState &)> convertToParagraph;
  std::function<KeyEventResult(EditorState &)> backspace;
  // `SelectionTransform.deleteSelection`.
  std::function<QCoro::Task<bool>(EditorState &, const Selection &)> deleteSelection;
  // `checkSingleCharacterFormatShouldBeApplied`: the record's first field.
  std::function<bool(const QString &character, EditorState &, FormatStyleByWrappingWithSingleChar,
                     const Selection &)>
      checkSingleCharacterFormatShouldBeApplied;
  // `handleFormatByWrappingWithSingleCharacter`.
  std::function<QCoro::Task<bool>(const QString &character, EditorState &, FormatStyleByWrappingWithSingleChar)>
      handleFormatByWrappingWithSingleCharacter;
};

// The process-wide set, holding the engine's commands until a member is replaced.
TextInputCommands &textInputCommands();
// The engine's own commands, which the process-wide set starts with.
TextInputCommands engineTextInputCommands();
