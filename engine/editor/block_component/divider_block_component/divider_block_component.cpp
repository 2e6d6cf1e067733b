/*
 * Lays out and paints a thin horizontal rule as a block without text. The builder hands its line
 * colour and box height to each view it makes. Layout stores the padded box, and painting and
 * containerBox both read that stored box, so layout has to come first.
 */
#include "engine/editor/block_component/divider_block_component/divider_block_component.h"

#include <QPainter>

#include "engine/editor/block_component/base_component/block_selection_area.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor_state/editor_state.h"
#include "engine/render/selection/selection_area_painter.h"

DividerBlockComponentBuilder::DividerBlockComponentBuilder(BlockComponentConfiguration configuration, QColor lineColor,
                                                           qreal height)
    : BlockComponentBuilder(std::move(configuration)), lineColor(lineColor), height(height) {
  // Only a node without children passes; the view has no layout or painting for children.
  validate = [](const Node &node) { return !node.hasChildren(); };
}

BlockViewPtr DividerBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<DividerBlockComponentWidget>(context.node, context.viewContext, configuration, lineColor, height,
                                                       showActions(*context.node));
}

DividerBlockComponentWidget::DividerBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                         BlockComponentConfiguration configuration, QColor lineColor,
                                                         qreal boxHeight, bool)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)), _lineColor(lineColor),
      _boxHeight(boxHeight) {}

// The height does not depend on the width: padding of 4 above and below with a box height of 10
// gives 18.
qreal DividerBlockComponentWidget::performLayout(qreal width) {
  const QMarginsF padding = _configuration.padding(*node());
  _paddedBox = QRectF(0, 0, width, padding.top() + _boxHeight + padding.bottom());
  return _paddedBox.height();
}

void DividerBlockComponentWidget::paint(QPainter &painter, const QRectF &) {
  const QMarginsF padding = _configuration.padding(*node());
  EditorState *state = editorState();
  // Highlights go down before the line so that it stays visible on top of them; without an editor
  // state just the line is drawn.
  if (state) {
    const Path path = node()->path();
    BlockSelectionArea::paintRemoteBlockHighlights(painter, *state, path, _paddedBox);
    if (BlockSelectionArea::selectsAtomicBlock(*state, path)) {
      const EditorStyle *style = state->editorStyle().get();
      const QColor colour = style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor;
      paintBlockHighlight(painter, _paddedBox, colour);
    }
  }
  // The middle is taken between the paddings. With a top padding of 4 and a box height of 10, y is
  // 9 and the line covers 8.5 to 9.5.
  const qreal y = padding.top() + _boxHeight / 2;
  painter.fillRect(QRectF(padding.left(), y - 0.5, _paddedBox.width() - padding.left() - padding.right(), 1), _lineColor);
}

std::optional<QRectF> DividerBlockComponentWidget::containerBox() const { return _paddedBox; }
