// The line and block commands as before -> after tables (one undo step each), and the visual-line
// caret moves against real layout with a fixed font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "app/editing/caret_line_commands.h"
#include "app/editing/editor_shortcut_set.h"
#include "engine/core/document/document.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor_state/editor_state.h"
#include "tests/engine/editor/block_component/editor_window.h"

namespace {

// A block in short form: "p:text" with children after a "/" nesting marker given as a list.
NodePtr block(const QString &type, const QString &text, QList<NodePtr> children = {}) {
  Json data = Json::object();
  // A divider gets no delta, and that absence is what makes outline() print its type instead of
  // its text.
  if (type != QLatin1String("divider")) data["delta"] = Delta().insert(text).toJson();
  return Node::create(type, data, children);
}
NodePtr p(const QString &text, QList<NodePtr> children = {}) { return block(QStringLiteral("paragraph"), text, children); }

// The outline of a document: "a(b,c),d" for a with children b and c, then d.
QString outline(const Node &node) {
  // Works depth first: a child's own outline is built by the same function and put in brackets
  // behind its text. An empty paragraph adds an empty part, so a page holding just one gives "".
  QStringList parts;
  for (const NodePtr &child : node.children()) {
    const std::optional<Delta> delta = child->delta();
    QString part = delta ? delta->toPlainText() : child->type();
    if (child->hasChildren()) part += QLatin1Char('(') + outline(*child) + QLatin1Char(')');
    parts << part;
  }
  return parts.join(QLatin1Char(','));
}

// One row of the table. The blocks come from a function, not as ready nodes, so the tree is built
// when the row runs and belongs to that row's state alone.
struct Case {
  const char *name;
  std::function<QList<NodePtr>()> blocks;
  Selection selection;
  std::function<KeyEventResult(EditorState &)> command;
  const char *after;
  std::optional<Selection> selectionAfter;
};

Selection caret(const Path &path, int offset) { return Selection::collapsed(Position(path, offset)); }

}  // namespace

TEST(LineCommands, BeforeAfterTablesWithOneUndoEach) {
  const auto divider = [] { return block(QStringLiteral("divider"), {}); };
  // Paths in selectionAfter refer to the tree after the command. In the two-parent indent, b at
  // {1} and d at {2} become {0, 0} and {0, 1}, while c moves along inside b although it lies
  // within the selection. In the middle outdent, y goes from {0, 1} to {1} and takes its later
  // sibling z as a child, which keeps the reading order x, y, z.
  const QList<Case> cases{
      {"indent nests under the previous sibling", [] { return QList<NodePtr>{p("a"), p("b")}; }, caret({1}, 1),
       indentAnyBlock, "a(b)", caret({0, 0}, 1)},
      {"indent after a divider changes nothing", [divider] { return QList<NodePtr>{divider(), p("b")}; }, caret({1}, 0),
       indentAnyBlock, "divider,b", caret({1}, 0)},
      {"indent of a selection over two parents moves only the first block's siblings",
       [] { return QList<NodePtr>{p("a"), p("b", {p("c")}), p("d")}; },
       Selection(Position({1}, 0), Position({2}, 1)), indentAnyBlock, "a(b(c),d)",
       Selection(Position({0, 0}, 0), Position({0, 1}, 1))},
      {"outdent of the middle child adopts the rest", [] { return QList<NodePtr>{p("a", {p("x"), p("y"), p("z")})}; },
       caret({0, 1}, 1), outdentAnyBlock, "a(x),y(z)", caret({1}, 1)},
      {"outdent of a top-level block changes nothing", [] { return QList<NodePtr>{p("a")}; }, caret({0}, 0),
       outdentAnyBlock, "a", caret({0}, 0)},
      {"outdent of a selection over two parents moves only the first block's siblings",
       [] { return QList<NodePtr>{p("a", {p("x"), p("y")}), p("b", {p("z")})}; },
       Selection(Position({0, 1}, 0), Position({1, 0}, 1)), outdentAnyBlock, "a(x,y),b(z)",
       Selection(Position({0, 1}, 0), Position({1, 0}, 1))},
      {"delete the only block leaves an empty paragraph", [] { return QList<NodePtr>{p("only")}; }, caret({0}, 2),
       deleteSelectedLines, "", caret({0}, 0)},
      {"delete goes to the end of the previous sibling", [] { return QList<NodePtr>{p("ab"), p("cd", {p("e")})}; },
       caret({1}, 1), deleteSelectedLines, "ab", caret({0}, 2)},
      {"duplicate one block keeps the caret offset", [] { return QList<NodePtr>{p("hello world"), p("z")}; },
       caret({0}, 5), duplicateSelectedLines, "hello world,hello world,z", caret({1}, 5)},
      {"duplicate two blocks puts the caret at 0", [] { return QList<NodePtr>{p("a"), p("b")}; },
       Selection(Position({0}, 1), Position({1}, 1)), duplicateSelectedLines, "a,b,a,b", caret({2}, 0)},
      {"move up swaps with the previous sibling", [] { return QList<NodePtr>{p("a"), p("b", {p("c")})}; },
       caret({1}, 1), [](EditorState &s) { return moveSelectedBlocks(s, true); }, "b(c),a", caret({0}, 1)},
      {"move down of a group", [] { return QList<NodePtr>{p("a"), p("b"), p("c")}; },
       Selection(Position({0}, 0), Position({1}, 1)), [](EditorState &s) { return moveSelectedBlocks(s, false); },
       "c,a,b", Selection(Position({1}, 0), Position({2}, 1))},
      {"move up of the first block changes nothing", [] { return QList<NodePtr>{p("a"), p("b")}; }, caret({0}, 0),
       [](EditorState &s) { return moveSelectedBlocks(s, true); }, "a,b", caret({0}, 0)},
  };
  for (const Case &c : cases) {
    // A new state for each row gives it an empty undo history, so the single undo below can take
    // back nothing but this row's command.
    EditorState state(Document(pageNode(c.blocks())));
    const QString before = outline(*state.document().root());
    state.updateSelectionWithReason(c.selection, SelectionUpdateReason::uiEvent);
    // The commands report handled even in the rows where nothing changes, so the key does not go
    // on to another handler.
    EXPECT_EQ(c.command(state), KeyEventResult::handled) << c.name;
    EXPECT_EQ(outline(*state.document().root()), QString::fromUtf8(c.after)) << c.name;
    EXPECT_EQ(state.selection(), c.selectionAfter) << c.name;
    // A row whose outline stays the same has no edit to take back. For the others one undo must
    // restore the full outline, so a command that splits its work over two undo steps fails here.
    if (before != QString::fromUtf8(c.after)) {
      state.undoManager().undo();
      EXPECT_EQ(outline(*state.document().root()), before) << c.name << " (undo)";
    }
  }
}

TEST(LineCommands, WithoutSelectionTheKeyGoesOn) {
  // No selection is set on this state, and that is the one condition under which these commands
  // let the key pass.
  EditorState state(Document(pageNode({p("a")})));
  for (const auto &command : {deleteSelectedLines, duplicateSelectedLines, indentAnyBlock})
    EXPECT_EQ(command(state), KeyEventResult::ignored);
}

namespace {

QString wrappedWords(int count) {
  QStringList words;
  // The pattern is one "alpha" and then two "be". For 40 words that is 14 times 5 and 26 times 2
  // letters plus 39 spaces, 161 characters, too long for one line of the narrow window.
  for (int i = 0; i < count; ++i) words << (i % 3 == 0 ? QStringLiteral("alpha") : QStringLiteral("be"));
  return words.join(QLatin1Char(' '));
}

// An editor window of 360 by 400, narrow enough to wrap the long paragraphs and low enough that 60
// blocks do not fit. The caret getters read the laid-out rectangles, so frames must have run after
// a move before their values mean anything.
struct AppWindow : EditorWindow {
  explicit AppWindow(QList<NodePtr> blocks)
      : EditorWindow(Document(pageNode(std::move(blocks))), true, QSize(360, 400)) {}
  // The y of the caret's line in viewport coordinates.
  double caretY() const {
    const QList<QRectF> rects = state.selectionRects();
    // Without a laid-out selection there is no rectangle, and -1 stands for that.
    return rects.isEmpty() ? -1 : rects.last().center().y();
  }
  double caretX() const {
    const QList<QRectF> rects = state.selectionRects();
    return rects.isEmpty() ? -1 : rects.last().left();
  }
};

}  // namespace

TEST(VisualLines, ArrowDownStaysInTheWrappedParagraphAndKeepsTheColumn) {
  AppWindow window({p(wrappedWords(40)), p(QStringLiteral("x"))});
  window.caretAt({0}, 12);
  // Layout has to exist before the starting column and line can be measured.
  window.frames();
  const double x0 = window.caretX();
  const double y0 = window.caretY();
  // The first flag chooses down over up; the second extends the selection and stays false for a
  // plain move.
  ASSERT_EQ(moveCaretVertical(window.state, true, false), KeyEventResult::handled);
  window.frame();
  EXPECT_EQ(window.state.selection()->end().path(), Path({0}));
  // Five pixels is more than rounding could give, so the caret must really be on a lower line of
  // the same block.
  EXPECT_GT(window.caretY(), y0 + 5);
  // Letters on the two lines do not stand at equal x, so the caret takes the nearest gap and the
  // column matches only roughly.
  EXPECT_NEAR(window.caretX(), x0, 20);
  // The next block is a one-letter line: the caret lands at its end, but the column is kept for
  // the move after it.
  int guard = 0;
  // The guard stops after 20 moves, so a caret stuck in the first block gives a failed expectation
  // and not an endless loop.
  while (window.state.selection()->end().path() == Path({0}) && guard++ < 20) {
    moveCaretVertical(window.state, true, false);
    window.frame();
  }
  EXPECT_EQ(window.state.selection()->end().path(), Path({1}));
  // Going up from the one-letter line returns near x0 only if the column was remembered; the
  // caret's own x on that line would be far to the left.
  moveCaretVertical(window.state, false, false);
  window.frame();
  EXPECT_NEAR(window.caretX(), x0, 20);
}

TEST(VisualLines, EndStopsAtTheSoftWrapAndHomeAtTheLineStart) {
  AppWindow window({p(wrappedWords(40))});
  window.caretAt({0}, 2);
  window.frames();
  const double y0 = window.caretY();
  // Here the first flag chooses the start of the line over its end, and the second extends the
  // selection.
  ASSERT_EQ(moveCaretToLineEdge(window.state, false, false), KeyEventResult::handled);
  window.frame();
  const int end = window.state.selection()->end().offset();
  EXPECT_GT(end, 2);
  // An offset below the text length shows that the move ended at the soft wrap and not at the end
  // of the paragraph.
  EXPECT_LT(end, wrappedWords(40).size());
  EXPECT_NEAR(window.caretY(), y0, 1);  // still on the first screen line
  moveCaretVertical(window.state, true, false);
  window.frame();
  const int second = window.state.selection()->end().offset();
  // Extending keeps the start of the selection at the offset where the caret stood and moves the
  // end back to the start of the second line. The end of this selection therefore lies before its
  // start.
  moveCaretToLineEdge(window.state, true, true);
  window.frame();
  EXPECT_EQ(window.state.selection()->start().offset(), second);
  // The second line begins where the first stopped or one character later, depending on which side
  // of the wrap the space is counted, so end and end + 1 both pass.
  EXPECT_GT(window.state.selection()->end().offset(), end - 1);
  EXPECT_LE(window.state.selection()->end().offset(), end + 1);
}

TEST(VisualLines, ArrowDownScrollsPastTheViewportBottom) {
  QList<NodePtr> blocks;
  for (int i = 0; i < 60; ++i) blocks << p(QStringLiteral("line ") + QString::number(i));
  AppWindow window(blocks);
  window.caretAt({0}, 0);
  window.frames();
  // A frame after each move lets layout and scrolling catch up before the next one. Each short
  // block is one line, so 40 moves from block 0 must end exactly at block 40; a skipped or stuck
  // step would show.
  for (int i = 0; i < 40; ++i) {
    moveCaretVertical(window.state, true, false);
    window.frame();
  }
  EXPECT_EQ(window.state.selection()->end().path(), Path({40}));
}

TEST(LineCommands, TabKeyNestsTheParagraphInTheEditor) {
  EditorWindow window(Document(pageNode({p("first"), p("second")})));
  window.editor->setFocus();
  TesselEditorSettings settings;
  // Offset 6 is the end of "second". The caret has to move along to {0, 0} with the block, or the
  // X typed later would not land behind that word.
  window.state.updateSelectionWithReason(Selection::collapsed(Position({1}, 6)), SelectionUpdateReason::uiEvent);
  window.frames();
  EXPECT_EQ(indentAnyBlock(window.state), KeyEventResult::handled);
  window.frames();
  EXPECT_EQ(outline(*window.state.document().root()), QStringLiteral("first(second)"));
  // The nested block must have a view at its new path, not just a place in the document.
  EXPECT_NE(window.viewOf({0, 0}), nullptr);
  window.type(QStringLiteral("X"));
  EXPECT_EQ(outline(*window.state.document().root()), QStringLiteral("first(secondX)"));
}
