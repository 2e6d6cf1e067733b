#pragma once
// The numbered item: a label whose number follows from the run of numbered siblings before it
// (the run's first item may give a start "number") and whose style follows the depth among
// numbered items: 1. 2. 3., then a. b. c., then I. II. III., then digits again.
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"

class NumberedListBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit NumberedListBlockComponentBuilder(BlockComponentConfiguration configuration = {});
  BlockViewPtr build(const BlockComponentContext &context) override;
};

namespace NumberedListIconBuilder {
// Ancestors of type "numbered_list", all the way up.
int indexInRootLevel(const Node &node);
// The item's number from its run of numbered siblings.
int indexInSameLevel(const Node &node);
// Bijective base-26 lower-case letters; empty below 1.
QString latin(int n);
// Capital Roman numerals for 1..3999; decimal digits otherwise.
QString roman(int n);
// The label text, "." included.
QString levelString(const Node &node);
}  // namespace NumberedListIconBuilder

class NumberedListBlockComponentWidget : public TextBlockComponentView {
 public:
  NumberedListBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                                   bool showActions = false);

 protected:
  std::optional<QSizeF> leadingContentSize() const override;
  void paintLeading(QPainter &painter, const QRectF &box) const override;

 private:
  QTextCharFormat _labelFormat() const;
};
