// Typed text lands at the caret and is shown at once, whatever happened to the view before: a
// relayout, a drag that scrolled, typing over blocks, input-method edits. Everything goes in
// through the editor widget's own events, as a person's keys, clicks and input method send them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "engine/editor/block_component/base_component/text_block_component_view.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/editor_component/service/ime/text_input_commands.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/service/scroll/scroll_service_widget.h"
#include "engine/editor/editor_component/service/shortcuts/character/markdown_syntax_shortcuts.h"
#include "engine/editor/extensions/node_extensions.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "engine/toolkit_ext/scrollable_positioned_list/scrollable_positioned_list.h"
#include "tests/engine/editor/block_component/editor_window.h"
#include "tests/support/fake_clipboard.h"

namespace detail_editor_text_placement_test {

// An editor set up as the application sets up a note, with what these tests look at.
struct NoteEditor : ::EditorWindow {
  // The blocks become the children of one page node, so the tests address the i-th block as the
  // path {i}, counted from 0.
  explicit NoteEditor(QList<NodePtr> blocks, QSize size = QSize(600, 300))
      : EditorWindow(Document(pageNode(blocks)), true, size) {}

  QString text(const Path &path) const {
    NodePtr node = state.getNodeAtPath(path);
    return node && node->delta() ? node->delta()->toPlainText() : QStringLiteral("<none>");
  }
  // Covers the top-level blocks only. A block without a delta still adds an empty string, which
  // keeps the list index equal to the block's position in the page.
  QStringList texts() const {
    QStringList all;
    for (const NodePtr &node : state.document().root()->children())
      all << (node->delta() ? node->delta()->toPlainText() : QString());
    return all;
  }
  void enter() { press(Qt::Key_Return, QStringLiteral("\r")); }
  // The preedit is the text still being composed and the commit is the text to insert. replaceFrom
  // counts from the caret and replaceLength is a number of characters, so -1 and 1 with an empty
  // commit delete the character before the caret.
  void inputMethod(const QString &preedit, const QString &commit, int replaceFrom = 0, int replaceLength = 0) {
    QInputMethodEvent event(preedit, {});
    event.setCommitString(commit, replaceFrom, replaceLength);
    QApplication::sendEvent(editor.get(), &event);
  }
  // The text that the block's view shows after the next frame.
  QString shownText(const Path &path) {
    // The frame has to run before the view is read. A view that still needs layout after it was
    // missed by that frame, which shows up as <stale> instead of as old text that might match by
    // chance.
    frames();
    NodePtr node = state.getNodeAtPath(path);
    auto *view = node ? dynamic_cast<TextBlockComponentView *>(NodeExtensions::context(*node, state)) : nullptr;
    if (!view) return QStringLiteral("<no view>");
    return view->needsLayout() ? QStringLiteral("<stale>") : view->richText().plainText();
  }
  // The selection's end is taken as the caret, even where it lies before the start. The result is
  // empty without a selection, for a path that no longer resolves, or when the view gives no
  // rectangle for the position.
  std::optional<QRectF> caretRect() const {
    const std::optional<Selection> selection = state.selection();
    if (!selection) return std::nullopt;
    NodePtr node = state.getNodeAtPath(selection->end().path());
    if (!node) return std::nullopt;
    return state.service().view->cursorRectInGlobal(*node, selection->end());
  }
  // The caret's whole line lies inside the visible area, with the editor's margin on each side
  // towards which the page could still scroll.
  ::testing::AssertionResult caretLineVisible() const {
    const std::optional<QRectF> caret = caretRect();
    if (!caret) return ::testing::AssertionFailure() << "the caret is not laid out";
    const ScrollablePositionedList &list = *editor->list();
    const double margin = state.autoScrollEdgeOffset;
    const double height = viewport()->height();
    // The margin counts only while the page can still scroll that way; half a pixel absorbs
    // rounding. With a margin of 20 and a view 300 high, a page scrolled to its middle needs the
    // caret between 20 and 280, while at the end of the page a bottom of 300 is enough.
    const double above = list.pixels() > list.minScrollExtent() + 0.5 ? margin : 0;
    const double below = list.pixels() < list.maxScrollExtent() - 0.5 ? margin : 0;
    // The caret's y is compared with 0 and the viewport's height, so this relies on
    // cursorRectInGlobal counting from the viewport's top edge.
    if (caret->top() - above < -0.5 || caret->bottom() + below > height + 0.5)
      return ::testing::AssertionFailure()
             << "caret from " << caret->top() << " to " << caret->bottom() << " in a view " << height << " high";
    return ::testing::AssertionSuccess();
  }
};

// Block i reads "line i": six characters up to block 9 and seven from block 10 to 99. The offsets
// used as line ends in the tests below depend on these lengths.
QList<NodePtr> numberedParagraphs(int count) {
  QList<NodePtr> blocks;
  for (int i = 0; i < count; ++i) blocks << paragraphNode(QStringLiteral("line %1").arg(i));
  return blocks;
}

// --- the selection survives relayouts ---

TEST(EditorTextPlacement, rowsTypedAfterAClickStayInOrderThroughResizesAndTheScrollBar) {
  NoteEditor w({paragraphNode()});
  w.click(QPointF(60, 24));
  // Stops here if the click did not place the caret, since the order of the rows would then say
  // nothing about relayouts.
  ASSERT_EQ(w.state.selection(), Selection::single({0}, 0));
  QStringList expected;
  // The rows outgrow the view before the loop ends, so the change in content height is tested
  // along with the two explicit resizes.
  for (int row = 1; row <= 28; ++row) {
    w.type(QStringLiteral("Row %1").arg(row));
    w.enter();
    expected << QStringLiteral("Row %1").arg(row);
    w.frames();
    // The debounced re-announcement after each relayout.
    w.clock.advance(150);
    // A resize falls between two rows, and the frame and the 150 ms after it let delayed work
    // finish before the next key. If that work put back an older selection, the next row would
    // land in the wrong block.
    if (row == 10) w.editor->resize(520, 300);
    if (row == 20) w.editor->resize(640, 260);
    w.frames();
    w.clock.advance(150);
  }
  // The Enter after row 28 leaves an empty block, so there are 29 blocks and the caret waits at
  // the start of {28}.
  expected << QString();
  EXPECT_TRUE(w.editor->verticalScrollBar()->isVisible());
  EXPECT_EQ(w.texts(), expected);
  EXPECT_EQ(w.state.selection(), Selection::single({28}, 0));
}

TEST(EditorTextPlacement, aRelayoutKeepsEveryPartOfTheSelectionStateAndTheFocus) {
  NoteEditor w({paragraphNode(QStringLiteral("abc")), paragraphNode(QStringLiteral("def"))});
  w.click(QPointF(60, 24));
  const Selection blocks(Position({0}, 0), Position({1}, 3));
  // Reason, extra info and type are all given explicitly, so the loss of one of them during the
  // relayout fails its own expectation below.
  w.state.updateSelectionWithReason(blocks, SelectionUpdateReason::uiEvent, Json{{"marker", true}},
                                    SelectionType::block);
  // A popup (the find bar, a link menu) holds the keyboard while the editor keeps its selection.
  keepEditorFocusNotifier().increase();
  // The notifier is raised before the focus goes, so the editor already finds it raised when it
  // loses the keyboard and the selection is expected to stay.
  w.focus.unfocus();
  w.editor->resize(500, 280);
  w.frames();
  w.clock.advance(150);
  // Checked while the popup still counts as open: the relayout must not take the keyboard back.
  EXPECT_FALSE(w.focus.hasFocus());
  // The notifier is reached through a free function and does not belong to this window, so the
  // raised count is put back for whatever runs next.
  keepEditorFocusNotifier().reset();
  EXPECT_EQ(w.state.selection(), blocks);
  EXPECT_EQ(w.state.selectionType(), SelectionType::block);
  EXPECT_EQ(w.state.selectionUpdateReason(), SelectionUpdateReason::uiEvent);
  EXPECT_EQ(w.state.selectionExtraInfo(), (Json{{"marker", true}}));
}

// --- every change is painted ---

TEST(EditorTextPlacement, blocksThatMovedUpShowEveryChange) {
  NoteEditor w(numberedParagraphs(12), QSize(600, 400));
  // Backspace over a selection from block 1 into block 3 removes two blocks: the ones after them
  // move up in the list.
  w.state.updateSelectionWithReason(Selection(Position({1}, 2), Position({3}, 2)), SelectionUpdateReason::uiEvent);
  w.press(Qt::Key_Backspace);
  // "li" from block 1 joins "ne 3" from block 3. Ten blocks remain, and the former blocks 5 and 9
  // are now at {3} and {7}.
  ASSERT_EQ(w.text({1}), QStringLiteral("line 3"));
  for (const Path &path : {Path{1}, Path{3}, Path{7}}) {
    w.state.updateSelectionWithReason(Selection::single(path, 6), SelectionUpdateReason::uiEvent);
    w.frames();
    w.type(QStringLiteral("!"));
    EXPECT_EQ(w.shownText(path), w.text(path)) << path.first();
    // The second key catches a view that repaints once after the move and then stops following its
    // node.
    w.type(QStringLiteral("?"));
    EXPECT_EQ(w.shownText(path), w.text(path)) << path.first();
  }
  EXPECT_EQ(w.text({3}), QStringLiteral("line 5!?"));
}

TEST(EditorTextPlacement, typingAfterADragThatScrolledLandsAtTheCaretAndIsShown) {
  NoteEditor w(numberedParagraphs(60));
  const double height = w.viewport()->height();
  // Press in block 1, drag to the bottom edge and hold there while the page scrolls.
  w.mouse(QEvent::MouseButtonPress, QPointF(70, 45), Qt::LeftButton, Qt::LeftButton);
  w.mouse(QEvent::MouseMove, QPointF(70, 60), Qt::NoButton, Qt::LeftButton);
  w.mouse(QEvent::MouseMove, QPointF(70, height - 5), Qt::NoButton, Qt::LeftButton);
  // The pointer rests, so only the clock drives the scrolling: 200 steps of 4 ms make 800 ms. A
  // frame every 20 steps lets the list lay out the blocks it has reached.
  for (int i = 0; i < 200; ++i) {
    w.clock.advance(4);
    QCoreApplication::processEvents();
    if (i % 20 == 0) w.frames();
  }
  w.mouse(QEvent::MouseButtonRelease, QPointF(70, height - 5), Qt::LeftButton, Qt::NoButton);
  w.frames();
  // These checks guard the setup. Without a real scroll and a selection over several blocks, the
  // typing below would not exercise the case.
  ASSERT_GT(w.editor->scrollService().dy(), 100);
  const std::optional<Selection> dragged = w.state.selection();
  ASSERT_TRUE(dragged.has_value());
  ASSERT_NE(dragged->start().path(), dragged->end().path());
  // Normalizing puts the earlier position first, so the place where the letter must land is known
  // whichever way the drag is stored.
  const Position start = dragged->normalized().start();

  w.type(QStringLiteral("x"));
  // The letter replaces the whole dragged range, so the caret stands one character after the
  // range's start.
  EXPECT_EQ(w.state.selection(), Selection::collapsed(Position(start.path(), start.offset() + 1)));
  EXPECT_EQ(w.shownText(start.path()), w.text(start.path()));
  // The press was at y 45 and the page has scrolled by more than 100, so the start of the range
  // was above the view. Typing has to bring it back.
  EXPECT_TRUE(w.caretLineVisible());
  w.type(QStringLiteral("y"));
  EXPECT_EQ(w.text(start.path()).mid(start.offset(), 2), QStringLiteral("xy"));
  EXPECT_EQ(w.shownText(start.path()), w.text(start.path()));
  // A wheel turn and more typing: still shown.
  QWheelEvent wheel(QPointF(100, 100), w.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.viewport(), &wheel);
  w.type(QStringLiteral("z"));
  EXPECT_EQ(w.shownText(start.path()), w.text(start.path()));
}

// --- the caret's line stays in view ---

TEST(EditorTextPlacement, typingAtTheEndOfALongNoteKeepsTheWholeCaretLineInView) {
  NoteEditor w(numberedParagraphs(40));
  w.state.updateSelectionWithReason(Selection::single({39}, 7), SelectionUpdateReason::uiEvent);
  w.frames();
  EXPECT_TRUE(w.caretLineVisible());
  // Each round adds a block below the last one. A list that did not follow would lose the caret's
  // line after the first few rounds or show it without the margin.
  for (int i = 0; i < 12; ++i) {
    w.enter();
    w.type(QStringLiteral("more"));
    w.frames();
    EXPECT_TRUE(w.caretLineVisible()) << i;
  }
  // And back up: a caret moved above the view brings its line back with the margin.
  w.state.updateSelectionWithReason(Selection::single({20}, 2), SelectionUpdateReason::uiEvent);
  w.frames();
  EXPECT_TRUE(w.caretLineVisible());
}

TEST(EditorTextPlacement, theViewFollowsTheCaretToTheEndOfALargePaste) {
  // Declared before the editor so that the fake clipboard is in place for the paste and is
  // destroyed only after the editor.
  ClipboardScope clipboard;
  QStringList lines;
  for (int i = 0; i < 150; ++i) lines << QStringLiteral("pasted %1").arg(i);
  clipboard.fake->value = lines.join(QLatin1Char('\n'));
  NoteEditor w({paragraphNode(QStringLiteral("top")), paragraphNode()});
  w.state.updateSelectionWithReason(Selection::single({1}, 0), SelectionUpdateReason::uiEvent);
  w.frames();
  // Ctrl+V carries the control character 0x16 as its text. The key must run the paste command and
  // not be typed as a character.
  w.press(Qt::Key_V, QStringLiteral("\x16"), Qt::ControlModifier);
  w.frames();
  // The caret's block must hold just the last line, which shows that the paste made separate
  // blocks and put the caret in the last of them.
  ASSERT_EQ(w.text(w.state.selection()->end().path()), QStringLiteral("pasted 149"));
  EXPECT_TRUE(w.caretLineVisible());
}

// --- text-input edits that go through the editing commands ---

TEST(EditorTextPlacement, typingOverASelectionAcrossBlocksReplacesIt) {
  struct Case {
    const char *name;
    Selection selection;
    QStringList after;
    Position caret;
  };
  // Each result is the text before the earlier position, then "xy", then the text after the later
  // one. The first case keeps "Tit" and "em" and puts the caret at 3 + 2 = 5. In the second,
  // offset 4 precedes offset 1 because the paths decide the order. The third runs backwards and
  // also drops the block in between: "T", "xy", "st".
  const Case cases[] = {
      {"heading into list item", Selection(Position({0}, 3), Position({1}, 2)), {"Titxyem", "last"}, Position({0}, 5)},
      {"start offset after end offset",
       Selection(Position({0}, 4), Position({1}, 1)),
       {"Titlxytem", "last"},
       Position({0}, 6)},
      {"from the end backwards", Selection(Position({2}, 2), Position({0}, 1)), {"Txyst"}, Position({0}, 3)},
  };
  Delta title;
  title.insert(QStringLiteral("Title"));
  Delta item;
  item.insert(QStringLiteral("item"));
  for (const Case &c : cases) {
    // Typing changes the document, so each case gets an editor of its own.
    NoteEditor w({headingNode(2, title), bulletedListNode(item), paragraphNode(QStringLiteral("last"))});
    w.state.updateSelectionWithReason(c.selection, SelectionUpdateReason::uiEvent);
    // The first letter replaces the selection, and the second must follow it in the merged block.
    // One letter alone would not show a caret left in the wrong place.
    w.type(QStringLiteral("xy"));
    EXPECT_EQ(w.texts(), c.after) << c.name;
    EXPECT_EQ(w.state.selection(), Selection::collapsed(c.caret)) << c.name;
  }
}

TEST(EditorTextPlacement, selectAllThenALetterLeavesOnlyTheLetter) {
  NoteEditor w({paragraphNode(QStringLiteral("one")), paragraphNode(QStringLiteral("two")),
                paragraphNode(QStringLiteral("three"))});
  w.state.updateSelectionWithReason(Selection::single({1}, 1), SelectionUpdateReason::uiEvent);
  w.press(Qt::Key_A, QStringLiteral("\x01"), Qt::ControlModifier);
  // The end offset 5 is the length of "three", so the selection reaches from the first character
  // of the page to its last.
  ASSERT_EQ(w.state.selection(), Selection(Position({0}, 0), Position({2}, 5)));
  w.type(QStringLiteral("zw"));
  EXPECT_EQ(w.texts(), QStringList{QStringLiteral("zw")});
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 2));
}

TEST(EditorTextPlacement, anInputMethodDeletionAtTheStartOfABlockRunsTheBlockCommands) {
  Delta title;
  title.insert(QStringLiteral("Title"));
  NoteEditor w({paragraphNode(QStringLiteral("abc")), headingNode(1, title)});
  w.state.updateSelectionWithReason(Selection::single({1}, 0), SelectionUpdateReason::uiEvent);
  // The input method deletes the character before the caret: at a block's start, the blank that
  // stands in for the block boundary.
  w.inputMethod(QString(), QString(), -1, 1);
  // The first deletion only turns the heading into a paragraph; both texts stay as they are.
  EXPECT_EQ(w.state.getNodeAtPath({1})->type(), QStringLiteral("paragraph"));
  EXPECT_EQ(w.texts(), (QStringList{"abc", "Title"}));
  // Now the block is a plain paragraph, so the same deletion joins it to the one above. The caret
  // stays at the seam, offset 3, the length of "abc".
  w.inputMethod(QString(), QString(), -1, 1);
  EXPECT_EQ(w.texts(), QStringList{QStringLiteral("abcTitle")});
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 3));
}

TEST(EditorTextPlacement, aBackquoteCommittedByTheInputMethodWrapsTheTextInCode) {
  NoteEditor w({paragraphNode(QStringLiteral("a `b"))});
  w.state.updateSelectionWithReason(Selection::single({0}, 4), SelectionUpdateReason::uiEvent);
  // A dead-key backquote: shown while composing, then committed as it is.
  w.inputMethod(QStringLiteral("`"), QString());
  w.inputMethod(QString(), QStringLiteral("`"));
  // The opening backquote at offset 2 is removed and the committed one is not kept. "b" becomes
  // code and the caret, at 4 before, ends at 3.
  EXPECT_EQ(w.text({0}), QStringLiteral("a b"));
  const Delta delta = *w.state.getNodeAtPath({0})->delta();
  ASSERT_FALSE(delta.isEmpty());
  const TextOperation &last = *std::prev(delta.end());
  // The formatted run is the last operation of the delta. A missing attribute reads as false and
  // fails here.
  EXPECT_EQ(last.attributes().value("code", false), true);
  EXPECT_EQ(w.state.selection(), Selection::single({0}, 3));
}

TEST(EditorTextPlacement, theTextInputStartsWithTheEnginesCommandsAndOneFormatEnum) {
  const TextInputCommands &commands = textInputCommands();
  // An entry of the command table that was left unset converts to false.
  EXPECT_TRUE(commands.convertToParagraph && commands.backspace && commands.deleteSelection &&
              commands.checkSingleCharacterFormatShouldBeApplied && commands.handleFormatByWrappingWithSingleCharacter);
  // Both the text input and the Markdown shortcuts name the same format type.
  const FormatStyleByWrappingWithSingleChar style = FormatStyleByWrappingWithSingleChar::code;
  EditorState state(Document(pageNode({paragraphNode(QStringLiteral("`ab"))})));
  // The two answers are compared with each other and not with a fixed value: the table's entry and
  // the shortcut function must agree on the same text, state and style. The function returns a
  // pair, of which only the first part is the answer.
  EXPECT_EQ(
      commands.checkSingleCharacterFormatShouldBeApplied(QStringLiteral("`"), state, style, Selection::single({0}, 3)),
      checkSingleCharacterFormatShouldBeApplied(QStringLiteral("`"), state, style, Selection::single({0}, 3)).first);
}

}  // namespace detail_editor_text_placement_test
