/*
 * Builds quote views and paints their bar. The text and its layout come from
 * TextBlockComponentView; this class supplies only the leading part, whose width is barWidth and
 * whose height comes from the box handed to paintLeading.
 */
#include "engine/editor/block_component/quote_block_component/quote_block_component.h"

#include <QPainter>

#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/util/color_extension.h"

QuoteBlockComponentBuilder::QuoteBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)) {
  validate = [](const Node &node) { return hasDeltaList(node); };
}

BlockViewPtr QuoteBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<QuoteBlockComponentWidget>(context.node, context.viewContext, configuration,
                                                     showActions(*context.node));
}

QuoteBlockComponentWidget::QuoteBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                     BlockComponentConfiguration configuration, bool showActions)
    : TextBlockComponentView(std::move(node), context, std::move(configuration),
                             Traits{false, QString::fromLatin1(QuoteBlockKeys::type)}, showActions) {}

void QuoteBlockComponentWidget::paintLeading(QPainter &painter, const QRectF &box) const {
  // Parsed once, on the first paint, and shared by all quotes; the fallback is the same colour in
  // numbers.
  static const QColor colour = ColorExtension::tryToColor(QStringLiteral("#00BCF0")).value_or(QColor(0x00, 0xBC, 0xF0));
  // The bar is centred across the box and fills its height: in a box from x = 0 to 20 it covers 8
  // to 12.
  const QRectF bar(box.center().x() - barWidth / 2, box.top(), barWidth, box.height());
  painter.fillRect(bar, colour);
}
