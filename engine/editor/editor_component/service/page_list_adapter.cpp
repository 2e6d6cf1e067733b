/*
 * Feeds the positioned list with one item per top-level block plus a footer. The list asks
 * `_buildItem` for an index through the configuration; the renderer builds a block's view on first
 * use, and a weak cache keyed by node finds it again while something still holds the item. The
 * item wrapper adds the column's geometry and passes the block's layout and paint requests
 * upwards. A change of the page sets the configuration again, which renews both the item count and
 * the indexes.
 */
#include "engine/editor/editor_component/service/page_list_adapter.h"

#include <QPainter>
#include <algorithm>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"

namespace {

// The column a block sits in: the style's padding around it, at most the style's maximum width,
// centred in the list.
struct Column {
  QMarginsF padding;
  std::optional<double> maxWidth;

  // With a width of 1000, a maximum of 800 and a left padding of 40, the content starts at (1000 -
  // 800) / 2 + 40 = 140.
  double left(double width) const {
    const double outer = maxWidth ? std::min(width, *maxWidth) : width;
    return std::max(0.0, (width - outer) / 2) + padding.left();
  }
  double contentWidth(double width) const {
    const double outer = maxWidth ? std::min(width, *maxWidth) : width;
    // Padding wider than the column would give a negative width, so the result stops at 0.
    return std::max(0.0, outer - padding.left() - padding.right());
  }
};

Column columnOf(const EditorState &state) {
  if (const auto &style = state.editorStyle()) return Column{style->padding, style->maxWidth};
  // Without a style there is no padding and no maximum, so blocks take the full width of the list.
  return Column{};
}

class BlockItemView final : public ItemView {
 public:
  BlockItemView(BlockViewPtr block, const EditorState &state) : _block(std::move(block)), _state(state) {}
  ~BlockItemView() override {
    // The host callbacks capture this item; a block view that outlives it must not call them.
    if (_block) _block->clearHost();
  }

  // Runs for new and reused items alike, because the index may have shifted since the last call.
  // The callbacks read `_index` and `_list` when called, so they follow a later bind.
  void bind(int index, QPointer<ScrollablePositionedList> list) {
    _index = index;
    _list = std::move(list);
    _block->setHost(
        [this](bool needsLayout) {
          if (needsLayout) markNeedsLayout();
          else markNeedsPaint();
        },
        [this]() -> std::optional<QPointF> {
          // The block has no position once the list is destroyed or while the list has no
          // rectangle for this item.
          if (!_list) return std::nullopt;
          const std::optional<QRectF> rect = _list->itemRect(_index);
          if (!rect) return std::nullopt;
          return rect->topLeft() + _contentOffset;
        });
  }

  qreal layout(qreal width) override {
    const Column column = columnOf(_state);
    // Kept for `paint` and the position callback, so both agree with the width of the latest
    // layout.
    _contentOffset = QPointF(column.left(width), column.padding.top());
    return _block->ensureLayout(column.contentWidth(width)) + column.padding.top() + column.padding.bottom();
  }

  void paint(QPainter &painter, const QRectF &dirty) override {
    painter.save();
    painter.translate(_contentOffset);
    // The painter has moved to the block's origin, so the dirty area shifts the opposite way to
    // stay over the same pixels.
    _block->paint(painter, dirty.translated(-_contentOffset));
    painter.restore();
  }

 private:
  BlockViewPtr _block;
  const EditorState &_state;
  int _index = 0;
  QPointer<ScrollablePositionedList> _list;
  QPointF _contentOffset;
};

class FooterItemView final : public ItemView {
 public:
  qreal layout(qreal) override { return PageListAdapter::footerHeight; }
  void paint(QPainter &, const QRectF &) override {}
};

}  // namespace

PageListAdapter::PageListAdapter(EditorState &editorState, BlockComponentRenderer &renderer,
                                 EditorScrollController &controller)
    : _editorState(editorState), _renderer(renderer), _controller(controller), _page(editorState.document().root()) {
  _footer = std::make_shared<FooterItemView>();
  // The listener captures this adapter and the page may live longer, so the destructor has to
  // remove it.
  _pageListener = _page->addListener([this] { _onPageChanged(); });
}

PageListAdapter::~PageListAdapter() { _page->removeListener(_pageListener); }

int PageListAdapter::blockCount() const { return int(_page->childCount()); }

ScrollablePositionedList::Configuration PageListAdapter::_configuration() {
  ScrollablePositionedList::Configuration configuration;
  // The extra item is the footer: 5 blocks give 6 items, and an empty page still gives 1.
  configuration.itemCount = blockCount() + 1;
  configuration.itemBuilder = [this](int index) { return _buildItem(index); };
  configuration.itemScrollController = &_controller.itemScrollController;
  configuration.itemPositionsNotifier = &_controller.itemPositionsNotifier;
  configuration.scrollOffsetController = &_controller.scrollOffsetController;
  configuration.scrollOffsetNotifier = &_controller.scrollOffsetNotifier;
  return configuration;
}

std::unique_ptr<ScrollablePositionedList> PageListAdapter::createList(PostLayoutQueue &postLayoutQueue, Clock &clock) {
  auto list = std::make_unique<ScrollablePositionedList>(_configuration(), postLayoutQueue, clock);
  // The caller owns the list. This guarded pointer turns null when the list is destroyed, and page
  // changes are then ignored.
  _list = list.get();
  return list;
}

std::shared_ptr<ItemView> PageListAdapter::_buildItem(int index) {
  if (index >= blockCount()) return _footer;
  NodePtr node = _page->childAtIndexOrNull(index);
  std::shared_ptr<ItemView> item = _items.value(node.get()).lock();
  // The cast holds because `_items` receives nothing but BlockItemView objects; the footer is
  // returned before the lookup.
  auto *blockItem = static_cast<BlockItemView *>(item.get());
  // Reached for a node not seen before and for one whose cached item has expired; the insert then
  // replaces the dead entry.
  if (!item) {
    auto made = std::make_shared<BlockItemView>(_renderer.build(node), _editorState);
    blockItem = made.get();
    item = made;
    _items.insert(node.get(), item);
  }
  blockItem->bind(index, _list);
  return item;
}

void PageListAdapter::_onPageChanged() {
  // Blocks were inserted or removed at the top level: indexes shift, so every shown item is asked
  // for again; views of surviving blocks are reused.
  for (auto it = _items.begin(); it != _items.end();) {
    // `erase` already returns the next entry, so the iterator advances by itself only when an
    // entry is kept.
    if (it->expired()) it = _items.erase(it);
    else ++it;
  }
  if (_list) _list->setConfiguration(_configuration());
}
