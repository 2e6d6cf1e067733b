/*
 * Covers the value types under document editing, from plain paths up to operations applied to a
 * document. Paths give the order of blocks, and selections build on that order to tell their
 * direction and which blocks they contain. transformPath shifts one path past an insert or delete,
 * and transformOperation does the same for a whole operation, taking the earlier operation first
 * and the later one second. The last tests cover undoing an operation, its JSON form, and applying
 * it to a live document.
 */
#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include "engine/core/document/document.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transform_operation.h"
#include "engine/editor/block_component/block_node_factories.h"

// Paths sort in document order: a block comes before its children, and those come before its next
// sibling.
TEST(Path, OrderAndFamily) {
  EXPECT_TRUE(Path({1}) < Path({1, 0}));
  EXPECT_TRUE(Path({1, 0}) < Path({1, 1}));
  EXPECT_TRUE(Path({1, 1}) < Path({2}));
  EXPECT_TRUE(Path() < Path({0}));
  EXPECT_FALSE(Path({2}) < Path({2}));
  EXPECT_TRUE(Path({2}) <= Path({2}));
  EXPECT_TRUE(Path({2, 0}) > Path({2}));
  // The empty path is the root and counts as an ancestor even of itself, whereas {1} is not an
  // ancestor of {1}.
  EXPECT_TRUE(Path().isAncestorOf(Path()));
  EXPECT_TRUE(Path().isAncestorOf(Path({3})));
  EXPECT_FALSE(Path({1}).isAncestorOf(Path({1})));
  EXPECT_FALSE(Path({1}).isAncestorOf(Path()));
  EXPECT_TRUE(Path({1}).isAncestorOf(Path({1, 4, 2})));
  EXPECT_FALSE(Path({1}).isAncestorOf(Path({2, 1})));
  // previous() stops at index 0 and does not step up to the parent. On the empty path, next() and
  // parent() return it unchanged, as there is no last index to work on.
  EXPECT_EQ(Path({0}).previous(), Path({0}));
  EXPECT_EQ(Path({2, 0}).previous(), Path({2, 0}));
  EXPECT_EQ(Path({2, 3}).previous(), Path({2, 2}));
  EXPECT_EQ(Path().next(), Path());
  EXPECT_EQ(Path({2, 3}).next(), Path({2, 4}));
  EXPECT_EQ(Path({2, 3}).parent(), Path({2}));
  EXPECT_EQ(Path().parent(), Path());
  EXPECT_EQ(Path({2}).child(), Path({2, 0}));
}

TEST(Selection, DirectionAndNormalising) {
  // The start lies later in the document than the end, and this is the case that isForward()
  // reports. normalized() swaps the two ends.
  const Selection forward(Position({2}, 5), Position({0}, 1));
  EXPECT_FALSE(forward.isBackward());
  EXPECT_TRUE(forward.isForward());
  EXPECT_EQ(forward.normalized().start(), Position({0}, 1));
  const Selection caret = Selection::single({3}, 2);
  EXPECT_TRUE(caret.isCollapsed());
  EXPECT_FALSE(caret.isBackward() || caret.isForward());
  EXPECT_EQ(caret.normalized(), caret);
  // The selection runs from offset 4 to offset 0, and collapse(true) keeps the start as given, 4,
  // not the smaller offset.
  EXPECT_EQ(Selection::single({1}, 4, 0).collapse(true), Selection::single({1}, 4));
  // Children of the start block are inside a selection, children of the end block are not.
  EXPECT_TRUE(Path({1, 0}).inSelection(Selection(Position({1}, 0), Position({2}, 3))));
  // With true the child {1, 0} of the start block drops out, while the end block {2} itself still
  // counts.
  EXPECT_FALSE(Path({1, 0}).inSelection(Selection(Position({1}, 0), Position({2}, 3)), true));
  EXPECT_FALSE(Path({2, 0}).inSelection(Selection(Position({1}, 0), Position({2}, 3))));
  EXPECT_TRUE(Path({2}).inSelection(Selection(Position({1}, 0), Position({2}, 3)), true));
  // The same range with its ends swapped gives the same answer, so callers need not normalize
  // first.
  EXPECT_TRUE(Path({1, 0}).inSelection(Selection(Position({2}, 3), Position({1}, 0))));
  EXPECT_EQ(Selection::single({0, 1}, 3).toJson().dump(),
            R"({"start":{"path":[0,1],"offset":3},"end":{"path":[0,1],"offset":3}})");
  EXPECT_EQ(Position::invalid().path(), Path({-1}));
}

TEST(TransformPath, Table) {
  // p is where nodes came or went, q the path to correct, and shift the number of nodes, negative
  // for a delete. Only q's index at the depth of p's last index changes, and only if the indexes
  // above it match and it is not smaller than p's. For p {1, 2}, q {1, 2, 7} and shift 3, the 2
  // becomes 5 and the result is {1, 5, 7}.
  struct Case { Path p; Path q; int shift; Path want; };
  const Case cases[] = {
      {{1}, {1}, 1, {2}},       {{1}, {0}, 1, {0}},       {{1}, {1, 3}, 1, {2, 3}}, {{1, 2}, {1}, 1, {1}},
      {{1, 2}, {0, 5}, 1, {0, 5}}, {{3}, {5}, -2, {3}},   {{3}, {3}, -1, {2}},      {{}, {4}, 1, {4}},
      {{1}, {}, 1, {}},         {{1, 2}, {1, 2, 7}, 3, {1, 5, 7}},
  };
  for (const auto &c : cases) EXPECT_EQ(transformPath(c.p, c.q, c.shift), c.want) << c.p.toString() << c.q.toString();
}

TEST(TransformOperation, RebasesOverEarlierOperations) {
  NodePtr a = paragraphNode(), b = paragraphNode();
  // Two nodes inserted at {0} push the block there down by two, so its update moves to {2}.
  const auto moved = transformOperation(InsertOperation({0}, {a, b}), UpdateOperation({0}, Json{{"x", 1}}, Json::object()));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->path(), Path({2}));
  // Deleting {2} takes its child {2, 1} along, so the later delete has nothing left to do and the
  // result is empty.
  EXPECT_FALSE(transformOperation(DeleteOperation({2}, {a}), DeleteOperation({2, 1}, {b})));
  // The other way round, losing a child does not move its parent, so path and nodes stay as they
  // were.
  const auto kept = transformOperation(DeleteOperation({2, 1}, {a}), DeleteOperation({2}, {b}));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->path(), Path({2}));
  EXPECT_EQ(kept->nodes().first(), b);
  EXPECT_EQ(transformOperation(DeleteOperation({1}, {a}), InsertOperation({3}, {b}))->path(), Path({2}));
  EXPECT_EQ(transformOperation(UpdateOperation({0}, {}, {}), InsertOperation({0}, {b}))->path(), Path({0}));
}

TEST(Operation, InverseAndJson) {
  NodePtr d = dividerNode();
  const Operation insert = InsertOperation({1}, {d});
  EXPECT_TRUE(insert.inverted().isDelete());
  // The inverse carries the same node object, so inverting twice gives back an equal operation.
  EXPECT_EQ(insert.inverted().nodes().first(), d);
  EXPECT_EQ(insert.inverted().inverted(), insert);
  const Operation update = UpdateOperation({0}, Json{{"a", 1}}, Json{{"a", nullptr}});
  // Inverting an update swaps its new and old attributes.
  EXPECT_EQ(update.inverted().attributes().dump(), R"({"a":null})");
  EXPECT_EQ(insert.toJson().dump(), R"({"op":"insert","path":[1],"nodes":[{"type":"divider"}]})");
  EXPECT_EQ(update.toJson().dump(), R"({"op":"update","path":[0],"attributes":{"a":1},"oldAttributes":{"a":null}})");
  // Node list equality: same type with the same child objects; attributes are ignored.
  EXPECT_EQ(InsertOperation({1}, {paragraphNode(QStringLiteral("x"))}), InsertOperation({1}, {paragraphNode()}));
  EXPECT_FALSE(InsertOperation({1}, {paragraphNode()}) == InsertOperation({1}, {dividerNode()}));
}

TEST(ApplyOperation, MissingTargetsAndEqualUpdatesChangeNothing) {
  Document doc(pageNode({paragraphNode(), paragraphNode(), paragraphNode()}));
  int notes = 0;
  // The counter shows that a refused operation also stays silent, which the child count alone
  // would miss.
  doc.nodeAtPath({0})->addListener([&] { ++notes; });
  doc.root()->addListener([&] { ++notes; });
  // New and old attributes are equal. The calls after it name a missing sibling, an empty node
  // list, the root, and a parent {5} that does not exist.
  applyOperation(doc, UpdateOperation({0}, Json{{"a", 1}}, Json{{"a", 1}}));
  applyOperation(doc, DeleteOperation({7}, {paragraphNode()}));
  applyOperation(doc, DeleteOperation({0}, {}));
  applyOperation(doc, DeleteOperation({}, {doc.root()}));
  applyOperation(doc, InsertOperation({5, 0}, {paragraphNode()}));
  EXPECT_EQ(notes, 0);
  EXPECT_EQ(doc.root()->childCount(), 3);
  // A delete counts its nodes and takes the siblings found at that moment.
  applyOperation(doc, DeleteOperation({1}, {dividerNode(), dividerNode(), dividerNode()}));
  // Three nodes are asked for from {1} on, but only two siblings remain there, so both go and one
  // block is left. The dividers passed in were never part of the document.
  EXPECT_EQ(doc.root()->childCount(), 1);
  applyOperation(doc, UpdateOperation({}, Json{{"k", "v"}}, Json{{"k", nullptr}}));
  EXPECT_EQ(doc.root()->attributes().dump(), R"({"k":"v"})");
}
