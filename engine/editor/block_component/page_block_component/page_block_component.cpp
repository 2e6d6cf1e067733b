/*
 * Shows a page's blocks in one of two ways that share the same views' parentage, so only one is
 * active at a time. For a list, itemBuilder leads to itemAt, which wraps each block in a
 * PageItemView and remembers it weakly. Outside a list, performLayout builds and stacks all blocks
 * in _column. itemAt empties that column before handing out items, and nodeChanged drops whatever
 * is stale in both and then tells the owner.
 */
#include "engine/editor/block_component/page_block_component/page_block_component.h"

#include <QPainter>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"

namespace {

// One list item: a block (or the footer) in the page's centred column.
class PageItemView final : public ItemView {
 public:
  PageItemView(PageBlockComponent &page, BlockViewPtr block, bool isFooter)
      : _page(page), _block(std::move(block)), _isFooter(isFooter) {
    // Inside a list the block has no parent view, so this item becomes its host: it passes on
    // layout and paint requests and reports the block's position. The lambdas capture this, which
    // is why the destructor clears the host.
    _block->setHost([this](bool needsLayout) { needsLayout ? markNeedsLayout() : markNeedsPaint(); },
                    [this]() -> std::optional<QPointF> { return origin(); });
  }
  ~PageItemView() override { _block->clearHost(); }

  qreal layout(qreal width) override {
    // The footer takes the full viewport width, while blocks take the centred column. The left
    // edge is kept for paint and origin, so layout has to run before them.
    const auto [left, columnWidth] = _isFooter ? std::make_pair(0.0, width) : _page.columnFor(width);
    _left = left;
    return _block->ensureLayout(columnWidth);
  }
  void paint(QPainter &painter, const QRectF &dirty) override {
    painter.save();
    painter.translate(_left, 0);
    // The painter moves right by _left, so the dirty rectangle moves left by the same amount to
    // stay in the block's coordinates.
    _block->paint(painter, dirty.translated(-_left, 0));
    painter.restore();
  }
  // The index is looked up on each call because edits can shift blocks. There is no position
  // without a list, for a block that is no longer in a parent, or when the list has no rectangle
  // for the item.
  std::optional<QPointF> origin() const {
    ScrollablePositionedList *list = _page.list();
    if (!list) return std::nullopt;
    const int index = _isFooter ? _page.itemCount() - 1 : _block->node()->indexInParent();
    if (index < 0) return std::nullopt;
    const auto rect = list->itemRect(index);
    if (!rect) return std::nullopt;
    return rect->topLeft() + QPointF(_left, 0);
  }

 private:
  PageBlockComponent &_page;
  BlockViewPtr _block;
  bool _isFooter;
  qreal _left = 0;
};

// What a list item of a page that is gone shows: nothing.
class EmptyItemView final : public ItemView {
 public:
  qreal layout(qreal) override { return 0; }
  void paint(QPainter &, const QRectF &) override {}
};

}  // namespace

BlockViewPtr PageBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<PageBlockComponent>(context.node, context.viewContext, context.footer);
}

PageBlockComponent::PageBlockComponent(NodePtr node, BlockViewContext *context, BlockViewPtr footer)
    : BlockView(std::move(node), context), _footer(std::move(footer)) {}

// The column's views are shared pointers and may outlive the page, so they are released as
// children first.
PageBlockComponent::~PageBlockComponent() {
  for (const BlockViewPtr &view : _column) releaseChild(*view);
}

const EditorStyle &PageBlockComponent::editorStyle() const {
  EditorState *state = editorState();
  if (state && state->editorStyle()) return *state->editorStyle();
  return TesselRichText::fallbackStyle();
}

// With a padding of 40 on each side and a maximum of 800, a width of 1200 gives a column of 800 in
// a box of 880, so left is 160 + 40 = 200. At a width of 600 the column is 520 and left is just
// the padding, 40.
std::pair<qreal, qreal> PageBlockComponent::columnFor(qreal width) const {
  const EditorStyle &style = editorStyle();
  const QMarginsF padding = style.padding;
  qreal columnWidth = std::max<qreal>(1, width - padding.left() - padding.right());
  if (style.maxWidth) columnWidth = std::min(columnWidth, *style.maxWidth);
  const qreal boxWidth = columnWidth + padding.left() + padding.right();
  const qreal left = std::max<qreal>(0, (width - boxWidth) / 2) + padding.left();
  return {left, columnWidth};
}

int PageBlockComponent::itemCount() const { return int(node()->childCount()) + (_footer ? 1 : 0); }

std::shared_ptr<ItemView> PageBlockComponent::itemAt(int index) {
  // Shown by a list from now on: the blocks are the list's items, not this view's children.
  if (!_column.isEmpty()) {
    for (const BlockViewPtr &view : _column) releaseChild(*view);
    _column.clear();
  }
  // performLayout may have placed the footer as a child of this view, so it is let go here too.
  if (_footer) releaseChild(*_footer);
  const int children = int(node()->childCount());
  if (_footer && index == children) {
    if (auto existing = _footerItem.lock()) return existing;
    auto item = std::make_shared<PageItemView>(*this, _footer, true);
    _footerItem = item;
    return item;
  }
  const NodePtr child = node()->childAtIndexOrNull(index);
  if (!child) return std::make_shared<EmptyItemView>();
  // A live item is reused, so a block keeps one view while the list holds its item. An expired
  // entry is overwritten below.
  if (auto it = _items.find(child.get()); it != _items.end()) {
    if (auto existing = it->second.lock()) return existing;
  }
  EditorState *state = editorState();
  BlockComponentRenderer *renderer = state ? state->renderer() : nullptr;
  // Without a renderer a box of height 0 takes the block's place, so the list's indexes still
  // match the children.
  BlockViewPtr view = renderer ? renderer->build(child) : std::make_shared<FooterBlockView>(child, 0);
  auto item = std::make_shared<PageItemView>(*this, view, false);
  _items[child.get()] = item;
  return item;
}

ItemBuilder PageBlockComponent::itemBuilder() {
  // The list may keep the builder longer than the page lives; a weak pointer neither extends that
  // life nor dangles. shared_from_this needs a page already owned by a shared pointer, so this
  // can't be called from the constructor.
  std::weak_ptr<BlockView> weak = shared_from_this();
  return [weak](int index) -> std::shared_ptr<ItemView> {
    auto self = std::static_pointer_cast<PageBlockComponent>(weak.lock());
    if (!self) return std::make_shared<EmptyItemView>();
    return self->itemAt(index);
  };
}

void PageBlockComponent::nodeChanged() {
  // Forget the items of blocks that left the page; the list builds the rest again.
  for (auto it = _items.begin(); it != _items.end();) {
    // The expiry test must come first: the key is a raw pointer, and once the item is gone nothing
    // here keeps its node alive to be read.
    if (it->second.expired() || it->first->parent() != node().get()) it = _items.erase(it);
    else ++it;
  }
  for (const BlockViewPtr &view : _column) releaseChild(*view);
  _column.clear();
  if (_onItemsChanged) _onItemsChanged();
}

qreal PageBlockComponent::performLayout(qreal width) {
  // One column of every block: the page outside a list (printing, previews, tests).
  EditorState *state = editorState();
  BlockComponentRenderer *renderer = state ? state->renderer() : nullptr;
  // The column is built once and reused by later layouts, until nodeChanged or itemAt empties it.
  if (_column.isEmpty() && renderer) _column = renderer->buildList(node()->children());
  const auto [left, columnWidth] = columnFor(width);
  qreal y = editorStyle().padding.top();
  for (const BlockViewPtr &view : _column) {
    placeChild(*view, QPointF(left, y));
    y += view->ensureLayout(columnWidth);
  }
  if (_footer) {
    placeChild(*_footer, QPointF(0, y));
    y += _footer->ensureLayout(width);
  }
  return y + editorStyle().padding.bottom();
}

QList<BlockView *> PageBlockComponent::childViews() const {
  QList<BlockView *> views;
  for (const BlockViewPtr &view : _column) views.append(view.get());
  return views;
}

void PageBlockComponent::paint(QPainter &painter, const QRectF &dirty) {
  for (const BlockViewPtr &view : _column) paintChild(painter, *view, dirty);
}
