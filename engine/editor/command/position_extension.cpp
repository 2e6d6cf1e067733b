#include "engine/editor/command/position_extension.h"

#include <QMarginsF>
#include <algorithm>
#include <cmath>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/command/block_caret.h"
#include "engine/editor/editor_component/service/selection/tessel_selection_service.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"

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

namespace {

// The rectangle a vertical move measures from: the lowest one for a selection that runs forward
// in the document (later wins a tie), the highest one otherwise (earlier wins a tie).
QRectF referenceRect(const QList<QRectF> &rects, bool isBackward) {
  QRectF reference = rects.first();
  for (qsizetype i = 1; i < rects.size(); ++i) {
    const QRectF &rect = rects.at(i);
    if (isBackward ? rect.bottom() >= reference.bottom() : rect.top() < reference.top()) reference = rect;
  }
  return reference;
}

// The block next to `path` in the direction of the move, or its parent when moving up from a
// first child; empty when there is none.
Path neighbourPath(const Path &path, bool upwards) {
  if (path.isEmpty()) return path;
  Path candidate = path;
  candidate.last() = upwards ? std::max(candidate.last() - 1, 0) : candidate.last() + 1;
  if (candidate == path) candidate.removeLast();
  return candidate;
}

}  // namespace

std::optional<Position> moveVertical(const Position &position, EditorState &editorState, bool upwards) {
  NodePtr node = editorState.getNodeAtPath(position.path());
  if (!node) return position;
  SelectableMixin *selectable = NodeExtensions::selectable(*node, editorState);
  if (!NodeExtensions::renderBox(*node, editorState) || !selectable) return position;

  const std::optional<Selection> selection = editorState.selection();
  if (!selection) return std::nullopt;
  const QList<QRectF> rects = editorState.selectionRects();
  if (rects.isEmpty()) return std::nullopt;
  const bool isBackward = selection->isBackward();
  const QRectF reference = referenceRect(rects, isBackward);
  const qreal x = isBackward ? reference.right() : reference.left();
  const qreal y0 = upwards ? reference.top() : reference.bottom();
  const qreal direction = upwards ? -1 : 1;

  EditorViewBridge *view = editorState.service().view;
  BlockComponentBuilder *builder = view ? view->blockComponentBuilder(node->type()) : nullptr;
  if (!builder) return position;
  const QMarginsF padding = builder->configuration.padding(*node);
  const qreal blockHeight = selectable->getBlockRect().height();
  const qreal limit = blockHeight - padding.top() - padding.bottom() - reference.height() + 1;
  // The last step of the probe loop: the loop runs for i = 1, 2, ... while i < limit.
  const int lastStep = limit > 1 ? int(std::ceil(limit)) - 1 : 0;

  TesselSelectionService *service = editorState.selectionService();
  const Position end = selection->end();
  const QRectF blockRect = NodeExtensions::rect(*node, editorState);
  QPointF probe(x, y0);
  if (service) {
    for (int i = 1; i < limit; ++i) {
      probe = QPointF(x, y0 + direction * i);
      const std::optional<Position> found = service->getPositionInOffset(probe);
      if (found && found->offset() >= 0 && *found != position) return found;
      // A point past the block that still hits the block lies beyond every shown block in that
      // direction: every further point hits the same spot, so the rest of the walk finds nothing.
      // On a long block this saves a probe per pixel of its height.
      const bool past = upwards ? probe.y() < blockRect.top() : probe.y() >= blockRect.bottom();
      if (past && found && found->path() == position.path()) {
        probe = QPointF(x, y0 + direction * lastStep);
        break;
      }
    }
  }

  // One more probe past the block's padding and the editor's, never below the block's bottom.
  const std::shared_ptr<const EditorStyle> &style = editorState.editorStyle();
  const qreal editorPadding = style ? style->padding.top() + style->padding.bottom() : 0;
  probe.ry() += upwards ? -(padding.top() + editorPadding) : padding.bottom() + editorPadding;
  probe.setY(std::min(probe.y(), selectable->localToGlobal(QPointF(0, blockHeight)).y()));
  if (service) {
    const std::optional<Position> found = service->getPositionInOffset(probe);
    if (found && found->offset() >= 0 && *found != position) return found;
  }

  const Path candidate = neighbourPath(end.path(), upwards);
  if (!candidate.isEmpty() && candidate != end.path()) {
    NodePtr neighbour = editorState.getNodeAtPath(candidate);
    SelectableMixin *next = neighbour ? NodeExtensions::selectable(*neighbour, editorState) : nullptr;
    if (next) return Position(candidate, std::clamp(end.offset(), next->start().offset(), next->end().offset()));
  }
  const std::optional<Delta> delta = node->delta();
  if (!delta) return position;
  return Position(position.path(), upwards ? 0 : int(delta->length()));
}
