/*
 * Holds the part of a block view that does not depend on the block's type: its ties to node and
 * registry, its cached layout and its place in the view tree. A node notification goes through
 * nodeChanged to markNeedsLayout, which climbs the parent links to the host; the next ensureLayout
 * then calls performLayout, where children are placed. Painting and hit testing go down the tree
 * by subtracting offsets, while global coordinates add them on the way up.
 */
#include "engine/editor/block_component/base_component/block_view.h"

#include <QPainter>
#include <cmath>

#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"

BlockView::BlockView(NodePtr node, BlockViewContext *context) : BlockView(std::move(node), context, Unregistered{}) {
  _registered = true;
  // Entered only after the delegated constructor has finished, which sets _registered to false for
  // wrappers; a wrapper therefore never replaces the entry of the view it wraps.
  if (_context && _context->registry) _context->registry->add(*_node, this);
}

BlockView::BlockView(NodePtr node, BlockViewContext *context, Unregistered) : _node(std::move(node)), _context(context) {
  _registered = false;
  // The node copies its listener list before calling it, so a listener may outlive its view
  // by one notification: the weak flag keeps that call harmless.
  std::weak_ptr<bool> alive = _alive;
  _listener = _node->addListener([this, alive] {
    if (alive.lock()) _onNodeNotified();
  });
  // The connection has no receiver object that would end it with the view, so the handle is kept
  // for the destructor.
  if (EditorState *state = editorState())
    _remoteSelectionsConnection =
        QObject::connect(state, &EditorState::remoteSelectionsChanged, [this] { markNeedsPaint(); });
}

BlockView::~BlockView() {
  QObject::disconnect(_remoteSelectionsConnection);
  // Expiring the flag turns a notification already under way into a no-op. The node is still held
  // by _node here, so the two calls below may use it.
  _alive.reset();
  _node->removeListener(_listener);
  if (_registered && _context && _context->registry) _context->registry->remove(*_node, this);
}

EditorState *BlockView::editorState() const { return _context ? _context->editorState : nullptr; }

void BlockView::_onNodeNotified() {
  const TesselEditorLogChannel &log = TesselEditorLog::editor();
  if (log.debugEnabled()) log.debug(QStringLiteral("node is rebuilding...: type: ") + _node->type() + QStringLiteral(" "));
  // The view rereads its node before asking for layout, so a host that reacts at once already
  // finds the new state.
  nodeChanged();
  markNeedsLayout();
}

qreal BlockView::ensureLayout(qreal width) {
  // The stored width starts at -1, so a first call with a normal width lays out; asking for 600
  // twice in a row runs performLayout once.
  if (_needsLayout || width != _layoutWidth) {
    const qreal h = performLayout(width);
    // A NaN, infinite or negative height becomes 0, which keeps it out of the parent's offsets.
    _height = std::isfinite(h) && h > 0 ? h : 0;
    _layoutWidth = width;
    _needsLayout = false;
  }
  return _height;
}

void BlockView::markNeedsLayout() {
  // Walk up even when this view is already marked: an ancestor may have been laid out since.
  _needsLayout = true;
  // Only the topmost view reaches its host: true asks for layout, false (in markNeedsPaint) for a
  // repaint. Without parent or host the request ends here.
  if (_parent) _parent->markNeedsLayout();
  else if (_hostChanged) _hostChanged(true);
}

void BlockView::markNeedsPaint() {
  if (_parent) _parent->markNeedsPaint();
  else if (_hostChanged) _hostChanged(false);
}

void BlockView::paintChild(QPainter &painter, BlockView &child, const QRectF &dirty) {
  const double childOpacity = child.opacity();
  if (childOpacity <= 0) return;
  const QRectF box(child.offsetInParent(), child.size());
  // The box must overlap the dirty area; a child of zero height never does and is skipped.
  if (!box.intersects(dirty)) return;
  painter.save();
  painter.translate(child.offsetInParent());
  // setOpacity replaces the painter's value, so it is multiplied to nest: a child at 0.5 inside a
  // parent at 0.5 is drawn at 0.25.
  if (childOpacity < 1) painter.setOpacity(painter.opacity() * childOpacity);
  // The dirty area moves into the child's coordinates: for a child at y 40, a dirty top of 50
  // becomes 10.
  child.paint(painter, dirty.translated(-child.offsetInParent()));
  painter.restore();
}

void BlockView::setHost(std::function<void(bool)> onChange, std::function<std::optional<QPointF>()> origin) {
  _hostChanged = std::move(onChange);
  _hostOrigin = std::move(origin);
}

void BlockView::clearHost() {
  _hostChanged = nullptr;
  _hostOrigin = nullptr;
}

std::optional<QPointF> BlockView::globalOrigin() const {
  // A parent takes precedence over a host of the view's own. With a host origin of (10, 20), a
  // child at (0, 30) answers (10, 50).
  if (_parent) {
    const auto parentOrigin = _parent->globalOrigin();
    if (!parentOrigin) return std::nullopt;
    return *parentOrigin + _offset;
  }
  if (!_hostOrigin) return std::nullopt;
  return _hostOrigin();
}

QPointF BlockView::mapToGlobal(const QPointF &local) const { return local + globalOrigin().value_or(QPointF()); }

QPointF BlockView::mapFromGlobal(const QPointF &global) const { return global - globalOrigin().value_or(QPointF()); }

QPointF BlockView::mapFromDescendant(const BlockView &descendant, const QPointF &point) const {
  QPointF p = point;
  // The descendant must lie below this view; otherwise the walk adds up offsets to the top of the
  // tree.
  for (const BlockView *v = &descendant; v && v != this; v = v->_parent) p += v->_offset;
  return p;
}

QRectF BlockView::globalRect() const {
  if (!hasLayout()) return QRectF();
  const auto origin = globalOrigin();
  if (!origin) return QRectF();
  return QRectF(*origin, size());
}

BlockView *BlockView::viewAt(const QPointF &local) {
  // The right and bottom edges are excluded, so a point on the border of two stacked blocks
  // belongs to the lower one only.
  if (local.x() < 0 || local.y() < 0 || local.x() >= width() || local.y() >= height()) return nullptr;
  for (BlockView *child : childViews()) {
    // A child placed by another view, such as a wrapper, has an offset relative to that view,
    // which would be wrong here.
    if (child->_parent != this) continue;
    if (BlockView *hit = child->viewAt(local - child->_offset)) return hit;
  }
  return this;
}

void BlockView::placeChild(BlockView &child, const QPointF &offset) {
  child._parent = this;
  child._offset = offset;
}

void BlockView::releaseChild(BlockView &child) {
  // The child may already have been placed by another view; that newer link must survive a late
  // release.
  if (child._parent == this) child._parent = nullptr;
}
