/*
 * Drives EditorState through transactions and checks the text, selection, event streams and undo
 * history that come out. Most tests start from a Fixture of three paragraphs and send insertions
 * through its type(), which builds a transaction and applies it. Time comes from a FakeClock and
 * moves when a test advances it, so the pauses between edits decide which of them share an undo
 * step. Events of the asynchronous stream arrive once the Qt event loop has run.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"

namespace {

// The node and its delta are dereferenced unchecked, so the path must lead to an existing node
// that has text.
std::string textAt(EditorState &s, const Path &p) { return s.getNodeAtPath(p)->delta()->toPlainText().toStdString(); }

struct Fixture {
  // state keeps a pointer to clock, so clock must be declared first: members are destroyed in
  // reverse order and the clock then outlives the editor.
  FakeClock clock;
  EditorState state{Document(pageNode({paragraphNode(QStringLiteral("alpha")), paragraphNode(QStringLiteral("beta")),
                                       paragraphNode(QStringLiteral("gamma"))})),
                    &clock};

  // With skipDebounce the undo step is sealed straight away. Otherwise it stays open for a short
  // while and later edits can join it.
  void type(const Path &path, int offset, const char *text, bool skipDebounce = false) {
    Transaction t = state.transaction();
    t.insertText(state.getNodeAtPath(path), offset, QString::fromUtf8(text));
    state.apply(std::move(t), {}, skipDebounce);
  }
};

}  // namespace

TEST(EditorStateApply, ReadOnlyStateChangesNothing) {
  Fixture f;
  // Set before the signals are connected, so this change is not counted below.
  f.state.setSelection(Selection::single({0}, 0));
  f.state.setEditable(false);
  int events = 0, selections = 0;
  QObject::connect(&f.state, &EditorState::transactionStream, [&](const TransactionEvent &) { ++events; });
  QObject::connect(&f.state, &EditorState::asyncTransactionStream, [&](const TransactionEvent &) { ++events; });
  QObject::connect(&f.state, &EditorState::selectionChanged, [&] { ++selections; });
  f.type({0}, 0, "x");
  // Gives a queued asynchronous event the chance to arrive; without this its zero count would
  // prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(textAt(f.state, {0}), "alpha");
  EXPECT_EQ(f.state.undoManager().undoCount(), 0u);
  EXPECT_EQ(f.state.undoManager().redoCount(), 0u);
  EXPECT_EQ(f.state.selection(), Selection::single({0}, 0));
  EXPECT_EQ(events, 0);
  EXPECT_EQ(selections, 0);
}

TEST(EditorStateApply, StreamsSeeBeforeAndAfterInOrder) {
  Fixture f;
  std::vector<std::string> log;
  QObject::connect(&f.state, &EditorState::transactionStream, [&](const TransactionEvent &e) {
    // Each entry reads time:text:undo count:selection, taken at the moment the event is delivered.
    log.push_back(toString(e.time).toStdString() + ":" + textAt(f.state, {0}) + ":" +
                  std::to_string(f.state.undoManager().undoCount()) + ":" +
                  (f.state.selection() ? "sel" : "none"));
  });
  QObject::connect(&f.state, &EditorState::asyncTransactionStream,
                   [&](const TransactionEvent &e) { log.push_back("async " + toString(e.time).toStdString()); });
  f.type({0}, 5, "!");
  // Both events arrive inside apply(). At the second one the text has already changed, but the
  // undo step is not yet recorded and the selection is not yet moved, so a listener must not count
  // on either.
  EXPECT_EQ(log, (std::vector<std::string>{"TransactionTime.before:alpha:0:none", "TransactionTime.after:alpha!:0:none"}));
  QCoreApplication::processEvents();
  EXPECT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2], "async TransactionTime.before");
  // One character inserted at offset 5 leaves the caret at 5 + 1 = 6.
  EXPECT_EQ(f.state.selection(), Selection::single({0}, 6));
}

TEST(EditorStateApply, SelectionUpdateRules) {
  Fixture f;
  f.state.updateSelectionWithReason(Selection::single({1}, 1), SelectionUpdateReason::uiEvent, Json{{"k", true}});
  EXPECT_EQ(f.state.selectionType(), SelectionType::inline_);

  // Without the selection update everything stays.
  Transaction t = f.state.transaction();
  t.selectionAfter = Selection::single({2}, 0);
  // The last argument switches the selection update off. t is passed without a move because the
  // same transaction is applied again below.
  f.state.apply(t, {}, false, false);
  EXPECT_EQ(f.state.selection(), Selection::single({1}, 1));
  EXPECT_EQ(f.state.selectionUpdateReason(), SelectionUpdateReason::uiEvent);
  EXPECT_EQ(f.state.selectionExtraInfo().dump(), R"({"k":true})");

  // With it: reason transaction, the transaction's (absent) type, extra info kept when absent.
  f.state.apply(t);
  EXPECT_EQ(f.state.selection(), Selection::single({2}, 0));
  EXPECT_EQ(f.state.selectionUpdateReason(), SelectionUpdateReason::transaction);
  EXPECT_FALSE(f.state.selectionType().has_value());
  EXPECT_EQ(f.state.selectionExtraInfo().dump(), R"({"k":true})");

  // A transaction without a selection after clears the selection.
  f.state.apply(f.state.transaction());
  EXPECT_FALSE(f.state.selection().has_value());

  f.state.setSelectionType(SelectionType::block);
  // A selection type set beforehand survives this call, while extra info that is not passed is
  // dropped. apply() differs on both points, as the checks above show.
  f.state.updateSelectionWithReason(Selection::single({0}, 0));
  EXPECT_EQ(f.state.selectionType(), SelectionType::block);
  EXPECT_TRUE(f.state.selectionExtraInfo().is_null());
}

TEST(EditorStateApply, SelectionSetterAndToggledStyle) {
  Fixture f;
  int notes = 0;
  QObject::connect(&f.state, &EditorState::selectionChanged, [&] { ++notes; });
  f.state.setSelection(Selection::single({0}, 1));
  f.state.updateToggledStyle(QStringLiteral("bold"), true);
  // Turned off here so that the next setSelection() can be seen turning it on again, even though
  // the selection is equal.
  f.state.setSliceUpcomingAttributes(false);
  f.state.setSelection(Selection::single({0}, 1));  // equal: style kept, still notified
  EXPECT_EQ(f.state.toggledStyle().dump(), R"({"bold":true})");
  EXPECT_TRUE(f.state.sliceUpcomingAttributes());
  EXPECT_EQ(notes, 2);
  // A selection that really moves clears the toggled style, yet the notifier goes on holding the
  // last value. The two can therefore differ, and code reading the notifier may see a style that
  // no longer applies.
  f.state.setSelection(Selection::single({0}, 2));
  EXPECT_TRUE(f.state.toggledStyle().empty());
  EXPECT_EQ(f.state.toggledStyleNotifierValue().dump(), R"({"bold":true})");
}

TEST(History, TransactionsCloseInTimeShareOneStep) {
  Fixture f;
  f.state.setSelection(Selection::single({0}, 0));
  // The edits fall at 0, 10 and 70 ms. A gap of 10 ms keeps the step open and one of 60 ms closes
  // it, so "a" and "b" form one step and "c" another. The first undo turns "abcalpha" into
  // "abalpha", the second takes out both letters together.
  f.type({0}, 0, "a");
  f.clock.advance(10);
  f.type({0}, 1, "b");
  f.clock.advance(60);
  f.type({0}, 2, "c");
  f.clock.advance(60);
  EXPECT_EQ(f.state.undoManager().undoCount(), 2u);
  f.state.undoManager().undo();
  EXPECT_EQ(textAt(f.state, {0}), "abalpha");
  f.state.undoManager().undo();
  EXPECT_EQ(textAt(f.state, {0}), "alpha");
  // Undoing a merged step brings back the selection from before its first transaction, not the one
  // between "a" and "b".
  EXPECT_EQ(f.state.selection(), Selection::single({0}, 0));
}

TEST(History, SkipDebounceSealsAtOnce) {
  Fixture f;
  f.type({0}, 0, "a");
  f.clock.advance(10);
  // This edit still joins the open step of "a" and then seals it. "c" comes only 10 ms later but
  // has to start a second step.
  f.type({0}, 1, "b", true);
  f.clock.advance(10);
  f.type({0}, 2, "c");
  EXPECT_EQ(f.state.undoManager().undoCount(), 2u);
}

TEST(History, KeepsTheLastTwoHundredSteps) {
  Fixture f;
  // Every insertion is sealed, which makes 201 separate steps, one more than the history holds.
  for (int i = 0; i < 201; ++i) f.type({1}, 0, "x", true);
  int undone = 0;
  while (f.state.undoManager().undoCount() > 0) {
    f.state.undoManager().undo();
    ++undone;
  }
  EXPECT_EQ(undone, 200);
  // The oldest step was dropped, so its "x" can no longer be undone and stays in the text.
  EXPECT_EQ(textAt(f.state, {1}), "xbeta");
}

// Steps A, B and C (each sealed) typed into the first line, then a script of presses: u undo,
// r redo, n a new change ("n" typed into the second line), "," 10 ms and "." 60 ms passing.
TEST(History, RedoBringsBackEveryUndoneStepUntilANewChange) {
  // Each letter goes in at offset 0, so the newest stands first and three steps give "CBAalpha".
  // Take "u.u.u.r,r,u.": three undos lead back to "alpha", two redos give "BAalpha", and the last
  // undo takes away "B" alone although the redos were only 10 ms apart. That leaves one step to
  // undo and two to redo. In the scripts with "n", the new change empties the redo side, so the
  // "r" after it does nothing.
  const struct {
    const char *name;
    const char *script;
    const char *first, *second;
    size_t undoCount, redoCount;
  } cases[] = {
      {"every step back, presses slow", "u.u.u.r.r.r.", "CBAalpha", "beta", 3, 0},
      {"every step back, presses quick", "u,u,u,r,r,r,", "CBAalpha", "beta", 3, 0},
      {"some undone, some redone", "u.u.r.", "BAalpha", "beta", 2, 1},
      {"a redo is a step of its own", "u.u.u.r,r,u.", "Aalpha", "beta", 1, 2},
      {"undone, redone, undone and redone again", "u.u.u.r.r.u.r.r.", "CBAalpha", "beta", 3, 0},
      {"a change after undoing some ends redo", "u.u.n.r.", "Aalpha", "nbeta", 2, 0},
      {"a change after undoing all ends redo", "u.u.u.n.r.", "alpha", "nbeta", 1, 0},
      {"a change right after a redo ends redo", "u.u.u.r,n,r.", "Aalpha", "nbeta", 2, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    for (const char *text : {"A", "B", "C"}) f.type({0}, 0, text, true);
    auto &history = f.state.undoManager();
    for (const char *step = c.script; *step; ++step) {
      switch (*step) {
        case 'u': history.undo(); break;
        case 'r': history.redo(); break;
        case 'n': f.type({1}, 0, "n"); break;
        case ',': f.clock.advance(10); break;
        case '.': f.clock.advance(60); break;
      }
    }
    EXPECT_EQ(textAt(f.state, {0}), c.first);
    EXPECT_EQ(textAt(f.state, {1}), c.second);
    EXPECT_EQ(history.undoCount(), c.undoCount);
    EXPECT_EQ(history.redoCount(), c.redoCount);
  }
}

TEST(History, UndoRedoPutTheSameNodesBack) {
  Fixture f;
  // The checks below compare this very pointer, so the document has to hold the node itself and
  // not a copy.
  NodePtr block = paragraphNode();
  Transaction insert = f.state.transaction();
  insert.insertNode({1}, block, false);
  f.state.apply(insert);
  // No time passes between the insertion and the typing, so both land in one undo step.
  f.type({1}, 0, "typed");
  // Too short a pause to close the step: undo also has to work on one that is still open.
  f.clock.advance(10);
  f.state.undoManager().undo();  // reverts the typing, then removes the block
  EXPECT_EQ(f.state.document().root()->childCount(), 3);
  EXPECT_EQ(block->parent(), nullptr);
  f.state.undoManager().redo();
  // Redo puts the original node back instead of building a new one, so pointers held elsewhere
  // still refer to the node in the document.
  EXPECT_EQ(f.state.getNodeAtPath({1}), block);
  EXPECT_EQ(textAt(f.state, {1}), "typed");
}

TEST(History, NestedDeletesUndoInOrder) {
  FakeClock clock;
  NodePtr child0 = paragraphNode(QStringLiteral("c0")), child1 = paragraphNode(QStringLiteral("c1"));
  NodePtr list = bulletedListNode(Delta().insert("list"), {child0, child1});
  EditorState state(Document(pageNode({paragraphNode(), paragraphNode(), list})), &clock);
  Transaction t = state.transaction();
  // The child is deleted before the list that holds it. Undo must run the operations in reverse,
  // list first and then child1 at {2, 1}, because the child has no parent to return to until the
  // list is back.
  t.deleteNode(child1);
  t.deleteNode(list);
  ASSERT_EQ(t.operations().size(), 2u);
  state.apply(t);
  EXPECT_EQ(state.document().root()->childCount(), 2);
  state.undoManager().undo();
  EXPECT_EQ(state.getNodeAtPath({2}), list);
  EXPECT_EQ(state.getNodeAtPath({2, 0}), child0);
  EXPECT_EQ(state.getNodeAtPath({2, 1}), child1);
}

TEST(History, UndoInReadOnlyEditorKeepsTheStep) {
  Fixture f;
  f.type({0}, 0, "x", true);
  f.state.setEditable(false);
  f.state.undoManager().undo();
  // A refused undo must leave its step on the stack; otherwise the change could not be undone once
  // the editor is editable again.
  EXPECT_EQ(f.state.undoManager().undoCount(), 1u);
  f.state.setEditable(true);
  f.state.undoManager().undo();
  EXPECT_EQ(textAt(f.state, {0}), "alpha");
  f.state.setEditable(false);
  // The same rule holds for redo: the step stays available.
  f.state.undoManager().redo();
  EXPECT_EQ(f.state.undoManager().redoCount(), 1u);
}

TEST(History, RemoteChangesAreNotRecorded) {
  Fixture f;
  Transaction t = f.state.transaction();
  t.insertText(f.state.getNodeAtPath({0}), 0, QStringLiteral("r"));
  // With these options apply() leaves neither an undo step nor a running timer that would seal
  // one.
  f.state.apply(t, ApplyOptions{false, false});
  EXPECT_EQ(f.state.undoManager().undoCount(), 0u);
  EXPECT_EQ(f.clock.activeTimers(), 0);
}

TEST(EditorStateNodes, NodesInSelectionRunFromStartToEnd) {
  FakeClock clock;
  NodePtr a = paragraphNode(QStringLiteral("a")), b0 = paragraphNode(QStringLiteral("b0"));
  NodePtr b = paragraphNode(ParagraphNodeArgs{QStringLiteral("b"), {}, nullptr, {}, {b0}});
  NodePtr c = paragraphNode(QStringLiteral("c"));
  EditorState state(Document(pageNode({a, b, c})), &clock);
  // The nodes come in document order, each parent before its children, so b0 stands between b and
  // c. A backward selection gives the exact reverse.
  EXPECT_EQ(state.getNodesInSelection(Selection(Position({0}, 0), Position({2}, 0))), QList<NodePtr>({a, b, b0, c}));
  EXPECT_EQ(state.getNodesInSelection(Selection(Position({2}, 0), Position({0}, 0))), QList<NodePtr>({c, b0, b, a}));
  // There is no node at {9}; the result is then empty rather than cut off at the last node.
  EXPECT_TRUE(state.getNodesInSelection(Selection(Position({0}, 0), Position({9}, 0))).isEmpty());
}

TEST(EditorStateNodes, SelectedNodesAreCutCopies) {
  FakeClock clock;
  NodePtr child = paragraphNode(QStringLiteral("child"));
  NodePtr parent = bulletedListNode(Delta().insert("parent"), {child});
  EditorState state(Document(pageNode({paragraphNode(QStringLiteral("first line")), parent,
                                       paragraphNode(QStringLiteral("last"))})),
                    &clock);
  // Flattens the nodes to their texts, with children indented by two spaces. It goes one level
  // down, which is as deep as this document nests.
  auto texts = [](const QList<NodePtr> &nodes) {
    std::vector<std::string> out;
    for (const auto &n : nodes) {
      out.push_back(n->delta()->toPlainText().toStdString());
      for (const auto &c : n->children()) out.push_back("  " + c->delta()->toPlainText().toStdString());
    }
    return out;
  };
  using V = std::vector<std::string>;
  // Offsets 2 to 5 of "first line" are "rst". In the cases below, "line" starts at offset 6, and
  // the end offset cuts "parent" to "par" or "child" to "ch".
  EXPECT_EQ(texts(state.getSelectedNodes(Selection::single({0}, 2, 5))), V({"rst"}));
  // The selection ends in a block with children: that block is cut, its child is kept whole.
  EXPECT_EQ(texts(state.getSelectedNodes(Selection(Position({0}, 6), Position({1}, 3)))), V({"line", "par", "  child"}));
  // The same selection made backwards gives the same copies.
  EXPECT_EQ(texts(state.getSelectedNodes(Selection(Position({1}, 3), Position({0}, 6)))), V({"line", "par", "  child"}));
  // Ending inside a nested block.
  EXPECT_EQ(texts(state.getSelectedNodes(Selection(Position({0}, 6), Position({1, 0}, 2)))), V({"line", "parent", "  ch"}));
  // Without an argument the editor's current selection is used, and none has been set here.
  EXPECT_TRUE(state.getSelectedNodes().isEmpty());
  EXPECT_EQ(state.getNodeAtPath({1})->delta()->toPlainText(), QStringLiteral("parent"));  // the document is untouched
}

TEST(EditorStateLifecycle, DisposeNotifiesOnceAndStopsApplying) {
  Fixture f;
  std::vector<int> values;
  QObject::connect(&f.state, &EditorState::disposeNotifierChanged, [&](int v) { values.push_back(v); });
  int nodeNotes = 0;
  f.state.getNodeAtPath({0})->addListener([&] { ++nodeNotes; });
  // Counts as the one node notification and leaves an open undo step, whose timer dispose() has to
  // stop.
  f.type({0}, 0, "x");
  f.state.dispose();
  // A second dispose() has no effect: the notifier reports 1 a single time.
  f.state.dispose();
  EXPECT_EQ(values, std::vector<int>({1}));
  EXPECT_EQ(f.clock.activeTimers(), 0);
  // Applying after dispose() is ignored, so the text keeps only the "x".
  f.type({0}, 0, "y");
  EXPECT_EQ(textAt(f.state, {0}), "xalpha");
  EXPECT_EQ(nodeNotes, 1);
  // dispose() also removes listeners that others attached to the nodes.
  EXPECT_FALSE(f.state.getNodeAtPath({0})->hasListeners());
}

TEST(EditorStateLifecycle, TwoEditorsTypeSideBySide) {
  Fixture left, right;
  // Both transactions are open at once and are applied in the opposite order, so anything shared
  // between two editors would show up as text in the wrong one.
  Transaction a = left.state.transaction();
  Transaction b = right.state.transaction();
  a.insertText(left.state.getNodeAtPath({0}), 0, QStringLiteral("L"));
  b.insertText(right.state.getNodeAtPath({0}), 0, QStringLiteral("R"));
  right.state.apply(b);
  left.state.apply(a);
  EXPECT_EQ(textAt(left.state, {0}), "Lalpha");
  EXPECT_EQ(textAt(right.state, {0}), "Ralpha");
}
