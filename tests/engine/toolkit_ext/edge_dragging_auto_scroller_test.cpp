#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/toolkit_ext/scrollable_helpers/edge_dragging_auto_scroller.h"
#include "tests/support/fake_clock.h"

namespace {

// A downward scrollable with a 400 × 500 viewport at (0, 100); moves with a duration take that
// long on the fake clock and land at their end.
class FakeScrollable final : public AutoScrollable {
 public:
  explicit FakeScrollable(FakeClock &clock) : _clock(clock) {}
  QRectF globalViewportRect() const override {
    if (broken) throw std::runtime_error("gone");
    return QRectF(0, 100, 400, 500);
  }
  AxisDirection axisDirection() const override { return direction; }
  double pixels() const override { return offset; }
  double minScrollExtent() const override { return min; }
  double maxScrollExtent() const override { return max; }
  QCoro::Task<> animateTo(double to, int durationMs) override {
    moves.push_back(to - offset);
    durations.push_back(durationMs);
    if (durationMs > 0) co_await _clock.sleep(durationMs);
    offset = to;
  }

  AxisDirection direction = AxisDirection::down;
  double offset = 0;
  double min = -1000;
  double max = 1000;
  bool broken = false;
  std::vector<double> moves;
  std::vector<int> durations;

 private:
  FakeClock &_clock;
};

struct Harness {
  Harness() : scrollable(std::make_shared<FakeScrollable>(clock)) {}
  // An 8 × 8 target whose top is `distance` px above the viewport's top edge (negative: whose
  // bottom is that far below the bottom edge).
  static QRectF targetAbove(double distance) {
    if (distance >= 0) return QRectF(10, 100 - distance, 8, 8);
    return QRectF(10, 600 - distance - 8, 8, 8);
  }
  FakeClock clock;
  std::shared_ptr<FakeScrollable> scrollable;
};

}  // namespace

TEST(EdgeDraggingAutoScroller, FirstStepGrowsWithTheDistanceOutsideTheViewport) {
  struct Case {
    AxisDirection direction;
    double distanceAbove;
    double expectedMove;
  };
  const Case cases[] = {
      {AxisDirection::down, 20, -3},  {AxisDirection::down, 150, -3},  // capped at 20 px
      {AxisDirection::down, 2, -0.3}, {AxisDirection::down, 0.1, -0.07},
      {AxisDirection::down, -2, 0.3},  // below the bottom edge
      {AxisDirection::up, 20, 3},      // an upward list scrolls the other way
  };
  for (const Case &c : cases) {
    Harness h;
    h.scrollable->direction = c.direction;
    EdgeDraggingAutoScroller *scroller = nullptr;
    EdgeDraggingAutoScroller s(h.scrollable, [&] { scroller->stopAutoScroll(); });
    scroller = &s;
    s.startAutoScrollIfNecessary(Harness::targetAbove(c.distanceAbove), std::nullopt);
    ASSERT_EQ(h.scrollable->moves.size(), 1u) << c.distanceAbove;
    EXPECT_NEAR(h.scrollable->moves[0], c.expectedMove, 1e-12) << c.distanceAbove;
    EXPECT_EQ(h.scrollable->durations[0], 0);
    EXPECT_FALSE(s.scrolling());
  }
}

TEST(EdgeDraggingAutoScroller, StepsBlendWithThePreviousStep) {
  Harness h;
  int steps = 0;
  EdgeDraggingAutoScroller *scroller = nullptr;
  EdgeDraggingAutoScroller s(h.scrollable, [&] {
    if (++steps == 1) {
      // After the first step (3 px up), the pointer is 2 px above the edge.
      scroller->startAutoScrollIfNecessary(QRectF(10, 100 - 2, 8, 8), std::nullopt);
    } else {
      scroller->stopAutoScroll();
    }
  });
  scroller = &s;
  s.startAutoScrollIfNecessary(Harness::targetAbove(30), std::nullopt);
  ASSERT_EQ(h.scrollable->moves.size(), 2u);
  EXPECT_NEAR(h.scrollable->moves[0], -3, 1e-12);
  EXPECT_NEAR(h.scrollable->moves[1], -2.055, 1e-12);
}

TEST(EdgeDraggingAutoScroller, EndsWhereThereIsNothingToDo) {
  struct Case {
    const char *name;
    double offset, min, max;
    QRectF target;
    std::vector<double> expectedMoves;
  };
  const Case cases[] = {
      {"target inside", 0, -1000, 1000, QRectF(10, 300, 8, 8), {}},
      {"at the minimum, target above", -1000, -1000, 1000, Harness::targetAbove(50), {}},
      // At the minimum the end of the target is compared with the end of the viewport.
      {"at the minimum, target taller than the viewport", -1000, -1000, 1000, QRectF(10, 50, 8, 600), {3}},
      // The last step ends exactly at the extent.
      {"near the minimum", -999, -1000, 1000, Harness::targetAbove(50), {-1}},
      {"at the maximum, target below", 1000, -1000, 1000, Harness::targetAbove(-50), {}},
  };
  for (const Case &c : cases) {
    Harness h;
    h.scrollable->offset = c.offset;
    h.scrollable->min = c.min;
    h.scrollable->max = c.max;
    EdgeDraggingAutoScroller *scroller = nullptr;
    EdgeDraggingAutoScroller s(h.scrollable, [&] { scroller->stopAutoScroll(); });  // one step only
    scroller = &s;
    s.startAutoScrollIfNecessary(c.target, std::nullopt);
    ASSERT_EQ(h.scrollable->moves.size(), c.expectedMoves.size()) << c.name;
    for (size_t i = 0; i < c.expectedMoves.size(); ++i)
      EXPECT_NEAR(h.scrollable->moves[i], c.expectedMoves[i], 1e-9) << c.name;
    EXPECT_FALSE(s.scrolling()) << c.name;
  }
}

TEST(EdgeDraggingAutoScroller, KeepsScrollingUntilTheTargetIsInView) {
  Harness h;
  EdgeDraggingAutoScroller s(h.scrollable, [] {});
  s.startAutoScrollIfNecessary(Harness::targetAbove(40), std::nullopt);
  EXPECT_FALSE(s.scrolling());
  // The viewport's top reached the target's top.
  EXPECT_LE(h.scrollable->offset, -40);
  EXPECT_GT(h.scrollable->offset, -40 - 3.5);
  for (double move : h.scrollable->moves) EXPECT_LE(std::abs(move), 3.5);
}

TEST(EdgeDraggingAutoScroller, StopLetsTheMoveFinishAndForgetsTheSmoothing) {
  Harness h;
  int scrolled = 0;
  bool oneStepOnly = false;
  EdgeDraggingAutoScroller *scroller = nullptr;
  EdgeDraggingAutoScroller s(h.scrollable, [&] {
    ++scrolled;
    if (oneStepOnly) scroller->stopAutoScroll();
  });
  scroller = &s;
  s.startAutoScrollIfNecessary(Harness::targetAbove(100), 10);
  EXPECT_TRUE(s.scrolling());
  h.clock.advance(5);
  s.stopAutoScroll();
  EXPECT_FALSE(s.scrolling());
  h.clock.advance(100);
  EXPECT_EQ(h.scrollable->moves.size(), 1u);
  EXPECT_DOUBLE_EQ(h.scrollable->offset, -3);  // the move in progress completed
  EXPECT_EQ(scrolled, 1);
  EXPECT_EQ(h.scrollable->durations, std::vector<int>{10});

  // A new start without memory: 2 px gives 0.3 again, not a blend with 3.
  oneStepOnly = true;
  s.startAutoScrollIfNecessary(QRectF(10, 100 - 2, 8, 8), 0);
  ASSERT_EQ(h.scrollable->moves.size(), 2u);
  EXPECT_NEAR(h.scrollable->moves[1], -0.3, 1e-12);
}

TEST(EdgeDraggingAutoScroller, TimedStepsFollowEachOther) {
  Harness h;
  EdgeDraggingAutoScroller s(h.scrollable, [] {});
  s.startAutoScrollIfNecessary(Harness::targetAbove(100), 2);
  h.clock.advance(2);
  h.clock.advance(2);
  h.clock.advance(2);
  EXPECT_EQ(h.scrollable->moves.size(), 4u);  // three done, the fourth under way
  EXPECT_TRUE(s.scrolling());
  s.stopAutoScroll();
  h.clock.advance(10);
  EXPECT_EQ(h.scrollable->moves.size(), 4u);
}

TEST(EdgeDraggingAutoScroller, ErrorsEndTheLoopQuietly) {
  Harness h;
  EdgeDraggingAutoScroller s(h.scrollable, [] {});
  h.scrollable->broken = true;
  s.startAutoScrollIfNecessary(Harness::targetAbove(100), std::nullopt);
  EXPECT_FALSE(s.scrolling());
  EXPECT_TRUE(h.scrollable->moves.empty());
}
