/*
 * Checks the placement of a context menu as plain arithmetic, without a widget: pointer and screen
 * size go in, left edge, top and greatest height come out.
 */
#include <gtest/gtest.h>

#include "app/widgets/section_splitter.h"

namespace scrollable_context_menu_test {

TEST(ScrollableContextMenu, StaysInsideTheWindowAndMovesUpWhenLittleIsLeftBelow) {
  // At y 632, 800 - 8 - 632 = 160 is left and the menu stays; at 650 only 142 would be.
  const struct {
    QPointF pointer;
    QSizeF screen;
    ContextMenuPlacement expected;
  } cases[] = {
      {{900, 100}, {1000, 800}, {752, 100, 692}},  // 100 from the right edge
      {{2, 100}, {1000, 800}, {8, 100, 692}},
      {{300, 650}, {1000, 800}, {300, 8, 784}},  // 150 above the bottom: to the top, the whole height
      {{300, 632}, {1000, 800}, {300, 632, 160}},
  };
  for (const auto &c : cases) {
    const ContextMenuPlacement p = scrollableContextMenuPlacement(c.pointer, c.screen);
    EXPECT_EQ(p.x, c.expected.x) << c.pointer.x() << "," << c.pointer.y();
    EXPECT_EQ(p.y, c.expected.y) << c.pointer.x() << "," << c.pointer.y();
    EXPECT_EQ(p.maxHeight, c.expected.maxHeight) << c.pointer.x() << "," << c.pointer.y();
  }
}

}  // namespace scrollable_context_menu_test
