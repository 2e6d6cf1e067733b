/*
 * Feeds pointer events with hand-set times to a SelectionGestureDetector and compares the
 * callbacks it fires, in order, with a list of names. Taps are reported on the press, so a drag is
 * preceded by a "single". The fake clock decides whether a press continues a series of taps, while
 * the distance from the press decides whether a move becomes a drag.
 */
#include <gtest/gtest.h>

#include "engine/editor/editor_component/service/selection/selection_gesture.h"
#include "tests/support/fake_clock.h"

namespace {

struct Recorder {
  QStringList events;
  // The callbacks are positional and write into this Recorder through its pointer, so it has to
  // outlive the detector. The tests therefore declare it first.
  SelectionGestureDetector::Callbacks callbacks() {
    return {
        [this](const TapDownDetails &) { events << QStringLiteral("single"); },
        [this](const TapDownDetails &) { events << QStringLiteral("double"); },
        [this](const TapDownDetails &) { events << QStringLiteral("triple"); },
        [this](const TapDownDetails &) { events << QStringLiteral("secondary"); },
        [this](const DragStartDetails &d) {
          events << QStringLiteral("panStart(%1,%2)").arg(d.globalPosition.x()).arg(d.globalPosition.y());
        },
        [this](const DragUpdateDetails &d) {
          events << QStringLiteral("panUpdate(%1,%2)").arg(d.globalPosition.x()).arg(d.globalPosition.y());
        },
        [this](const DragEndDetails &) { events << QStringLiteral("panEnd"); },
    };
  }
};

struct TapCase {
  const char *name;
  std::vector<int> tapTimesMs;
  QStringList expected;
};

class TapCounting : public ::testing::TestWithParam<TapCase> {};

TEST_P(TapCounting, countsTapsByTheirTimes) {
  FakeClock clock;
  Recorder recorder;
  SelectionGestureDetector detector(clock, recorder.callbacks());
  int now = 0;
  for (int at : GetParam().tapTimesMs) {
    // The table gives times since the start, while the clock takes steps, so 0, 200, 400 advances
    // it by 0, 200 and 200.
    clock.advance(at - now);
    now = at;
    detector.pointerDown({10, 10}, {10, 10}, false);
    detector.pointerUp({10, 10}, {10, 10});
  }
  EXPECT_EQ(recorder.events, GetParam().expected);
}

// A second tap counts as a double after 299 ms but not after 350. A third makes a triple at 499 ms
// from the first tap but not at 500, where counting begins anew. A fourth quick tap starts over as
// a single.
INSTANTIATE_TEST_SUITE_P(
    Taps, TapCounting,
    ::testing::Values(TapCase{"singleDoubleTriple", {0, 200, 400}, {"single", "double", "triple"}},
                      TapCase{"thirdTapLate", {0, 200, 600}, {"single", "double", "single"}},
                      TapCase{"secondTapAfterDoubleWindow", {0, 350}, {"single", "single"}},
                      TapCase{"fourQuickTaps", {0, 100, 200, 300}, {"single", "double", "triple", "single"}},
                      TapCase{"doubleWindowEdge", {0, 299, 499}, {"single", "double", "triple"}},
                      TapCase{"tripleWindowClosesAt500", {0, 100, 500}, {"single", "double", "single"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SelectionGestureDetector, secondaryTapsAreNeverCounted) {
  FakeClock clock;
  Recorder recorder;
  SelectionGestureDetector detector(clock, recorder.callbacks());
  detector.pointerDown({1, 1}, {1, 1}, false);
  detector.pointerUp({1, 1}, {1, 1});
  clock.advance(50);
  detector.pointerDown({1, 1}, {1, 1}, true);
  clock.advance(50);
  detector.pointerDown({1, 1}, {1, 1}, false);
  // The primary presses are 100 ms apart. The secondary one between them is reported but neither
  // adds to the count nor resets it.
  EXPECT_EQ(recorder.events, (QStringList{"single", "secondary", "double"}));
}

TEST(SelectionGestureDetector, dragStartsAtThePressPointOnceBeyondTheSlop) {
  FakeClock clock;
  Recorder recorder;
  SelectionGestureDetector detector(clock, recorder.callbacks());
  detector.pointerDown({10, 10}, {10, 10}, false);
  detector.pointerMove({11, 10}, {11, 10});  // within the slop
  detector.pointerMove({30, 40}, {30, 40});
  detector.pointerMove({35, 50}, {35, 50});
  detector.pointerUp({35, 50}, {35, 50});
  detector.pointerMove({60, 60}, {60, 60});  // released: no drag
  // The move to (30, 40) is the first beyond the slop and fires two events: the start at the press
  // point, then an update at the current point. Without the start at (10, 10) the selection would
  // miss the distance already covered.
  EXPECT_EQ(recorder.events, (QStringList{"single", "panStart(10,10)", "panUpdate(30,40)", "panUpdate(35,50)", "panEnd"}));
}

TEST(SelectionGestureDetector, cancelledDragReportsNothingMore) {
  FakeClock clock;
  Recorder recorder;
  SelectionGestureDetector detector(clock, recorder.callbacks());
  detector.pointerDown({10, 10}, {10, 10}, false);
  detector.pointerMove({40, 10}, {40, 10});
  // After the cancel, even the release must not produce a "panEnd".
  detector.pointerCancel();
  detector.pointerUp({40, 10}, {40, 10});
  EXPECT_EQ(recorder.events, (QStringList{"single", "panStart(10,10)", "panUpdate(40,10)"}));
}

}  // namespace
