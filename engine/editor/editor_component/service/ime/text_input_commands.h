#pragma once
// The editing commands that the text-input handlers fall back on: block commands for a deletion
// that is not a text edit, deleting a selection across blocks before typing over it, and the
// backtick wrapping format. The editing commands install them; until they do, each answers "not
// done" (ignored or false) and the handlers leave the document as it is.
#include <functional>
#include <qcoro/qcorotask.h>

#include "engine/editor/editor_component/service/shortcuts/command_shortcut_event.h"

class EditorState;
class Selection;

enum class FormatStyleByWrappingWithSingleChar { code, italic, strikethrough };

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

// The process-wide set; replace members to install commands.
TextInputCommands &textInputCommands();
