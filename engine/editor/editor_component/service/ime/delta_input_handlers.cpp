/*
 * Turns a platform text change into an editor transaction, or hands it to a character shortcut or
 * a registered text input command. Inserted and replacing text is offered to the shortcuts first.
 * An edit within one block becomes a transaction carrying the platform's resulting selection,
 * while one across blocks goes through a registered command. The commands sit in a shared table
 * whose entries may be empty, so they are checked before a call. Insertion reads the editor
 * selection again after its awaits, since a shortcut or deletion can have moved it.
 */
#include "engine/editor/editor_component/service/ime/delta_input_handlers.h"

#include "engine/core/document/delta.h"
#include "engine/editor/editor_component/service/ime/text_input_commands.h"
#include "engine/editor/editor_component/service/shortcuts/shortcut_dispatch.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

namespace {

const TesselEditorLogChannel &input() { return TesselEditorLog::input(); }

void logDebug(const QString &prefix, const QString &what) {
  if (input().debugEnabled()) input().debug(prefix + what);
}

// Base and extent keep their order, so a backward selection stays backward.
Selection placeInNode(const Path &path, const TextSelection &selection) {
  return Selection(Position(path, selection.baseOffset), Position(path, selection.extentOffset));
}

// Answers false and leaves the document alone when no command is registered; the insertion code
// therefore looks at the selection again instead of relying on the result.
QCoro::Task<bool> deleteSelection(EditorState &editorState, const Selection &selection) {
  if (auto &command = textInputCommands().deleteSelection) co_return co_await command(editorState, selection);
  co_return false;
}

// The backspace command runs only when convertToParagraph is unregistered or answers ignored;
// another answer from it ends the deletion here.
void runBlockDeletion(EditorState &editorState) {
  const TextInputCommands &commands = textInputCommands();
  KeyEventResult result = KeyEventResult::ignored;
  if (commands.convertToParagraph) result = commands.convertToParagraph(editorState);
  if (result == KeyEventResult::ignored && commands.backspace) commands.backspace(editorState);
}

// Turns a backtick typed right after `text` into the code format, when the editor allows it.
QCoro::Task<bool> checkIfBacktickPressed(EditorState &editorState, const TextEditingDeltaNonTextUpdate &change) {
  // Needs a plain caret with nothing being composed: an open composition or a range selection is
  // left alone.
  if (!change.composing.isCollapsed() || !change.selection.isCollapsed()) co_return false;
  const std::optional<Selection> selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) {
    input().debug(QStringLiteral("selection is null or not collapsed"));
    co_return false;
  }
  const QList<NodePtr> nodes = editorState.getNodesInSelection(*selection);
  NodePtr node = nodes.isEmpty() ? nullptr : nodes.first();
  if (!node) {
    input().debug(QStringLiteral("node is null"));
    co_return false;
  }
  const std::optional<Delta> delta = node->delta();
  const QString plain = delta ? delta->toPlainText() : QString();
  // The start of the last character, or -1 without text. In "ab`" it is 2, and what follows from
  // there is the single backtick looked for.
  const int lastStart = delta && !plain.isEmpty() ? delta->prevRunePosition(int(plain.size())) : -1;
  if (lastStart < 0 || plain.mid(lastStart) != QStringLiteral("`")) {
    input().debug(QStringLiteral("last character is not backtick"));
    co_return false;
  }
  const TextInputCommands &commands = textInputCommands();
  const QString backtick = QStringLiteral("`");
  // The backtick is already in the text, so the check is given the selection moved back by one, to
  // the place where it was typed.
  if (!commands.checkSingleCharacterFormatShouldBeApplied ||
      !commands.checkSingleCharacterFormatShouldBeApplied(backtick, editorState,
                                                          FormatStyleByWrappingWithSingleChar::code,
                                                          selection->shift(-1))) {
    input().debug(QStringLiteral("should not apply format"));
    co_return false;
  }
  // The typed backtick is removed in a transaction of its own before the formatter runs, so that a
  // failed format can be undone separately. In "`ab`", four characters long, this deletes one
  // character at offset 3.
  Transaction transaction = editorState.transaction();
  transaction.deleteText(node, int(plain.size()) - 1, 1);
  editorState.apply(std::move(transaction));

  bool formatted = false;
  if (commands.handleFormatByWrappingWithSingleCharacter)
    formatted = co_await commands.handleFormatByWrappingWithSingleCharacter(backtick, editorState,
                                                                              FormatStyleByWrappingWithSingleChar::code);
  if (formatted) {
    editorState.setSliceUpcomingAttributes(false);
  } else {
    input().debug(QStringLiteral("format failed"));
    // Brings back the backtick removed above.
    editorState.undoManager().undo();
  }
  // True even after a failed format: the text has been edited either way, and the caller then
  // leaves the selection as it is.
  co_return true;
}

}  // namespace

namespace detail_delta_input_handlers {

// `onInsert` from step 2 on. `platformOffsetsStale`: a selection across blocks was deleted before,
// so the platform's offsets count in the text of every block that was selected, not in the one
// block left: only where the caret stands relative to the insertion still holds.
QCoro::Task<> insertTypedTextAtCaret(TextEditingDeltaInsertion insertion, EditorState &editorState,
                                     CharacterShortcutEvents characterShortcutEvents, bool platformOffsetsStale) {
  // Text still being composed may change again, so it does not trigger shortcuts.
  if (insertion.composing.isCollapsed()) {
    const bool handled =
        co_await executeCharacterShortcutEvent(editorState, insertion.textInserted, characterShortcutEvents);
    if (handled) {
      editorState.setSliceUpcomingAttributes(false);
      co_return;
    }
  }
  std::optional<Selection> selection = editorState.selection();
  if (!selection) co_return;
  if (!selection->isCollapsed()) {
    // The paths have to be compared before the deletion, because afterwards the selection no
    // longer shows that it spanned several blocks.
    platformOffsetsStale = platformOffsetsStale || selection->start().path() != selection->end().path();
    co_await deleteSelection(editorState, *selection);
  }

  // The deletion moves the caret or may not have happened at all. Without a collapsed caret there
  // is no single place to insert, so the typed text is dropped.
  selection = editorState.selection();
  if (!selection || !selection->isCollapsed()) co_return;
  selection = selection->normalized();
  NodePtr node = editorState.getNodeAtPath(selection->start().path());
  if (!node) co_return;
  const int caret = selection->start().offset();
  Transaction transaction = editorState.transaction();
  transaction.insertText(node, caret, insertion.textInserted, nullptr, editorState.sliceUpcomingAttributes(),
                         editorState.toggledStyle());
  TextSelection after = insertion.selection;
  // Say the caret is at 2 in the block left, while the platform inserted one character at 7 and
  // has its caret at 8. The shift is -5, and the new caret lands at 3, right behind the character.
  if (platformOffsetsStale) {
    const int shift = caret - insertion.insertionOffset;
    after = TextSelection{after.baseOffset + shift, after.extentOffset + shift};
  }
  transaction.selectionAfter = placeInNode(node->path(), after);
  editorState.apply(std::move(transaction));
}

}  // namespace detail_delta_input_handlers

QCoro::Task<> onInsert(TextEditingDeltaInsertion insertion, EditorState &editorState,
                       CharacterShortcutEvents characterShortcutEvents) {
  logDebug(QStringLiteral("onInsert: "), insertion.toString());
  co_await detail_delta_input_handlers::insertTypedTextAtCaret(std::move(insertion), editorState,
                                                               std::move(characterShortcutEvents), false);
}

// A range inside one text block is deleted directly. A collapsed range with nothing being
// composed, a block without text and a selection across blocks go to the block commands. Backspace
// at the start of a block arrives as such a collapsed range, because only the leading blank was
// deleted.
QCoro::Task<> onDelete(TextEditingDeltaDeletion deletion, EditorState &editorState) {
  logDebug(QStringLiteral("onDelete: "), deletion.toString());
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) co_return;
  if (selection->start().path() == selection->end().path()) {
    NodePtr node = editorState.getNodeAtPath(selection->start().path());
    if (node && node->delta() && (deletion.composing.isValid() || !deletion.deletedRange.isCollapsed())) {
      Transaction transaction = editorState.transaction();
      transaction.deleteText(node, deletion.deletedRange.start, deletion.deletedRange.end - deletion.deletedRange.start);
      transaction.selectionAfter = placeInNode(node->path(), deletion.selection);
      editorState.apply(std::move(transaction));
      co_return;
    }
  }
  runBlockDeletion(editorState);
}

QCoro::Task<> onReplace(TextEditingDeltaReplacement replacement, EditorState &editorState,
                        CharacterShortcutEvents characterShortcutEvents) {
  logDebug(QStringLiteral("onReplace: "), replacement.toString());
  const std::optional<Selection> selection = editorState.selection();
  if (!selection) co_return;
  if (selection->start().path() == selection->end().path()) {
    // The shortcut runs while the replaced text is still in the document; once it has handled the
    // text, the replacement must not be applied as well.
    if (co_await executeCharacterShortcutEvent(editorState, replacement.replacementText, characterShortcutEvents))
      co_return;
    const QList<NodePtr> nodes = editorState.getNodesInSelection(*selection);
    if (nodes.isEmpty() || !nodes.first()) co_return;
    NodePtr node = nodes.first();
    Transaction transaction = editorState.transaction();
    // replaceText takes an offset and a length, so the range 3..5 is passed as 3 and 2.
    transaction.replaceText(node, replacement.replacedRange.start,
                            replacement.replacedRange.end - replacement.replacedRange.start,
                            replacement.replacementText);
    transaction.selectionAfter = placeInNode(node->path(), replacement.selection);
    editorState.apply(std::move(transaction));
    co_return;
  }
  // Across blocks the replaced range fits no single block. The selection is deleted first and the
  // rest is handled as an insertion whose platform offsets are marked stale.
  co_await deleteSelection(editorState, *selection);
  const TextEditingDeltaInsertion insertion = replacement.toInsertion();
  logDebug(QStringLiteral("onInsert: "), insertion.toString());
  co_await detail_delta_input_handlers::insertTypedTextAtCaret(insertion, editorState,
                                                               std::move(characterShortcutEvents), true);
}

QCoro::Task<> onNonTextUpdate(TextEditingDeltaNonTextUpdate nonTextUpdate, EditorState &editorState) {
  logDebug(QStringLiteral("onNonTextUpdate: "), nonTextUpdate.toString());
  const std::optional<Selection> selection = editorState.selection();
  const bool handled = co_await checkIfBacktickPressed(editorState, nonTextUpdate);
  if (handled || !selection) co_return;
  // The platform's selection holds offsets only, so the block comes from the editor selection read
  // before the backtick check.
  editorState.updateSelectionWithReason(
      Selection::collapsed(Position(selection->start().path(), nonTextUpdate.selection.start())));
}

// Only logs the action; the document is not touched.
QCoro::Task<> onPerformAction(TextInputAction action) {
  logDebug(QStringLiteral("onPerformAction: "), toString(action));
  co_return;
}

QCoro::Task<> onFloatingCursorUpdate(RawFloatingCursorPoint point, EditorState &) {
  logDebug(QStringLiteral("onFloatingCursorUpdate: "),
           point.toString() + QStringLiteral(", ") + QStringLiteral("Offset(%1, %2)").arg(point.dx).arg(point.dy));
  co_return;
}

// An insert with null or empty attributes fails without the test being asked, and operations other
// than inserts are skipped.
bool everyAttributes(const Delta &delta, const std::function<bool(const Json &attributes)> &test) {
  for (const TextOperation &op : delta) {
    if (!op.isInsert()) continue;
    const Attributes &attributes = op.attributes();
    if (attributes.is_null() || (attributes.is_object() && attributes.empty())) return false;
    if (!test(Json(attributes))) return false;
  }
  return true;
}
