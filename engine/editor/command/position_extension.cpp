#include "engine/editor/command/position_extension.h"

#include "engine/editor/command/block_caret.h"
#include "engine/editor_state/editor_state.h"

QString toString(SelectionRange range) {
  return range == SelectionRange::character ? QStringLiteral("SelectionRange.character")
                                            : QStringLiteral("SelectionRange.word");
}

std::optional<Position> moveHorizontal(const Position &position, const EditorState &editorState, bool forward,
                                       SelectionRange range) {
  NodePtr node = editorState.getNodeAtPath(position.path());
  if (!node) return std::nullopt;
  if (forward && position.offset() == 0) {
    NodePtr previous = node->previousSibling();
    if (!previous || !BlockCaret::canHoldCaret(editorState, *previous)) return std::nullopt;
    return BlockCaret::end(*previous);
  }
  if (!forward && BlockCaret::end(*node).offset() <= position.offset()) {
    NodePtr next = node->nextSibling();
    if (!next || !BlockCaret::canHoldCaret(editorState, *next)) return std::nullopt;
    return BlockCaret::start(*next);
  }
  const std::optional<Delta> delta = node->delta();
  if (!delta) return position;
  if (range == SelectionRange::word) {
    const Position probe = forward ? position.copyWith(std::nullopt, delta->prevRunePosition(position.offset())) : position;
    const std::optional<Selection> word = BlockCaret::wordBoundaryInPosition(*node, probe);
    if (!word) return position;
    return forward ? word->start() : word->end();
  }
  return position.copyWith(std::nullopt, forward ? delta->prevRunePosition(position.offset())
                                                 : delta->nextRunePosition(position.offset()));
}
