// The note editor page as its window changes and its caret moves: narrow or wide follows the
// window both ways, the caret is kept clear of the edges except right after typing or a click,
// and checked to-dos are struck in the accent colour.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QTest>

#include "app/page/editor_page.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/core/location/selection.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor/toolbar/floating_toolbar.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"
#include "tests/app/page/page_world.h"

namespace page_layout_test {

const char *twoParagraphs = R"({"document":{"type":"page","children":[
  {"type":"paragraph","data":{"delta":[{"insert":"first words"}]}},
  {"type":"paragraph","data":{"delta":[{"insert":"second"}]}}]}})";

double textLeft(PageWorld &w) {
  w.frame();
  const NodePtr node = w.state().getNodeAtPath({0});
  return NodeExtensions::rect(*node, w.state()).left();
}

TEST(PageLayout, NarrowOrWideFollowsTheWindowBothWays) {
  PageWorld w(twoParagraphs);
  // Made before it had its window's size, shown at 800: wide.
  EXPECT_NE(w.page->findChild<FloatingToolbar *>(), nullptr);
  const double wideLeft = textLeft(w);
  w.state().updateSelectionWithReason(Selection::single(Path{0}, 0, 5), SelectionUpdateReason::uiEvent);
  w.page->resize(719, 600);
  w.frame();
  EXPECT_EQ(w.page->findChild<FloatingToolbar *>(), nullptr);
  EXPECT_EQ(textLeft(w), wideLeft - 28) << "side padding 4 instead of 32";
  w.page->resize(1400, 600);
  w.frame();
  auto *floating = w.page->findChild<FloatingToolbar *>();
  ASSERT_NE(floating, nullptr);
  // The widest column (960 and its padding) centred in the wider view.
  const double viewWidth = w.page->editor()->viewport()->width();
  EXPECT_EQ(textLeft(w), wideLeft + (viewWidth - 960 - 64) / 2);
  // The same editor with its selection: a new selection brings up the bar.
  EXPECT_EQ(w.state().selection(), Selection::single(Path{0}, 0, 5));
  w.state().updateSelectionWithReason(Selection::single(Path{0}, 0, 4), SelectionUpdateReason::uiEvent);
  EXPECT_TRUE(QTest::qWaitFor([&] {
    w.frame();
    return floating->isToolbarShown();
  }));
  w.page->resize(720, 600);
  w.frame();
  EXPECT_NE(w.page->findChild<FloatingToolbar *>(), nullptr) << "720 is wide";
}

// The editor keeps 6 px free above it and 16 below, with its floating toolbar and without it.
TEST(PageLayout, TheEditorKeepsSixPixelsAboveAndSixteenBelow) {
  PageWorld w(twoParagraphs);
  for (const int width : {800, 600}) {
    SCOPED_TRACE(width);
    w.page->resize(width, 500);
    w.frame();
    QWidget *editor = w.page->editor();
    const QPoint top = editor->mapTo(w.page.get(), QPoint(0, 0));
    EXPECT_EQ(top.y(), 6);
    EXPECT_EQ(w.page->height() - (top.y() + editor->height()), 16);
  }
}

// A page 300 high on a long note, scrolled to the top.
struct LongNote {
  PageWorld w;
  LongNote()
      : w([] {
          std::string blocks;
          for (int i = 0; i < 60; ++i)
            blocks += std::string(i ? "," : "") + R"({"type":"paragraph","data":{"delta":[{"insert":"line )" +
                      std::to_string(i) + R"("}]}})";
          static std::string content;
          content = R"({"document":{"type":"page","children":[)" + blocks + "]}}";
          return content.c_str();
        }()) {}
  double pixels() { return w.page->editor()->list()->pixels(); }
  std::optional<QRectF> caretRect(const Path &path, int offset) {
    const NodePtr node = w.state().getNodeAtPath(path);
    return w.state().service().view->cursorRectInGlobal(*node, Position(path, offset));
  }
  // The block whose caret is the first to end below `y` of the viewport.
  int blockBelow(double y) {
    for (int i = 0; i < 60; ++i)
      if (std::optional<QRectF> caret = caretRect(Path{i}, 0); caret && caret->bottom() > y) return i;
    return -1;
  }
  // Lets the caret's scroll (120 ms) run.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      w.clock.advance(50);
      w.frame();
    }
  }
};

// What comes just before the caret moves 12 px above the bottom edge: inside the view, but within
// 40 px of its edge.
struct CaretCase {
  const char *name;
  bool typed;    // a character typed there a moment ago
  bool pressed;  // a press on the editor a moment ago
  bool scrolls;
};

class CaretFollowing : public ::testing::TestWithParam<CaretCase> {};

TEST_P(CaretFollowing, TheCaretKeepsClearOfTheBottomExceptRightAfterTypingOrAClick) {
  LongNote n;
  PageWorld &w = n.w;
  w.page->resize(800, 300);
  w.frame();
  const double height = w.page->editor()->viewport()->height();
  const int below = n.blockBelow(height - 30);
  ASSERT_GT(below, 0);
  const double bottom = n.caretRect(Path{below}, 0)->bottom();
  ASSERT_LT(bottom, height - 8) << "the engine's own following leaves it";
  ASSERT_GT(bottom, height - 40);
  w.clock.advance(1000);
  if (GetParam().typed) {
    w.caret(Path{below - 1}, 0);
    w.type(QStringLiteral("x"));
    w.frame();
    ASSERT_EQ(n.pixels(), 0);
  }
  if (GetParam().pressed) {
    const QPointF at(5, 5);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, w.page->editor()->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w.page->editor()->viewport(), &event);
    }
  }
  w.clock.advance(100);
  w.caret(Path{below}, 0);
  n.settle();
  if (GetParam().scrolls) {
    // Eased until the caret stands 24 px above the bottom edge.
    EXPECT_NEAR(n.pixels(), bottom - (height - 24), 1.5);
    EXPECT_NEAR(n.caretRect(Path{below}, 0)->bottom(), height - 24, 1.5);
  } else {
    EXPECT_EQ(n.pixels(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(PageLayout, CaretFollowing,
                         ::testing::Values(CaretCase{"afterAPause", false, false, true},
                                           CaretCase{"rightAfterTyping", true, false, false},
                                           CaretCase{"rightAfterAClick", false, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PageLayout, ACheckedToDoIsStruckInTheAccentColourTwoPixelsThick) {
  // Dots sit on the baseline: at the height of the strike only the strike line is drawn.
  PageWorld w(R"({"document":{"type":"page","children":[{"type":"todo_list","data":{"delta":[{"insert":"................"}],"checked":true}}]}})",
              [](EditorPageParams &params) {
                params.strikethroughDone = true;
                params.dimChecked = false;
              });
  w.state().updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
  w.frame();
  auto *todo = dynamic_cast<TextBlockComponentView *>(NodeExtensions::context(*w.state().getNodeAtPath({0}), w.state()));
  ASSERT_NE(todo, nullptr);
  const QRectF text(todo->richText().localToGlobal(QPointF(0, 0)), todo->richText().size());
  const QImage image = w.page->editor()->viewport()->grab().toImage();
  const QColor accent = w.page->palette().color(QPalette::Highlight);
  const QColor paper = image.pixelColor(int(text.left()) + 1, int(text.top()) + 1);
  // How much of the accent a pixel holds over the paper (0 for any other colour).
  auto accentShare = [&](QColor c) {
    const double share = double(paper.red() - c.red()) / double(paper.red() - accent.red());
    if (share <= 0.05) return 0.0;
    auto expected = [&](int from, int to) { return from + share * (to - from); };
    const bool matches = std::abs(c.green() - expected(paper.green(), accent.green())) < 16 &&
                         std::abs(c.blue() - expected(paper.blue(), accent.blue())) < 16;
    return matches ? std::min(share, 1.0) : 0.0;
  };
  // The accent across the dots (about 60 px), per column: the line's thickness.
  for (const int at : {10, 25, 40}) {
    const int x = int(text.left()) + at;
    double ink = 0;
    for (int y = int(text.top()); y < int(text.bottom()); ++y) ink += accentShare(image.pixelColor(x, y));
    EXPECT_NEAR(ink, 2.0, 0.35) << "at " << at;
  }
}

// Inline code is set in the code face at 14 px, in the text's own colour, on the theme's highest
// surface container, in both themes.
TEST(PageLayout, InlineCodeIsTheCodeFaceAtFourteenPixelsOnTheHighestSurface) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::dark ? "dark" : "light");
    PageWorld w(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[
      {"insert":"ab "},{"insert":"mmmmiiii","attributes":{"code":true}}]}}]}})");
    const AppTheme theme = buildAppTheme(brightness);
    applyAppTheme(w.page.get(), theme);
    // The page builds its editor again in the new colours on the next turn.
    QCoreApplication::processEvents();
    w.state().updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
    w.frame();
    auto *paragraph = dynamic_cast<TextBlockComponentView *>(NodeExtensions::context(*w.state().getNodeAtPath({0}), w.state()));
    ASSERT_NE(paragraph, nullptr);
    const std::optional<QRectF> from = paragraph->richText().getCursorRectInPosition(Position(Path{0}, 3));
    const std::optional<QRectF> to = paragraph->richText().getCursorRectInPosition(Position(Path{0}, 11));
    ASSERT_TRUE(from && to);
    QFont mono(QStringLiteral("JetBrains Mono"));
    mono.setPixelSize(14);
    EXPECT_NEAR(to->left() - from->left(), QFontMetricsF(mono).horizontalAdvance(QStringLiteral("mmmmiiii")), 1.0);

    const QImage image = w.page->editor()->viewport()->grab().toImage();
    const QPointF origin = paragraph->richText().localToGlobal(QPointF(0, 0));
    const QRect run = QRectF(origin.x() + from->left(), origin.y() + from->top(), to->left() - from->left(), from->height())
                          .toAlignedRect()
                          .adjusted(1, 1, -1, -1);
    // Most of the run is its background.
    QMap<QRgb, int> counts;
    for (int y = run.top(); y <= run.bottom(); ++y)
      for (int x = run.left(); x <= run.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    const QRgb background = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                                             [](const auto &a, const auto &b) { return a.second < b.second; })
                                ->first;
    EXPECT_EQ(QColor(background).name().toStdString(), QColor::fromRgba(theme.scheme.surfaceContainerHighest).name().toStdString());
    // The glyphs' ink is the text's colour: the darkest (light) or lightest (dark) pixel of the run.
    QColor ink = image.pixelColor(run.topLeft());
    for (int y = run.top(); y <= run.bottom(); ++y)
      for (int x = run.left(); x <= run.right(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (brightness == Brightness::dark ? c.lightness() > ink.lightness() : c.lightness() < ink.lightness()) ink = c;
      }
    const QColor text = QColor::fromRgba(theme.scheme.onSurface);
    EXPECT_LT(std::abs(ink.red() - text.red()) + std::abs(ink.green() - text.green()) + std::abs(ink.blue() - text.blue()), 60)
        << ink.name().toStdString() << " against " << text.name().toStdString();
  }
}

}  // namespace page_layout_test
