/*
 * Tests how the context menu opens, is placed and closes in a real editor window. A right click on
 * the viewport opens the menu as a child of the editor, and the tests then send a click, a key or
 * a wheel turn and look whether that child is gone. Pointer events are aimed at the widget found
 * under the point, so that whatever lies over the page while the menu is open gets them first.
 * Closing can involve deferred deletion, so the event queue is run before the result is checked.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QScrollBar>
#include <QTest>

#include "engine/editor/context_menu/context_menu.h"
#include "engine/editor/context_menu/context_menu_item.h"
#include "engine/editor/extensions/node_extensions.h"
#include "tests/engine/editor/toolbar/toolbar_window.h"
#include "tests/support/editor_input.h"

namespace {

// A window with many lines, so that the page can scroll, and the standard context menu.
struct MenuWindow : ToolbarWindow {
  MenuWindow() : ToolbarWindow(lines(), true, QSize(700, 400), contextMenuBuilderFor(standardContextMenuItems())) {}
  static QList<NodePtr> lines() {
    QList<NodePtr> blocks;
    for (int i = 0; i < 60; ++i) blocks << paragraphNode(QStringLiteral("Line %1 of the note").arg(i));
    return blocks;
  }
  // Null when no menu is open, which is how the tests recognise a closed one.
  ContextMenu *menu() const { return editor->findChild<ContextMenu *>(); }
  // Right-clicks the text of a line.
  void openMenu(int line = 0) {
    // Finding the point also puts the caret in the line, so the right click lands on the current
    // selection. The fixed point is used when the line has no caret on screen.
    const QPoint at = textPoint(line).value_or(QPoint(60, 10));
    QTest::mouseClick(editor->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QCoreApplication::processEvents();
  }
  // The middle of a caret in the line, when the line is laid out on screen.
  std::optional<QPoint> textPoint(int line) {
    // The rectangles come from the selection, so the caret has to be moved here and a frame run
    // first. Callers that need another selection must set it again afterwards.
    select(Selection::single({line}, 2));
    frame();
    const QList<QRectF> rects = state.selectionRects();
    if (rects.isEmpty()) return std::nullopt;
    return rects.first().center().toPoint();
  }
  // The widget that a real pointer at `point` (in the toolbar's coordinates) would reach.
  QWidget *under(const QPoint &point) const {
    // QTest delivers an event straight to the widget it is given, without looking for what lies on
    // top, so the lookup is done here.
    QWidget *child = toolbar->childAt(point);
    return child ? child : toolbar.get();
  }
  void settle() {
    // processEvents() leaves deferred deletions in the queue when no event loop is running, so
    // they are sent explicitly. Further passes pick up events posted by the earlier ones.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
};

TEST(ContextMenuPopup, aClickOutsideClosesTheMenuAndReachesNothingBelow) {
  MenuWindow w;
  w.openMenu();
  ASSERT_NE(w.menu(), nullptr);
  const QPoint outside(600, 300);
  // geometry() is in the coordinates of the menu's parent, so the point is converted to those
  // before the comparison.
  ASSERT_FALSE(w.menu()->geometry().contains(w.menu()->parentWidget()->mapFrom(w.toolbar.get(), outside)));
  QWidget *target = w.under(outside);
  const std::optional<Selection> before = w.state.selection();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(w.toolbar.get(), outside));
  w.settle();
  EXPECT_EQ(w.menu(), nullptr);
  // The click only closed the menu: no caret was placed where it landed.
  EXPECT_EQ(w.state.selection(), before);
}

TEST(ContextMenuPopup, nearTheBottomEdgeTheMenuOpensAboveThePointer) {
  MenuWindow w;
  // The last line that is fully on screen.
  const int height = w.editor->viewport()->height();
  int line = 0;
  while (NodeExtensions::rect(*w.state.getNodeAtPath({line + 1}), w.state).bottom() < height) ++line;
  const QPoint pointer = *w.textPoint(line);
  // Makes sure that the pointer is within 60 pixels of the bottom edge; higher up, the menu could
  // fit below it and the test would prove nothing.
  ASSERT_GT(pointer.y(), w.editor->viewport()->height() - 60);
  w.openMenu(line);
  ContextMenu *menu = w.menu();
  ASSERT_NE(menu, nullptr);
  // Goes through the editor's coordinates to the viewport's, the same ones that the pointer
  // position uses.
  const QRect box(menu->mapTo(w.editor, QPoint(0, 0)) - w.editor->viewport()->pos(), menu->size());
  EXPECT_TRUE(w.editor->viewport()->rect().contains(box));
  EXPECT_LE(box.bottom(), pointer.y());
}

TEST(ContextMenuPopup, aRightClickBesideTheCaretMovesItThereAndTheViewStays) {
  MenuWindow w;
  // The caret far below the shown lines, then a right click on line 2.
  w.select(Selection::single({50}, 1));
  w.frame();
  w.controller.itemScrollController.jumpTo(0);
  w.frame();
  const QPoint line2 = *w.textPoint(2);
  w.select(Selection::single({50}, 1));
  w.frame();
  w.controller.itemScrollController.jumpTo(0);
  w.frame();
  const int top = w.controller.visibleRange().first;
  QTest::mouseClick(w.editor->viewport(), Qt::RightButton, Qt::NoModifier, line2);
  QCoreApplication::processEvents();
  w.frame();
  ASSERT_NE(w.menu(), nullptr);
  ASSERT_TRUE(w.state.selection());
  EXPECT_EQ(w.state.selection()->start().path(), Path{2});
  EXPECT_TRUE(w.state.selection()->isCollapsed());
  EXPECT_EQ(w.controller.visibleRange().first, top);
}

TEST(ContextMenuPopup, escapeClosesTheMenuWhereverTheKeyboardFocusIs) {
  MenuWindow w;
  w.openMenu();
  ASSERT_NE(w.menu(), nullptr);
  // Sent to the editor and not to the menu, so closing may not depend on the menu having the
  // focus.
  QTest::keyClick(w.editor, Qt::Key_Escape);
  w.settle();
  EXPECT_EQ(w.menu(), nullptr);
  // Typing works again afterwards.
  w.select(Selection::single({0}, 0));
  QTest::keyClicks(w.editor, QStringLiteral("X"));
  EXPECT_EQ(w.state.getNodeAtPath({0})->delta()->toPlainText(), QStringLiteral("XLine 0 of the note"));
}

TEST(ContextMenuPopup, theWheelScrollsThePageAndClosesTheMenu) {
  MenuWindow w;
  w.openMenu();
  ASSERT_NE(w.menu(), nullptr);
  const int before = w.editor->verticalScrollBar()->value();
  const QPoint outside(600, 300);
  QWidget *target = w.under(outside);
  const QPoint local = target->mapFrom(w.toolbar.get(), outside);
  // An angle of -360 is three wheel steps of 120 downwards, so the scroll bar's value has to grow.
  QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
  w.settle();
  w.frame();
  EXPECT_EQ(w.menu(), nullptr);
  EXPECT_GT(w.editor->verticalScrollBar()->value(), before);
}

}  // namespace
