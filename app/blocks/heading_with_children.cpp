/*
 * Draws a heading block as ordinary text restyled by a callback that maps a heading level to a
 * character format. The builder holds the callback and hands a copy to each view it builds. The
 * view reads the level from its node whenever text or placeholder is decorated, so a changed level
 * shows at the next decoration.
 */
#include "app/blocks/heading_with_children.h"

#include <QColor>

#include "engine/editor/block_component/rich_text/text_span_extensions.h"

HeadingWithChildrenBuilder::HeadingWithChildrenBuilder(BlockComponentConfiguration configuration,
                                                       LevelTextStyle levelTextStyle)
    : BlockComponentBuilder(std::move(configuration)), levelTextStyle(std::move(levelTextStyle)) {}

BlockViewPtr HeadingWithChildrenBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<HeadingWithChildrenWidget>(context.node, context.viewContext, configuration, levelTextStyle,
                                                     showActions(*context.node));
}

HeadingWithChildrenWidget::HeadingWithChildrenWidget(NodePtr node, BlockViewContext *context,
                                                     BlockComponentConfiguration configuration,
                                                     LevelTextStyle levelTextStyle, bool showActions)
    : TextBlockComponentView(std::move(node), context, std::move(configuration),
                             Traits{true, QStringLiteral("heading")}, showActions),
      _levelTextStyle(std::move(levelTextStyle)) {}

// A level stored as a string or as 2.0 counts as absent and gives 1. An integer is passed on
// unclamped, so the style callback must cope with 0 or 9.
int HeadingWithChildrenWidget::level() const {
  const Attributes &a = node()->attributes();
  const auto it = a.find("level");
  if (it == a.end() || !it->is_number_integer()) return 1;
  return int(it->get<int64_t>());
}

TextSpan HeadingWithChildrenWidget::decorateText(const TextSpan &span) const {
  const TextSpan base = TextBlockComponentView::decorateText(span);
  return _levelTextStyle ? TextSpanExtensions::updateTextStyle(base, _levelTextStyle(level())) : base;
}

TextSpan HeadingWithChildrenWidget::decoratePlaceholder(const TextSpan &span) const {
  TextSpan styled = span;
  if (_levelTextStyle) {
    QTextCharFormat style = _levelTextStyle(level());
    // The grey goes on after the heading style, so it wins over a colour the callback sets.
    style.setForeground(QColor(Qt::gray));
    styled = TextSpanExtensions::updateTextStyle(span, style);
  }
  return styled;
}
