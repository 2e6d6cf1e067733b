#pragma once
// What the caret commands ask of a block: can it hold the caret, where are its first and last
// positions, which word lies at a position, which way does its text run. The answers come from
// the document: a block's positions run from offset 0 to its text length (0 without text) and
// words are the text's word boundaries. The editor view answers the same questions from the laid
// out block once it is mounted; these are the answers for a block that is not on screen.
#include <QString>
#include <optional>
#include <utility>

#include "engine/core/document/node.h"
#include "engine/core/location/position.h"
#include "engine/core/location/selection.h"

class EditorState;

namespace BlockCaret {

// True when the block type can hold a caret: through the view's registered builder when an editor
// view is attached, otherwise every block but the page and the table frame and its cells.
bool canHoldCaret(const EditorState &editorState, const Node &node);

// The last block below `node`, in document order, that can hold the caret; null when none can.
NodePtr lastCaretBlock(const Node &node, const EditorState &editorState);

Position start(const Node &node);
Position end(const Node &node);

// The selection covering the word (or the run of blanks or the punctuation mark) at a position;
// none for a block without text.
std::optional<Selection> wordBoundaryInPosition(const Node &node, const Position &position);

// Whether the block's text runs right to left ("textDirection" "rtl").
bool isRightToLeft(const Node &node);

}  // namespace BlockCaret

// The boundaries [start, end) of the word segment of the text that holds `offset` (at the end of
// the text, the last segment); (0, 0) for an empty text.
std::pair<int, int> wordBoundaryAt(const QString &text, int offset);
