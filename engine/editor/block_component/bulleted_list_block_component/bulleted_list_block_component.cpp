/*
 * Adds a bullet to the common text block view by supplying its leading size and painting. The
 * bullet's shape comes from how deeply the node is nested in other bulleted lists, and its font
 * from the text style at half size. Measuring and painting share the same font and icon helpers,
 * so the space reserved in layout fits what is drawn.
 */
#include "engine/editor/block_component/bulleted_list_block_component/bulleted_list_block_component.h"

#include <QFontMetricsF>
#include <QPainter>

#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/rich_text/text_span_extensions.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/editor_component/style/editor_style.h"

BulletedListBlockComponentBuilder::BulletedListBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)) {
  validate = [](const Node &node) { return hasDeltaList(node); };
}

BlockViewPtr BulletedListBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<BulletedListBlockComponentWidget>(context.node, context.viewContext, configuration,
                                                            showActions(*context.node));
}

namespace BulletedListIcon {
const QStringList &bulletedListIcons() {
  static const QStringList icons{QStringLiteral("●"), QStringLiteral("◯"), QStringLiteral("□")};
  return icons;
}

// Counts bulleted ancestors along the whole parent chain, and other block types in between do not
// reset it: a bullet inside a paragraph inside a bullet is at level 1.
int level(const Node &node) {
  int level = 0;
  for (const Node *p = node.parent(); p; p = p->parent())
    if (p->type() == QLatin1String(BulletedListBlockKeys::type)) ++level;
  return level;
}

// The three shapes repeat, so level 3 shows the same icon as level 0.
QString icon(const Node &node) { return bulletedListIcons().at(level(node) % 3); }
}  // namespace BulletedListIcon

BulletedListBlockComponentWidget::BulletedListBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                                   BlockComponentConfiguration configuration,
                                                                   bool showActions)
    : TextBlockComponentView(std::move(node), context, std::move(configuration),
                             Traits{true, QString::fromLatin1(BulletedListBlockKeys::type)}, showActions) {}

QFont BulletedListBlockComponentWidget::_bulletFont() const {
  const EditorStyle &style = richText().editorStyle();
  QTextCharFormat format = TextStyleExtensions::combine(style.textStyleConfiguration.text,
                                                        configuration().textStyle(*node()));
  QFont font = format.font();
  // Without a pixel size in the combined format, 16 is used. At scale 1 that gives a bullet of 8,
  // while 15 gives 7.5, rounded to 8. The floor of 1 is there because QFont needs a pixel size
  // above zero.
  const qreal base = format.hasProperty(QTextFormat::FontPixelSize) ? format.intProperty(QTextFormat::FontPixelSize) : 16;
  // Half the text size.
  font.setPixelSize(std::max(1, int(std::lround(base * 0.5 * (style.textScaleFactor > 0 ? style.textScaleFactor : 1)))));
  return font;
}

// A size is always returned, so the row always reserves room for a bullet; the base view widens
// narrow ones to its minimum.
std::optional<QSizeF> BulletedListBlockComponentWidget::leadingContentSize() const {
  const QFontMetricsF metrics(_bulletFont());
  return QSizeF(metrics.horizontalAdvance(BulletedListIcon::icon(*node())), metrics.height());
}

void BulletedListBlockComponentWidget::paintLeading(QPainter &painter, const QRectF &box) const {
  const EditorStyle &style = richText().editorStyle();
  // The saved state keeps the bullet's font and pen from leaking into the text painted next.
  painter.save();
  painter.setFont(_bulletFont());
  const QTextCharFormat format = TextStyleExtensions::combine(style.textStyleConfiguration.text, configuration().textStyle(*node()));
  painter.setPen(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor(0x33, 0x33, 0x33));
  painter.drawText(box, Qt::AlignCenter, BulletedListIcon::icon(*node()));
  painter.restore();
}
