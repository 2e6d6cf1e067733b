#pragma once
// The hover action area of a block: a row of the action area (the builder's action view, shown
// only while the pointer is over the block), the optional trailing view, and the block's own
// view taking the rest of the width. The action view keeps its size while hidden, so the block
// never moves when the actions appear. The wrapper is what the parent places; the registry keeps
// naming the block's own view, whose selectable contract the wrapper passes on.
#include <memory>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/block_view.h"

class BlockComponentActionWrapper final : public BlockView, public BlockComponentActionState {
 public:
  BlockComponentActionWrapper(const BlockComponentContext &context, BlockViewPtr content,
                              const BlockComponentBuilder &builder);
  ~BlockComponentActionWrapper() override;

  bool hovering() const override { return _hovering; }
  BlockView &content() const { return *_content; }
  // The action view, built on the first layout that shows actions; null otherwise.
  BlockActionView *actionView() const { return _action.get(); }
  // Where the block's own view starts (the width of the action area and the trailing view).
  qreal contentLeft() const { return _contentLeft; }
  bool hidden() const { return _hidden; }

  void paint(QPainter &painter, const QRectF &dirty) override;
  double opacity() const override { return _hidden ? 0.0 : 1.0; }
  QList<BlockView *> childViews() const override { return {_content.get()}; }
  SelectableMixin *selectable() override { return _content->selectable(); }
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  QString toolTipAt(const QPointF &local) const override;
  void pointerHover(const QPointF &local) override;
  void pointerExit() override;
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;

 protected:
  qreal performLayout(qreal width) override;

 private:
  bool _inActionArea(const QPointF &local) const;
  void _ensureActionViews();

  BlockComponentContext _blockContext;
  BlockViewPtr _content;
  const BlockComponentBuilder &_builder;
  std::shared_ptr<BlockActionView> _action;
  std::shared_ptr<BlockActionView> _trailing;
  QSizeF _actionSize;
  qreal _contentLeft = 0;
  bool _hovering = false;
  bool _hidden = false;
  bool _dragging = false;
};
