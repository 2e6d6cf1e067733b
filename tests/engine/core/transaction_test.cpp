/*
 * Edits are queued on a Transaction, played onto the document it was built for, and checked
 * through the document's text, the operation paths and the selections. Text edits wait in the
 * transaction and show up as update operations when operations() is read, while node edits queue
 * inserts and deletes whose paths allow for the operations before them. That is why operations
 * have to be applied in list order, and why changing the document between queuing and reading can
 * alter the result. Most tests start from the same small page and build their own transaction on
 * it.
 */
#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include "engine/core/document/document.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/block_node_factories.h"

namespace {

// Builds a new page on each call, with "one" at {0}, "two" at {1} and "three" at {2}. Tests apply
// edits in place, so they must not share a document.
Document threeParagraphs() {
  return Document(pageNode({paragraphNode(QStringLiteral("one")), paragraphNode(QStringLiteral("two")),
                            paragraphNode(QStringLiteral("three"))}));
}

// Runs the operations front to back on the transaction's own document. Each path assumes the
// earlier operations are already done, so another order would hit the wrong blocks.
void applyAll(Transaction &t) {
  for (const Operation &op : t.operations()) applyOperation(t.document(), op);
}

// The node and its delta are used unchecked, so the path must name an existing block that has
// text.
QString textAt(const Document &doc, const Path &path) { return doc.nodeAtPath(path)->delta()->toPlainText(); }

}  // namespace

TEST(Transaction, TextEditsOfOneBlockBecomeOneUpdate) {
  Document doc = threeParagraphs();
  NodePtr node = doc.nodeAtPath({0});
  Transaction t(doc);
  t.insertText(node, 0, QStringLiteral("A"));
  // Index 1 counts the "A" that is still queued: "one" becomes "Aone", then "ABone". Both edits
  // fold into one update whose old value is the text before the first of them.
  t.insertText(node, 1, QStringLiteral("B"));
  ASSERT_EQ(t.operations().size(), 1u);
  const Operation &op = t.operations().front();
  EXPECT_EQ(op.attributes().dump(), R"({"delta":[{"insert":"ABone"}]})");
  EXPECT_EQ(op.oldAttributes().dump(), R"({"delta":[{"insert":"one"}]})");
  EXPECT_EQ(t.selectionAfter, Selection::single({0}, 2));
  applyAll(t);
  EXPECT_EQ(textAt(doc, {0}), QStringLiteral("ABone"));
}

TEST(Transaction, InsertTextChecksItsIndex) {
  Document doc = threeParagraphs();
  Transaction t(doc);
  // Index 3 equals the length of "one", so this is an append and still in range.
  t.insertText(doc.nodeAtPath({0}), 3, QStringLiteral("!"));
  t.insertText(doc.nodeAtPath({1}), 4, QStringLiteral("?"));  // one past the end: refused
  t.insertText(doc.root(), 0, QStringLiteral("x"));          // no text: ignored
  applyAll(t);
  EXPECT_EQ(textAt(doc, {0}), QStringLiteral("one!"));
  EXPECT_EQ(textAt(doc, {1}), QStringLiteral("two"));
  EXPECT_EQ(t.operations().size(), 1u);
}

TEST(Transaction, TextUpdateFollowsItsBlockOverNodeOperations) {
  Document doc = threeParagraphs();
  NodePtr second = doc.nodeAtPath({1});
  Transaction t(doc);
  t.insertText(second, 3, QStringLiteral("!"));
  t.insertNode({0}, dividerNode());
  ASSERT_EQ(t.operations().size(), 2u);
  // The text edit was queued while "two" sat at {1}. The divider goes in at {0} first and pushes
  // that block down, so the update has to name {2}.
  EXPECT_EQ(t.operations()[1].path(), Path({2}));
  applyAll(t);
  EXPECT_EQ(textAt(doc, {2}), QStringLiteral("two!"));
}

TEST(Transaction, QueuedEditsBelongToTheirOwnTransaction) {
  // Two editors building transactions side by side must not mix their typing.
  Document left = threeParagraphs();
  Document right = threeParagraphs();
  Transaction a(left), b(right);
  a.insertText(left.nodeAtPath({0}), 0, QStringLiteral("L"));
  b.insertText(right.nodeAtPath({0}), 0, QStringLiteral("R"));
  // Applied in the opposite order to the typing, so edits kept in a place common to both
  // transactions would show up in the wrong document.
  applyAll(b);
  applyAll(a);
  EXPECT_EQ(textAt(left, {0}), QStringLiteral("Lone"));
  EXPECT_EQ(textAt(right, {0}), QStringLiteral("Rone"));
  EXPECT_EQ(a.operations().size(), 1u);
  EXPECT_EQ(b.operations().size(), 1u);
}

TEST(Transaction, EditOfABlockRemovedMeanwhileIsDropped) {
  Document doc = threeParagraphs();
  NodePtr node = doc.nodeAtPath({2});
  Transaction t(doc);
  t.insertText(node, 0, QStringLiteral("x"));
  // The block leaves the document after the edit is queued but before operations() is first read,
  // so the edit no longer has a target.
  node->unlink();
  EXPECT_TRUE(t.operations().empty());
  // The page itself must not receive the update in place of the lost block.
  EXPECT_TRUE(doc.root()->attributes().empty());
}

TEST(Transaction, NodeOperationsRebase) {
  {
    Document doc = threeParagraphs();
    NodePtr a = dividerNode(), b = quoteNode();
    Transaction t(doc);
    // With false as the last argument the passed object itself goes into the document, which the
    // pointer comparisons below depend on.
    t.insertNode({1}, a, false);
    // Both inserts ask for {1}. The second is rebased over the first to {2}, so the nodes keep the
    // order in which they were queued.
    t.insertNode({1}, b, false);
    applyAll(t);
    EXPECT_EQ(doc.nodeAtPath({1}), a);
    EXPECT_EQ(doc.nodeAtPath({2}), b);
  }
  {
    Document doc = threeParagraphs();
    Transaction t(doc);
    t.deleteNodes({doc.nodeAtPath({1}), doc.nodeAtPath({2})});
    // Deleting {1} moves the next block up from {2} to {1}, so the second delete names {1} as
    // well.
    EXPECT_EQ(t.operations()[1].path(), Path({1}));
    applyAll(t);
    EXPECT_EQ(doc.root()->childCount(), 1);
  }
  {
    QList<NodePtr> five;
    for (int i = 0; i < 5; ++i) five << paragraphNode(QString::number(i));
    Document doc(pageNode(five));
    Transaction t(doc);
    // Taking block 1 out closes its gap, so target {4} becomes {3} and the page reads 0, 2, 3, 1,
    // 4.
    t.moveNode({4}, five[1]);
    applyAll(t);
    EXPECT_EQ(doc.nodeAtPath({3}), five[1]);
  }
  {
    Document doc = threeParagraphs();
    NodePtr original = paragraphNode();
    Transaction t(doc);
    t.insertNodes({0}, {});
    EXPECT_TRUE(t.operations().empty());
    t.insertNodes({0}, {original});
    // Without the extra argument the node is copied and the copy gets its own id, so the caller's
    // node stays out of the document.
    EXPECT_NE(t.operations()[0].nodes().first(), original);
    EXPECT_NE(t.operations()[0].nodes().first()->id(), original->id());
  }
}

TEST(Transaction, DeleteNodeKeepsTheSelectionUnlessItWasInside) {
  Document doc = threeParagraphs();
  // Neither transaction is applied, so both deletes see the same three blocks. Only the position
  // of the earlier selection differs.
  Transaction inside(doc);
  inside.selectionBefore = Selection::single({1}, 1);
  inside.deleteNode(doc.nodeAtPath({1}));
  EXPECT_FALSE(inside.selectionAfter.has_value());
  Transaction outside(doc);
  outside.selectionBefore = Selection::single({0}, 1);
  outside.deleteNode(doc.nodeAtPath({1}));
  EXPECT_EQ(outside.selectionAfter, outside.selectionBefore);
}

TEST(Transaction, TextOperationsTable) {
  // Each case gets blocks {0} and {1}; first is the delta expected in block {0} afterwards, and
  // after is the expected selection. In "merge at offset" the left text keeps 1 character, "o",
  // and the right text loses its first 2, leaving "o", so the result is "oo" with the caret at the
  // seam, offset 1.
  struct Case {
    const char *name;
    std::function<void(Transaction &, const NodePtr &, const NodePtr &)> build;
    const char *first;
    Selection after;
  };
  const Case cases[] = {
      {"delete", [](Transaction &t, const NodePtr &n, const NodePtr &) { t.deleteText(n, 1, 1); },
       R"([{"insert":"oe"}])", Selection::single({0}, 1)},
      {"format", [](Transaction &t, const NodePtr &n, const NodePtr &) { t.formatText(n, 0, 2, Json{{"bold", true}}); },
       R"([{"insert":"on","attributes":{"bold":true}},{"insert":"e"}])", Selection::single({0}, 0)},
      {"replace", [](Transaction &t, const NodePtr &n, const NodePtr &) { t.replaceText(n, 0, 3, QStringLiteral("uno")); },
       R"([{"insert":"uno"}])", Selection::single({0}, 3)},
      {"merge", [](Transaction &t, const NodePtr &l, const NodePtr &r) { t.mergeText(l, r); },
       R"([{"insert":"onetwo"}])", Selection::single({0}, 3)},
      {"merge at offset", [](Transaction &t, const NodePtr &l, const NodePtr &r) { t.mergeText(l, r, 1, 2); },
       R"([{"insert":"oo"}])", Selection::single({0}, 1)},
      {"delta", [](Transaction &t, const NodePtr &n, const NodePtr &) { t.insertTextDelta(n, 3, Delta().insert("!", Json{{"code", true}})); },
       R"([{"insert":"one"},{"insert":"!","attributes":{"code":true}}])", Selection::single({0}, 4)},
      {"toggled", [](Transaction &t, const NodePtr &n, const NodePtr &) { t.insertText(n, 3, QStringLiteral("s"), nullptr, true, Json{{"italic", true}}); },
       R"([{"insert":"one"},{"insert":"s","attributes":{"italic":true}}])", Selection::single({0}, 4)},
  };
  for (const auto &c : cases) {
    Document doc = threeParagraphs();
    Transaction t(doc);
    t.selectionBefore = Selection::single({0}, 0);
    c.build(t, doc.nodeAtPath({0}), doc.nodeAtPath({1}));
    applyAll(t);
    EXPECT_EQ(doc.nodeAtPath({0})->attributes()["delta"].dump(), c.first) << c.name;
    EXPECT_EQ(t.selectionAfter, c.after) << c.name;
  }
}

TEST(Transaction, Json) {
  Document doc = threeParagraphs();
  // A transaction without operations or selections writes no keys at all, not empty ones.
  EXPECT_EQ(Transaction(doc).toJson().dump(), "{}");
  Transaction t(doc);
  t.selectionBefore = Selection::single({0}, 0);
  t.deleteText(doc.nodeAtPath({0}), 0, 1);
  // The whole string is compared, so the key order counts too. Deleting from offset 0 leaves the
  // caret at 0, which makes both selections equal.
  EXPECT_EQ(t.toJson().dump(),
            R"({"operations":[{"op":"update","path":[0],"attributes":{"delta":[{"insert":"ne"}]},"oldAttributes":{"delta":[{"insert":"one"}]}}],)"
            R"("after_selection":{"start":{"path":[0],"offset":0},"end":{"path":[0],"offset":0}},)"
            R"("before_selection":{"start":{"path":[0],"offset":0},"end":{"path":[0],"offset":0}}})");
}
