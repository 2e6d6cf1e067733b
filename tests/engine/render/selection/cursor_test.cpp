/*
 * Checks how the caret blinks and paints, and how selection rectangles and block highlights are
 * drawn. The blink tests run on a FakeClock, so a phase changes only when a test advances it. The
 * painting tests draw into small white images and compare single pixels, choosing points just
 * inside or outside an expected edge.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "engine/render/selection/block_selection_type.h"
#include "engine/render/selection/cursor.h"
#include "engine/render/selection/selection_area_painter.h"
#include "tests/support/fake_clock.h"

namespace {

// The white background makes a fully transparent caret read back as white, and lets a translucent
// one show its blended colour.
QImage paintCursor(const Cursor &cursor) {
  QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  cursor.paint(painter);
  return image;
}

}  // namespace

TEST(Cursor, BlinksEvery500MsAndShowRestartsTheCycle) {
  FakeClock clock;
  Cursor cursor(clock);
  int repaints = 0;
  QObject::connect(&cursor, &Cursor::needsPaint, [&] { ++repaints; });
  struct Step {
    int advanceMs;
    bool show;  // call show() after advancing
    bool visible;
  };
  // Each advance counts from the step before. The show() at 1200 restarts the interval, so the
  // caret hides at 1700 and not at 1500.
  const Step steps[] = {
      {0, false, true},    {499, false, true}, {1, false, false},  // 500: invisible
      {500, false, true},                                          // 1000
      {200, true, true},                                           // 1200: moved, solid again
      {499, false, true},                                          // 1699
      {1, false, false},                                           // 1700
  };
  for (const Step &s : steps) {
    clock.advance(s.advanceMs);
    if (s.show) cursor.show();
    EXPECT_EQ(cursor.isVisible(), s.visible) << clock.monotonicMs();
  }
  // Three phase changes, at 500, 1000 and 1700, plus the show() at 1200, which asks for a repaint
  // although the caret was already visible.
  EXPECT_EQ(repaints, 4);
}

TEST(Cursor, ACaretThatDoesNotBlinkStaysVisible) {
  FakeClock clock;
  Cursor cursor(clock);
  cursor.setBlinks(false);
  clock.advance(5000);
  EXPECT_TRUE(cursor.isVisible());
  // Staying visible is not enough: no timer may keep running for a caret that doesn't blink.
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(Cursor, PaintsByStyleAndNothingInTheInvisiblePhase) {
  FakeClock clock;
  struct Case {
    CursorStyle style;
    QPoint probe;
    QColor expected;
  };
  const QColor red(255, 0, 0);
  const Case cases[] = {
      {CursorStyle::verticalLine, QPoint(15, 15), red},
      {CursorStyle::outline, QPoint(10, 15), red},            // border
      {CursorStyle::outline, QPoint(15, 15), Qt::white},      // inside stays clear
      {CursorStyle::cover, QPoint(15, 15), QColor(255, 204, 204)},  // 20 % red over white
  };
  // The clock stands still in this loop, so each new cursor is painted in its visible phase.
  for (const Case &c : cases) {
    Cursor cursor(clock);
    cursor.setRect(QRectF(10, 10, 20, 20));
    cursor.setColor(red);
    cursor.setStyle(c.style);
    EXPECT_EQ(paintCursor(cursor).pixelColor(c.probe), c.expected) << toString(c.style).toStdString();
  }
  Cursor cursor(clock);
  cursor.setRect(QRectF(10, 10, 2, 20));
  cursor.setColor(red);
  // One whole interval ends the visible phase; the probe at (10, 15) lies inside the caret's
  // rectangle and would otherwise be red.
  clock.advance(Cursor::blinkIntervalMs);
  EXPECT_EQ(cursor.currentColor().alpha(), 0);
  EXPECT_EQ(paintCursor(cursor).pixelColor(10, 15), QColor(Qt::white));
}

TEST(SelectionAreaPainter, EmptyRectsAreDrawnEightWideUnlessAlone) {
  EXPECT_FALSE(SelectionAreaPainter::showsHighlight({}));
  EXPECT_FALSE(SelectionAreaPainter::showsHighlight({QRectF(5, 0, 0, 20)}));
  EXPECT_TRUE(SelectionAreaPainter::showsHighlight({QRectF(5, 0, 0, 20), QRectF(0, 20, 30, 20)}));

  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The empty rectangle starts at x = 5 and is drawn 8 wide, to x = 13, so column 12 is blue and
  // column 14 white. The second keeps its own width of 30, so column 29 is still blue.
  SelectionAreaPainter(QList<QRectF>{QRectF(5, 0, 0, 20), QRectF(0, 20, 30, 20)}, Qt::blue).paint(painter);
  painter.end();
  EXPECT_EQ(image.pixelColor(12, 10), QColor(Qt::blue));   // inside the 8-wide stand-in
  EXPECT_EQ(image.pixelColor(14, 10), QColor(Qt::white));  // beyond it
  EXPECT_EQ(image.pixelColor(29, 30), QColor(Qt::blue));
}

TEST(SelectionAreaPainter, RepaintsOnlyWhenRectsOrColourChange) {
  const SelectionAreaPainter a({QRectF(0, 0, 10, 10)}, Qt::blue);
  EXPECT_FALSE(SelectionAreaPainter({QRectF(0, 0, 10, 10)}, Qt::blue).shouldRepaint(a));
  EXPECT_TRUE(SelectionAreaPainter({QRectF(0, 0, 10, 11)}, Qt::blue).shouldRepaint(a));
  EXPECT_TRUE(SelectionAreaPainter({QRectF(0, 0, 10, 10)}, Qt::red).shouldRepaint(a));
}

TEST(BlockHighlight, RoundedCornersInsideThePadding) {
  QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The padding leaves the square from 10 to 50. Pixel (10, 10) is inside that square, so only the
  // rounding can leave it white.
  paintBlockHighlight(painter, QRectF(0, 0, 60, 60), Qt::blue, QMarginsF(10, 10, 10, 10));
  painter.end();
  EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(5, 30), QColor(Qt::white));    // padding
  EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::white));   // rounded corner
}

TEST(SelectionTexts, NameTheValues) {
  EXPECT_EQ(toString(BlockSelectionType::block), QStringLiteral("BlockSelectionType.block"));
  EXPECT_EQ(toString(CursorStyle::verticalLine), QStringLiteral("CursorStyle.verticalLine"));
}
