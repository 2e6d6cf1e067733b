/*
 * Checks which blocks a block selection highlights, and how highlights, the caret and other users'
 * selections look on screen. The first test asks the path rule directly, without a window. The
 * others set a selection in an EditorWindow, grab the picture and compare pixels at places taken
 * from the views or from the state's selection rectangles. The expected colours are those of the
 * window's style or of the remote selections passed in.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/base_component/block_selection_area.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/selection/selection_gesture.h"
#include "tests/engine/editor/block_component/editor_window.h"
#include "tests/support/editor_input.h"

namespace {

// Paths in this document: {0} is the parent item, {0, 0} its child and {1} the paragraph.
Document listWithChild() {
  return Document(pageNode({bulletedListNode(Delta().insert(QStringLiteral("parent item")),
                                             {bulletedListNode(Delta().insert(QStringLiteral("child item")))}),
                            paragraphNode(QStringLiteral("a paragraph after the list"))}));
}

// White and grey have equal red and blue. The selection colour at alpha 0x40 over white gives red
// 191 and blue 251, well past the margin of 20.
bool bluish(const QColor &c) { return c.blue() > c.red() + 20; }

QPoint centre(const QRectF &rect) { return rect.center().toPoint(); }

}  // namespace

TEST(BlockSelectionArea, WholeBlocksAreHighlightedAtTheDepthOfTheSelectionStart) {
  struct Case {
    Selection selection;
    Path path;
    bool covered;
  };
  // Paths are compared at the depth of the selection's start. From {0} to {1}, the deeper {0, 0}
  // is not covered itself, and from {0, 0} to {0, 1} the shallower {0} is not either. The order of
  // the two ends makes no difference.
  const Case cases[] = {
      {Selection(Position({0}, 0), Position({1}, 0)), {0}, true},
      {Selection(Position({0}, 0), Position({1}, 0)), {0, 0}, false},  // a child of a selected block
      {Selection(Position({0}, 0), Position({1}, 0)), {1}, true},
      {Selection(Position({1}, 0), Position({0}, 0)), {0}, true},      // backward
      {Selection(Position({0, 0}, 0), Position({0, 1}, 0)), {0, 1}, true},
      {Selection(Position({0, 0}, 0), Position({0, 1}, 0)), {0}, false},
      {Selection(Position({0}, 0), Position({1}, 0)), {2}, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(BlockSelectionArea::coversWholeBlock(c.selection, c.path), c.covered) << c.path.size();
}

TEST(BlockSelectionArea, TheParentsHighlightCoversItsChildrenOnce) {
  EditorWindow w(listWithChild());
  w.state.updateSelectionWithReason(Selection(Position({0}, 0), Position({1}, 0)), SelectionUpdateReason::transaction,
                                    nullptr, SelectionType::block);
  const QImage image = w.grab();
  const QRectF parent = w.viewOf({0})->globalRect();
  const QRectF child = w.viewOf({0, 0})->globalRect();
  // Without a real indentation the midpoint sampled next would not lie beside the child.
  ASSERT_GT(child.left(), parent.left() + 4);
  // The child's indentation, left of the child, lies inside the parent's highlight.
  const QPoint indent(int((parent.left() + child.left()) / 2), int(child.center().y()));
  EXPECT_TRUE(bluish(image.pixelColor(indent)));
  // One highlight, not two: the empty end of the child's row is as light as the parent's.
  const QPoint parentEnd(int(parent.right()) - 30, int(parent.top()) + 8);
  // Thirty pixels in from the right edge is past the end of these short texts, so no letter
  // colours the sample.
  const QPoint childEnd(int(child.right()) - 30, int(child.center().y()));
  EXPECT_TRUE(bluish(image.pixelColor(childEnd)));
  // Only exact equality shows that there is one layer: a second fill over white would take red
  // from 191 down to about 143.
  EXPECT_EQ(image.pixelColor(childEnd), image.pixelColor(parentEnd));
}

TEST(BlockSelectionArea, TheCaretStaysSolidWhileItIsDragged) {
  struct Case {
    const char *name;
    Attributes extraInfo;
    bool visibleAfterHalfASecond;
  };
  // The drag mode travels as text in the selection's extra info. Only the cursor mode keeps the
  // caret solid; a handle's mode leaves it blinking.
  const Case cases[] = {
      {"a resting caret blinks", nullptr, false},
      {"a dragged caret does not", Json{{EditorState::selectionDragMode, toStd(toString(MobileSelectionDragMode::cursor))}},
       true},
      {"dragging a selection handle does not stop it",
       Json{{EditorState::selectionDragMode, toStd(toString(MobileSelectionDragMode::leftSelectionHandle))}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new window, so its clock and blinking start afresh.
    EditorWindow w(listWithChild());
    w.state.updateSelectionWithReason(Selection::single({1}, 3), SelectionUpdateReason::uiEvent, c.extraInfo);
    w.frame();
    // A collapsed selection has a single rectangle, the caret itself, and its centre is the pixel
    // to watch.
    const QList<QRectF> rects = w.state.selectionRects();
    ASSERT_EQ(rects.size(), 1);
    const QPoint caret = centre(rects.first());
    EXPECT_EQ(w.grab().pixelColor(caret), QColor(0x00, 0xBC, 0xF0));
    // The fake clock moves only here, and the grab below runs a frame, so the caret is drawn for
    // the new time.
    w.clock.advance(500);
    EXPECT_EQ(w.grab().pixelColor(caret) == QColor(0x00, 0xBC, 0xF0), c.visibleAfterHalfASecond);
  }
}

TEST(BlockSelectionArea, OtherUsersSelectionsAreDrawnWhereTheyReach) {
  EditorWindow w(listWithChild());
  // Where the two selections lie on screen, measured as local selections.
  const Selection range(Position({1}, 2), Position({1}, 11));
  w.state.updateSelectionWithReason(range, SelectionUpdateReason::uiEvent);
  w.frame();
  const QList<QRectF> rangeRects = w.state.selectionRects();
  const Selection caret = Selection::single({0}, 6);
  w.state.updateSelectionWithReason(caret, SelectionUpdateReason::uiEvent);
  w.frame();
  const QList<QRectF> caretRects = w.state.selectionRects();
  ASSERT_EQ(rangeRects.size(), 1);
  ASSERT_EQ(caretRects.size(), 1);
  // With the local selection gone, any difference between the two pictures comes from the remote
  // ones.
  w.state.updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);

  const QImage before = w.grab();
  w.state.setRemoteSelections({{QStringLiteral("ann"), range, QColor(Qt::green), QColor(255, 0, 0, 90)},
                               {QStringLiteral("bob"), caret, QColor(0, 160, 0), QColor(255, 0, 0, 90)}});
  const QImage after = w.grab();
  // The highlight behind the text: a reddish gap between letters of the selected words.
  const QRectF highlight = rangeRects.first();
  int reddish = 0;
  // The highlight's red at alpha 90 over white leaves green and blue at 165, so red leads by 90
  // and passes the margin of 40. Letters crossing the row don't count, hence half of the width is
  // enough.
  for (int x = int(highlight.left()) + 1; x < int(highlight.right()); ++x) {
    const QColor c = after.pixelColor(x, int(highlight.top()) + 2);
    if (c.red() > c.green() + 40 && c.red() > c.blue() + 40) ++reddish;
  }
  EXPECT_GT(reddish, int(highlight.width()) / 2);
  EXPECT_EQ(after.pixelColor(centre(caretRects.first())), QColor(0, 160, 0));
  // Nothing else changed, and taking them away takes the drawing away.
  EXPECT_EQ(before.pixelColor(10, 10), after.pixelColor(10, 10));
  w.state.setRemoteSelections({});
  // Whole pictures can be compared because the clock has stood still, so nothing had time to
  // blink.
  EXPECT_EQ(w.grab(), before);
}
