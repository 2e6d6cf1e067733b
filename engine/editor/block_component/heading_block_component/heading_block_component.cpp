/*
 * Builds heading views on top of the common text block view, adding a bold font whose size follows
 * the node's level. The level is read from the node each time text or placeholder is decorated, so
 * no copy of it can go stale.
 */
#include "engine/editor/block_component/heading_block_component/heading_block_component.h"

#include <QFont>

#include "engine/editor/block_component/rich_text/text_span_extensions.h"
#include "engine/editor/block_component/standard_block_keys.h"

BlockViewPtr HeadingBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<HeadingBlockComponentWidget>(context.node, context.viewContext, configuration,
                                                       showActions(*context.node));
}

HeadingBlockComponentWidget::HeadingBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                         BlockComponentConfiguration configuration, bool showActions)
    : TextBlockComponentView(std::move(node), context, std::move(configuration),
                             Traits{false, QString::fromLatin1(HeadingBlockKeys::type)}, showActions) {}

// The value is not limited to a range: a stored 9 comes back as 9 and gets the default size of 18,
// while a stored 2.0 is no integer and gives 1.
int HeadingBlockComponentWidget::level() const {
  const Attributes &a = node()->attributes();
  const auto it = a.find(HeadingBlockKeys::level);
  if (it == a.end() || !it->is_number_integer()) return 1;
  return int(it->get<int64_t>());
}

qreal HeadingBlockComponentWidget::fontSizeForLevel(int level) {
  switch (level) {
    case 1: return 32;
    case 2: return 28;
    case 3: return 24;
    default: return 18;
  }
}

QTextCharFormat HeadingBlockComponentWidget::defaultTextStyle(int level) {
  QTextCharFormat format;
  format.setProperty(QTextFormat::FontPixelSize, int(fontSizeForLevel(level)));
  format.setFontWeight(QFont::Bold);
  return format;
}

TextSpan HeadingBlockComponentWidget::decorateText(const TextSpan &span) const {
  return TextSpanExtensions::updateTextStyle(TextBlockComponentView::decorateText(span), defaultTextStyle(level()));
}

// The order is the reverse of decorateText: the heading style goes on first, and the base class
// then decorates the result.
TextSpan HeadingBlockComponentWidget::decoratePlaceholder(const TextSpan &span) const {
  return TextBlockComponentView::decoratePlaceholder(TextSpanExtensions::updateTextStyle(span, defaultTextStyle(level())));
}
