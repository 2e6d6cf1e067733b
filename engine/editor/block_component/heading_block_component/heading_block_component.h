#pragma once
// The heading: six levels drawn larger and bold (32, 28, 24, 18, 18, 18). Its children are not shown.
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"

class HeadingBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit HeadingBlockComponentBuilder(BlockComponentConfiguration configuration = {})
      : BlockComponentBuilder(std::move(configuration)) {}
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class HeadingBlockComponentWidget : public TextBlockComponentView {
 public:
  HeadingBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                              bool showActions = false);
  // The stored "level", 1 when absent or not a whole number.
  int level() const;
  static qreal fontSizeForLevel(int level);
  static QTextCharFormat defaultTextStyle(int level);

 protected:
  TextSpan decorateText(const TextSpan &span) const override;
  TextSpan decoratePlaceholder(const TextSpan &span) const override;
};
