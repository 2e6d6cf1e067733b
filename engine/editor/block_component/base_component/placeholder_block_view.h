#pragma once
// What the renderer shows for a node that no builder can show: a 30-pixel-high box with the text
// "placeholder" centred. It keeps the document readable around a broken or unknown block.
#include "engine/editor/block_component/base_component/block_view.h"

class PlaceholderBlockView : public BlockView {
 public:
  static constexpr qreal fixedHeight = 30;
  using BlockView::BlockView;
  void paint(QPainter &painter, const QRectF &dirty) override;

 protected:
  qreal performLayout(qreal width) override { return fixedHeight; }
};
