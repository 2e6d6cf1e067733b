/*
 * Checks which block a point picks, on a page whose rectangles are written by hand, so no widget
 * or real layout is involved. getVisibleNodes turns a range of top-level positions into the
 * candidate blocks, and getNodeInOffset searches those, asking a NodeGeometry for each rectangle
 * and for whether a block's children are hidden. Blocks are told apart by their text, which is
 * also the key to their rectangle. The table covers points inside, between and beside blocks; the
 * later tests cover the range, the number of measurements and blocks without a layout.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/selection/editor_state_selection.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"

namespace {

// A page laid out by hand: each block's global rectangle by its name (the text of its delta).
//
//   a   [0, 0 .. 400, 40)
//   b   [0, 50 .. 400, 90)      a list item with two children:
//     b1  [24, 70 .. 400, 80)
//     b2  [24, 80 .. 400, 90)   with a child b2x [48, 85 .. 400, 90)
//   c   [0, 100 .. 190, 140)    c and d side by side, equal bottoms
//   d   [210, 100 .. 400, 140)
//   e   [0, 150 .. 400, 190)    its children are hidden
//     e1  [24, 170 .. 400, 190)
struct Page {
  // Declared before the state, which is given its address and must be destroyed first.
  FakeClock clock;
  EditorState state{
      Document(pageNode({
          paragraphNode(QStringLiteral("a")),
          paragraphNode(ParagraphNodeArgs{QStringLiteral("b"), {}, nullptr, {},
                                          {paragraphNode(QStringLiteral("b1")),
                                           paragraphNode(ParagraphNodeArgs{QStringLiteral("b2"), {}, nullptr, {},
                                                                           {paragraphNode(QStringLiteral("b2x"))}})}}),
          paragraphNode(QStringLiteral("c")),
          paragraphNode(QStringLiteral("d")),
          paragraphNode(ParagraphNodeArgs{QStringLiteral("e"), {}, nullptr, {}, {paragraphNode(QStringLiteral("e1"))}}),
      })),
      &clock};
  QHash<QString, QRectF> rects{
      {"a", QRectF(QPointF(0, 0), QPointF(400, 40))},      {"b", QRectF(QPointF(0, 50), QPointF(400, 90))},
      {"b1", QRectF(QPointF(24, 70), QPointF(400, 80))},   {"b2", QRectF(QPointF(24, 80), QPointF(400, 90))},
      {"b2x", QRectF(QPointF(48, 85), QPointF(400, 90))},  {"c", QRectF(QPointF(0, 100), QPointF(190, 140))},
      {"d", QRectF(QPointF(210, 100), QPointF(400, 140))}, {"e", QRectF(QPointF(0, 150), QPointF(400, 190))},
      {"e1", QRectF(QPointF(24, 170), QPointF(400, 190))},
  };
  int measured = 0;
  // The lambda keeps a pointer to this Page for the counter and the rectangles, so a Page must
  // stay where it was built. A name missing from the hash yields an empty rectangle.
  NodeGeometry geometry{[this](const Node &node) {
                          ++measured;
                          return rects.value(node.delta()->toPlainText());
                        },
                        [](const Node &node) { return node.delta()->toPlainText() == QStringLiteral("e1"); }};

  // The default range spans the five top-level blocks, a to e. An empty candidate list returns
  // early, because the last index passed to the search would be -1.
  QString hit(QPointF point, std::pair<int, int> range = {0, 4}) {
    const QList<NodePtr> nodes = getVisibleNodes(state, range);
    if (nodes.isEmpty()) return QStringLiteral("none");
    NodePtr node = getNodeInOffset(nodes, point, int(nodes.size()) - 1, geometry);
    return node ? node->delta()->toPlainText() : QStringLiteral("none");
  }
};

struct HitCase {
  const char *name;
  QPointF point;
  const char *expected;
};

class BlockHitTest : public ::testing::TestWithParam<HitCase> {};

TEST_P(BlockHitTest, picksTheBlockUnderThePoint) {
  Page page;
  EXPECT_EQ(page.hit(GetParam().point).toStdString(), GetParam().expected);
}

// The bottom edge belongs to the next block: y 40 ends a, so b is picked, as it is in the gap at
// 45. At (100, 87) the search goes from b to b2 to b2x. At x 30 the point is left of b2x, which
// starts at 48, yet its row still decides. At (100, 180) the point lies within e1, but hidden
// children leave e as the answer.
INSTANTIATE_TEST_SUITE_P(
    Table, BlockHitTest,
    ::testing::Values(HitCase{"inside", {10, 10}, "a"}, HitCase{"onTheBorderPicksTheLowerBlock", {10, 40}, "b"},
                      HitCase{"inTheGapPicksTheLowerBlock", {10, 45}, "b"},
                      HitCase{"leftMarginBesideABlock", {-30, 120}, "c"},
                      HitCase{"rightOfEverything", {900, 20}, "a"},
                      HitCase{"belowEveryBlock", {10, 500}, "e"}, HitCase{"aboveEveryBlock", {10, -20}, "a"},
                      HitCase{"ownLineAboveTheChildren", {100, 60}, "b"}, HitCase{"atAChild", {100, 75}, "b1"},
                      HitCase{"descendsTwice", {100, 87}, "b2x"}, HitCase{"besideTheGrandchild", {30, 87}, "b2x"},
                      HitCase{"insideTheRightOfTwo", {300, 120}, "d"},
                      HitCase{"betweenTwoSideBySide", {200, 120}, "d"},
                      HitCase{"rightOfBothSideBySide", {500, 120}, "d"}, HitCase{"leftOfBothSideBySide", {-5, 120}, "c"},
                      HitCase{"hiddenChildrenPickTheParent", {100, 180}, "e"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BlockHitTestRange, noReportedPositionsGiveNoNode) {
  Page page;
  EXPECT_EQ(page.hit({10, 10}, {-1, -1}), QStringLiteral("none"));
}

TEST(BlockHitTestRange, includesTheBlockAboveTheFirstVisibleOne) {
  Page page;
  const QList<NodePtr> nodes = getVisibleNodes(page.state, {2, 3});
  // Positions 2 and 3 are c and d; b, at position 1, comes along as the block above.
  ASSERT_EQ(nodes.size(), 3);
  EXPECT_EQ(nodes.first()->delta()->toPlainText(), QStringLiteral("b"));
  EXPECT_EQ(nodes.last()->delta()->toPlainText(), QStringLiteral("d"));
  // Only the considered blocks are measured, each once.
  page.hit({10, 500}, {2, 3});
  EXPECT_LE(page.measured, 3 + 2);  // b, c, d; then b's row partners are cached
}

TEST(BlockHitTestRange, unlaidOutBlocksArePassedOver) {
  Page page;
  page.rects.remove(QStringLiteral("a"));  // no view: the empty rectangle at the origin
  // The point lies where a used to be. Getting b shows that the empty rectangle does not match and
  // the search goes on to a block with a layout.
  EXPECT_EQ(page.hit({10, 20}), QStringLiteral("b"));
}

}  // namespace
