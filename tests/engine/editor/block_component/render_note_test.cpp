#include <gtest/gtest.h>

#include <QImage>

#include "engine/editor/block_component/divider_block_component/divider_block_component.h"
#include "tests/engine/editor/block_component/block_harness.h"
#include "tests/support/fixtures.h"

namespace {

// Whether the box holds pixels that are not the page's white.
bool inked(const QImage &image, const QRectF &box) {
  const QRect r = box.toAlignedRect().intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
  return false;
}

}  // namespace

TEST(RenderNote, EveryStandardTextBlockIsDrawn) {
  BlockHarness h(Document::fromJsonText(readFixture(QStringLiteral("notes/text_blocks_note.json")).toStdString()));
  // A caret in the last paragraph and a selection would hide nothing: draw a range over the
  // second heading to show the highlight too.
  h.state->setSelection(Selection(Position({1}, 0), Position({1}, 7)));
  const QImage image = h.render();
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(image.save(testOutputPath(QStringLiteral("text_blocks_note.png"))));

  // Every block (nested ones included) paints something inside its own box.
  int checked = 0;
  std::function<void(const NodePtr &)> visit = [&](const NodePtr &node) {
    for (const NodePtr &child : node->children()) {
      BlockView *view = h.renderer.viewRegistry().viewOf(*child);
      ASSERT_TRUE(view) << child->type().toStdString();
      ASSERT_TRUE(view->isMounted());
      QRectF own = view->globalRect();
      // The block's own row, without its children.
      if (!view->childViews().isEmpty()) own.setBottom(view->childViews().first()->globalRect().top());
      EXPECT_GT(own.height(), 0) << child->type().toStdString();
      EXPECT_TRUE(inked(image, own)) << child->type().toStdString() << " at " << child->path().toString().toStdString();
      ++checked;
      visit(child);
    }
  };
  visit(h.state->document().root());
  EXPECT_EQ(checked, 21);

  // Headings shrink with their level; the divider is a thin line between two white bands.
  EXPECT_GT(h.viewAt({0})->height(), h.viewAt({2})->height());
  EXPECT_GT(h.viewAt({2})->height(), h.viewAt({5})->height());
  const QRectF divider = h.viewAt({14})->globalRect();
  EXPECT_FALSE(inked(image, QRectF(divider.left(), divider.top(), divider.width(), 7)));
  EXPECT_TRUE(inked(image, QRectF(divider.left(), divider.center().y() - 1, divider.width(), 2)));
}
