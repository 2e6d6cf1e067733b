#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/find_replace/search_service_v3.h"
#include "tests/engine/editor/block_component/editor_window.h"

namespace {

Document longNoteWithNeedles() {
  QList<NodePtr> blocks;
  for (int i = 0; i < 200; ++i)
    blocks << paragraphNode(i == 3 || i == 22 || i == 150 ? QStringLiteral("a needle in line %1").arg(i)
                                               : QStringLiteral("line %1 of a long note").arg(i));
  return Document(pageNode(blocks));
}

// Whether the highlighted occurrence sits in the top quarter of the view.
bool nearTheTop(EditorWindow &w) {
  const QList<QRectF> rects = w.state.selectionRects();
  return !rects.isEmpty() && rects.first().top() < w.viewport()->height() / 4;
}

bool onScreen(EditorWindow &w) {
  const QList<QRectF> rects = w.state.selectionRects();
  if (rects.isEmpty()) return false;
  const QRectF view(QPointF(0, 0), QSizeF(w.viewport()->size()));
  for (const QRectF &rect : rects)
    if (!view.contains(rect)) return false;
  return true;
}

}  // namespace

TEST(SearchHighlight, BringsTheMatchsBlockToTheTopOfTheView) {
  EditorWindow w(longNoteWithNeedles());
  SearchServiceV3 search(w.state);
  ASSERT_EQ(search.findAndHighlight(QStringLiteral("needle")), QString());
  ASSERT_EQ(search.matches().size(), 3);
  w.frames();
  EXPECT_TRUE(onScreen(w));

  // Each highlighted occurrence's block comes to the top of the view.
  EXPECT_TRUE(nearTheTop(w));

  search.navigateToMatch();  // line 22, just below the viewport
  w.frames();
  EXPECT_EQ(w.state.selection(), search.matches().at(1).selection());
  EXPECT_TRUE(onScreen(w));
  EXPECT_TRUE(nearTheTop(w));

  search.navigateToMatch();  // line 150, far below the viewport
  w.frames();
  EXPECT_EQ(w.state.selection(), search.matches().at(2).selection());
  EXPECT_TRUE(onScreen(w));
  EXPECT_TRUE(nearTheTop(w));

  search.navigateToMatch();  // back to line 3, far above
  w.frames();
  EXPECT_TRUE(onScreen(w));
  EXPECT_TRUE(nearTheTop(w));
}
