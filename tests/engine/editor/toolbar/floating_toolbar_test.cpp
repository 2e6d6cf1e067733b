/*
 * Checks where the floating toolbar is placed and when it appears, stays, is replaced or goes
 * away. The first two placement tests feed plain rectangles to free functions; the others drive a
 * whole ToolbarWindow. There a test sets a selection, which starts a wait on the fake clock, then
 * advances that clock and looks at the bar. No real time has to pass, so 199 ms and 200 ms can be
 * told apart exactly. Bar pointers are compared to tell a kept bar from a rebuilt one, and must be
 * fetched again after anything that may rebuild it.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QWheelEvent>

#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/editor/toolbar/items/svg_icon_item_widget.h"
#include "tests/engine/editor/toolbar/toolbar_window.h"
#include "tests/support/fixtures.h"
#include "tests/support/editor_input.h"
#include "tests/support/qt_print.h"

namespace {



// Most tests select in the second paragraph, path {1}, which leaves room for a bar above it. The
// wording matters: characters 2 to 8 of that paragraph are "second", and several expectations are
// derived from this.
QList<NodePtr> threeParagraphs() {
  return {paragraphNode(QStringLiteral("The first line of this note")),
          paragraphNode(QStringLiteral("A second line with some words in it")),
          paragraphNode(QStringLiteral("And a third one"))};
}

// --- placement rules -------------------------------------------------------------------------

struct OffsetCase {
  const char *name;
  QRectF rect;
  // In each case exactly one of left and right is set. Left is an x position, while right is the
  // distance from the editor's right edge.
  std::optional<double> left;
  double top;
  std::optional<double> right;
};

TEST(FloatingToolbarPlacement, offsetFollowsTheThirdsOfTheEditorAndFlipsNearTheTop) {
  const QRectF editor(0, 0, 900, 600);
  // The thirds of a 900 wide editor end at 300 and 600. A selection from 400 to 500 lies between
  // them and gives left 300. One from 700 to 800 ends past 600, so right is 900 - 800 = 100. A
  // selection at top 10 has no room for 32 above it, so top becomes 10 + 20 + 32 = 62, which
  // leaves 30 to 62 for the bar.
  const OffsetCase cases[] = {
      {"starts in the first third: at its left edge", QRectF(100, 200, 50, 20), 100.0, 200, std::nullopt},
      {"ends within two thirds: at the first third", QRectF(400, 200, 100, 20), 300.0, 200, std::nullopt},
      {"ends in the last third: right edge kept", QRectF(700, 200, 100, 20), std::nullopt, 200, 100.0},
      {"exactly one bar below the top stays above", QRectF(100, 32, 50, 20), 100.0, 32, std::nullopt},
      {"less than a bar below the top: below it", QRectF(100, 10, 50, 20), 100.0, 62, std::nullopt},
      {"the empty anchor at the origin", QRectF(), 0.0, 32, std::nullopt},
  };
  for (const OffsetCase &c : cases) {
    SCOPED_TRACE(c.name);
    const ToolbarOffset offset = calculateToolbarOffset(c.rect, editor, 32);
    EXPECT_EQ(offset.left, c.left);
    EXPECT_EQ(offset.top, c.top);
    EXPECT_EQ(offset.right, c.right);
  }
  // An editor that does not start at the window's left edge measures from its own left edge.
  const ToolbarOffset shifted = calculateToolbarOffset(QRectF(500, 200, 100, 20), QRectF(100, 0, 900, 600), 32);
  EXPECT_EQ(shifted.left, 400.0);
}

TEST(FloatingToolbarPlacement, anchorIsTheTopmostRectangleBelowTheEditorTop) {
  // The second argument is the editor's top. With 0 there, the rectangle at -40 is passed over
  // although it is the highest, and a at 100 beats c at 140. When nothing qualifies the result is
  // an empty rectangle, the same value the offset test passes in as the anchor at the origin.
  const QRectF a(10, 100, 50, 20), b(200, 100, 30, 20), c(10, 140, 80, 20), above(10, -40, 80, 20);
  EXPECT_EQ(findSuitableRect({c, a, above}, 0), a);
  EXPECT_EQ(findSuitableRect({a, b, c}, 0), b);  // equal tops: the later one
  EXPECT_EQ(findSuitableRect({above}, 0), QRectF());
  EXPECT_EQ(findSuitableRect({}, 0), QRectF());
}

TEST(FloatingToolbarPlacement, barSitsRightAboveTheSelection) {
  ToolbarWindow w(threeParagraphs());
  w.select(range({1}, 2, 8));
  w.clock.advance(FloatingToolbar::showDelayMs);
  ASSERT_NE(w.bar(), nullptr);
  const QList<QRectF> rects = w.state.selectionRects();
  ASSERT_FALSE(rects.isEmpty());
  const QRect bar = w.barRectInViewport();
  EXPECT_EQ(bar.height(), 32);
  // The items come out by group, with a placeholder entry between two groups. The placeholders
  // count as entries: bold is at index 6 counting from 0, which is the number at the end of its
  // object name below.
  EXPECT_EQ(w.bar()->shownIds(),
            (QStringList{"editor.paragraph", "editor.h1", "editor.h2", "editor.h3", "editor.placeholder",
                         "editor.underline", "editor.bold", "editor.italic", "editor.strikethrough", "editor.code",
                         "editor.placeholder", "editor.quote"}));
  EXPECT_NE(w.bar()->findChild<QWidget *>(QStringLiteral("tessel_editor_floating_toolbar_container")), nullptr);
  EXPECT_NE(w.bar()->findChild<QWidget *>(QStringLiteral("tessel_editor_floating_toolbar_item_editor.bold_6")), nullptr);
  // QRect::bottom() is top + height - 1, so 1 is added to get the real lower edge before it is
  // compared with a QRectF. The tolerance of 1 allows for rounding to whole pixels.
  EXPECT_NEAR(bar.bottom() + 1, rects.first().top(), 1.0);
  EXPECT_NEAR(bar.left(), rects.first().left(), 1.0);
}

TEST(FloatingToolbarPlacement, selectionNearTheTopGetsTheBarBelowIt) {
  ToolbarWindow w(threeParagraphs());
  w.select(range({0}, 0, 9));
  const QList<QRectF> rects = w.state.selectionRects();
  ASSERT_FALSE(rects.isEmpty());
  // Guards the setup: if the first line had 32 or more above it, the bar would fit there and the
  // flip would not be tested.
  ASSERT_LT(rects.first().top(), 32);
  w.clock.advance(FloatingToolbar::showDelayMs);
  ASSERT_NE(w.bar(), nullptr);
  EXPECT_NEAR(w.barRectInViewport().top(), rects.first().bottom(), 1.0);
}

TEST(FloatingToolbarPlacement, barStaysInsideANarrowEditor) {
  // Nine items do not fit right of a selection that starts in the first third of a narrow view.
  ToolbarWindow w(threeParagraphs(), true, QSize(330, 300));
  w.select(range({1}, 8, 14));
  w.clock.advance(FloatingToolbar::showDelayMs);
  ASSERT_NE(w.bar(), nullptr);
  const QRect bar = w.bar()->geometry();
  // Only a bar no wider than the editor can meet both edge checks below, so this has to hold
  // first. The right edge is compared with width - 1 because QRect::right() is the last pixel
  // inside.
  ASSERT_LE(bar.width(), w.editor->width());
  EXPECT_GE(bar.left(), 0);
  EXPECT_LE(bar.right(), w.editor->width() - 1);
}

TEST(FloatingToolbarPlacement, itemsWrapSoThatEveryOneIsOnScreenAtAnyWidth) {
  struct Case {
    int width;
    int from;
    bool wraps;
  };
  // Narrower than the bar's single row (about 300 wide), with the selection at the left, in the
  // middle, at the right; and wide enough for it.
  for (const Case c : {Case{200, 0, true}, Case{200, 10, true}, Case{260, 20, true}, Case{330, 8, false},
                       Case{700, 8, false}}) {
    SCOPED_TRACE(c.width);
    ToolbarWindow w(threeParagraphs(), true, QSize(c.width, 300));
    w.select(range({1}, c.from, c.from + 4));
    w.clock.advance(FloatingToolbar::showDelayMs);
    // The positions of the item views are read below, so layout and pending events have to be done
    // first.
    w.frame();
    ASSERT_NE(w.bar(), nullptr);
    const QRect bar = w.barRectInViewport();
    EXPECT_GE(bar.left(), 0);
    EXPECT_LE(bar.right(), w.editor->viewport()->width() - 1);
    EXPECT_GE(w.bar()->geometry().top(), 0);
    QList<QRect> placed;
    const QList<QWidget *> views = w.bar()->itemViews();
    // shownIds() and itemViews() are read with the same index, so both lists must keep the
    // placeholders in step. The placeholder itself is skipped because only real buttons have to be
    // visible and apart.
    for (qsizetype i = 0; i < views.size(); ++i) {
      if (w.bar()->shownIds().at(i) == placeholderItem()->id) continue;
      SCOPED_TRACE(w.bar()->shownIds().at(i).toStdString());
      QWidget *view = views.at(i);
      EXPECT_TRUE(view->isVisible());
      const QRect r(view->mapTo(w.bar(), QPoint(0, 0)), view->size());
      EXPECT_TRUE(w.bar()->rect().contains(r));
      // Comparing each button with those placed before it covers every pair once.
      for (const QRect &other : placed) EXPECT_FALSE(r.intersects(other));
      placed << r;
    }
    w.grab().save(testOutputPath(QStringLiteral("floating_toolbar_%1_from_%2.png").arg(c.width).arg(c.from)));
    // 32 is the height of a bar with one row, so a taller one has wrapped.
    if (c.wraps) EXPECT_GT(w.bar()->height(), 32);
    else EXPECT_EQ(w.bar()->height(), 32);
    // Never over the selected text, however many rows it has.
    const QList<QRectF> selected = w.state.selectionRects();
    // Without a selection rectangle the overlap check has nothing to look at. Both rectangles are
    // trimmed by a pixel below, so that edges which merely touch, or are off by rounding, do not
    // count as overlap.
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_FALSE(QRectF(bar).adjusted(0, 0, 0, -1).intersects(selected.first().adjusted(0, 1, 0, -1)));
  }
}

// --- visibility ------------------------------------------------------------------------------

TEST(FloatingToolbarVisibility, showsOnce200msAfterTheLastChangeAndKeepsTheOldBarMeanwhile) {
  ToolbarWindow w(threeParagraphs());
  w.select(range({1}, 0, 3));
  w.clock.advance(199);
  EXPECT_FALSE(w.toolbar->isToolbarShown());
  w.clock.advance(1);
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  FloatingToolbarWidget *first = w.bar();
  // A drag: the selection grows every 50 ms; the first bar stays until the drag has rested 200 ms.
  for (int end = 4; end <= 12; ++end) {
    // Each of the nine changes restarts the 200 ms wait, and only 50 ms pass before the next one,
    // so it never runs out inside the loop. After the last change 50 ms have already gone by, and
    // the 150 ms after the loop complete the wait.
    w.select(range({1}, 0, end));
    w.clock.advance(50);
    EXPECT_EQ(w.bar(), first);
  }
  w.clock.advance(150);
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  EXPECT_NE(w.bar(), first);
  EXPECT_FALSE(w.debounce.isPending(QString::fromLatin1(FloatingToolbar::showToolbarKey)));
}

TEST(FloatingToolbarVisibility, collapsingHidesAtOnceAndTheSameSelectionDoesNothing) {
  ToolbarWindow w(threeParagraphs());
  w.select(range({1}, 0, 6));
  w.clock.advance(200);
  FloatingToolbarWidget *bar = w.bar();
  ASSERT_NE(bar, nullptr);
  w.select(range({1}, 0, 6));
  // An equal selection must not start a new wait, otherwise the bar would be rebuilt 200 ms later
  // for no change.
  EXPECT_FALSE(w.debounce.isPending(QString::fromLatin1(FloatingToolbar::showToolbarKey)));
  EXPECT_EQ(w.bar(), bar);
  w.select(Selection::single({1}, 6));  // typing collapses the selection
  // The clock has not moved since the collapse, so hiding cannot depend on the show delay.
  EXPECT_FALSE(w.toolbar->isToolbarShown());
}

TEST(FloatingToolbarVisibility, typingOverTheSelectionHidesTheBar) {
  ToolbarWindow w(threeParagraphs());
  w.select(range({1}, 0, 6));
  w.clock.advance(200);
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(w.editor, &key);
  // The selection 0 to 6 covers "A seco". Replacing it with "x" leaves "xnd line", whose first
  // four characters are compared.
  EXPECT_EQ(w.state.getNodeAtPath({1})->delta()->toPlainText().left(4), QStringLiteral("xnd "));
  EXPECT_FALSE(w.toolbar->isToolbarShown());
  // Waiting well past the show delay proves that no show was left pending by the edit.
  w.clock.advance(500);
  EXPECT_FALSE(w.toolbar->isToolbarShown());
}

struct HiddenCase {
  const char *name;
  // Makes the selection under test on a window of its own, so no case inherits a bar or a pending
  // wait from another.
  std::function<void(ToolbarWindow &)> act;
};

TEST(FloatingToolbarVisibility, noBarForSelectionsThatCannotUseIt) {
  const HiddenCase cases[] = {
      {"disabled by the selection's extra info",
       [](ToolbarWindow &w) {
         w.select(range({1}, 0, 6), Json{{"selectionExtraInfoDisableToolbar", true}});
       }},
      {"block selection",
       [](ToolbarWindow &w) {
         // Goes to the state directly because ToolbarWindow::select() has no parameter for the
         // selection type.
         w.state.updateSelectionWithReason(range({1}, 0, 6), SelectionUpdateReason::uiEvent, nullptr,
                                           SelectionType::block);
       }},
      {"only a divider selected",
       [](ToolbarWindow &w) {
         // The divider is appended after three paragraphs, hence path {3}.
         w.select(Selection(Position({3}, 0), Position({3}, 0 + 1)));
       }},
      {"no selection", [](ToolbarWindow &w) { w.select(std::nullopt); }},
  };
  for (const HiddenCase &c : cases) {
    SCOPED_TRACE(c.name);
    QList<NodePtr> blocks = threeParagraphs();
    blocks.append(dividerNode());
    ToolbarWindow w(blocks);
    c.act(w);
    // Five times the show delay, so a missing bar is not just a late one.
    w.clock.advance(1000);
    EXPECT_FALSE(w.toolbar->isToolbarShown());
  }
}

TEST(FloatingToolbarVisibility, disablingExtraInfoRemovesAShownBar) {
  ToolbarWindow w(threeParagraphs());
  w.select(range({1}, 0, 6));
  w.clock.advance(200);
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  // The flag has to act without any clock advance, and the later advance checks that no show
  // follows. Every step of this test selects a different range, since repeating an equal selection
  // would not start the wait.
  w.select(range({1}, 2, 6), Json{{"selectionExtraInfoDisableToolbar", true}});
  EXPECT_FALSE(w.toolbar->isToolbarShown());
  w.clock.advance(1000);
  EXPECT_FALSE(w.toolbar->isToolbarShown());
  // Any other value does not disable it.
  w.select(range({1}, 1, 6), Json{{"selectionExtraInfoDisableToolbar", "yes"}});
  w.clock.advance(200);
  EXPECT_TRUE(w.toolbar->isToolbarShown());
}

TEST(FloatingToolbarVisibility, readOnlyEditorShowsNoBar) {
  ToolbarWindow w(threeParagraphs(), false);
  w.select(range({1}, 0, 6));
  w.clock.advance(1000);
  EXPECT_FALSE(w.toolbar->isToolbarShown());
}

TEST(FloatingToolbarVisibility, scrollingAndResizingRebuildTheBarAtOnce) {
  QList<NodePtr> blocks;
  // Sixty paragraphs overflow the 500 high window, so the wheel has something to scroll.
  for (int i = 0; i < 60; ++i) blocks.append(paragraphNode(QStringLiteral("Line %1 of a long note").arg(i)));
  ToolbarWindow w(blocks);
  w.select(range({8}, 0, 6));
  w.clock.advance(200);
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  const int before = w.barRectInViewport().top();
  FloatingToolbarWidget *old = w.bar();

  // An angle delta of -120 is one notch of an ordinary wheel and scrolls down: the text moves up,
  // and the bar must move up with it.
  QWheelEvent wheel(QPointF(100, 100), w.editor->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.editor->viewport(), &wheel);
  // Runs layout and pending events but leaves the fake clock alone, so the rebuild seen below did
  // not wait for the show delay.
  w.frame();
  ASSERT_NE(w.controller.scrollOffset(), 0.0);
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  EXPECT_NE(w.bar(), old);
  // Read again after scrolling, because the selection rectangles move with the text.
  const QList<QRectF> rects = w.state.selectionRects();
  ASSERT_FALSE(rects.isEmpty());
  EXPECT_NEAR(w.barRectInViewport().bottom() + 1, rects.first().top(), 1.0);
  EXPECT_LT(w.barRectInViewport().top(), before);

  old = w.bar();
  w.toolbar->resize(640, 480);
  w.frame();
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  EXPECT_NE(w.bar(), old);
}

TEST(FloatingToolbarVisibility, pressingBoldInTheBarFormatsTheTextAndLightsTheButton) {
  ToolbarWindow w(threeParagraphs());
  w.select(range({1}, 2, 8));
  w.clock.advance(200);
  ASSERT_NE(w.bar(), nullptr);
  auto *bold = w.bar()->findChild<SVGIconItemWidget *>(QStringLiteral("tessel_editor_floating_toolbar_item_editor.bold_6"));
  ASSERT_NE(bold, nullptr);
  EXPECT_FALSE(bold->highlighted());
  bold->click();
  QCoreApplication::processEvents();
  // Formatting splits the text into "A ", "second" and the rest, so the bold part is at index 1.
  EXPECT_EQ(w.state.getNodeAtPath({1})->delta()->toJson()[1],
            (Json{{"insert", "second"}, {"attributes", {{"bold", true}}}}));
  EXPECT_EQ(w.state.selection(), range({1}, 2, 8));
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  // Looked up anew since the press can replace the whole bar, after which the earlier button
  // pointer must not be used.
  auto *rebuilt = w.bar()->findChild<SVGIconItemWidget *>(QStringLiteral("tessel_editor_floating_toolbar_item_editor.bold_6"));
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_TRUE(rebuilt->highlighted());
}

TEST(FloatingToolbarVisibility, noButtonHasATooltipAndEachStaysTransparentUnderThePointer) {
  ToolbarWindow w(threeParagraphs());
  w.select(range({1}, 2, 8));
  w.clock.advance(200);
  ASSERT_NE(w.bar(), nullptr);
  const QList<SVGIconItemWidget *> buttons = w.bar()->findChildren<SVGIconItemWidget *>();
  // Twelve entries are shown, two of them placeholders, which leaves ten buttons. Bold is
  // therefore at index 5 in this list, not at 6 as in its object name.
  ASSERT_EQ(buttons.size(), 10);
  // The bar hands its items no tooltip builder.
  for (SVGIconItemWidget *button : buttons) EXPECT_TRUE(button->toolTip().isEmpty()) << button->objectName();

  // Hovered and held down, the button paints nothing over the bar: only its icon says its state.
  SVGIconItemWidget *bold = buttons.at(5);
  // The picture at rest is the reference, so it has to be taken before the pointer events.
  const QImage resting = bold->grab().toImage();
  QTest::mouseMove(bold, bold->rect().center());
  // The enter event is also sent by hand, so the hover state does not depend on the window system
  // delivering one.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), bold->mapToGlobal(QPointF(5, 5)));
  QApplication::sendEvent(bold, &enter);
  EXPECT_EQ(bold->grab().toImage(), resting) << "hovered";
  bold->setDown(true);
  EXPECT_EQ(bold->grab().toImage(), resting) << "pressed";
  bold->setDown(false);
}

TEST(FloatingToolbarVisibility, renderedWithTheBarOpen) {
  Delta bold;
  bold.insert(QStringLiteral("Bold words"), Json{{"bold", true}});
  bold.insert(QStringLiteral(" and plain words in one line"));
  ToolbarWindow w({headingNode(1, Delta().insert(QStringLiteral("A note with a toolbar"))), paragraphNode(),
                   paragraphNode(withDelta(bold)),
                   paragraphNode(QStringLiteral("Select text and the bar appears above it."))});
  // "Bold words" is exactly ten characters, so the selection ends where the plain text starts.
  w.select(range({2}, 0, 10));
  w.clock.advance(200);
  ASSERT_TRUE(w.toolbar->isToolbarShown());
  const QImage image = w.grab();
  EXPECT_TRUE(image.save(testOutputPath(QStringLiteral("floating_toolbar.png"))));
  // The bar is drawn: its middle row holds the black surface and some light (icon) pixels.
  const QRect bar = w.bar()->geometry().translated(w.editor->mapTo(w.toolbar.get(), QPoint(0, 0)));
  // Lightness runs from 0 to 255. Pixels between the two limits, such as smoothed icon edges,
  // count as neither, which is why the bounds below are loose.
  int dark = 0, light = 0;
  for (int x = bar.left(); x < bar.right(); ++x) {
    const QColor c = image.pixelColor(x, bar.center().y());
    if (c.lightness() < 40) ++dark;
    if (c.lightness() > 150) ++light;
  }
  EXPECT_GT(dark, bar.width() / 3);
  EXPECT_GT(light, 10);
}

}  // namespace
