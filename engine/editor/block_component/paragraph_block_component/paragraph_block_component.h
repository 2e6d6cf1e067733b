#pragma once
// The paragraph: the default text block. Its placeholder shows only while the selection lies
// inside it (start and end in this block).
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"

class ParagraphBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit ParagraphBlockComponentBuilder(BlockComponentConfiguration configuration = {});
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class ParagraphBlockComponentWidget : public TextBlockComponentView {
 public:
  ParagraphBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                                bool showActions = false);
  bool showPlaceholder() const { return _showPlaceholder; }

 protected:
  QString placeholderText() const override;
  void selectionChanged() override { _onSelectionChange(); }

 private:
  void _onSelectionChange();
  bool _showPlaceholder = false;
};
