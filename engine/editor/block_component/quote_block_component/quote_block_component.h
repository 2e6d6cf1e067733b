#pragma once
// The quote: text with a coloured bar at its leading edge, as tall as the text. Its children are
// not shown.
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"

class QuoteBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit QuoteBlockComponentBuilder(BlockComponentConfiguration configuration = {});
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class QuoteBlockComponentWidget : public TextBlockComponentView {
 public:
  static constexpr qreal barWidth = 4;
  QuoteBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                            bool showActions = false);

 protected:
  std::optional<QSizeF> leadingContentSize() const override { return QSizeF(barWidth, 0); }
  bool leadingStretches() const override { return true; }
  void paintLeading(QPainter &painter, const QRectF &box) const override;
};
