#pragma once
// The retained view of one block: a plain object (not a widget) built by the builder of its
// node's type, alive as long as someone shows it, and registered under its node in the editor's
// BlockViewRegistry. It observes its node: when the node notifies (attributes changed, a child
// was inserted or removed), the view re-reads it (`nodeChanged`) and asks for a new layout; only
// that view and the views it contains are rebuilt.
//
// Geometry. A view takes the full width it is given and answers its height; it paints in its
// own coordinates (origin at its top-left corner). A view with child blocks places them
// (`placeChild`) at offsets inside itself. A view shown at the top (a page item) gets a host from
// whoever shows it: a callback for "my layout/look changed" and its origin in global coordinates
// (the editor viewport's), or none while it is not on screen. A view is mounted when it is laid
// out and its top-level ancestor has an origin; only mounted views answer geometry questions.
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/document/node.h"

struct BlockViewContext;
class EditorState;
class QPainter;
class SelectableMixin;

class BlockView : public std::enable_shared_from_this<BlockView> {
 public:
  // `context` must outlive the view; null only for views outside an editor (tests of one block).
  BlockView(NodePtr node, BlockViewContext *context);
  virtual ~BlockView();
  BlockView(const BlockView &) = delete;
  BlockView &operator=(const BlockView &) = delete;

  const NodePtr &node() const { return _node; }
  BlockViewContext *context() const { return _context; }
  EditorState *editorState() const;

  // --- layout and painting ---
  // Lays the view out for `width` unless its layout for that width is current; returns the height.
  qreal ensureLayout(qreal width);
  bool hasLayout() const { return _layoutWidth >= 0; }
  bool needsLayout() const { return _needsLayout; }
  qreal width() const { return hasLayout() ? _layoutWidth : 0; }
  qreal height() const { return _height; }
  QSizeF size() const { return QSizeF(width(), height()); }
  // Paints the view (and its children) in its own coordinates; `dirty` is in the same coordinates.
  virtual void paint(QPainter &painter, const QRectF &dirty) = 0;
  // The opacity the view paints itself and its children with (the view's own opacity layer). At 0
  // the view is hidden: nothing of it is painted and the hit test passes over it.
  virtual double opacity() const { return 1.0; }
  // The view's content changed size (propagates to the ancestors and the host), or only its look.
  void markNeedsLayout();
  void markNeedsPaint();

  // --- tree and coordinates ---
  BlockView *parentView() const { return _parent; }
  QPointF offsetInParent() const { return _offset; }
  // The views of the child blocks this view shows, in document order.
  virtual QList<BlockView *> childViews() const { return {}; }
  void setHost(std::function<void(bool needsLayout)> onChange, std::function<std::optional<QPointF>()> origin);
  void clearHost();
  // The view's top-left corner in global coordinates; none while not on screen.
  std::optional<QPointF> globalOrigin() const;
  bool isMounted() const { return hasLayout() && globalOrigin().has_value(); }
  // Local <-> global; without an origin the point is taken as if the origin were (0, 0).
  QPointF mapToGlobal(const QPointF &local) const;
  QPointF mapFromGlobal(const QPointF &global) const;
  // Maps a point local to `descendant` into this view's coordinates.
  QPointF mapFromDescendant(const BlockView &descendant, const QPointF &point) const;
  // The view's box in global coordinates; the zero rectangle while not mounted.
  QRectF globalRect() const;
  // The deepest view (this one or a descendant) whose box contains the local point, or null.
  BlockView *viewAt(const QPointF &local);

  // --- behaviour ---
  // The block's selectable contract, when it has one.
  virtual SelectableMixin *selectable() { return nullptr; }
  // The footer of a page: a tap there places no caret.
  virtual bool ignoresSelectionGestures() const { return false; }
  // A primary-button tap at a local point that the block handles itself (a checkbox, a link):
  // true when handled, in which case the selection gestures leave it alone.
  virtual bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) { return false; }
  // The mouse cursor over a local point, when the block wants a particular one.
  virtual std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const { return std::nullopt; }
  // The tooltip of a painted control at a local point (shown after the usual hover wait); empty for none.
  virtual QString toolTipAt(const QPointF &local) const { return {}; }
  // The pointer moves over the view (or a descendant) without a button held; `pointerExit` once it
  // has left. Blocks with hover-revealed controls (resize strips, table handles) use these.
  virtual void pointerHover(const QPointF &local) {}
  virtual void pointerExit() {}
  // A primary-button press that starts the block's own drag (a resize strip, a grid line): true
  // takes the pointer until the release, and no caret is placed.
  virtual bool dragStart(const QPointF &local) { return false; }
  virtual void dragUpdate(const QPointF &local) {}
  virtual void dragEnd(const QPointF &local) {}
  // A sideways wheel scroll of `dx` pixels (positive: towards the right) with the pointer at a
  // local point: true when the block scrolled something of its own (or holds the scroll at an
  // end), in which case the editor does not scroll.
  virtual bool wheelSideways(const QPointF &local, qreal dx) { return false; }

  // The action-area wrapper that shows this view (a builder with an action builder), or null. The
  // wrapper is what the view's parent places; the registry keeps naming this view.
  BlockView *actionWrapper() const { return _actionWrapper; }

 protected:
  // A view that does not enter the registry: a wrapper around the node's own view.
  struct Unregistered {};
  BlockView(NodePtr node, BlockViewContext *context, Unregistered);
  void setWrappedView(BlockView &inner, BlockView *wrapper) { inner._actionWrapper = wrapper; }

  // Lays the view out for `width`; returns its height.
  virtual qreal performLayout(qreal width) = 0;
  // The node notified; the default does nothing more than the new layout that follows.
  virtual void nodeChanged() {}
  // Called from performLayout for every shown child, with its offset inside this view.
  void placeChild(BlockView &child, const QPointF &offset);
  // Called when a child stops being shown by this view.
  void releaseChild(BlockView &child);
  // Paints a shown child at its offset with its opacity (nothing at all at 0); `dirty` is in this
  // view's coordinates.
  void paintChild(QPainter &painter, BlockView &child, const QRectF &dirty);

 private:
  void _onNodeNotified();

  NodePtr _node;
  BlockViewContext *_context;
  int _listener = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  // Other users' selections are drawn by the blocks they reach: any change repaints the view.
  QMetaObject::Connection _remoteSelectionsConnection;
  BlockView *_parent = nullptr;
  BlockView *_actionWrapper = nullptr;
  bool _registered = true;
  QPointF _offset;
  std::function<void(bool)> _hostChanged;
  std::function<std::optional<QPointF>()> _hostOrigin;
  qreal _layoutWidth = -1;
  qreal _height = 0;
  bool _needsLayout = true;
};

using BlockViewPtr = std::shared_ptr<BlockView>;
