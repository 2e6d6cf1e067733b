#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QMouseEvent>
#include <QToolButton>

#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/page/editor_format_bar.h"
#include "app/page/heading_outline.h"
#include "app/page/page_toolbar.h"
#include "app/widgets/marlowen_logo.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"
#include "tests/app/page/page_world.h"

namespace {

std::string motionNote(int paragraphs) {
  Json children = Json::array({Json{{"type", "heading"}, {"data", {{"level", 1}, {"delta", {{{"insert", "Top"}}}}}}}});
  for (int i = 0; i < paragraphs; ++i)
    children.push_back(Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "line " + std::to_string(i)}}}}}}});
  // A heading nested in a list item: the list places the item, the heading is brought up after.
  children.push_back(Json{{"type", "bulleted_list"},
                          {"data", {{"delta", {{{"insert", "item"}}}}}},
                          {"children", {Json{{"type", "heading"}, {"data", {{"level", 2}, {"delta", {{{"insert", "Deep"}}}}}}}}}});
  for (int i = 0; i < paragraphs; ++i)
    children.push_back(Json{{"type", "paragraph"}, {"data", {{"delta", {{{"insert", "tail " + std::to_string(i)}}}}}}});
  return jsonText(Json{{"document", {{"type", "page"}, {"children", children}}}});
}

void hoverOutline(HeadingOutline *outline, bool inside) {
  if (inside) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), outline->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(outline, &enter);
  } else {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(outline, &leave);
  }
}

void clickOutlineEntry(HeadingOutline *outline, int index) {
  // The panel stands 9 px below the outline's top and 15 px above its bottom (room for its
  // shadow), its entries 6 px inside it.
  const int entry = (outline->height() - 9 - 15 - 12) / int(outline->headings().size());
  const QPointF at(outline->width() / 2, 9 + 6 + index * entry + entry / 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, outline->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(outline, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, outline->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(outline, &release);
}

TEST(HeadingOutlineMotion, FadeCurvesRunFromTheOldViewToTheNew) {
  struct Case {
    double progress;
    OutlineFade expected;
  };
  const Case cases[] = {{0, {0, 0.96, 1, 1}}, {1, {1, 1, 0, 0.96}}};
  for (const Case &c : cases) {
    const OutlineFade f = outlineFadeAt(c.progress);
    EXPECT_NEAR(f.inOpacity, c.expected.inOpacity, 1e-6) << c.progress;
    EXPECT_NEAR(f.inScale, c.expected.inScale, 1e-6) << c.progress;
    EXPECT_NEAR(f.outOpacity, c.expected.outOpacity, 1e-6) << c.progress;
    EXPECT_NEAR(f.outScale, c.expected.outScale, 1e-6) << c.progress;
  }
  // Ease-out in, ease-in out: halfway the new view is more than half there, the old one less.
  const OutlineFade half = outlineFadeAt(0.5);
  EXPECT_GT(half.inOpacity, 0.5);
  EXPECT_LT(half.outOpacity, 0.5);
}

// The open panel casts a soft shadow below it (0x22000000, 3 px down, blurred over 12 px).
TEST(HeadingOutlineMotion, TheOpenPanelCastsAShadow) {
  PageWorld w(motionNote(3).c_str());
  auto *outline = w.page->findChild<HeadingOutline *>();
  ASSERT_NE(outline, nullptr);
  hoverOutline(outline, true);
  w.clock.advance(HeadingOutline::fadeMs);
  w.frame();
  ASSERT_EQ(outline->fadeProgress(), 1);
  QImage image(outline->size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  outline->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  // Just under the panel's bottom edge (15 px above the outline's) it is darker than the page;
  // far below that shadow, at the outline's bottom edge, it is not.
  const int x = outline->width() / 2;
  EXPECT_LT(qGray(image.pixel(x, outline->height() - 15 + 3)), 250);
  EXPECT_EQ(qGray(image.pixel(x, outline->height() - 1)), 255);
}

TEST(HeadingOutlineMotion, HoverCrossFadesInOneHundredEightyMilliseconds) {
  PageWorld w(motionNote(3).c_str());
  auto *outline = w.page->findChild<HeadingOutline *>();
  ASSERT_NE(outline, nullptr);
  const QSize ticks = outline->size();
  hoverOutline(outline, true);
  EXPECT_TRUE(outline->expanded());
  EXPECT_EQ(outline->fadeProgress(), 0);
  // Both views are held while they cross-fade.
  EXPECT_GE(outline->width(), ticks.width());
  w.clock.advance(90);
  EXPECT_GT(outline->fadeProgress(), 0);
  EXPECT_LT(outline->fadeProgress(), 1);
  w.clock.advance(90);
  EXPECT_EQ(outline->fadeProgress(), 1);
  const QSize list = outline->size();
  // The panel, as wide as its widest entry and at most 260, and 12 px of room for its shadow.
  EXPECT_GT(list.width(), ticks.width());
  EXPECT_LE(list.width(), 260 + 12);
  // Leaving halfway through the way back, and coming in again, goes on from where the views stand.
  hoverOutline(outline, false);
  w.clock.advance(90);
  const double halfway = outline->fadeProgress();
  hoverOutline(outline, true);
  EXPECT_NEAR(outline->fadeProgress(), 1 - halfway, 1e-9);
  w.clock.advance(180);
  EXPECT_EQ(outline->fadeProgress(), 1);
  EXPECT_EQ(outline->size(), list);
  hoverOutline(outline, false);
  w.clock.advance(180);
  EXPECT_EQ(outline->size(), ticks);
  // Less motion: the views switch at once.
  MarlowenLogo::setAnimationsDisabled(true);
  hoverOutline(outline, true);
  EXPECT_EQ(outline->fadeProgress(), 1);
  EXPECT_EQ(outline->size(), list);
  MarlowenLogo::setAnimationsDisabled(false);
}

TEST(HeadingOutlineMotion, NestedHeadingEasesToTheTopInThreeHundredMilliseconds) {
  for (const bool reduced : {false, true}) {
    MarlowenLogo::setAnimationsDisabled(reduced);
    PageWorld w(motionNote(80).c_str());
    auto *outline = w.page->findChild<HeadingOutline *>();
    ASSERT_NE(outline, nullptr);
    hoverOutline(outline, true);
    w.clock.advance(180);
    ASSERT_EQ(outline->headings().size(), 2);
    clickOutlineEntry(outline, 1);
    const NodePtr deep = outline->headings().at(1);
    EXPECT_EQ(w.state().selection()->start().path(), deep->path());
    ScrollablePositionedList *list = w.page->editor()->list();
    const double top = 0.05 * list->viewportHeight();
    w.frame();  // the list has placed the item; the heading is brought up after this frame
    w.frame();
    const double start = NodeExtensions::rect(*deep, w.state()).top();
    if (reduced) {
      EXPECT_NEAR(start, top, 1) << "at once";
      continue;
    }
    EXPECT_GT(start, top + 4);
    w.clock.advance(150);
    w.frame();
    const double middle = NodeExtensions::rect(*deep, w.state()).top();
    EXPECT_LT(middle, start);
    EXPECT_GT(middle, top);
    w.clock.advance(150);
    w.frame();
    EXPECT_NEAR(NodeExtensions::rect(*deep, w.state()).top(), top, 1);
  }
  MarlowenLogo::setAnimationsDisabled(false);
}

}  // namespace
