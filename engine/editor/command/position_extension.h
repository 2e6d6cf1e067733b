#pragma once
// The position one character or one word to the side of a position (`forward` goes toward the
// start of the document), and the position one visual line above or below it.
#include <QString>
#include <optional>

#include "engine/core/location/position.h"

class EditorState;

enum class SelectionRange { character, word };
QString toString(SelectionRange range);

// None when no block is at the position, or when the move would leave the block toward a missing
// or caret-less sibling. At the edge of a block the answer lies in the sibling block.
std::optional<Position> moveHorizontal(const Position &position, const EditorState &editorState, bool forward = true,
                                       SelectionRange range = SelectionRange::character);

// The position one visual line above (`upwards`) or below the caret, found by probing the laid
// out blocks under the current selection's rectangle: P itself when P's block is not laid out,
// none when the selection has no rectangle. On the first or last line it falls back to the
// neighbouring block at the same offset, then to the start or end of P's own text.
std::optional<Position> moveVertical(const Position &position, EditorState &editorState, bool upwards = true);
