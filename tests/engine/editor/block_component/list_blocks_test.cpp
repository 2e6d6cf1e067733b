/*
 * Checks how list items get their markers and how a checkbox reacts. Numbers and bullets are
 * computed from an item's place in the tree, that is, from the items before it and the list items
 * around it, so these tests build small documents and ask for labels by path. The to-do tests need
 * a laid-out view, which BlockHarness supplies, and look at the operations sent and the pixels
 * drawn.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/bulleted_list_block_component/bulleted_list_block_component.h"
#include "engine/editor/block_component/numbered_list_block_component/numbered_list_block_component.h"
#include "engine/editor/block_component/todo_list_block_component/todo_list_block_component.h"
#include "engine/editor/util/editor_svg.h"
#include "tests/engine/editor/block_component/block_harness.h"

namespace {
// An absent number and the number 0 are different inputs: 0 is a start value of its own, as the
// numbering test shows.
NodePtr numbered(std::optional<int> number = std::nullopt, const QList<NodePtr> &children = {}) {
  return numberedListNode(number, std::nullopt, children);
}
}  // namespace

TEST(NumberedList, LatinAndRomanLabels) {
  // The letters count without a zero digit: 26 is z, 27 is 26 + 1 or aa, 702 is 26 * 26 + 26 or
  // zz, and 703 starts the three-letter labels. Zero has no letters and gives an empty string.
  const std::pair<int, const char *> latin[] = {{0, ""}, {1, "a"}, {26, "z"}, {27, "aa"}, {28, "ab"}, {702, "zz"}, {703, "aaa"}};
  for (const auto &[n, expected] : latin) EXPECT_EQ(NumberedListIconBuilder::latin(n), QString::fromLatin1(expected)) << n;
  // Roman numerals cover 1 to 3999; outside that range the plain decimal number is returned.
  const std::pair<int, const char *> roman[] = {{1, "I"}, {4, "IV"}, {9, "IX"}, {14, "XIV"}, {1994, "MCMXCIV"},
                                                {3999, "MMMCMXCIX"}, {4000, "4000"}, {0, "0"}, {-2, "-2"}};
  for (const auto &[n, expected] : roman) EXPECT_EQ(NumberedListIconBuilder::roman(n), QString::fromLatin1(expected)) << n;
}

// The depth picks the style: decimal, letters, Roman, then decimal again at depth 3.
TEST(NumberedList, NumberingRunsAndDepth) {
  // Top level: a run starting at 3 (a later "number" is ignored), a paragraph, a new run.
  QList<NodePtr> deep{numbered(), numbered()};
  NodePtr mid = numbered(std::nullopt, {numbered(std::nullopt, deep)});
  // The first item's 3 starts the run, so the next two are 4 and 5 despite the 10. The paragraph
  // at index 3 breaks it, and index 4 starts again at 1. Index 5 continues with 2 because its own
  // 0 is ignored inside a run, but its child opens a run, so there the 0 counts.
  QList<NodePtr> top{numbered(3), numbered(10), numbered(std::nullopt, {numbered(), mid}), paragraphNode(),
                     numbered(), numbered(0, {numbered(0)})};
  Document doc(pageNode(top));
  struct Case {
    Path path;
    const char *label;
  };
  const Case cases[] = {
      {{0}, "3."},          {{1}, "4."},          {{2}, "5."},       {{2, 0}, "a."},  {{2, 1}, "b."},
      {{2, 1, 0}, "I."},    {{2, 1, 0, 0}, "1."}, {{2, 1, 0, 1}, "2."}, {{4}, "1."},   {{5}, "2."},
      {{5, 0}, "."},  // number 0 at depth 1: no letters
  };
  for (const Case &c : cases) {
    NodePtr node = doc.nodeAtPath(c.path);
    ASSERT_TRUE(node) << c.path.toString().toStdString();
    EXPECT_EQ(NumberedListIconBuilder::levelString(*node), QString::fromLatin1(c.label)) << c.path.toString().toStdString();
  }
  // An item after a non-numbered block starts from its own "number".
  Document restart(pageNode({paragraphNode(), numbered(0)}));
  EXPECT_EQ(NumberedListIconBuilder::levelString(*restart.nodeAtPath({1})), QStringLiteral("0."));
}

TEST(BulletedList, BulletsByDepth) {
  // Built from the innermost item outwards, since children are passed in at creation. The pointers
  // are used again after the document is made, so it must keep these very nodes. The three bullets
  // repeat, which gives depth 3 the first one again.
  NodePtr d3 = bulletedListNode();
  NodePtr d2 = bulletedListNode(std::nullopt, {d3});
  NodePtr d1 = bulletedListNode(std::nullopt, {d2});
  NodePtr d0 = bulletedListNode(std::nullopt, {d1});
  NodePtr mixed = bulletedListNode();
  Document doc(pageNode({d0, bulletedListNode(std::nullopt, {numbered(std::nullopt, {mixed})})}));
  EXPECT_EQ(BulletedListIcon::icon(*d0), QStringLiteral("●"));
  EXPECT_EQ(BulletedListIcon::icon(*d1), QStringLiteral("◯"));
  EXPECT_EQ(BulletedListIcon::icon(*d2), QStringLiteral("□"));
  EXPECT_EQ(BulletedListIcon::icon(*d3), QStringLiteral("●"));
  EXPECT_EQ(BulletedListIcon::level(*mixed), 1) << "a numbered item between is skipped, not counted";
}

TEST(TodoList, ToggleWithAndWithoutShift) {
  struct Case {
    Qt::KeyboardModifiers held;
    QList<Path> changedInOrder;
  };
  const Case cases[] = {
      {Qt::NoModifier, {{0}}},
      {Qt::ShiftModifier, {{0, 0, 0}, {0, 0}, {0}}},
  };
  for (const Case &c : cases) {
    NodePtr grandchild = todoListNode(false);
    NodePtr child = todoListNode(true, std::nullopt, {grandchild});
    NodePtr item = todoListNode(false, std::nullopt, {child});
    BlockHarness h(Document(pageNode({item, paragraphNode()})));
    // The selection is put in the other block so that a tap which moved it would be noticed.
    h.state->setSelection(Selection::collapsed(Position({1}, 0)));
    h.modifiers = c.held;
    QList<Path> changed;
    QObject::connect(h.state.get(), &EditorState::transactionStream, [&](const TransactionEvent &e) {
      // Keeps only the events sent after a transaction was applied, so an operation reported at
      // another time as well is not counted twice.
      if (e.time != TransactionTime::after) return;
      for (const Operation &op : e.transaction->operations()) changed.append(op.path());
    });
    auto *view = dynamic_cast<TodoListBlockComponentWidget *>(h.viewAt({0}));
    ASSERT_TRUE(view);
    // The tap passes no modifier in either row. Shift must therefore come from the keys the
    // harness reports as held.
    EXPECT_TRUE(view->handleTap(view->leadingRect().center(), Qt::NoModifier));
    EXPECT_EQ(changed, c.changedInOrder);
    EXPECT_TRUE(item->attributes()["checked"].get<bool>());
    EXPECT_EQ(grandchild->attributes()["checked"].get<bool>(), c.held == Qt::ShiftModifier);
    EXPECT_EQ(h.state->selection(), Selection::collapsed(Position({1}, 0))) << "the selection stays";
  }
}

TEST(TodoList, CheckboxIsTheEngineIconOfItsState) {
  const std::pair<bool, const char *> cases[] = {{false, "uncheck"}, {true, "check"}};
  for (const auto &[checked, name] : cases) {
    const QString icon = QString::fromLatin1(name);
    // Checked first because an icon that drew nothing would leave both images blank, and they
    // would compare as equal.
    ASSERT_TRUE(EditorSvg::has(icon)) << name;
    BlockHarness h(Document(pageNode({todoListNode(checked), paragraphNode()})));
    h.state->setSelection(Selection::collapsed(Position({1}, 0)));
    h.layout();
    auto *view = dynamic_cast<TodoListBlockComponentWidget *>(h.viewAt({0}));
    ASSERT_TRUE(view);
    const QRectF leading = view->leadingRect();
    // The icon is 22 x 22 and centred in the leading area, so its corner lies 11 left of and 11
    // above the centre.
    const QRectF iconRect(leading.center() - QPointF(11, 11), QSizeF(22, 22));
    ASSERT_TRUE(leading.contains(iconRect)) << name;

    const QSize size(int(std::ceil(leading.right())) + 1, int(std::ceil(leading.bottom())) + 1);
    QImage drawn(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so both images need the same fill before they can be
    // compared.
    drawn.fill(Qt::white);
    {
      // The inner block ends the painter before the image is read. The render hint matches the one
      // used for the expected image, because the comparison is exact to the pixel.
      QPainter painter(&drawn);
      painter.setRenderHint(QPainter::Antialiasing);
      view->paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    // The icon is drawn in its own colours: no tint is given.
    QImage expected(size, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::white);
    {
      QPainter painter(&expected);
      painter.setRenderHint(QPainter::Antialiasing);
      EditorSvg::paint(painter, iconRect, icon, QColor());
    }
    // Rounded outwards to whole pixels and cut to the image, so that copy() does not reach beyond
    // its edge.
    const QRect box = leading.toAlignedRect().intersected(drawn.rect());
    EXPECT_EQ(drawn.copy(box), expected.copy(box)) << name;
    // Samples the expected icon five pixels below its centre, to make sure the reference itself
    // was not painted as a black shape.
    EXPECT_NE(expected.copy(box).pixelColor(box.width() / 2, box.height() / 2 + 5), QColor(Qt::black)) << name;
  }
}
