/*
 * Connects the clipboard keys to the editor: copy writes the selected text, cut goes through
 * `handleCut`, and both paste commands share one handler that inserts plain text. A handler
 * answers `ignored` when there is no selection to work on.
 */
#include "engine/editor/editor_component/service/shortcuts/command/clipboard_commands.h"

#include "engine/editor/clipboard/editor_copy_paste.h"
#include "engine/editor/clipboard/tessel_clipboard.h"
#include "engine/editor/command/text_transforms.h"
#include "engine/editor/editor_component/service/shortcuts/command/make_command.h"
#include "engine/editor_state/editor_state.h"

namespace {

// A collapsed selection is ignored, so a bare caret leaves the clipboard alone. A range without
// text also keeps the old clipboard content, but the key counts as handled.
KeyEventResult copy(EditorState &s) {
  const std::optional<Selection> selection = s.selection();
  if (!selection || selection->isCollapsed()) return KeyEventResult::ignored;
  // Normalized first, since a selection can run backward; the pieces are joined with a line break.
  const QString text = TextTransforms::getTextInSelection(s, selection->normalized()).join(QLatin1Char('\n'));
  if (!text.isEmpty()) TesselClipboard::setData(text);
  return KeyEventResult::handled;
}

// Unlike copy, a collapsed selection is passed on to `handleCut`.
KeyEventResult cut(EditorState &s) {
  if (!s.selection()) return KeyEventResult::ignored;
  handleCut(s);
  return KeyEventResult::handled;
}

// The clipboard is read at once: the platform clipboard answers synchronously, and the whole
// paste is one transaction before the next key is handled.
KeyEventResult paste(EditorState &s) {
  if (!s.selection()) return KeyEventResult::ignored;
  const TesselClipboardData data = TesselClipboard::getData();
  // Missing or empty text changes nothing, yet the key is still used up.
  if (data.text && !data.text->isEmpty()) pastePlainText(s, *data.text);
  return KeyEventResult::handled;
}

}  // namespace

using L = TesselEditorLocalizations;
MARLOWEN_COMMAND(copyCommand, "copy the selected content", "ctrl+c", &L::cmdCopySelection, copy, "cmd+c")
MARLOWEN_COMMAND(cutCommand, "cut the selected content", "ctrl+x", &L::cmdCutSelection, cut, "cmd+x")
MARLOWEN_COMMAND(pasteCommand, "paste the content", "ctrl+v", &L::cmdPasteContent, paste, "cmd+v")
MARLOWEN_COMMAND(pasteTextWithoutFormattingCommand, "paste the content as plain text", "ctrl+shift+v",
                 &L::cmdPasteContentAsPlainText, paste, "cmd+shift+v")

const CommandShortcutEvents &pasteCommands() {
  static const CommandShortcutEvents list{pasteCommand(), pasteTextWithoutFormattingCommand()};
  return list;
}
