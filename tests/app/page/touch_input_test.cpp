/*
 * Drives the page editor with synthetic touch events on a small note and checks the result in the
 * editor state: a tap on a heading's chevron folds it, a drag by its handle moves its section, and
 * taps on the outline open it and then move the caret. Both tests build a PageWorld from the same
 * note and take their touch points from the live widget geometry. A frame is run after each press,
 * move and release, before the next event is sent.
 */
#include <gtest/gtest.h>

#include <QPointingDevice>
#include <QTest>
#include <QWidget>

#include "app/page/block_folding.h"
#include "app/page/heading_outline.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor_state/editor_state.h"
#include "tests/app/page/page_world.h"

namespace {

// Top-level paths: {0} heading A, {1} a1, {2} heading C, {3} c1. Both headings have level 1, so
// A's section ends where C begins.
const char *touchNote =
    R"({"document":{"type":"page","children":[{"type":"heading","data":{"level":1,"delta":[{"insert":"A"}]}},)"
    R"({"type":"paragraph","data":{"delta":[{"insert":"a1"}]}},{"type":"heading","data":{"level":1,"delta":[{"insert":"C"}]}},)"
    R"({"type":"paragraph","data":{"delta":[{"insert":"c1"}]}}]}})";

// Null when the block has no view. The tests use the result at once, so the path must name a block
// that is already rendered.
BlockView *touchWrapper(PageWorld &w, Path path) {
  BlockView *view = w.state().renderer()->viewRegistry().viewOf(*w.state().getNodeAtPath(path));
  return view ? view->actionWrapper() : nullptr;
}

TEST(PageTouch, ATapOnTheChevronFoldsAndAFingerDragsAHeadingWithItsSection) {
  static QPointingDevice *screen = QTest::createTouchDevice();
  PageWorld w(touchNote);
  QWidget *viewport = w.page->editor()->viewport();
  const QPoint chevron = (touchWrapper(w, {0})->globalRect().topLeft() + QPointF(9, 25)).toPoint();
  QTest::touchEvent(viewport, screen).press(0, chevron, viewport);
  w.frame();
  QTest::touchEvent(viewport, screen).release(0, chevron, viewport);
  w.frame();
  EXPECT_TRUE(isCollapsedBlock(*w.state().getNodeAtPath({0})));
  // A finger dragging the second heading's handle below the first section moves its section.
  w.state().undoManager().undo();
  w.frame();
  // Measured again after the undo, because folding can shift the blocks below. The handle point
  // lies 18 px to the right of the chevron point, at the same height.
  const QPoint handle = (touchWrapper(w, {2})->globalRect().topLeft() + QPointF(27, 25)).toPoint();
  const QRectF first = touchWrapper(w, {0})->globalRect();
  QTest::touchEvent(viewport, screen).press(0, handle, viewport);
  w.frame();
  QTest::touchEvent(viewport, screen).move(0, handle + QPoint(0, 10), viewport);
  w.frame();
  // Four pixels under the top edge of heading A, so the drop lands before A and carries c1 along
  // with C.
  const QPoint above = QPointF(first.left() + 100, first.top() + 4).toPoint();
  QTest::touchEvent(viewport, screen).move(0, above, viewport);
  w.frame();
  QTest::touchEvent(viewport, screen).release(0, above, viewport);
  w.frame();
  // Joins the texts of the top-level blocks, each followed by a space, hence the trailing space in
  // the expected string.
  std::string order;
  for (const NodePtr &node : w.state().document().root()->children())
    order += node->delta() ? node->delta()->toPlainText().toStdString() + " " : std::string();
  EXPECT_EQ(order, "C c1 A a1 ");
}

TEST(PageTouch, TheFirstTapOnTheOutlineOpensItTheNextJumps) {
  static QPointingDevice *screen = QTest::createTouchDevice();
  PageWorld w(touchNote);
  auto *outline = w.page->findChild<HeadingOutline *>();
  ASSERT_NE(outline, nullptr);
  QWidget *page = w.page.get();
  auto tap = [&](QPoint at) {
    QTest::touchEvent(page, screen).press(0, at, page);
    w.frame();
    QTest::touchEvent(page, screen).release(0, at, page);
    w.frame();
  };
  // The caret starts in a1, so a first tap that jumped would show as a changed path, and the
  // second tap shows as the move to {2}.
  w.caret({1}, 0);
  // The second tick: under it, once the panel is open, lies the entry of heading "C".
  tap(outline->mapTo(page, QPoint(outline->width() - 10, 12)));
  EXPECT_TRUE(outline->expanded());
  EXPECT_EQ(w.state().selection()->start().path(), Path({1}));
  // Lets the fade run its full time before the open panel is tapped.
  w.clock.advance(HeadingOutline::fadeMs);
  w.frame();
  // The panel stands 9 px below the outline's top and 15 px above its bottom (room for its shadow).
  const int entry = (outline->height() - 9 - 15 - 12) / 2;
  tap(outline->mapTo(page, QPoint(outline->width() / 2, 9 + 6 + entry + entry / 2)));
  EXPECT_EQ(w.state().selection()->start().path(), Path({2}));
}

}  // namespace
