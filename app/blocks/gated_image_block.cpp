/*
 * Decides for each image node whether it is shown as an image or as a link card. The builder reads
 * the address from the node and either hands the node to the wrapped builder or creates the card.
 * The card's layout stores two rectangles, the whole box and the link text, which painting, taps
 * and the cursor shape then use, so layout has to come first.
 */
#include "app/blocks/gated_image_block.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/blocks/block_palette.h"
#include "app/blocks/rich_block_support.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/render/selection/selection_area_painter.h"

// `imageBuilder` must not be null, since build() calls it without a check for every node that is
// not gated. Nodes with text or children do not validate as images.
GatedImageBlockBuilder::GatedImageBlockBuilder(bool allowExternalImages,
                                               std::shared_ptr<BlockComponentBuilder> imageBuilder)
    : allowExternalImages(allowExternalImages), imageBuilder(std::move(imageBuilder)) {
  validate = [](const Node &node) { return !node.delta().has_value() && !node.hasChildren(); };
}

bool GatedImageBlockBuilder::isExternal(const std::optional<QString> &url) {
  if (!url) return false;
  return url->startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         url->startsWith(QLatin1String("https://"), Qt::CaseInsensitive) || url->startsWith(QLatin1String("//"));
}

BlockViewPtr GatedImageBlockBuilder::build(const BlockComponentContext &context) {
  const Attributes &a = context.node->attributes();
  std::optional<QString> url;
  if (a.is_object()) {
    const auto it = a.find("url");
    // An address of another JSON type is treated as missing; get_ref would throw on it without the
    // is_string test.
    if (it != a.end() && it->is_string()) url = fromStd(it->get_ref<const std::string &>());
  }
  // The setting is read when the view is built, so changing it does not alter views that already
  // exist.
  if (!allowExternalImages && isExternal(url))
    return std::make_shared<ExternalImageLinkWidget>(context.node, context.viewContext, configuration);
  return imageBuilder->build(context);
}

namespace detail_gated_image_block {
constexpr qreal iconSize = 18;
constexpr qreal rowHeight = 24;
constexpr qreal vertical = 4;

// Shared by layout and painting, so that the measured width matches the drawn text.
QFont linkFont() {
  QFont font;
  font.setPixelSize(14);
  font.setUnderline(true);
  return font;
}
}  // namespace detail_gated_image_block

ExternalImageLinkWidget::ExternalImageLinkWidget(NodePtr node, BlockViewContext *context,
                                                 BlockComponentConfiguration configuration)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)) {}

QString ExternalImageLinkWidget::url() const { return jsonString(node()->attributes(), "url"); }

qreal ExternalImageLinkWidget::performLayout(qreal width) {
  using namespace detail_gated_image_block;
  const QMarginsF padding = _configuration.padding(*node());
  // Without padding at width 400, the box is 400 by 32 (24 + 2 * 4) and the text starts at 26 (18
  // + 8), leaving at most 374 for it. A shorter address keeps its own width, so the empty space to
  // its right is not part of the link. The max calls keep both widths from going negative in a
  // very narrow view.
  _box = QRectF(padding.left(), padding.top(), std::max<qreal>(0, width - padding.left() - padding.right()),
                rowHeight + 2 * vertical);
  const QFontMetricsF metrics(linkFont());
  const qreal textLeft = _box.left() + iconSize + 8;
  const qreal textWidth = std::min(metrics.horizontalAdvance(url()), _box.right() - textLeft);
  _linkRect = QRectF(textLeft, _box.top() + vertical, std::max<qreal>(0, textWidth), rowHeight);
  return padding.top() + _box.height() + padding.bottom();
}

std::optional<QRectF> ExternalImageLinkWidget::containerBox() const {
  // Before the first layout _box is still an empty rectangle, so none is returned instead.
  if (!hasLayout()) return std::nullopt;
  return _box;
}

void ExternalImageLinkWidget::paint(QPainter &painter, const QRectF &) {
  using namespace detail_gated_image_block;
  // The highlight goes first, beneath the icon and the text. Its colour comes from the editor's
  // style, or from the fallback style when the editor has none.
  if (EditorState *state = editorState(); state && selectionCoversNode(*state, *node())) {
    const EditorStyle *style = state->editorStyle().get();
    paintBlockHighlight(painter, _box, style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  const QRectF icon(_box.left(), _box.top() + vertical + (rowHeight - iconSize) / 2, iconSize, iconSize);
  paintBlockIcon(painter, icon, QStringLiteral("image_outlined"), colors.onSurfaceVariant, int(iconSize));
  painter.setFont(linkFont());
  painter.setPen(colors.primary);
  const QFontMetricsF metrics(linkFont());
  // An address wider than the room measured in layout ends in an ellipsis; a tap still opens the
  // full one.
  painter.drawText(_linkRect, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(url(), Qt::ElideRight, _linkRect.width()));
  painter.restore();
}

bool ExternalImageLinkWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  // Only the text reacts: a tap on the icon or the rest of the card is left unhandled. On the text
  // it counts as handled even without a context to open the address.
  if (!_linkRect.contains(local)) return false;
  // The one link-opening rule of the editor; a failure to open is not reported.
  if (BlockViewContext *c = context()) c->launchUrl(url());
  return true;
}

std::optional<Qt::CursorShape> ExternalImageLinkWidget::cursorShapeAt(const QPointF &local) const {
  if (_linkRect.contains(local)) return Qt::PointingHandCursor;
  return std::nullopt;
}
