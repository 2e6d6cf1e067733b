/*
 * Lays out and paints one text block as a row of leading view and rich text, with child blocks
 * stacked beneath it. A change to the node sets a dirty flag, and the next performLayout turns
 * that into new rich-text options, whose direction and measured text size fix the row's geometry.
 * Painting, taps and pointer shapes read the rectangles and offset stored by that layout, so
 * layout has to come first. Selection changes take a separate route: they create or drop the caret
 * and ask for a repaint.
 */
#include "engine/editor/block_component/base_component/text_block_component_view.h"

#include <QPainter>
#include <QPointer>
#include <cmath>

#include "engine/editor/block_component/base_component/block_component_mixins.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_selection_area.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/block_component/rich_text/text_span_extensions.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/render/selection/cursor.h"
#include "engine/render/selection/selection_area_painter.h"

TextBlockComponentView::TextBlockComponentView(NodePtr node, BlockViewContext *context,
                                               BlockComponentConfiguration configuration, Traits traits, bool showActions)
    : BlockView(std::move(node), context),
      _configuration(std::move(configuration)),
      _traits(std::move(traits)),
      _showActions(showActions),
      _richText(*this) {
  if (EditorState *state = editorState()) {
    // The connection has no receiver object and the lambda holds a raw `this`, so Qt would not end
    // it with the view. The handle is kept for the destructor to do that.
    _selectionConnection = QObject::connect(state, &EditorState::selectionChanged, [this] { _onSelectionChanged(); });
  }
  _rebuildChildren();
  // A view made while the caret is already in its block shows that caret at once.
  if (EditorState *state = editorState(); state && state->selection() &&
                                          state->selection()->isCollapsed() &&
                                          state->selection()->start().path() == this->node()->path())
    _onSelectionChanged();
}

// The selection signal is cut first so that it cannot call into a view being torn down. Children
// are shared pointers that may outlive this view, so each one is released explicitly and not
// merely dropped.
TextBlockComponentView::~TextBlockComponentView() {
  QObject::disconnect(_selectionConnection);
  for (const BlockViewPtr &child : _children) releaseChild(*child);
}

void TextBlockComponentView::nodeChanged() {
  _rebuildChildren();
  markOptionsDirty();
}

void TextBlockComponentView::markOptionsDirty() {
  // The options are computed again only in the next performLayout, so several calls before it cost
  // one refresh.
  _optionsDirty = true;
  _richText.markNeedsRebuild();
}

// The new list is built before the old one is released, so a view the renderer hands back again
// keeps its place. With old children A, B, C and new ones A, C, D, only B is released. When
// nesting is off or there is no renderer, the new list stays empty and all old children go.
void TextBlockComponentView::_rebuildChildren() {
  QList<BlockViewPtr> next;
  EditorState *state = editorState();
  if (_traits.nestedChildren && node()->hasChildren() && state && state->renderer())
    next = state->renderer()->buildList(node()->children());
  for (const BlockViewPtr &old : _children)
    if (!next.contains(old)) releaseChild(*old);
  _children = std::move(next);
  // Children keep the offset they already had for now; performLayout gives them their real one.
  for (const BlockViewPtr &child : _children) placeChild(*child, child->offsetInParent());
}

QList<BlockView *> TextBlockComponentView::childViews() const {
  QList<BlockView *> views;
  views.reserve(_children.size());
  for (const BlockViewPtr &child : _children) views.append(child.get());
  return views;
}

// _lastDirection is both an input to the calculation and its result, so it is overwritten only
// after the comparison below has seen the old value.
Qt::LayoutDirection TextBlockComponentView::calculateTextDirection(std::optional<Qt::LayoutDirection> layoutDirection) {
  const Qt::LayoutDirection defaultDirection = layoutDirection.value_or(Qt::LeftToRight);
  const BlockViewRegistry *registry = context() ? context()->registry : nullptr;
  const bool unsetIsAuto = context() && context()->textDirectionFromText;
  const Qt::LayoutDirection direction =
      calculateNodeDirection(*node(), defaultDirection, _lastDirection, registry, unsetIsAuto);
  const Node *parent = node()->parent();
  const auto it = node()->attributes().find(BlockComponentKeys::textDirection);
  // An attribute that is present counts as automatic only if it is the string "auto"; any other
  // value, even a non-string one, switches it off. Without the attribute the context decides.
  const bool isAuto = it != node()->attributes().end() ? it->is_string() && it->get<std::string>() == "auto"
                                                       : unsetIsAuto;
  // parent->parent() rules out direct children of the root. An empty _lastDirection also differs
  // from any direction, so the first calculation notifies the parent as well as a later flip from
  // left-to-right to right-to-left.
  if (parent && parent->parent() && _lastDirection != direction && isAuto && context() &&
      parent->childAtIndexOrNull(0).get() == node().get()) {
    // The parent indents its children on the side of its first child's text: let it look again.
    // Only the first child asks, so that a block of thousands of children is not rebuilt once for
    // each of them.
    std::weak_ptr<Node> weakParent = const_cast<Node *>(parent)->shared_from_this();
    // Notifying at once would disturb the parent while this block is still being laid out, so it
    // waits for the next frame. The weak pointer lets the parent be deleted in the meantime.
    context()->runAfterNextFrame([weakParent] {
      if (NodePtr p = weakParent.lock()) p->notifyListeners();
    });
  }
  _lastDirection = direction;
  return direction;
}

TextSpan TextBlockComponentView::decorateText(const TextSpan &span) const {
  return TextSpanExtensions::updateTextStyle(span, _configuration.textStyle(*node(), &span));
}

TextSpan TextBlockComponentView::decoratePlaceholder(const TextSpan &span) const {
  return TextSpanExtensions::updateTextStyle(span, _configuration.placeholderTextStyle(*node(), &span));
}

QString TextBlockComponentView::placeholderText() const { return _configuration.placeholderText(*node()); }

// Reads everything the rich text needs from the node, configuration and style in one go. Because
// it calls calculateTextDirection, it may also schedule a notification of the parent.
void TextBlockComponentView::_refreshOptions() {
  const Qt::LayoutDirection ambient = context() ? context()->layoutDirection : Qt::LeftToRight;
  TesselRichText::Options options;
  options.textDirection = calculateTextDirection(ambient);
  options.placeholderText = placeholderText();
  const auto alignment = BlockComponentAlignMixin::alignment(*node());
  // The node's own "align" wins; the configuration's alignment is only the fallback.
  options.textAlign = alignment ? TesselTextAlign::toTextAlign(*alignment) : _configuration.textAlign(*node());
  const EditorStyle &style = _richText.editorStyle();
  options.cursorColor = style.cursorColor;
  options.selectionColor = style.selectionColor;
  options.cursorWidth = 2;
  // Both decorators go through virtual methods, so subclass overrides take effect. Capturing
  // `this` works because _richText is a member and is destroyed with the view.
  options.textSpanDecorator = [this](const TextSpan &span) { return decorateText(span); };
  options.placeholderTextSpanDecorator = [this](const TextSpan &span) { return decoratePlaceholder(span); };
  _richText.setOptions(std::move(options));
  _optionsDirty = false;
}

// Falls back to the ambient direction when there are no children or the first one is not a text
// block. The child's remembered direction is passed in by value, not updated, so asking here
// neither changes the child nor triggers its notification to the parent.
Qt::LayoutDirection TextBlockComponentView::_indentDirection() const {
  Qt::LayoutDirection direction = context() ? context()->layoutDirection : Qt::LeftToRight;
  if (_children.isEmpty()) return direction;
  const BlockViewRegistry *registry = context() ? context()->registry : nullptr;
  // Through the registry: a child may be placed inside an action-area wrapper.
  BlockView *firstView = registry ? registry->viewOf(*_children.first()->node()) : _children.first().get();
  if (auto *first = dynamic_cast<TextBlockComponentView *>(firstView)) {
    direction = calculateNodeDirection(*first->node(), direction, first->lastDirection(), registry,
                                       context() && context()->textDirectionFromText);
  }
  return direction;
}

// Returns the full height, children included. The options are refreshed before anything is
// measured, since the row's side depends on the direction they hold.
qreal TextBlockComponentView::performLayout(qreal width) {
  if (_optionsDirty) _refreshOptions();
  const Qt::LayoutDirection direction = _richText.options().textDirection;
  const bool rtl = direction == Qt::RightToLeft;
  const QMarginsF padding = _configuration.padding(*node());
  const qreal scale = _richText.editorStyle().textScaleFactor > 0 ? _richText.editorStyle().textScaleFactor : 1;
  // Padding can exceed the width: 30 wide with 20 on each side would give -10, which becomes 1 so
  // that the text still has a positive width to wrap in.
  const qreal innerWidth = std::max<qreal>(1, width - padding.left() - padding.right());

  const auto leading = leadingContentSize();
  // A bullet 8 wide at scale 1 takes max(8, 26) + 4 = 30, so an inner width of 400 leaves 370 for
  // the text.
  const qreal leadingWidth = leading ? std::max(leading->width(), leadingMinWidth * scale) + leadingSpacing : 0;
  const auto alignment = BlockComponentAlignMixin::alignment(*node());
  const QSizeF textSize = _richText.layout(std::max<qreal>(1, innerWidth - leadingWidth), alignment.has_value());

  // The leading view is as tall as the first line, so its content centres on that line.
  qreal leadingHeight = 0;
  if (leading) {
    const qreal firstLine = std::min(textSize.height(), _richText.rootPixelSize() *
                                                             _richText.editorStyle().textStyleConfiguration.lineHeight);
    leadingHeight = leadingStretches() ? textSize.height()
                                       : std::max({leading->height(), leadingMinHeight * scale, firstLine});
  }
  const qreal rowWidth = leadingWidth + textSize.width();
  const qreal rowHeight = std::max(leadingHeight, textSize.height());
  // Direction picks the side, then an explicit "align" overrides it. With an inner width of 400, a
  // leading width of 30 and text 170 wide, the row is 200 wide: centre starts it at 100, right at
  // 200, left at 0. A row wider than the box is held at the left padding.
  qreal rowX = rtl ? innerWidth - rowWidth : 0;
  if (alignment == BlockAlignment::center) rowX = (innerWidth - rowWidth) / 2;
  else if (alignment == BlockAlignment::right) rowX = innerWidth - rowWidth;
  else if (alignment == BlockAlignment::left) rowX = 0;
  rowX = std::max<qreal>(0, rowX) + padding.left();
  const qreal rowY = padding.top();
  // Right-to-left mirrors the row: text first, then the gap, then the leading view. Continuing
  // with rowX 200 and text 170, the leading box starts at 374 and its 26 end exactly at 400.
  if (rtl) {
    _richText.setOffset(QPointF(rowX, rowY));
    _leadingRect = leading ? QRectF(rowX + textSize.width() + leadingSpacing, rowY, leadingWidth - leadingSpacing, leadingHeight)
                           : QRectF();
  } else {
    _leadingRect = leading ? QRectF(rowX, rowY, leadingWidth - leadingSpacing, leadingHeight) : QRectF();
    _richText.setOffset(QPointF(rowX + leadingWidth, rowY));
  }
  _contentRect = QRectF(0, 0, width, padding.top() + rowHeight + padding.bottom());
  _cachedLeft = _contentRect.left();

  // Children stack directly below the content box. With a box 30 high and children of 20 and 40,
  // they are placed at 30 and 50 and the method returns 90.
  qreal y = _contentRect.bottom();
  if (!_children.isEmpty()) {
    const QMarginsF indent = _configuration.indentPadding(*node(), _indentDirection());
    const qreal childWidth = std::max<qreal>(1, width - indent.left() - indent.right());
    for (const BlockViewPtr &child : _children) {
      const qreal h = child->ensureLayout(childWidth);
      placeChild(*child, QPointF(indent.left(), y));
      y += h;
    }
  }
  return y;
}

std::optional<QPointF> TextBlockComponentView::forwardOffset() const {
  if (!hasLayout()) return std::nullopt;
  return _richText.offset();
}

std::optional<QRectF> TextBlockComponentView::blockComponentRect() const {
  if (!hasLayout()) return std::nullopt;
  return _contentRect;
}

// Keeps a Cursor only while a collapsed selection sits in this block. Moving the caret within the
// block reuses the object and just shows it again.
void TextBlockComponentView::_onSelectionChanged() {
  EditorState *state = editorState();
  if (!state) return;
  selectionChanged();
  const auto &selection = state->selection();
  const bool touches = selection && BlockSelectionArea::contains(*selection, node()->path());
  const bool caretHere = selection && selection->isCollapsed() && selection->start().path() == node()->path();
  if (caretHere) {
    if (!_cursor) {
      BlockViewContext *ctx = context();
      Clock &clock = ctx ? ctx->clockOrSystem() : Clock::system();
      _cursor = std::make_unique<Cursor>(clock);
      // No handle is needed here: the sender belongs to this view, so the connection ends when the
      // cursor is destroyed.
      QObject::connect(_cursor.get(), &Cursor::needsPaint, [this] { markNeedsPaint(); });
    }
    _cursor->setBlinks(BlockSelectionArea::caretBlinks(selectable(), state->selectionExtraInfo()));
    _cursor->show();
  } else {
    _cursor.reset();
  }
  // The second condition covers a selection that has just left: the old highlight or caret must be
  // painted over. Blocks touched neither now nor at the last paint skip the repaint.
  if (touches || _paintedSelection) markNeedsPaint();
}

// The order of the steps is the stacking order: background, highlights, leading view, text,
// carets, then the children on top.
void TextBlockComponentView::paint(QPainter &painter, const QRectF &dirty) {
  EditorState *state = editorState();
  const EditorStyle &style = _richText.editorStyle();
  const auto decoration = BlockComponentBackgroundColorMixin::decoration(*node());

  // Background: behind the whole block and its children when it has any.
  if (decoration && decoration->fill) {
    const QRectF area = _children.isEmpty() ? _contentRect
                                            : QRectF(_cachedLeft.value_or(0), 0, width() - _cachedLeft.value_or(0), height());
    painter.fillRect(area, *decoration->fill);
  }

  const auto &selection = state ? state->selection() : std::optional<Selection>();
  // Cleared on each paint and set again only where the local highlight or caret is really drawn,
  // because _onSelectionChanged relies on it to know what needs erasing.
  _paintedSelection = false;
  const QList<RemoteSelection> remotes =
      state ? BlockSelectionArea::remoteSelectionsAt(*state, node()->path()) : QList<RemoteSelection>();
  // Other users' highlights lie behind everything of this block.
  for (const RemoteSelection &remote : remotes) {
    if (remote.selection.isCollapsed()) continue;
    painter.save();
    painter.translate(_richText.offset());
    SelectionAreaPainter(_richText.getRectsInSelection(remote.selection), remote.selectionColor).paint(painter);
    painter.restore();
  }
  if (selection && state && BlockSelectionArea::contains(*selection, node()->path())) {
    if (state->selectionType() == SelectionType::block) {
      // The whole block with its children; children inside the selection leave it to this one.
      if (BlockSelectionArea::showsBlockHighlight(*state, node()->path())) {
        paintBlockHighlight(painter, getBlockRect(true), style.selectionColor,
                            _configuration.blockSelectionAreaPadding(*node()));
        _paintedSelection = true;
      }
    } else if (!selection->isCollapsed()) {
      const QList<QRectF> rects = _richText.getRectsInSelection(*selection);
      if (SelectionAreaPainter::showsHighlight(rects)) {
        painter.save();
        painter.translate(_richText.offset());
        SelectionAreaPainter(rects, style.selectionColor).paint(painter);
        painter.restore();
        _paintedSelection = true;
      }
    }
  }

  if (leadingContentSize()) paintLeading(painter, _leadingRect);
  painter.save();
  painter.translate(_richText.offset());
  // The painter is now in text coordinates, so the dirty rectangle is moved the opposite way: with
  // the text at x = 30, a dirty x of 50 becomes 20.
  _richText.paint(painter, dirty.translated(-_richText.offset()));
  // A non-empty selection implies a non-null state, which is why state is used here without its
  // own check.
  if (_cursor && selection && selection->isCollapsed() && state->selectionType() != SelectionType::block) {
    if (const auto rect = _richText.getCursorRectInPosition(selection->start())) {
      // The rectangle is looked up at paint time, so the caret follows text that was laid out
      // again without a selection change.
      _cursor->setRect(*rect);
      _cursor->setColor(style.cursorColor);
      // The caret fills its own rectangle, which is already in the text's coordinates.
      _cursor->paint(painter);
      _paintedSelection = true;
    }
  }
  // Other users' carets in front of the text; they do not blink.
  for (const RemoteSelection &remote : remotes) {
    if (!remote.selection.isCollapsed() || remote.selection.start().path() != node()->path()) continue;
    if (const auto rect = _richText.getCursorRectInPosition(remote.selection.start()))
      painter.fillRect(*rect, remote.cursorColor);
  }
  painter.restore();

  for (const BlockViewPtr &child : _children) paintChild(painter, *child, dirty);
}

// The leading view gets the tap first; if it declines, the tap still goes on to the links. Without
// a leading view the rectangle is null and contains no point.
bool TextBlockComponentView::handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) {
  if (_leadingRect.contains(local) && tapLeading(modifiers)) return true;
  return _richText.handleLinkTap(local - _richText.offset(), modifiers);
}

std::optional<Qt::CursorShape> TextBlockComponentView::cursorShapeAt(const QPointF &local) const {
  const QPointF inText = local - _richText.offset();
  // Links lie inside the text box, so they are tested before it; otherwise the I-beam would win.
  if (_richText.linkAt(inText) || _richText.hasSpanTapAt(inText)) return Qt::PointingHandCursor;
  if (QRectF(_richText.offset(), _richText.size()).contains(local)) return Qt::IBeamCursor;
  return std::nullopt;
}
