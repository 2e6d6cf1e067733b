#pragma once
// The divider: a 1-pixel rule centred in a box, selected only as a whole (offsets 0 and 1).
#include <QColor>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"

class DividerBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit DividerBlockComponentBuilder(BlockComponentConfiguration configuration = {}, QColor lineColor = Qt::gray,
                                        qreal height = 10);
  QColor lineColor;
  qreal height;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class DividerBlockComponentWidget : public BlockView, public SelectableMixin {
 public:
  DividerBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                              QColor lineColor, qreal boxHeight, bool showActions = false);

  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }

  Position start() const override;
  Position end() const override;
  Position getPositionInOffset(const QPointF &) const override { return end(); }
  Selection getSelectionInRange(const QPointF &, const QPointF &) const override;
  std::optional<QRectF> getCursorRectInPosition(const Position &position, bool shiftWithBaseOffset = false) const override;
  QList<QRectF> getRectsInSelection(const Selection &selection, bool shiftWithBaseOffset = false) const override;
  QPointF localToGlobal(const QPointF &offset, bool shiftWithBaseOffset = false) const override;
  QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;

 protected:
  qreal performLayout(qreal width) override;

 private:
  BlockComponentConfiguration _configuration;
  QColor _lineColor;
  qreal _boxHeight;
  QRectF _paddedBox;
};
