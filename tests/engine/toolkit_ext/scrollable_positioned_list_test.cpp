#include <gtest/gtest.h>

#include <QWheelEvent>
#include <qcoro/qcorotask.h>

#include "engine/toolkit_ext/scrollable_positioned_list/unbounded_viewport.h"
#include "tests/engine/toolkit_ext/fake_item_view.h"

TEST(ScrollablePositionedList, JumpShowsTheItemAtItsAlignment) {
  // Viewport 1000 high, items 50 high: an item's edges are multiples of 0.05.
  struct Case {
    int index;
    double alignment;
    int expectedFirst, expectedLast;
    int itemAt;
    double leading, trailing;
  };
  const Case cases[] = {
      {5000, 0, 5000, 5019, 5000, 0, 0.05},
      {5000, 0.05, 4999, 5018, 5000, 0.05, 0.1},
      {5000, 0.5, 4990, 5009, 5000, 0.5, 0.55},
      {0, 0, 0, 19, 0, 0, 0.05},
      // Past the end: the last item is shown, and the content ends at the bottom edge.
      {20000, 0, 9980, 9999, 9999, 0.95, 1},
  };
  for (const Case &c : cases) {
    ListHarness h(10000);
    h.frame();
    h.itemScroll.jumpTo(c.index, c.alignment);
    h.frame();
    std::vector<int> visible = h.visibleIndexes();
    ASSERT_FALSE(visible.empty()) << c.index;
    EXPECT_EQ(*std::min_element(visible.begin(), visible.end()), c.expectedFirst) << c.index << " " << c.alignment;
    EXPECT_EQ(*std::max_element(visible.begin(), visible.end()), c.expectedLast) << c.index << " " << c.alignment;
    EXPECT_EQ(int(visible.size()), c.expectedLast - c.expectedFirst + 1);
    const ItemPosition *p = h.position(c.itemAt);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->itemLeadingEdge(), c.leading);
    EXPECT_DOUBLE_EQ(p->itemTrailingEdge(), c.trailing);
    // The positioned item was laid out first, so it is reported first.
    EXPECT_EQ(h.positions.itemPositions().first().index(), std::min(c.index, 9999));
  }
}

TEST(ScrollablePositionedList, EdgesExactlyAtTheViewportEdgesAreNotVisible) {
  ListHarness h(100);
  h.itemScroll.jumpTo(10, 0);
  h.frame();
  // Item 9 ends exactly at the top edge, item 30 starts exactly at the bottom edge.
  EXPECT_EQ(h.position(9), nullptr);
  EXPECT_EQ(h.position(30), nullptr);
  EXPECT_NE(h.position(10), nullptr);
  EXPECT_NE(h.position(29), nullptr);
}

TEST(ScrollablePositionedList, OnlyItemsNearTheViewportAreBuiltAndMeasured) {
  // Heights vary, so that nothing can be computed instead of measured.
  ListHarness h(10000, [](int i) { return 20.0 + (i % 7) * 10; });
  h.frame();
  // Viewport 1000 plus twice its height below: at most 3000 px of items of at least 20 px.
  EXPECT_LE(h.measured.size(), 3000u / 20 + 1);
  EXPECT_LE(*h.built.rbegin(), 3000 / 20 + 1);

  h.measured.clear();
  h.built.clear();
  h.itemScroll.jumpTo(5000, 0);
  h.frame();
  EXPECT_LE(h.measured.size(), 5000u / 20 + 2);
  EXPECT_GE(*h.built.begin(), 5000 - 2000 / 20 - 1);
  EXPECT_LE(*h.built.rbegin(), 5000 + 3000 / 20 + 1);
  // Each item is measured once for a width.
  for (int index : h.measured) EXPECT_EQ(h.measured.count(index), 1u) << index;
}

TEST(ScrollablePositionedList, ReportsEveryOffsetChangeIncludingJumps) {
  ListHarness h(1000);
  h.frame();
  h.itemScroll.jumpTo(5, 0);  // the offset was already 0: nothing to report
  h.frame();
  EXPECT_TRUE(h.offsetChanges.empty());

  h.list().scrollBy(30);
  h.frame();
  ASSERT_EQ(h.offsetChanges, std::vector<double>{30});
  EXPECT_EQ(h.visibleIndexes().front(), 5);
  ASSERT_NE(h.position(5), nullptr);
  EXPECT_DOUBLE_EQ(h.position(5)->itemLeadingEdge(), -0.03);

  h.itemScroll.jumpTo(7, 0.05);
  h.frame();
  EXPECT_EQ(h.offsetChanges, (std::vector<double>{30, -30}));
  EXPECT_DOUBLE_EQ(h.list().pixels(), 0);
  EXPECT_DOUBLE_EQ(h.position(7)->itemLeadingEdge(), 0.05);
}

TEST(ScrollablePositionedList, AnimatesTheOffsetLinearlyIn150Ms) {
  ListHarness h(1000);
  h.frame();
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    co_await h.offsetScroll.animateTo(300);
    done = true;
  };
  auto task = run();
  struct Step {
    int advanceMs;
    double pixels;
    bool done;
  };
  // Frames every 16 ms; the last one lands on 150 ms.
  const Step steps[] = {{48, 96, false}, {32, 160, false}, {64, 288, false}, {5, 288, false}, {1, 300, true}};
  for (const Step &s : steps) {
    h.clock.advance(s.advanceMs);
    EXPECT_NEAR(h.list().pixels(), s.pixels, 1e-9) << s.advanceMs;
    EXPECT_EQ(done, s.done);
  }
  h.frame();
  EXPECT_DOUBLE_EQ(h.offsetSum(), 300);
  EXPECT_EQ(h.clock.activeTimers(), 0);
}

TEST(ScrollablePositionedList, UserScrollInterruptsAnAnimation) {
  ListHarness h(1000);
  h.frame();
  bool done = false;
  auto run = [&]() -> QCoro::Task<> {
    co_await h.offsetScroll.animateTo(1000);
    done = true;
  };
  auto task = run();
  h.clock.advance(75);
  h.list().scrollBy(10);
  h.clock.advance(200);
  EXPECT_TRUE(done);
  EXPECT_NEAR(h.list().pixels(), 1000.0 * 64 / 150 + 10, 1e-9);
}

TEST(ScrollablePositionedList, ScrollingUpRevealsEarlierItemsDownToTheFirst) {
  ListHarness h(1000);
  h.itemScroll.jumpTo(10, 0);
  h.frame();
  h.list().scrollBy(-100000);
  h.frame();
  EXPECT_DOUBLE_EQ(h.list().pixels(), -500);
  EXPECT_DOUBLE_EQ(h.list().minScrollExtent(), -500);
  EXPECT_DOUBLE_EQ(h.position(0)->itemLeadingEdge(), 0);
  EXPECT_DOUBLE_EQ(h.offsetSum(), -500);
}

TEST(ScrollablePositionedList, EmptyListBuildsNothingAndIgnoresJumps) {
  ListHarness h(0);
  h.frame();
  h.itemScroll.jumpTo(3, 0);
  h.itemScroll.jumpTo(0, 0.5);
  h.frame();
  EXPECT_TRUE(h.built.empty());
  EXPECT_EQ(h.list().target(), 0);
  EXPECT_TRUE(h.positions.itemPositions().isEmpty());
  EXPECT_TRUE(h.offsetChanges.empty());
  EXPECT_DOUBLE_EQ(h.list().minScrollExtent(), 0);
  EXPECT_DOUBLE_EQ(h.list().maxScrollExtent(), 0);
}

TEST(ScrollablePositionedList, NegativeIndexShowsTheFirstItem) {
  ListHarness h(100);
  h.itemScroll.jumpTo(-4, 0);
  h.frame();
  EXPECT_EQ(h.list().target(), 0);
  EXPECT_EQ(*h.built.begin(), 0);
}

TEST(ScrollablePositionedList, ItemCountChangesKeepTheTargetInRange) {
  ListHarness h(100);
  h.itemScroll.jumpTo(50, 0);
  h.frame();
  struct Case {
    int count;
    int target;
  };
  for (const Case c : {Case{10, 9}, Case{0, 0}, Case{40, 0}}) {
    h.list().setConfiguration(h.configuration(c.count));
    h.frame();
    EXPECT_EQ(h.list().target(), c.target) << c.count;
    for (const auto &p : h.positions.itemPositions()) EXPECT_LT(p.index(), c.count);
  }
}

TEST(ScrollablePositionedList, NewControllersAreAttachedAndOldOnesDetached) {
  ListHarness h(10);
  ItemScrollController other;
  ScrollOffsetController otherOffset;
  EXPECT_TRUE(h.itemScroll.isAttached());
  auto c = h.configuration(10);
  c.itemScrollController = &other;
  c.scrollOffsetController = &otherOffset;
  h.list().setConfiguration(c);
  EXPECT_FALSE(h.itemScroll.isAttached());
  EXPECT_FALSE(h.offsetScroll.isAttached());
  EXPECT_TRUE(other.isAttached());
  EXPECT_TRUE(otherOffset.isAttached());
  EXPECT_THROW(h.itemScroll.jumpTo(1), std::logic_error);
  EXPECT_THROW(h.offsetScroll.animateTo(10), std::logic_error);
  h.widget.setList(nullptr);
  EXPECT_FALSE(other.isAttached());
}

TEST(ScrollablePositionedList, ResizedItemsKeepTheFirstVisibleItemInPlace) {
  ListHarness h(100);
  h.itemScroll.jumpTo(20, 0);
  h.frame();
  h.list().scrollBy(-25);  // item 19 half visible at the top
  h.frame();
  // An item above the viewport grows: nothing visible moves.
  h.views.at(15)->setHeight(300);
  h.frame();
  EXPECT_DOUBLE_EQ(h.position(19)->itemLeadingEdge(), -0.025);
  EXPECT_DOUBLE_EQ(h.position(20)->itemLeadingEdge(), 0.025);
  // A visible item grows downwards: the ones after it move down.
  h.views.at(20)->setHeight(150);
  h.frame();
  EXPECT_DOUBLE_EQ(h.position(20)->itemLeadingEdge(), 0.025);
  EXPECT_DOUBLE_EQ(h.position(21)->itemLeadingEdge(), 0.175);
  // Every correction was reported: the running sum is the list's offset.
  EXPECT_DOUBLE_EQ(h.offsetSum(), h.list().pixels());
}

TEST(ScrollablePositionedList, PositionsAreReportedAfterTheFrameOnly) {
  ListHarness h(100);
  int reports = 0;
  QObject::connect(&h.positions, &ItemPositionsNotifier::itemPositionsChanged, [&] { ++reports; });
  h.list().scrollBy(10);
  h.list().scrollBy(10);
  EXPECT_EQ(reports, 0);
  h.frame();
  EXPECT_EQ(reports, 1);
  h.frame();  // nothing changed, nothing scheduled
  EXPECT_EQ(reports, 1);
}

TEST(UnboundedViewport, ScrollRangeLetsTheContentReachTheEdges) {
  struct Case {
    double minExtent, maxExtent, extent, anchor;
    double minOffset, maxOffset;
  };
  const Case cases[] = {
      {-300, 2000, 1000, 0, -300, 1000},  // content before the centre can be scrolled into view
      {0, 500, 1000, 0, 0, 0},            // everything fits: no scrolling
      {-800, 400, 1000, 0, -800, -600},   // short tail: its end at most at the bottom edge
      {0, 0, 1000, 0, 0, 0},              // no content
      {-300, 2000, 1000, 0.05, -250, 1050},
  };
  for (const Case &c : cases) {
    const ScrollRange r = unboundedScrollRange(c.minExtent, c.maxExtent, c.extent, c.anchor);
    EXPECT_DOUBLE_EQ(r.minOffset, c.minOffset) << c.minExtent << " " << c.maxExtent;
    EXPECT_DOUBLE_EQ(r.maxOffset, c.maxOffset) << c.minExtent << " " << c.maxExtent;
  }
}

TEST(ItemPosition, EqualityHashAndText) {
  const ItemPosition a(3, 0.25, 0.5);
  EXPECT_EQ(a, ItemPosition(3, 0.25, 0.5));
  EXPECT_NE(a, ItemPosition(3, 0.25, 0.75));
  EXPECT_EQ(a.hash(), ItemPosition(3, 0.25, 0.5).hash());
  EXPECT_EQ(a.toString(), QStringLiteral("ItemPosition(index: 3, itemLeadingEdge: 0.25, itemTrailingEdge: 0.5)"));
}
