/*
 * Lays out a block's content to the right of an action view and an optional trailing view, and
 * passes pointer events on to the action view. Layout has to come first: it builds both views and
 * sets the action size, the content offset and the hidden flag that painting and hit testing read.
 * The hovering and dragging flags together gate both the painting of the action view and its taps.
 */
#include "engine/editor/block_component/base_component/block_action_wrapper.h"

#include <QPainter>
#include <algorithm>

#include "engine/editor/block_component/base_component/block_view_context.h"

BlockComponentActionWrapper::BlockComponentActionWrapper(const BlockComponentContext &context, BlockViewPtr content,
                                                         const BlockComponentBuilder &builder)
    : BlockView(context.node, context.viewContext, Unregistered{}),
      _blockContext(context),
      _content(std::move(content)),
      _builder(builder) {
  // The back link lets the renderer get from the registered content view to this wrapper.
  setWrappedView(*_content, this);
  placeChild(*_content, QPointF());
}

BlockComponentActionWrapper::~BlockComponentActionWrapper() {
  // The content is shared and may by now be linked to another wrapper, so the link is cleared only
  // while it still points here.
  if (_content->actionWrapper() == this) setWrappedView(*_content, nullptr);
  releaseChild(*_content);
}

void BlockComponentActionWrapper::_ensureActionViews() {
  const bool show = _builder.showActions && _builder.showActions(*node());
  // Asked again on every layout of a visible block, so a changed answer builds or drops the views.
  // Views that already exist are kept along with their state.
  if (!show) {
    _action.reset();
    _trailing.reset();
    return;
  }
  if (!_action && _builder.actionBuilder) _action = _builder.actionBuilder(_blockContext, *this);
  if (!_trailing && _builder.actionTrailingBuilder) _trailing = _builder.actionTrailingBuilder(_blockContext, *this);
}

qreal BlockComponentActionWrapper::performLayout(qreal width) {
  const BlockViewContext *context = this->context();
  _hidden = context && context->blockVisible && !context->blockVisible(*node());
  if (_hidden) {
    // Folded away: the block's own view keeps its last layout and is asked nothing.
    placeChild(*_content, QPointF(_contentLeft, 0));
    return 0;
  }
  _ensureActionViews();
  _actionSize = _action ? _action->layout() : QSizeF();
  const qreal trailing = _trailing ? _trailing->layout().width() : 0;
  _contentLeft = _actionSize.width() + trailing;
  // With a 40 wide action view and a 10 wide trailing view, a width of 300 leaves 250 for the
  // content, which starts at 50. If the two views use up the width, the content is still laid out
  // at 1.
  const qreal height = _content->ensureLayout(std::max<qreal>(1, width - _contentLeft));
  placeChild(*_content, QPointF(_contentLeft, 0));
  // An action view taller than a short block sets the height; the trailing view's height does not
  // count.
  return std::max(height, _actionSize.height());
}

void BlockComponentActionWrapper::paint(QPainter &painter, const QRectF &dirty) {
  if (_hidden) return;
  paintChild(painter, *_content, dirty);
  if (_trailing) {
    painter.save();
    painter.translate(_actionSize.width(), 0);
    _trailing->paint(painter);
    painter.restore();
  }
  // A running drag keeps the action view painted after the pointer has left the block.
  if (_action && (_hovering || _dragging)) {
    painter.save();
    _action->paint(painter);
    painter.restore();
  }
  if (BlockViewContext *context = this->context(); context && context->paintBlockDecoration) {
    painter.save();
    context->paintBlockDecoration(painter, *this);
    painter.restore();
  }
}

bool BlockComponentActionWrapper::_inActionArea(const QPointF &local) const {
  // The action area starts at the wrapper's origin, so local points reach the action view without
  // translation.
  return _action && (_hovering || _dragging) && QRectF(QPointF(0, 0), _actionSize).contains(local);
}

bool BlockComponentActionWrapper::handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) {
  return _inActionArea(local) && _action->handleTap(local, modifiers);
}

std::optional<Qt::CursorShape> BlockComponentActionWrapper::cursorShapeAt(const QPointF &local) const {
  if (_inActionArea(local)) return _action->cursorShapeAt(local);
  return std::nullopt;
}

QString BlockComponentActionWrapper::toolTipAt(const QPointF &local) const {
  return _inActionArea(local) ? _action->toolTipAt(local) : QString();
}

void BlockComponentActionWrapper::pointerHover(const QPointF &local) {
  if (!_hovering) {
    _hovering = true;
    markNeedsPaint();
  }
  if (_action) {
    _action->pointerHover(local);
    markNeedsPaint();
  }
}

void BlockComponentActionWrapper::pointerExit() {
  if (!_hovering) return;
  _hovering = false;
  if (_action) _action->pointerExit();
  markNeedsPaint();
}

bool BlockComponentActionWrapper::dragStart(const QPointF &local) {
  if (!_inActionArea(local) || !_action->dragStart(local)) return false;
  _dragging = true;
  markNeedsPaint();
  return true;
}

void BlockComponentActionWrapper::dragUpdate(const QPointF &local) {
  if (_dragging && _action) _action->dragUpdate(local);
}

void BlockComponentActionWrapper::dragEnd(const QPointF &local) {
  if (!_dragging) return;
  _dragging = false;
  // A layout during a drag can drop the action view while the dragging flag stays set, hence the
  // null check here and in dragUpdate.
  if (_action) _action->dragEnd(local);
  markNeedsPaint();
}
