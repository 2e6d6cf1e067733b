/*
 * Checks that a block view with zero opacity neither takes clicks nor leaves anything on the page.
 * A paragraph view whose opacity follows a "hidden" attribute is put into the standard builder map
 * through its own builder, so the editor creates it for each paragraph. The test clicks on the
 * second child's row, looks at which block got the caret, then searches the first child's row for
 * dark pixels.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/paragraph_block_component/paragraph_block_component.h"
#include "tests/engine/editor/block_component/editor_window.h"

namespace {

// A paragraph whose view fades out completely when its node says "hidden" (as a collapsed or
// animated-away block would).
class FadingParagraph final : public ParagraphBlockComponentWidget {
 public:
  using ParagraphBlockComponentWidget::ParagraphBlockComponentWidget;
  // A node without the attribute counts as shown. The value is read at each call, so a change to
  // the node takes effect without a new view.
  double opacity() const override { return node()->attributes().value("hidden", false) ? 0.0 : 1.0; }
};

class FadingParagraphBuilder final : public ParagraphBlockComponentBuilder {
 public:
  BlockViewPtr build(const BlockComponentContext &context) override {
    return std::make_shared<FadingParagraph>(context.node, context.viewContext, configuration,
                                             showActions(*context.node));
  }
};

BlockComponentBuilderMap fadingBuilders() {
  BlockComponentBuilderMap builders = standardBlockComponentBuilderMap();
  // This takes the place of the standard paragraph builder under the same type name.
  builders.insert(QStringLiteral("paragraph"), std::make_shared<FadingParagraphBuilder>());
  return builders;
}

// The first child, at {0, 0}, is always hidden; the flag decides about the second, at {0, 1}.
NodePtr parentWithChildren(bool hideSecond) {
  NodePtr second = paragraphNode(QStringLiteral("second child"));
  if (hideSecond) second->updateAttributes(Json{{"hidden", true}});
  NodePtr first = paragraphNode(QStringLiteral("first child"));
  first->updateAttributes(Json{{"hidden", true}});
  return paragraphNode(ParagraphNodeArgs{QStringLiteral("parent"), {}, nullptr, {}, {first, second}});
}

}  // namespace

TEST(HiddenChildren, AreNeverPickedAndNeverPainted) {
  struct Case {
    const char *name;
    bool hideSecond;
    Path picked;  // what a click on the second child's row gives the caret to
  };
  const Case cases[] = {
      {"a shown child next to a hidden one is picked", false, {0, 1}},
      {"with every child hidden the parent is picked", true, {0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EditorWindow w(Document(pageNode({parentWithChildren(c.hideSecond), paragraphNode(QStringLiteral("after"))})),
                   true, QSize(700, 560), fadingBuilders());
    BlockView *second = w.viewOf({0, 1});
    // A hidden child still has a view, so its row can be found and clicked in both cases.
    ASSERT_NE(second, nullptr);
    const QRectF row = second->globalRect();
    w.click(QPointF(row.left() + 30, row.center().y()));
    ASSERT_TRUE(w.state.selection());
    EXPECT_EQ(w.state.selection()->start().path(), c.picked);

    // The hidden first child leaves no ink on the page.
    w.state.updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
    // The selection was cleared above so that neither a caret nor a highlight is counted as ink.
    const QImage image = w.grab();
    const QRectF hidden = w.viewOf({0, 0})->globalRect();
    // The text colour 0x333333 has a lightness of 51, far below the limit of 200, so letters
    // crossing the middle of the row would be counted.
    int ink = 0;
    for (int x = int(hidden.left()); x < int(hidden.right()); ++x)
      if (image.pixelColor(x, int(hidden.center().y())).lightness() < 200) ++ink;
    EXPECT_EQ(ink, 0);
  }
}
