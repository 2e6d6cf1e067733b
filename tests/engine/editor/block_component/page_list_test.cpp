/*
 * Puts a page of blocks into a scrollable positioned list and checks which blocks get views, where
 * those views lie and what an edit does to them. PageList takes the page from the block harness,
 * hands its item count and builder to the list and lays the list out once in a 720 x 400 viewport.
 * The tests then scroll or change the document and call layout again before they read any
 * geometry, because views and positions are brought up to date there.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/toolkit_ext/post_layout_queue.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_positions_notifier.h"
#include "engine/toolkit_ext/scrollable_positioned_list/item_scroll_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_controller.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_offset_notifier.h"
#include "tests/engine/editor/block_component/block_harness.h"

namespace {
// The list is given the addresses of the queue, controllers and notifiers that are members here.
// It is declared after them, so it is destroyed first, while they still exist; keep that order
// when adding members.
struct PageList {
  explicit PageList(BlockHarness &h, BlockViewPtr footer = nullptr) {
    h.page->clearHost();
    // The cast is not checked at run time, so the harness's page has to be a PageBlockComponent.
    page = std::static_pointer_cast<PageBlockComponent>(h.page);
    ScrollablePositionedList::Configuration c;
    c.itemCount = page->itemCount();
    c.itemBuilder = page->itemBuilder();
    c.itemScrollController = &itemScroll;
    c.itemPositionsNotifier = &positions;
    c.scrollOffsetController = &offsetScroll;
    c.scrollOffsetNotifier = &offsets;
    list = std::make_unique<ScrollablePositionedList>(c, queue, h.clock);
    page->setList(list.get());
    // The first layout builds the views around the top of the list; the tests rely on it and look
    // blocks up right after construction.
    list->layout(QSizeF(720, 400));
  }
  std::shared_ptr<PageBlockComponent> page;
  PostLayoutQueue queue;
  ItemScrollController itemScroll;
  ScrollOffsetController offsetScroll;
  ItemPositionsNotifier positions;
  ScrollOffsetNotifier offsets;
  std::unique_ptr<ScrollablePositionedList> list;
};
}  // namespace

TEST(PageList, OnlyBlocksNearTheViewportAreMountedAndPlaced) {
  QList<NodePtr> blocks;
  for (int i = 0; i < 1000; ++i) blocks.append(paragraphNode(QStringLiteral("line %1").arg(i)));
  BlockHarness h(Document(pageNode(blocks)));
  PageList l(h);
  const auto &registry = h.renderer.viewRegistry();

  // A block's rectangle is the list item's, moved right by the column's left edge and as wide as
  // the column instead of the viewport; top and height are the item's own.
  const QRectF first = NodeExtensions::rect(*blocks[0], registry);
  const auto item = l.list->itemRect(0);
  ASSERT_TRUE(item);
  const auto [left, width] = l.page->columnFor(720);
  EXPECT_EQ(first, QRectF(item->topLeft() + QPointF(left, 0), QSizeF(width, item->height())));
  EXPECT_TRUE(NodeExtensions::selectable(*blocks[1], registry));
  EXPECT_EQ(NodeExtensions::selectable(*blocks[900], registry), nullptr) << "far below: not built";
  EXPECT_EQ(NodeExtensions::rect(*blocks[900], registry), QRectF());
  EXPECT_LT(registry.size(), 200u) << "only the viewport and its cache extent are built";

  // After a jump the blocks there answer in viewport coordinates.
  l.itemScroll.jumpTo(900, 0);
  // The jump becomes visible in the registry and in the rectangles after this layout.
  l.list->layout(QSizeF(720, 400));
  const QRectF jumped = NodeExtensions::rect(*blocks[900], registry);
  // Alignment 0 puts the item's top edge on the viewport's top edge, hence exactly 0 and not 900
  // lines' worth of offset.
  EXPECT_EQ(jumped.top(), 0);
  SelectableMixin *s = NodeExtensions::selectable(*blocks[900], registry);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getPositionInOffset(jumped.topLeft() + QPointF(1, 10)), Position({900}, 0));
}

TEST(PageList, EditsRebuildOnlyTheChangedBlock) {
  QList<NodePtr> blocks{paragraphNode(QStringLiteral("one")), paragraphNode(QStringLiteral("two"))};
  BlockHarness h(Document(pageNode(blocks)));
  PageList l(h);
  // The raw pointer is kept across the edit on purpose: comparing it later shows that the view was
  // reused and not built anew.
  BlockView *second = h.viewAt({1});
  const qreal before = second->height();
  Transaction t = h.state->transaction();
  t.insertText(blocks[1], 3, QStringLiteral(" and a great deal more text so that the line has to wrap at least once, "
                                           "probably twice, in a column this narrow"));
  h.state->apply(std::move(t));
  // Nothing in the test marks the list itself; applying the transaction has to reach it through
  // the page.
  EXPECT_TRUE(l.list->needsLayout());
  l.list->layout(QSizeF(720, 400));
  EXPECT_EQ(h.viewAt({1}), second) << "the same view, re-laid out";
  EXPECT_GT(second->height(), before);
}
