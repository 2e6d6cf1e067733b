/*
 * Checks the text blocks through real views: caret and selection rectangles, the mapping from
 * points back to offsets, placeholders, font sizes and taps on links. Each test builds a document,
 * wraps it in a block harness and asks the view at a path. Two coordinate systems run through the
 * checks, one relative to the text and one relative to the block, and they differ by the view's
 * baseOffset. State changes such as a new selection or a tap are followed by a layout, or by
 * moving the fake clock and running the after-frame work, before the result is read.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/bulleted_list_block_component/bulleted_list_block_component.h"
#include "engine/editor/block_component/paragraph_block_component/paragraph_block_component.h"
#include "tests/engine/editor/block_component/block_harness.h"

namespace {

// Builds a delta with a single insert, so the attributes cover the whole text.
Delta text(const QString &s, Attributes attributes = nullptr) {
  Delta d;
  d.insert(s, std::move(attributes));
  return d;
}

NodePtr paragraphWith(const Delta &delta) {
  ParagraphNodeArgs args;
  args.delta = delta;
  return paragraphNode(args);
}

// Gives null when there is no view at the path or when it is not a text block, so a caller has to
// check the result before using it.
TextBlockComponentView *textView(BlockHarness &h, const Path &path) {
  return dynamic_cast<TextBlockComponentView *>(h.viewAt(path));
}

}  // namespace

// "Hello world" has 11 units, so the valid caret offsets run from 0 to 11, both ends included; 12
// and -1 must give no rectangle instead of the nearest one.
TEST(TesselRichText, CaretRectanglesOfAParagraph) {
  BlockHarness h(Document(pageNode({paragraphNode(QStringLiteral("Hello world")), paragraphNode()})));
  TextBlockComponentView *view = textView(h, {0});
  ASSERT_TRUE(view && view->isMounted());
  SelectableMixin &s = *view;

  const auto atStart = s.getCursorRectInPosition(Position({0}, 0));
  const auto atEnd = s.getCursorRectInPosition(Position({0}, 11));
  ASSERT_TRUE(atStart && atEnd);
  EXPECT_EQ(atStart->width(), 2);
  EXPECT_GE(atStart->left(), 0) << "a caret at x = 0 is not moved left of the text";
  EXPECT_GT(atEnd->left(), atStart->left() + 40);
  EXPECT_GE(atStart->height(), 16);
  EXPECT_FALSE(s.getCursorRectInPosition(Position({0}, 12))) << "beyond the text";
  EXPECT_FALSE(s.getCursorRectInPosition(Position({0}, -1)));

  // Shifted rectangles are the text's rectangles moved by where the text sits in the block.
  const QPointF base = view->baseOffset(true);
  EXPECT_EQ(*s.getCursorRectInPosition(Position({0}, 5), true), s.getCursorRectInPosition(Position({0}, 5))->translated(base));
  // Both coordinate systems give the same global point.
  const QPointF local(7, 3);
  // Adding base by hand and passing true has to cancel out: the point (7, 3) in the text is (7, 3)
  // + base in the block.
  EXPECT_EQ(s.localToGlobal(local + base, true), s.localToGlobal(local, false));
  const QRectF r(3, 4, 50, 20);
  // The conversion may move a rectangle but must not scale it, so the sizes are compared and the
  // positions left open.
  EXPECT_EQ(s.transformRectToGlobal(r).size(), r.size());

  // The point at the middle of a caret maps back to the caret's offset.
  for (int offset : {0, 3, 6, 11}) {
    // The offsets take in both ends of the text, the middle of a word and the start of the second
    // word.
    const QRectF caret = *s.getCursorRectInPosition(Position({0}, offset));
    const QPointF global = s.localToGlobal(caret.center());
    EXPECT_EQ(s.getPositionInOffset(global), Position({0}, offset)) << offset;
  }
  const auto word = s.getWordBoundaryInPosition(Position({0}, 2));
  ASSERT_TRUE(word);
  // Offset 2 lies inside "Hello", which covers 0 to 5; the space after it is not part of the word.
  EXPECT_EQ(*word, Selection(Position({0}, 0), Position({0}, 5)));
}

// One selection over four blocks is cut down to a range for each block. The first block keeps the
// part from the selection's start, the last the part up to its end, and those between are covered
// whole.
TEST(TesselRichText, SelectionRectanglesAcrossBlocks) {
  BlockHarness h(Document(pageNode({paragraphNode(QStringLiteral("first block")), paragraphNode(QStringLiteral("middle")),
                                    paragraphNode(), paragraphNode(QStringLiteral("last block"))})));
  const Selection across(Position({0}, 6), Position({3}, 4));
  struct Case {
    Path path;
    std::optional<std::pair<int, int>> range;
  };
  // Worked through: "first block" has 11 units, so it is selected from 6 to 11; "middle" has 6 and
  // is selected from 0 to 6; the empty paragraph gives 0 to 0, which is a range and not nullopt;
  // "last block" ends at 4.
  const Case cases[] = {{{0}, std::make_pair(6, 11)}, {{1}, std::make_pair(0, 6)}, {{2}, std::make_pair(0, 0)},
                        {{3}, std::make_pair(0, 4)}};
  for (const Case &c : cases) {
    TextBlockComponentView *view = textView(h, c.path);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->richText().textSelection(across), c.range);
    EXPECT_EQ(view->richText().textSelection(across.reversed()), c.range) << "backward selections too";
  }
  // The middle block is covered over its text width, in one line box.
  const QList<QRectF> middle = textView(h, {1})->getRectsInSelection(across);
  ASSERT_EQ(middle.size(), 1);
  EXPECT_GT(middle.first().width(), 30);
  // An empty block crossed by the selection shows one 2-wide rectangle.
  const QList<QRectF> empty = textView(h, {2})->getRectsInSelection(across);
  ASSERT_EQ(empty.size(), 1);
  EXPECT_EQ(empty.first().width(), 2);
  // Outside the selection: nothing.
  EXPECT_TRUE(textView(h, {3})->getRectsInSelection(Selection::single({0}, 0, 3)).isEmpty());
}

TEST(TesselRichText, ListTextSitsBehindItsBullet) {
  BlockHarness h(Document(pageNode({bulletedListNode(text(QStringLiteral("item")))})));
  TextBlockComponentView *view = textView(h, {0});
  ASSERT_TRUE(view);
  const QPointF base = view->baseOffset(true);
  // The bullet's column and the gap after it come before the text, so the text starts at least
  // that far right of the block's edge.
  EXPECT_GE(base.x(), TextBlockComponentView::leadingMinWidth + TextBlockComponentView::leadingSpacing);
  // Without the second argument the caret is relative to the text, so the bullet does not show in
  // it; the next check adds the bullet's room through base.
  const QRectF plain = *view->getCursorRectInPosition(Position({0}, 0));
  EXPECT_EQ(*view->getCursorRectInPosition(Position({0}, 0), true), plain.translated(base));
  EXPECT_EQ(view->getBlockRect(true).topLeft(), view->contentRect().topLeft());
}

TEST(TesselRichText, PlaceholderFollowsTheCaret) {
  BlockHarness h(Document(pageNode({paragraphNode(), paragraphNode(QStringLiteral("text"))})));
  auto *empty = dynamic_cast<ParagraphBlockComponentWidget *>(h.viewAt({0}));
  ASSERT_TRUE(empty);
  h.state->setSelection(Selection::collapsed(Position({0}, 0)));
  // The selection is set on the state, and the view is asked about its placeholder after a layout
  // has followed. The second half of the test keeps the same order.
  h.layout();
  EXPECT_TRUE(empty->richText().showsPlaceholder());
  EXPECT_EQ(empty->richText().options().placeholderText, QStringLiteral("Enter a / to insert a block, or start typing"));
  // The selection still starts in the empty block, so its start alone is not enough to show the
  // placeholder.
  h.state->setSelection(Selection(Position({0}, 0), Position({1}, 2)));
  h.layout();
  EXPECT_FALSE(empty->richText().showsPlaceholder()) << "a selection that leaves the block hides it";
}

// JSON keeps 30 and 30.0 apart as an integer and a floating-point number. The integer is ignored
// and the paragraph stays at 16 pixels, while the real number is taken as 30. Code that writes
// font_size has to store a floating-point value.
TEST(TesselRichText, FontSizeNeedsAFraction) {
  Attributes whole = Json::object();
  whole["font_size"] = 30;
  Attributes real = Json::object();
  real["font_size"] = 30.0;
  BlockHarness h(Document(pageNode({paragraphWith(text(QStringLiteral("a"), whole)),
                                    paragraphWith(text(QStringLiteral("a"), real))})));
  EXPECT_EQ(textView(h, {0})->richText().rootPixelSize(), 16);
  EXPECT_EQ(textView(h, {1})->richText().rootPixelSize(), 30);
}

// A plain tap in an editable editor cannot act at once, as a second tap may follow. It selects the
// link and asks for the menu after the interval has passed, while a double tap, a ctrl tap or a
// read-only editor opens the link right away and leaves nothing waiting.
TEST(TesselRichText, LinkTaps) {
  Attributes link = Json::object();
  link["href"] = "https://example.org";
  struct Case {
    const char *name;
    bool editable;
    Qt::KeyboardModifiers modifiers;
    int taps;
    bool opened;
    bool selectedAfterInterval;
  };
  const Case cases[] = {
      {"single tap in an editable editor selects", true, Qt::NoModifier, 1, false, true},
      {"double tap opens", true, Qt::NoModifier, 2, true, false},
      {"ctrl tap opens", true, Qt::ControlModifier, 1, true, false},
      {"read-only tap opens", false, Qt::NoModifier, 1, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Delta d;
    d.insert(QStringLiteral("see "));
    // "see " takes the offsets 0 to 4 and the nine units of the link 4 to 13; the taps and the
    // expected selection below rest on these numbers.
    d.insert(QStringLiteral("this link"), link);
    BlockHarness h(Document(pageNode({paragraphWith(d)})));
    QList<std::pair<Selection, bool>> menus;
    h.context.showLinkMenu = [&](const Selection &s, bool hasLink) { menus.append({s, hasLink}); };
    h.state->setEditable(c.editable);
    TextBlockComponentView *view = textView(h, {0});
    // Offset 6 is two characters into the link. The shifted rectangle is used because handleTap is
    // given a point in the block's coordinates, and 2 more pixels to the right keep the tap on a
    // letter.
    const QRectF caret = *view->getCursorRectInPosition(Position({0}, 6), true);
    // The fake clock stands still between the taps, so two of them always count as a double tap,
    // however slow the machine is.
    for (int i = 0; i < c.taps; ++i) EXPECT_TRUE(view->handleTap(caret.center() + QPointF(2, 0), c.modifiers));
    EXPECT_EQ(h.launcher.opened.size(), c.opened ? 1 : 0);
    // Moving the clock by exactly the interval is enough for a waiting single tap to fall due. The
    // after-frame work has to run as well before the selection and the menu are checked.
    h.clock.advance(TesselRichText::linkTapIntervalMs);
    h.runAfterFrame();
    if (c.selectedAfterInterval) {
      // The whole link is selected, from 4 to 4 + 9 = 13, and not just the spot that was tapped.
      EXPECT_EQ(h.state->selection(), Selection(Position({0}, 4), Position({0}, 13)));
      ASSERT_EQ(menus.size(), 1);
      EXPECT_TRUE(menus.first().second);
    } else {
      EXPECT_TRUE(menus.isEmpty());
    }
    // A tap beside the link is not a link tap.
    EXPECT_FALSE(view->handleTap(view->getCursorRectInPosition(Position({0}, 1), true)->center(), Qt::NoModifier));
  }
}

// One line of thousands of characters with no place to break wraps anywhere, and its caret,
// positions, words and selection answer as on any other text.
TEST(TesselRichText, AnUnbrokenLineWrapsAndAnswersLikeAnyText) {
  QString line;
  // Cycles through 36 letters and digits, without a space or a hyphen, for 10,000 units. The
  // appended " tail" puts the space at 10000 and the end of the text at 10005.
  for (int i = 0; i < 10000; ++i) line += QLatin1Char("abcdefghijklmnopqrstuvwxyz0123456789"[i % 36]);
  BlockHarness h(Document(pageNode({paragraphNode(line + QStringLiteral(" tail"))})));
  TextBlockComponentView *view = textView(h, {0});
  ASSERT_TRUE(view);
  SelectableMixin &s = *view;
  const qreal lineHeight = s.getCursorRectInPosition(Position({0}, 0))->height();
  const QRectF block = s.getBlockRect();
  EXPECT_GT(block.height(), 50 * lineHeight) << "wrapped into many lines";
  qreal lastTop = -1;
  // Keep the offsets in rising order, as each caret's top is compared with the one before. They
  // include both sides of the last character of the run (9999 and 10000), a spot inside "tail" and
  // the very end of the text.
  for (int offset : {0, 1, 999, 4096, 5000, 9999, 10000, 10003, 10005}) {
    SCOPED_TRACE(offset);
    const QRectF caret = *s.getCursorRectInPosition(Position({0}, offset));
    // The caret is 2 wide and may stick out a little at the end of a full line, hence the pixel of
    // slack.
    EXPECT_LE(caret.right(), block.right() + 1);
    EXPECT_GE(caret.top(), lastTop) << "later offsets are not on earlier lines";
    lastTop = caret.top();
    EXPECT_EQ(s.getPositionInOffset(s.localToGlobal(caret.center())), Position({0}, offset));
  }
  // Wrapping does not split a word: the boundaries are those of the whole run, 0 to 10000, though
  // it spans dozens of lines.
  EXPECT_EQ(*s.getWordBoundaryInPosition(Position({0}, 5000)), Selection(Position({0}, 0), Position({0}, 10000)));
  // A selection from the second line to the tail covers each line it crosses once, edge to edge.
  const QList<QRectF> rects = s.getRectsInSelection(Selection(Position({0}, 200), Position({0}, 10002)));
  ASSERT_GT(rects.size(), 50);
  for (qsizetype i = 1; i < rects.size(); ++i) EXPECT_NEAR(rects[i].top(), rects[i - 1].bottom(), 0.01);
  // Compares with the caret's centre and not its top, so that a rounding difference where two
  // lines meet cannot pick the wrong one.
  const auto onLineOf = [&](const QRectF &rect, int offset) {
    const qreal y = s.getCursorRectInPosition(Position({0}, offset))->center().y();
    return rect.top() <= y && y <= rect.bottom();
  };
  EXPECT_TRUE(onLineOf(rects.first(), 200));
  EXPECT_TRUE(onLineOf(rects.last(), 10002));
}
