#pragma once
// Deleting what is selected and moving the collapsed caret. `forward` moves toward the start of the
// document (left in left-to-right text) and `backward` toward its end.
#include <QString>

#include "engine/core/location/selection.h"

class EditorState;

enum class SelectionMoveDirection { forward, backward };
enum class SelectionMoveRange { character, word, line };

QString toString(SelectionMoveDirection direction);
QString toString(SelectionMoveRange range);

namespace SelectionTransform {

// Deletes a range selection in one transaction (joining its first and last block, removing the
// blocks between; inside tables only text is emptied) and leaves the caret at its start. False for
// a caret, which changes nothing.
bool deleteSelection(EditorState &editorState, const Selection &selection);
// Deletes the grapheme cluster before a collapsed caret; false when there is none.
bool deleteBackward(EditorState &editorState);

void moveCursor(EditorState &editorState, SelectionMoveDirection direction,
                SelectionMoveRange range = SelectionMoveRange::character);
inline void moveCursorForward(EditorState &editorState, SelectionMoveRange range = SelectionMoveRange::character) {
  moveCursor(editorState, SelectionMoveDirection::forward, range);
}
inline void moveCursorBackward(EditorState &editorState, SelectionMoveRange range = SelectionMoveRange::character) {
  moveCursor(editorState, SelectionMoveDirection::backward, range);
}

}  // namespace SelectionTransform

// The block types whose nested blocks indent and outdent, in this order.
const QStringList &indentableBlockTypes();
