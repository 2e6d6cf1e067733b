#pragma once
// The application's heading: the engine's heading node ("level", "delta") drawn in the user's
// heading style of its level, with its child blocks shown indented below the heading line.
#include <functional>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"

using LevelTextStyle = std::function<QTextCharFormat(int level)>;

class HeadingWithChildrenBuilder : public BlockComponentBuilder {
 public:
  HeadingWithChildrenBuilder(BlockComponentConfiguration configuration, LevelTextStyle levelTextStyle);
  LevelTextStyle levelTextStyle;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class HeadingWithChildrenWidget : public TextBlockComponentView {
 public:
  HeadingWithChildrenWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                            LevelTextStyle levelTextStyle, bool showActions = false);
  // "level" as an integer, 1 when absent.
  int level() const;

 protected:
  TextSpan decorateText(const TextSpan &span) const override;
  TextSpan decoratePlaceholder(const TextSpan &span) const override;

 private:
  LevelTextStyle _levelTextStyle;
};
