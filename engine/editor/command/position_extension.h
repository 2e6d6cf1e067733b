#pragma once
// The position one character or one word to the side of a position. `forward` goes toward the
// start of the document.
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
