/*
 * Checks how a block's text direction is worked out, and how its alignment and background colour
 * are read from its attributes. The direction tests go from plain text, to single nodes, to nodes
 * whose siblings and parent matter, and end with a laid-out page where the direction shows in a
 * child's position. Only that last one needs BlockHarness; the others call the functions directly
 * on nodes.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/base_component/block_component_mixins.h"
#include "engine/editor/block_component/base_component/text_block_component_view.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "tests/engine/editor/block_component/block_harness.h"

namespace {
// The direction is free text, so a case can also pass a value outside rtl, ltr and auto, such as
// "sideways"; nullopt gives no direction at all.
NodePtr para(const QString &text, std::optional<QString> direction) {
  ParagraphNodeArgs args;
  args.text = text;
  args.textDirection = direction;
  return paragraphNode(args);
}
constexpr auto L = Qt::LeftToRight;
constexpr auto R = Qt::RightToLeft;
}  // namespace

TEST(TextDirection, DeterminedByTheFirstStrongCharacter) {
  // Spaces and punctuation are passed over, and text with nothing else gives nullopt. A digit does
  // decide: "3 שלום" is left to right although its first letter is Hebrew.
  const std::pair<QString, std::optional<Qt::LayoutDirection>> cases[] = {
      {QStringLiteral("שלום world"), R},      {QStringLiteral("3 שלום"), L},   {QStringLiteral("hello مرحبا"), L},
      {QStringLiteral("... مرحبا"), R},       {QStringLiteral("Привет"), L},   {QStringLiteral("!?. -"), std::nullopt},
      {QString(), std::nullopt},               {QStringLiteral("ދިވެހި"), R},  {QStringLiteral("日本語"), L},
  };
  for (const auto &[text, expected] : cases) EXPECT_EQ(determineTextDirection(text), expected) << text.toStdString();
}

TEST(TextDirection, NodeDirectionRules) {
  struct Case {
    const char *name;
    NodePtr node;
    Qt::LayoutDirection defaultDirection;
    std::optional<Qt::LayoutDirection> last;
    Qt::LayoutDirection expected;
  };
  // Where the attribute or the text should decide, the default is the opposite of the expected
  // result, so falling back to it would fail the case. The Hebrew text without an attribute works
  // the other way round: reading the text would give R.
  const Case cases[] = {
      {"rtl wins over Latin text", para(QStringLiteral("Latin"), QStringLiteral("rtl")), L, {}, R},
      {"ltr wins over Hebrew text", para(QStringLiteral("שלום"), QStringLiteral("ltr")), R, {}, L},
      {"auto with Hebrew first", para(QStringLiteral("שלום world"), QStringLiteral("auto")), L, {}, R},
      {"auto with a leading digit", para(QStringLiteral("1 שלום"), QStringLiteral("auto")), R, {}, L},
      {"auto, empty, keeps the last direction", para(QString(), QStringLiteral("auto")), L, R, R},
      {"auto, punctuation, no neighbours: default", para(QStringLiteral("..."), QStringLiteral("auto")), R, {}, R},
      {"no attribute: Hebrew text takes the default", para(QStringLiteral("שלום"), std::nullopt), L, {}, L},
      {"unknown value decides by the text", para(QStringLiteral("مرحبا"), QStringLiteral("sideways")), L, {}, R},
      {"unknown value, empty text: default", para(QString(), QStringLiteral("sideways")), L, {}, L},
  };
  // These nodes have no parent or siblings, so only the attribute, the text, the last direction
  // and the default can decide.
  for (const Case &c : cases)
    EXPECT_EQ(calculateNodeDirection(*c.node, c.defaultDirection, c.last, nullptr), c.expected) << c.name;
}

TEST(TextDirection, AutoTakesThePreviousSiblingThenTheParent) {
  NodePtr rtlSibling = para(QStringLiteral("x"), QStringLiteral("rtl"));
  NodePtr punctuation = para(QStringLiteral("..."), QStringLiteral("auto"));
  NodePtr nestedFirst = para(QStringLiteral("..."), QStringLiteral("auto"));
  ParagraphNodeArgs parentArgs;
  parentArgs.text = QStringLiteral("x");
  parentArgs.textDirection = QStringLiteral("rtl");
  parentArgs.children = {nestedFirst};
  NodePtr rtlParent = paragraphNode(parentArgs);
  // The page gives punctuation its previous sibling, while nestedFirst has only its parent to ask.
  // Both texts are undecided and the default is L, so R must come from the neighbour.
  Document doc(pageNode({rtlSibling, punctuation, rtlParent}));
  EXPECT_EQ(calculateNodeDirection(*punctuation, L, std::nullopt, nullptr), R);
  EXPECT_EQ(calculateNodeDirection(*nestedFirst, L, std::nullopt, nullptr), R);
}

TEST(TextDirection, ChildrenIndentOnTheSideOfTheFirstChild) {
  NodePtr child = para(QStringLiteral("مرحبا"), QStringLiteral("auto"));
  NodePtr item = bulletedListNode(std::nullopt, {child});
  BlockHarness h(Document(pageNode({item})));
  BlockView *parent = h.viewAt({0});
  BlockView *childView = h.viewAt({0, 0});
  // Both pointers are dereferenced below, so the test stops here if either view is missing.
  ASSERT_TRUE(parent && childView);
  EXPECT_EQ(childView->offsetInParent().x(), 0) << "inset 24 on the right, none on the left";
  EXPECT_EQ(childView->width(), parent->width() - 24);
  // The direction comes from the child's Arabic text, as its attribute is auto; an indent on the
  // left would have shown as a non-zero x above.
  EXPECT_EQ(dynamic_cast<TextBlockComponentView *>(childView)->textDirection(), R);
}

TEST(BlockMixins, AlignmentAndBackground) {
  auto withData = [](Json data) { return Node::create(QStringLiteral("paragraph"), std::move(data)); };
  EXPECT_EQ(BlockComponentAlignMixin::alignment(*withData({{"align", "center"}})), BlockAlignment::center);
  // An unknown value gives no alignment; it does not fall back to left.
  EXPECT_EQ(BlockComponentAlignMixin::alignment(*withData({{"align", "justify"}})), std::nullopt);
  EXPECT_EQ(TesselTextAlign::toTextAlign(BlockAlignment::right), TextAlign::right);
  EXPECT_EQ(TesselTextAlign::toTextAlign(BlockAlignment::left), TextAlign::left);
  struct Case {
    const char *value;
    std::optional<QColor> fill;
  };
  // The 0x form has alpha first, so 0x80FF0000 is red at alpha 128, while the # form without alpha
  // is opaque. An alpha of 0.5 is 127.5 of 255 and is cut to 127. A channel above 255 wraps round:
  // 300 - 256 = 44.
  const Case cases[] = {{"0x80FF0000", QColor(255, 0, 0, 0x80)},
                        {"#00FF00", QColor(0, 255, 0, 255)},
                        {"rgba(0, 0, 255, 0.5)", QColor(0, 0, 255, 127)},
                        {"rgb(300, 1, 2)", QColor(44, 1, 2)},
                        {"red", std::nullopt}};
  for (const Case &c : cases) {
    const auto decoration = BlockComponentBackgroundColorMixin::decoration(*withData({{"bgColor", c.value}}));
    // A colour that can't be read still gives a decoration, only without a fill; a missing
    // bgColor, checked after the loop, gives none.
    ASSERT_TRUE(decoration) << c.value;
    EXPECT_EQ(decoration->fill, c.fill) << c.value;
  }
  EXPECT_FALSE(BlockComponentBackgroundColorMixin::decoration(*withData(Json::object())));
}
