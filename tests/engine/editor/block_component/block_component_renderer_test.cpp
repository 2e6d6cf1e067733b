/*
 * Checks how nodes become views: the renderer picks a builder by node type, falls back to a
 * placeholder view when none fits, and registers the view under its node. BlockHarness builds the
 * views of a document through its renderer, so tests can look them up in the view registry
 * straight after constructing it. The remaining tests cover the configuration that builders carry,
 * the standard set of builders, and the pixels a divider paints.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/base_component/placeholder_block_view.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/paragraph_block_component/paragraph_block_component.h"
#include "tests/engine/editor/block_component/block_harness.h"

namespace {

// Records what it was asked to build.
class RecordingBuilder : public BlockComponentBuilder {
 public:
  // Returns a working view as well as noting the node, so rendering goes on normally and the
  // length of built equals the number of calls.
  BlockViewPtr build(const BlockComponentContext &context) override {
    built.append(context.node);
    return std::make_shared<PlaceholderBlockView>(context.node, context.viewContext);
  }
  QList<NodePtr> built;
};

Document docWith(const QList<NodePtr> &children) { return Document(pageNode(children)); }

}  // namespace

// A node falls back either because its type has no builder or because the builder for its type
// refuses it. Both routes must end in a placeholder view, with or without an error builder.
TEST(BlockComponentRenderer, UnknownAndRejectedNodesFallBack) {
  struct Case {
    const char *name;
    NodePtr node;
    bool withErrorBuilder;
    bool expectErrorBuilder;
  };
  // The type is known, but its delta is a string where a list is needed, so the paragraph builder
  // turns the node down.
  auto badParagraph = [] { return Node::create(QStringLiteral("paragraph"), Json{{"delta", "not a list"}}); };
  auto dividerWithChildren = [] {
    return Node::create(QStringLiteral("divider"), Json::object(), {paragraphNode(QStringLiteral("x"))});
  };
  const Case cases[] = {
      {"unknown type, no error builder", Node::create(QStringLiteral("mystery")), false, false},
      {"paragraph without a delta list", badParagraph(), false, false},
      {"divider with children", dividerWithChildren(), false, false},
      {"unknown type, error builder", Node::create(QStringLiteral("mystery")), true, true},
      {"rejected paragraph, error builder", badParagraph(), true, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // This is a copy, so adding an error builder for one case does not leak into the next case or
    // into the shared standard map.
    BlockComponentBuilderMap builders = standardBlockComponentBuilderMap();
    auto error = std::make_shared<RecordingBuilder>();
    // This refuses every node, so the error cases pass only if the renderer skips validation for
    // the error builder.
    error->validate = [](const Node &) { return false; };  // never consulted
    if (c.withErrorBuilder) builders.insert(QString::fromLatin1(BlockComponentRenderer::errorBlockComponentBuilderKey), error);
    BlockHarness h(docWith({c.node}), builders);
    BlockView *view = h.renderer.viewRegistry().viewOf(*c.node);
    ASSERT_NE(view, nullptr) << "the fallback view is registered under the node";
    EXPECT_EQ(view->node(), c.node);
    EXPECT_TRUE(dynamic_cast<PlaceholderBlockView *>(view));
    EXPECT_EQ(view->height(), PlaceholderBlockView::fixedHeight);
    // Both routes give the same kind of view, so only this count tells who built it. It also shows
    // that the node was built once, not twice.
    EXPECT_EQ(error->built.size(), c.expectErrorBuilder ? 1 : 0);
  }
}

TEST(BlockComponentRenderer, RegistrationRules) {
  BlockComponentRenderer renderer;
  auto first = std::make_shared<RecordingBuilder>();
  auto second = std::make_shared<RecordingBuilder>();
  renderer.register_(QStringLiteral("thing"), first);
  // A second builder for a taken type throws and does not replace the first, and an empty type
  // name throws too. The checks below confirm that the failed calls left the renderer as it was.
  EXPECT_THROW(renderer.register_(QStringLiteral("thing"), second), std::invalid_argument);
  EXPECT_THROW(renderer.register_(QString(), second), std::invalid_argument);
  EXPECT_EQ(renderer.blockComponentBuilder(QStringLiteral("thing")), first.get());
  EXPECT_EQ(renderer.blockComponentBuilder(QStringLiteral("other")), nullptr);
  EXPECT_EQ(renderer.blockComponentSelectable(QStringLiteral("other")), nullptr);
  EXPECT_EQ(renderer.builders().size(), 1);
}

TEST(BlockComponentRenderer, OneLiveViewPerNodeAndListOrder) {
  QList<NodePtr> nodes{paragraphNode(QStringLiteral("a")), headingNode(2), dividerNode()};
  BlockHarness h(docWith(nodes));
  // The harness has already built these nodes, so asking again must hand back the very same view
  // objects in the order of the list.
  const QList<BlockViewPtr> views = h.renderer.buildList(nodes);
  ASSERT_EQ(views.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(views[i]->node(), nodes[i]);
    EXPECT_EQ(views[i].get(), h.renderer.viewRegistry().viewOf(*nodes[i])) << "the live view is reused, not rebuilt";
  }
  EXPECT_TRUE(h.renderer.buildList({}).isEmpty());
}

TEST(BlockComponentRenderer, ViewLeavesRegistryWithItsLastHolder) {
  // This node is not in the harness document, so no view of it exists until the test builds one.
  NodePtr orphan = paragraphNode(QStringLiteral("a"));
  BlockHarness h(docWith({}));
  {
    // This local pointer is the only holder of the view. The registry finds views without keeping
    // them alive, so the entry is gone once the scope closes.
    BlockViewPtr view = h.renderer.build(orphan);
    EXPECT_EQ(h.renderer.viewRegistry().viewOf(*orphan), view.get());
    // Being registered is not enough: the view is in no view tree, so the node offers no
    // selectable yet.
    EXPECT_EQ(NodeExtensions::selectable(*orphan, h.renderer.viewRegistry()), nullptr) << "not mounted";
  }
  EXPECT_EQ(h.renderer.viewRegistry().viewOf(*orphan), nullptr);
}

TEST(BlockComponentConfiguration, CopyWithAndDefaults) {
  const NodePtr node = paragraphNode();
  BlockComponentConfiguration base = BlockComponentConfiguration().copyWith(
      [](const Node &) { return QMarginsF(1, 2, 3, 4); }, std::nullopt, std::nullopt,
      [](const Node &) { return TextAlign::center; });
  // An argument left as nullopt keeps the base's value. Only the placeholder text is new here, so
  // the padding and alignment set on base must survive.
  const BlockComponentConfiguration copy =
      base.copyWith(std::nullopt, std::nullopt, [](const Node &) { return QStringLiteral("Type here"); });
  EXPECT_EQ(copy.placeholderText(*node), QStringLiteral("Type here"));
  EXPECT_EQ(copy.padding(*node), QMarginsF(1, 2, 3, 4));
  EXPECT_EQ(copy.textAlign(*node), TextAlign::center);
  // The indent sits on the side where the text starts: 24 on the left for left-to-right text, 24
  // on the right for right-to-left.
  EXPECT_EQ(copy.indentPadding(*node, Qt::LeftToRight), QMarginsF(24, 0, 0, 0));
  EXPECT_EQ(copy.indentPadding(*node, Qt::RightToLeft), QMarginsF(0, 0, 24, 0));
  EXPECT_EQ(BlockComponentConfiguration().padding(*node), QMarginsF(0, 4, 0, 4));
  EXPECT_EQ(BlockComponentConfiguration().placeholderText(*node), QStringLiteral(" "));
  EXPECT_EQ(BlockComponentConfiguration().placeholderTextStyle(*node).foreground().color(), QColor::fromRgba(0xFF9E9E9E));
}

TEST(StandardBlockComponents, MapIsSharedAndOrdered) {
  const auto &a = standardBlockComponentBuilderMap();
  const auto &b = standardBlockComponentBuilderMap();
  // Both calls must lead to the same builder object, not to equal copies.
  EXPECT_EQ(a.value(QStringLiteral("paragraph")).get(), b.value(QStringLiteral("paragraph")).get());
  QStringList types;
  for (const auto &e : a.entries()) types << e.first;
  // The list is compared in full, so adding, dropping or moving a standard type means updating it.
  EXPECT_EQ(types, (QStringList{"page", "paragraph", "todo_list", "bulleted_list", "numbered_list", "quote", "heading",
                                "image", "divider", "table", "table/cell"}));
  // A configuration replaced through a copy is seen through the map.
  BlockComponentBuilderMap copy = a;
  // Copying the map copies the pointers, not the builders, so this is the same divider builder
  // that a holds.
  auto divider = copy.value(QStringLiteral("divider"));
  const auto saved = divider->configuration;
  divider->configuration = saved.copyWith([](const Node &) { return QMarginsF(0, 1, 0, 1); });
  EXPECT_EQ(a.value(QStringLiteral("divider"))->configuration.padding(*dividerNode()), QMarginsF(0, 1, 0, 1));
  // The builder outlives this test, so without this step later tests in the program would see the
  // changed padding. The check above is an EXPECT, which lets the restore run even when it fails.
  divider->configuration = saved;
}

TEST(StandardBlocks, DividerRuleIsThePalettesGrey) {
  BlockHarness h(docWith({paragraphNode(QStringLiteral("a")), dividerNode()}));
  BlockView *divider = h.viewAt({1});
  ASSERT_TRUE(divider);
  // The height is rounded up so that a fractional view height still fits into whole pixel rows.
  const QSize size(int(h.width), int(std::ceil(divider->height())));
  ASSERT_GT(size.height(), 0);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  {
    // Without antialiasing the 1-pixel rule lands on one row in its own colour.
    QPainter painter(&image);
    // The painter's scope closes right after this call, which ends painting before the pixels are
    // read.
    divider->paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  }
  // Walks down the middle column and keeps what is no longer white. Exactly one entry is expected,
  // so the check covers thickness as well as colour: a rule smeared over two rows would add a
  // second entry.
  QList<QColor> column;
  for (int y = 0; y < size.height(); ++y) {
    const QColor c = image.pixelColor(size.width() / 2, y);
    if (c != QColor(Qt::white)) column.append(c);
  }
  EXPECT_EQ(column, QList<QColor>{QColor(0x9E, 0x9E, 0x9E)});
}
