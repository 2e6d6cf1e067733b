/*
 * Draws a callout: a rounded, coloured box with a header of three buttons (fold, emoji, colour)
 * above its child blocks. Its state lives in the node's attributes, which small functions here
 * read, so the view keeps just its children and the rectangles of the last layout. Painting, taps,
 * cursor and tooltips all use those rectangles, so performLayout() has to run first. A tap leads
 * to toggleCollapsed(), pickEmoji() or pickColor(), which write back through _update(). A changed
 * node comes back through nodeChanged(), which rebuilds the children.
 */
#include "app/blocks/callout_block.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "app/blocks/block_palette.h"
#include "app/blocks/rich_block_support.h"
#include "app/widgets/color_picker_dialog.h"
#include "app/widgets/emoji_picker.h"
#include "app/settings/text_styles.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "engine/infra/detached_task.h"
#include "engine/infra/log.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/node_text.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/color/color_extension.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/render/selection/selection_area_painter.h"

NodePtr calloutNode() {
  // Starts with one paragraph inside, which is what the caret path in
  // insertCalloutAfterSelection() points at.
  return Node::create(QString::fromLatin1(CalloutKeys::type), Json{{CalloutKeys::collapsed, false}}, {paragraphNode()});
}

void insertCalloutAfterSelection(EditorState &editorState) {
  placeBlocksAtSelection(editorState, {calloutNode()}, true, InsertCaret{0, Path{0}});
}

bool calloutCollapsed(const Node &node) {
  const Attributes &a = node.attributes();
  if (!a.is_object()) return false;
  const auto it = a.find(CalloutKeys::collapsed);
  // Only a real JSON true counts as collapsed. A missing key, or a value such as the string
  // "true", leaves the callout open.
  return it != a.end() && *it == true;
}

std::optional<QString> calloutEmoji(const Node &node) {
  const QString emoji = jsonString(node.attributes(), CalloutKeys::emoji);
  if (emoji.isEmpty()) return std::nullopt;
  return emoji;
}

std::optional<QColor> calloutColor(const Node &node) {
  const QString text = jsonString(node.attributes(), CalloutKeys::color);
  if (text.isEmpty()) return std::nullopt;
  // Text that can't be read as a colour gives nullopt, just like no colour, and paint() then uses
  // the theme's surface colour.
  return tryToColor(text);
}

// Looks at the first child only. The fallback is used when there is no child, the child has no
// text content, or its text is empty, even if a later child does have text.
QString calloutSummary(const Node &node, const QString &fallback) {
  const NodePtr first = node.childAtIndexOrNull(0);
  if (first) {
    if (const auto delta = blockDelta(*first); delta && !delta->toPlainText().isEmpty()) return delta->toPlainText();
  }
  return fallback;
}

Json calloutEmojiChange(const Node &node, const QString &chosen) {
  // Picking the emoji the callout already has gives null, so the same choice a second time takes
  // it away. With no emoji set the comparison is false and the chosen one is returned.
  if (calloutEmoji(node) == chosen) return nullptr;
  return toStd(chosen);
}

namespace detail_callout_block {

void paintChevron(QPainter &painter, const QRectF &box, bool expanded, const QColor &ink) {
  const QPointF c = box.center();
  painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // The y axis runs downwards, so the middle point at +2.5 makes this arrow point down. The other
  // branch swaps the axes and points right.
  if (expanded) painter.drawPolyline(QPolygonF{c + QPointF(-5, -2.5), c + QPointF(0, 2.5), c + QPointF(5, -2.5)});
  else painter.drawPolyline(QPolygonF{c + QPointF(-2.5, -5), c + QPointF(2.5, 0), c + QPointF(-2.5, 5)});
}

}  // namespace detail_callout_block

CalloutPickers CalloutPickers::standard() {
  CalloutPickers pickers;
  pickers.pickEmoji = [](QWidget *anchor, QPoint, std::function<void(const QString &)> chosen) {
    QPointer<QWidget> view(anchor);
    // The coroutine takes its values as parameters because those are copied into its frame.
    // Captures would live in the lambda object, which is gone when this function returns, while
    // the dialog is still open.
    auto flow = [](QPointer<QWidget> view, std::function<void(const QString &)> chosen) -> QCoro::Task<> {
      const std::optional<QString> emoji = co_await showEmojiPickerDialog(view.data());
      // The anchor may have been destroyed during the wait; the QPointer is then null and the
      // choice is dropped.
      if (emoji && view) chosen(*emoji);
    };
    runDetached(flow(view, std::move(chosen)), lcEditor(), QStringLiteral("callout emoji"));
  };
  pickers.pickColor = [](QWidget *anchor, QPoint, std::optional<QColor> current,
                         std::function<void(std::optional<QColor>)> chosen) {
    QPointer<QWidget> view(anchor);
    auto flow = [](QPointer<QWidget> view, std::optional<QColor> current,
                   std::function<void(std::optional<QColor>)> chosen) -> QCoro::Task<> {
      const std::optional<QRgb> rgba = current ? std::optional<QRgb>(current->rgba()) : std::nullopt;
      const std::optional<ColorChoice> choice = co_await showColorPickerDialog(
          view.data(), rgba, ColorPresets::background(), viewTexts(view.data()).bgColor());
      // Cancelling makes no call at all. That differs from the next line, where choosing the
      // standard colour calls back with nullopt to clear the colour.
      if (!choice || !view) co_return;
      chosen(choice->isStandard || !choice->color ? std::nullopt : std::optional<QColor>(QColor::fromRgba(*choice->color)));
    };
    runDetached(flow(view, current, std::move(chosen)), lcEditor(), QStringLiteral("callout colour"));
  };
  pickers.calloutLabel = [] { return QStringLiteral("Callout"); };
  return pickers;
}

CalloutBlockComponentBuilder::CalloutBlockComponentBuilder(CalloutPickers pickers) : pickers(std::move(pickers)) {}

BlockViewPtr CalloutBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<CalloutBlockWidget>(context.node, context.viewContext, configuration, pickers);
}

CalloutBlockWidget::CalloutBlockWidget(NodePtr node, BlockViewContext *context,
                                       BlockComponentConfiguration configuration, CalloutPickers pickers)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)), _pickers(std::move(pickers)) {
  // Children are built at once, so the view is complete before its first layout.
  _rebuildChildren();
}

// Clearing the flag makes late picker answers drop out before they touch this view. The children
// are released here because the parent holds them.
CalloutBlockWidget::~CalloutBlockWidget() {
  *_alive = false;
  for (const BlockViewPtr &child : _children) releaseChild(*child);
}

void CalloutBlockWidget::nodeChanged() { _rebuildChildren(); }

void CalloutBlockWidget::_rebuildChildren() {
  QList<BlockViewPtr> next;
  EditorState *state = editorState();
  // A collapsed callout does not build its children at all.
  if (!calloutCollapsed(*node()) && node()->hasChildren() && state && state->renderer())
    next = state->renderer()->buildList(node()->children());
  // buildList() may hand back views that are already in use, so only those missing from the new
  // list are released. This runs before _children is replaced, while the old list still keeps them
  // alive.
  for (const BlockViewPtr &old : _children)
    if (!next.contains(old)) releaseChild(*old);
  _children = std::move(next);
}

QList<BlockView *> CalloutBlockWidget::childViews() const {
  QList<BlockView *> views;
  for (const BlockViewPtr &child : _children) views.append(child.get());
  return views;
}

// Places the header first, then stacks the children below it, and returns the full height
// including padding. The box excludes the padding. When collapsed there are no children, so the
// box is exactly headerHeight high.
qreal CalloutBlockWidget::performLayout(qreal width) {
  const QMarginsF padding = _configuration.padding(*node());
  const qreal boxWidth = std::max<qreal>(0, width - padding.left() - padding.right());
  const qreal top = padding.top();
  // Centres the square buttons vertically in the header.
  const qreal gap = (headerHeight - buttonSize) / 2;
  _toggle = QRectF(padding.left() + 6, top + gap, buttonSize, buttonSize);
  _emoji = QRectF(_toggle.right() + 2, top + gap, buttonSize, buttonSize);
  _color = QRectF(padding.left() + boxWidth - 6 - buttonSize, top + gap, buttonSize, buttonSize);
  // The 16 is a gap of 8 on either side. With the emoji ending at 70 and the colour button
  // starting at 370, the text starts at 78, is 284 wide and ends at 362. A very narrow box gives
  // width 0 rather than a negative one.
  _summary = QRectF(_emoji.right() + 8, top, std::max<qreal>(0, _color.left() - _emoji.right() - 16), headerHeight);
  qreal y = top + headerHeight;
  // Leaves 12 free on the right and never goes below 1, so the children get a positive width even
  // in a tiny box.
  const qreal childWidth = std::max<qreal>(1, boxWidth - childIndent - 12);
  for (const BlockViewPtr &child : _children) {
    // The child has to be laid out before the next one can be placed, since its height moves y on.
    // Heights of 20 and 30 plus the bottom gap of 8 make the box 58 higher than the header.
    const qreal h = child->ensureLayout(childWidth);
    placeChild(*child, QPointF(padding.left() + childIndent, y));
    y += h;
  }
  if (!_children.isEmpty()) y += 8;
  _box = QRectF(padding.left(), top, boxWidth, y - top);
  return y + padding.bottom();
}

std::optional<QRectF> CalloutBlockWidget::containerBox() const {
  // Before the first layout _box holds no real geometry.
  if (!hasLayout()) return std::nullopt;
  return _box;
}

void CalloutBlockWidget::paint(QPainter &painter, const QRectF &dirty) {
  using namespace detail_callout_block;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath frame;
  // A 1 pixel line is centred on its path, so the half-pixel inset puts it on whole pixels and
  // keeps it inside the box.
  frame.addRoundedRect(_box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  painter.fillPath(frame, calloutColor(*node()).value_or(colors.surfaceContainerHighest));
  QColor border = colors.outlineVariant;
  border.setAlphaF(0.5);
  painter.setPen(QPen(border, 1));
  painter.drawPath(frame);
  const bool collapsed = calloutCollapsed(*node());
  paintChevron(painter, _toggle, !collapsed, colors.onSurfaceVariant);
  if (const auto emoji = calloutEmoji(*node())) {
    QFont font;
    font.setPixelSize(18);
    painter.setFont(font);
    painter.setPen(colors.onSurface);
    painter.drawText(_emoji, Qt::AlignCenter, *emoji);
  } else {
    QColor faint = colors.onSurfaceVariant;
    faint.setAlphaF(0.5);
    paintBlockIcon(painter, _emoji, QStringLiteral("add_reaction_outlined"), faint, 18);
  }
  paintBlockIcon(painter, _color, QStringLiteral("palette_outlined"), colors.onSurfaceVariant, 18);
  if (collapsed) {
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(colors.onSurfaceVariant);
    const QString label = _pickers.calloutLabel ? _pickers.calloutLabel() : QStringLiteral("Callout");
    QString line = calloutSummary(*node(), label);
    // The summary has one line of room, so line breaks become spaces before the text is measured
    // and shortened.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(_summary, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(font).elidedText(line, Qt::ElideRight, _summary.width()));
  }
  painter.restore();
  // Highlights the box only when the selection starts at the callout itself, not in one of its
  // children. It is painted before the children, so they lie on top of it.
  if (EditorState *state = editorState(); state && state->selection() && state->selection()->start().path() == node()->path()) {
    const EditorStyle *style = state->editorStyle().get();
    paintBlockHighlight(painter, _box, style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
  }
  for (const BlockViewPtr &child : _children) {
    const QRectF childBox(child->offsetInParent(), child->size());
    // Skips children outside the area being repainted. Both this test and the offset are in the
    // callout's coordinates; the painter and `dirty` are then shifted together, since a child
    // paints from its own origin.
    if (!childBox.intersects(dirty)) continue;
    painter.save();
    painter.translate(child->offsetInParent());
    child->paint(painter, dirty.translated(-child->offsetInParent()));
    painter.restore();
  }
}

bool CalloutBlockWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  if (_toggle.contains(local)) toggleCollapsed();
  else if (_emoji.contains(local)) pickEmoji();
  else if (_color.contains(local)) pickColor();
  else return false;
  return true;
}

std::optional<Qt::CursorShape> CalloutBlockWidget::cursorShapeAt(const QPointF &local) const {
  if (_toggle.contains(local) || _emoji.contains(local) || _color.contains(local)) return Qt::PointingHandCursor;
  return std::nullopt;
}

QString CalloutBlockWidget::toolTipAt(const QPointF &local) const {
  const AppLocalizations &texts = blockTexts(*this);
  if (_toggle.contains(local)) return calloutCollapsed(*node()) ? texts.expand() : texts.collapse();
  if (_emoji.contains(local)) return texts.calloutEmoji();
  if (_color.contains(local)) return texts.bgColor();
  return {};
}

// `changes` holds just the attributes to set, not the whole set. Without an editor state nothing
// is written.
void CalloutBlockWidget::_update(const Attributes &changes) {
  EditorState *state = editorState();
  if (!state) return;
  updateBlockData(*state, node(), changes);
}

void CalloutBlockWidget::toggleCollapsed() { _update(Json{{CalloutKeys::collapsed, !calloutCollapsed(*node())}}); }

void CalloutBlockWidget::pickEmoji() {
  BlockViewContext *c = context();
  if (!_pickers.pickEmoji || !c || !c->widget) return;
  // Two steps: the view's mapToGlobal() leads to the widget's coordinates, and the widget's own
  // leads to the screen. The point is the button's lower left corner, for pickers that open next
  // to it.
  const QPoint at = c->widget->mapToGlobal(mapToGlobal(_emoji.bottomLeft()).toPoint());
  std::weak_ptr<bool> alive = _alive;
  _pickers.pickEmoji(c->widget, at, [this, alive](const QString &chosen) {
    // The answer can come after this view is gone, so `this` must not be used before the check.
    // The weak pointer does not keep the flag alive by itself.
    if (alive.expired() || !*alive.lock()) return;
    // The current emoji is compared now, not when the picker opened, so a change made meanwhile
    // counts.
    _update(Json{{CalloutKeys::emoji, calloutEmojiChange(*node(), chosen)}});
  });
}

void CalloutBlockWidget::pickColor() {
  BlockViewContext *c = context();
  if (!_pickers.pickColor || !c || !c->widget) return;
  const QPoint at = c->widget->mapToGlobal(mapToGlobal(_color.bottomLeft()).toPoint());
  std::weak_ptr<bool> alive = _alive;
  _pickers.pickColor(c->widget, at, calloutColor(*node()), [this, alive](std::optional<QColor> color) {
    if (alive.expired() || !*alive.lock()) return;
    // No colour is stored as null. A colour is stored as hex text, which calloutColor() turns back
    // into a QColor.
    _update(Json{{CalloutKeys::color, color ? Json(toStd(colorToHex(color->rgba()))) : Json(nullptr)}});
  });
}
