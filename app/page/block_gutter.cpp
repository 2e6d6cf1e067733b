/*
 * Draws the fold chevron and drag handle beside each block and runs the drag that a handle starts.
 * GutterView turns pointer events into calls: a tap on the chevron toggles the fold, a pull past
 * the threshold goes through beginDrag, updateDrag and endDrag, and a press without a pull opens
 * the block menu. PageInteractions holds the one running drag: updateDrag computes its target and
 * plan, endDrag consumes them, and the paint hooks read the same state. Shared builders find a
 * block's page through a map from editor state to weak pointers, filled by withListInteractions.
 */
#include "app/page/block_gutter.h"

#include <cmath>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWidget>
#include <unordered_map>

#include "app/blocks/block_actions.h"
#include "app/l10n/app_localizations.h"
#include "app/page/block_menu.h"
#include "app/theme/material_icons.h"
#include "engine/editor/block_component/base_component/block_action_wrapper.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

namespace detail_block_gutter {

constexpr double iconSize = 18;
// Manhattan distance from the press: 2 across and 1 down is 3 and still a click, 3 across and 1
// down is 4 and a drag. dragUpdate and dragEnd must use the same limit, or a release could be both
// or neither.
constexpr double dragThreshold = 4;

// The theme's secondary text colour (on-surface-variant).
QColor secondaryText(const QWidget *widget) {
  return widget ? widget->palette().color(QPalette::PlaceholderText) : QColor(0x49, 0x45, 0x4F);
}

// The icon's name is drawn as text and the icon font is relied on to show it as one glyph. The
// painter's font and pen stay changed afterwards.
void paintIcon(QPainter &painter, const QRectF &box, const QString &name, const QColor &color) {
  painter.setFont(materialIconFont(int(iconSize)));
  painter.setPen(color);
  painter.drawText(box, Qt::AlignCenter, name);
}

// The gutter of one block: a fold chevron (when the block can fold) and the drag handle.
class GutterView final : public BlockActionView {
 public:
  // The action state is cast across to the view that implements it. When it is no BlockView,
  // _wrapper stays null and the three drag methods do nothing.
  GutterView(std::shared_ptr<PageInteractions> interactions, NodePtr node, BlockComponentActionState &state)
      : _interactions(std::move(interactions)), _node(std::move(node)), _wrapper(dynamic_cast<BlockView *>(&state)) {}

  QSizeF layout() override {
    // In a table cell only list blocks get a gutter, 2 + 18 = 20 high; other blocks there take no
    // room. Outside cells the height is 34 for a heading and 20 otherwise.
    if (insideTableCell(*_node)) return isListBlock(*_node) ? QSizeF(cellGutterWidth, 2 + iconSize) : QSizeF();
    return QSizeF(gutterWidth, top() + iconSize);
  }

  void paint(QPainter &painter) override {
    const QWidget *widget = _wrapper && _wrapper->context() ? _wrapper->context()->widget.data() : nullptr;
    const QColor color = secondaryText(widget);
    if (const QRectF chevron = chevronRect(); !chevron.isEmpty()) {
      const QString icon = isCollapsedBlock(*_node) ? QStringLiteral("chevron_right") : QStringLiteral("expand_more");
      paintIcon(painter, chevron, icon, color);
    }
    if (const QRectF handle = handleRect(); !handle.isEmpty()) {
      QColor handleColor = color;
      // dragging() holds for the whole page while _dragStarted belongs to this view, so only the
      // handle being pulled dims, an opaque colour to 30 %.
      if (_interactions->dragging() && _dragStarted) handleColor.setAlphaF(handleColor.alphaF() * 0.3);
      paintIcon(painter, handle, QStringLiteral("drag_indicator"), handleColor);
    }
  }

  bool handleTap(const QPointF &local, Qt::KeyboardModifiers) override {
    // A block that cannot fold has an empty chevron rectangle, which contains no point, so this
    // one test also turns its taps away.
    if (!chevronRect().contains(local)) return false;
    runBlockAction("fold", [this] { toggleFold(_interactions->state(), _node); });
    return true;
  }

  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override {
    if (chevronRect().contains(local)) return Qt::PointingHandCursor;
    if (handleRect().contains(local)) return movable() ? Qt::OpenHandCursor : Qt::PointingHandCursor;
    return Qt::ArrowCursor;
  }

  QString toolTipAt(const QPointF &local) const override {
    const AppLocalizations &t = _interactions->texts();
    if (chevronRect().contains(local)) return isCollapsedBlock(*_node) ? t.expand() : t.collapse();
    if (handleRect().contains(local))
      return (insideTableCell(*_node) && !isListBlock(*_node)) || !movable() ? t.blockActions() : t.dragToMove();
    return {};
  }

  bool dragStart(const QPointF &local) override {
    if (!handleRect().contains(local) || !_wrapper) return false;
    // Only the press is remembered here. The page's drag begins in dragUpdate once the pull is
    // long enough, which is how dragEnd can tell a click from a drag.
    _pressed = local;
    _dragStarted = false;
    return true;
  }

  void dragUpdate(const QPointF &local) override {
    if (!_wrapper) return;
    const QPointF global = _wrapper->mapToGlobal(local);
    if (!_dragStarted) {
      // In a note that cannot be changed _dragStarted stays false however far the pull goes, so no
      // drag reaches the page.
      if (!movable() || (local - _pressed).manhattanLength() < dragThreshold) return;
      _dragStarted = true;
      // The drag starts from the pressed point, not the current one, so the card first lies at the
      // wrapper's own top left corner; the updateDrag that follows brings it to the pointer.
      _interactions->beginDrag(_node, _wrapper->mapToGlobal(_pressed), _pressed);
    }
    _interactions->updateDrag(global);
  }

  void dragEnd(const QPointF &local) override {
    if (!_wrapper) return;
    if (!_dragStarted) {
      // A click: the block menu below the handle (a pull that moved no block opens nothing).
      if ((local - _pressed).manhattanLength() >= dragThreshold) return;
      const QRectF handle = handleRect();
      _interactions->openBlockMenu(_node, _wrapper->mapToGlobal(handle.bottomLeft()));
      return;
    }
    // A release counts as a drop; endDrag decides whether there is a target that accepts the
    // block.
    _dragStarted = false;
    _interactions->endDrag(_wrapper->mapToGlobal(local), true);
  }

 private:
  // Headings have their icons 14 lower than other blocks. paintDecoration repeats both numbers for
  // the folded hint, so change them together or the chevron jumps when the pointer enters or
  // leaves.
  double top() const { return isHeadingBlock(*_node) ? 16 : 2; }
  // A note that cannot be changed keeps its blocks where they are: its handle only opens the menu.
  bool movable() const { return _interactions->state().editable(); }

  // An empty rectangle means no chevron. Painting, taps, cursor and tooltip all ask here, so what
  // is drawn and what reacts cannot drift apart.
  QRectF chevronRect() const {
    if (insideTableCell(*_node) || !canFold(*_node)) return {};
    return QRectF(0, top(), iconSize, iconSize);
  }

  QRectF handleRect() const {
    // Right-aligned in the width that layout() reports for a cell, with the same 2 above.
    if (insideTableCell(*_node)) return isListBlock(*_node) ? QRectF(cellGutterWidth - iconSize, 2, iconSize, iconSize) : QRectF();
    if (!isDraggableBlock(*_node)) return {};
    return QRectF(gutterWidth - iconSize, top(), iconSize, iconSize);
  }

  std::shared_ptr<PageInteractions> _interactions;
  NodePtr _node;
  // Not owned, and null when the action state is not a BlockView.
  BlockView *_wrapper;
  QPointF _pressed;
  bool _dragStarted = false;
};

// A block without a delta and one whose text is only white space both give "Item", so the card is
// never blank.
QString dragCardText(const Node &node) {
  const std::optional<Delta> delta = node.delta();
  const QString text = delta ? delta->toPlainText().trimmed() : QString();
  return text.isEmpty() ? QStringLiteral("Item") : text;
}

// Null when there is no renderer, no view for the node or no action wrapper around the view.
// Callers look the wrapper up again each time instead of keeping it, and must check the result.
BlockView *wrapperOf(const EditorState &state, const Node &node) {
  BlockComponentRenderer *renderer = state.renderer();
  BlockView *view = renderer ? renderer->viewRegistry().viewOf(node) : nullptr;
  return view ? view->actionWrapper() : nullptr;
}

}  // namespace detail_block_gutter

using namespace detail_block_gutter;

// The state is kept by reference and must outlive this object.
PageInteractions::PageInteractions(EditorState &state, std::function<const AppLocalizations &()> texts,
                                   std::function<void(const QString &)> showMessage)
    : _state(state), _texts(std::move(texts)), _showMessage(std::move(showMessage)) {
  _scrollTimer.setInterval(16);
  // The lambda captures this without a context object; the timer is a member, so the connection
  // ends together with the object.
  QObject::connect(&_scrollTimer, &QTimer::timeout, [this] { autoScrollTick(); });
}

PageInteractions::~PageInteractions() = default;

void PageInteractions::setEditor(TesselEditor *editor) { _editor = editor; }
TesselEditor *PageInteractions::editor() const { return _editor; }

void PageInteractions::refreshVisibility(const Transaction *transaction) {
  // Must come first: the loop below asks shown(), which would otherwise still give the answers
  // from before the change.
  _visibility.forget(transaction);
  if (!_editor) return;
  // Only the live views can show an outdated answer: each is laid out again when its answer
  // is no longer the one it was laid out with.
  QList<BlockView *> changed;
  _editor->renderer().viewRegistry().forEach([&](BlockView &view) {
    auto *wrapper = dynamic_cast<BlockComponentActionWrapper *>(view.actionWrapper() ? view.actionWrapper() : &view);
    // Equal values mean disagreement: hidden() and shown() both true is a block laid out as hidden
    // that is now shown, both false one laid out as shown that is now hidden. Wrappers are
    // collected here and marked only after the walk over the registry.
    if (wrapper && view.node() && wrapper->hidden() == _visibility.shown(*view.node())) changed.append(wrapper);
  });
  for (BlockView *wrapper : changed) wrapper->markNeedsLayout();
  if (!changed.isEmpty()) _editor->viewport()->update();
}

// The hooks capture this as a plain pointer, so this object must live as long as the editor may
// call them.
void PageInteractions::installHooks(TesselEditorSettings &settings) {
  settings.blockVisible = [this](const Node &node) { return _visibility.shown(node); };
  settings.paintBlockDecoration = [this](QPainter &painter, BlockView &wrapper) { paintDecoration(painter, wrapper); };
  settings.paintForeground = [this](QPainter &painter) { paintForeground(painter); };
}

void PageInteractions::paintDecoration(QPainter &painter, BlockView &wrapper) {
  // The hint of a folded block: its chevron stays while the gutter is hidden.
  const Node &node = *wrapper.node();
  auto *actions = dynamic_cast<BlockComponentActionWrapper *>(&wrapper);
  // While the pointer is over the block, the gutter draws the chevron itself. The flag alone is
  // not enough for a hint: the block must still be able to fold.
  if (!actions || actions->hovering() || !isCollapsedBlock(node) || !canFold(node) || insideTableCell(node)) return;
  QColor color = secondaryText(_editor ? _editor->viewport() : nullptr);
  color.setAlphaF(color.alphaF() * 0.7);
  paintIcon(painter, QRectF(0, isHeadingBlock(node) ? 16 : 2, iconSize, iconSize), QStringLiteral("chevron_right"), color);
}

std::optional<QRectF> PageInteractions::dropBarRect() const {
  if (!_dragged || !_target || !_plan.accept) return std::nullopt;
  BlockView *zone = wrapperOf(_state, *_target);
  if (!zone) return std::nullopt;
  const QRectF rect = zone->globalRect();
  // The bar is 2.5 high and centred on the zone's edge: an edge at y 100 gives 98.75 to 101.25.
  // The width stops at 0 when the inset is wider than the zone.
  const double y = _plan.above ? rect.top() : rect.bottom();
  const double left = rect.left() + (_plan.headingZone ? gutterWidth : _plan.indicatorLeft);
  return QRectF(left, y - 1.25, std::max(0.0, rect.right() - left), 2.5);
}

// Keeps the grabbed point under the pointer: a pointer at (300, 200) with a grab offset of (40,
// 10) puts the corner at (260, 190).
QRectF PageInteractions::dragCardRect() const { return QRectF(_pointer - _grabOffset, _cardSize); }

QRegion PageInteractions::dragDamage() const {
  QRegion damage;
  if (!_dragged) return damage;
  // A margin for antialiasing; the card's shadow reaches below it.
  if (const std::optional<QRectF> bar = dropBarRect()) damage += bar->toAlignedRect().adjusted(-2, -2, 2, 2);
  // The outermost shadow ring reaches 4 to each side, 2 above and 6 below the card, so these
  // margins leave 2 spare on every side. A larger shadow in paintForeground needs larger margins
  // here, or traces stay behind the moving card.
  damage += dragCardRect().toAlignedRect().adjusted(-6, -4, 6, 8);
  return damage;
}

void PageInteractions::paintForeground(QPainter &painter) {
  if (!_dragged) return;
  const QPalette palette = _editor ? _editor->palette() : QPalette();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (const std::optional<QRectF> bar = dropBarRect()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Highlight));
    painter.drawRoundedRect(*bar, 2, 2);
  }
  // The card that follows the pointer, on the high surface container, over a shadow of black at
  // 20 % two pixels down, softened over 8 px by rings that fade outwards.
  const QRectF card = dragCardRect();
  painter.setPen(Qt::NoPen);
  constexpr int blurSteps = 4;
  // Four rings with spreads 4, 3, 2 and 1, each with alpha 13 (51 / 4, rounded). They add up
  // inwards, to about 19 % where all four overlap.
  for (int i = blurSteps; i >= 1; --i) {
    const double spread = 4.0 * i / blurSteps;
    painter.setBrush(QColor(0, 0, 0, int(std::lround(0.2 * 255 / blurSteps))));
    painter.drawRoundedRect(card.translated(0, 2).adjusted(-spread, -spread, spread, spread), 8 + spread, 8 + spread);
  }
  painter.setBrush(palette.color(QPalette::Button));
  painter.drawRoundedRect(card, 8, 8);
  painter.setPen(palette.color(QPalette::Text));
  painter.setFont(_editor ? _editor->font() : QFont());
  // The insets match the 24 and 16 that beginDrag adds to the text's width and height.
  painter.drawText(card.adjusted(12, 8, -12, -8), Qt::AlignLeft | Qt::AlignVCenter, _cardText);
  painter.restore();
}

void PageInteractions::repaint() {
  if (_editor) _editor->viewport()->update();
}

void PageInteractions::beginDrag(const NodePtr &node, const QPointF &global, const QPointF &grabOffset) {
  _dragged = node;
  _pointer = global;
  _grabOffset = grabOffset;
  _target.reset();
  _plan = {};
  const QFontMetricsF metrics(_editor ? _editor->font() : QFont());
  // The card is at most 280 wide, 24 of it padding, so text is cut with an ellipsis at 256. A text
  // 100 wide gives a card of 124.
  _cardText = metrics.elidedText(dragCardText(*node), Qt::ElideRight, 280 - 24);
  _cardSize = QSizeF(std::min(280.0, metrics.horizontalAdvance(_cardText) + 24), metrics.height() + 16);
  if (!_editor) return;
  _editor->viewport()->setCursor(Qt::ClosedHandCursor);
  // The handle of the dragged block dims: its gutter is painted again.
  if (BlockView *wrapper = wrapperOf(_state, *node)) {
    QRectF gutter = wrapper->globalRect();
    gutter.setWidth(gutterWidth);
    _editor->viewport()->update(gutter.toAlignedRect());
  }
}

void PageInteractions::updateDrag(const QPointF &global) {
  if (!_dragged) return;
  // The damage depends on pointer, target and plan, so the old area has to be taken before they
  // change.
  const QRegion before = dragDamage();
  _pointer = global;
  // A pointer over no block, or over one whose plan is refused, leaves the target null: no bar is
  // painted and a release there drops nothing.
  _target.reset();
  _plan = {};
  if (_editor) {
    if (NodePtr node = _editor->selectionService().getNodeInOffset(global)) {
      // The innermost wrapped block under the pointer is the zone.
      for (Node *n = node.get(); n; n = n->parent()) {
        BlockView *zone = wrapperOf(_state, *n);
        // Nodes without a mounted wrapper are passed over in favour of their parents.
        if (!zone || !zone->isMounted()) continue;
        // Only a zone under the pointer takes the block.
        if (!zone->globalRect().contains(global)) break;
        NodePtr target = n->shared_from_this();
        _plan = planDrop(*_dragged, target, zone->globalRect(), global);
        if (_plan.accept) _target = target;
        break;
      }
    }
    const QRectF viewport(QPointF(), QSizeF(_editor->viewport()->size()));
    // The leading :: selects the free function; the member of the same name would hide it.
    _scrollSpeed = ::autoScrollSpeed(global.y(), viewport.top(), viewport.height());
    if (_scrollSpeed == 0) _scrollTimer.stop();
    else if (!_scrollTimer.isActive()) _scrollTimer.start();
    // Only where the bar and the card were and are now.
    _editor->viewport()->update(before + dragDamage());
  }
}

void PageInteractions::endDrag(const QPointF &global, bool drop) {
  if (!_dragged) return;
  // Plans once more for the exact release point. The timer is stopped after this call, because the
  // call may start it again.
  updateDrag(global);
  _scrollTimer.stop();
  _scrollSpeed = 0;
  // The drag is cleared before the document changes, so anything that runs during the drop finds
  // dragging() false and no card to paint.
  const NodePtr dragged = std::exchange(_dragged, nullptr);
  const NodePtr target = std::exchange(_target, nullptr);
  const DropPlan plan = std::exchange(_plan, {});
  // The lambda refers to locals, so it relies on runBlockAction running it before returning.
  if (drop && target && plan.accept) runBlockAction("drop", [&] { acceptDrop(_state, dragged, target, plan); });
  if (_editor) _editor->viewport()->setCursor(Qt::IBeamCursor);
  repaint();
}

void PageInteractions::autoScrollTick() {
  ScrollablePositionedList *list = _editor ? _editor->list() : nullptr;
  if (!list || _scrollSpeed == 0) {
    _scrollTimer.stop();
    return;
  }
  // The step is cut at the ends of the list: at 990 of 1000 a speed of 24 scrolls only 10. Just
  // the list moves here; the target is found again by the next updateDrag.
  const double next = std::clamp(list->pixels() + _scrollSpeed, list->minScrollExtent(), list->maxScrollExtent());
  if (next != list->pixels()) list->scrollBy(next - list->pixels());
}

void PageInteractions::openBlockMenu(const NodePtr &node, const QPointF &globalBottomLeft) {
  if (!_editor) return;
  QPointer<TesselEditor> editor = _editor;
  const QPoint screen = _editor->viewport()->mapToGlobal(globalBottomLeft.toPoint());
  // Out of the pointer handler: the menu runs its own loop.
  QTimer::singleShot(0, _editor, [this, editor, node, screen] {
    // By the time this runs the editor may be gone or the block removed. The captured pointer
    // keeps the node alive, so a missing parent is what tells that it left the document.
    if (!editor || !node->parent()) return;
    showBlockMenu(editor, screen, _state, node, texts(), [this](const QString &text) { showMessage(text); });
  });
}

namespace detail_block_gutter {

// The interactions of every page by the editor state its blocks are built for. The block builders
// are shared by every page, so a handle finds its own page's interactions here instead of those of
// whichever page set the builders up last; entries hold nothing alive.
std::unordered_map<const EditorState *, std::weak_ptr<PageInteractions>> &interactionsByState() {
  // The key serves only as an address and is never dereferenced.
  static std::unordered_map<const EditorState *, std::weak_ptr<PageInteractions>> byState;
  return byState;
}

}  // namespace detail_block_gutter

void withListInteractions(BlockComponentBuilderMap &builders, std::shared_ptr<PageInteractions> interactions) {
  auto &byState = detail_block_gutter::interactionsByState();
  // Dead entries are cleared each time a page registers. The assignment below replaces an older
  // entry for the same address.
  std::erase_if(byState, [](const auto &entry) { return entry.second.expired(); });
  byState[&interactions->state()] = interactions;
  for (const auto &[type, builder] : builders.entries()) {
    // The page is never wrapped; the cells of both tables are laid out by their tables.
    if (type == QLatin1String("page") || type == QLatin1String("table/cell") || type == QLatin1String("marl_table_cell"))
      continue;
    // Only the direct parent is asked: a block nested deeper inside such a cell still gets its
    // actions.
    builder->showActions = [](const Node &node) {
      return !(node.parent() && node.parent()->type() == QLatin1String("marl_table_cell"));
    };
    // Kept by the shared builders after the page is gone: it holds no page's interactions (and
    // through them its whole note) and serves each block the interactions of its own page.
    builder->actionBuilder = [](const BlockComponentContext &context,
                                BlockComponentActionState &state) -> std::shared_ptr<BlockActionView> {
      if (!context.viewContext || !context.viewContext->editorState) return nullptr;
      const auto &byState = detail_block_gutter::interactionsByState();
      const auto found = byState.find(context.viewContext->editorState);
      // The gutter view takes over this strong reference, so the interactions live at least as
      // long as the view does.
      std::shared_ptr<PageInteractions> page = found == byState.end() ? nullptr : found->second.lock();
      if (!page) return nullptr;
      return std::make_shared<GutterView>(std::move(page), context.node, state);
    };
  }
}
