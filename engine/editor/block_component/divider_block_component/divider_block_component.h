/*
 * Declares a builder that carries the look of the rule and a view that is both the block and its
 * own selectable. The view copies colour and height when it is built.
 */
#pragma once
// The divider: a 1-pixel rule centred in a box, selected only as a whole (offsets 0 and 1).
#include <QColor>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/whole_block_selectable.h"

class DividerBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit DividerBlockComponentBuilder(BlockComponentConfiguration configuration = {}, QColor lineColor = QColor(0x9E, 0x9E, 0x9E),
                                        qreal height = 10);
  // Both values are read at each build, so a change reaches views built afterwards and not those
  // that exist.
  QColor lineColor;
  qreal height;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class DividerBlockComponentWidget : public BlockView, public WholeBlockSelectable {
 public:
  DividerBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                              QColor lineColor, qreal boxHeight, bool showActions = false);

  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }

 protected:
  const BlockView &selectableView() const override { return *this; }
  std::optional<QRectF> containerBox() const override;
  qreal performLayout(qreal width) override;

 private:
  BlockComponentConfiguration _configuration;
  QColor _lineColor;
  qreal _boxHeight;
  // Set by performLayout, in block coordinates with the padding included; empty until the first
  // layout.
  QRectF _paddedBox;
};
