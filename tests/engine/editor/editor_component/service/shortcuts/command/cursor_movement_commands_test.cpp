// The vertical caret moves and the scrolling keys against real layout: blocks laid out in an
// editor window, keys sent to the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/standard_block_components.h"
#include "engine/editor/editor_component/service/focus_node.h"
#include "engine/editor/editor_component/service/scroll/editor_scroll_controller.h"
#include "engine/editor/editor_component/service/shortcuts/command/cursor_movement_commands.h"
#include "engine/editor/editor_component/service/tessel_editor.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/editor_state/editor_view_bridge.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fixtures.h"
#include "tests/support/editor_frame.h"

namespace {

// Words of mixed length, so the wrapped lines end at different offsets.
QString wrappedText(int words) {
  static const QStringList pool{QStringLiteral("lorem"), QStringLiteral("ipsum"), QStringLiteral("dolor"),
                                QStringLiteral("sit"),   QStringLiteral("amet"),  QStringLiteral("consectetur"),
                                QStringLiteral("adipiscing"), QStringLiteral("elit")};
  QStringList out;
  for (int i = 0; i < words; ++i) out << pool.at(i % pool.size());
  return out.join(QLatin1Char(' '));
}

struct Window {
  FakeClock clock;
  EditorState state;
  EditorScrollController controller{state};
  FocusNode focus;
  std::unique_ptr<TesselEditor> editor;

  explicit Window(QList<NodePtr> blocks, QSize size = QSize(500, 400)) : state(Document(pageNode(blocks)), &clock) {
    TesselEditorSettings settings;
    settings.editorState = &state;
    settings.editorScrollController = &controller;
    settings.focusNode = &focus;
    settings.clock = &clock;
    settings.blockBuilders = standardBlockComponentBuilderMap();
    settings.commandShortcutEvents = standardCommandShortcutEvents();
    auto style = std::make_shared<EditorStyle>();
    style->padding = QMarginsF(40, 0, 40, 0);
    style->cursorColor = Qt::blue;
    style->selectionColor = QColor(0, 0, 255, 60);
    settings.editorStyle = style;
    editor = std::make_unique<TesselEditor>(std::move(settings));
    editor->resize(size);
    editor->show();
    frame();
  }
  ~Window() { editor.reset(); }

  void frame() {

    runEditorFrame(editor->viewport());
  }
  // Runs the scroll animations to their end.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      clock.advance(100);
      frame();
    }
  }
  void caretAt(const Path &path, int offset) {
    state.updateSelectionWithReason(Selection::single(path, offset), SelectionUpdateReason::uiEvent);
    frame();
  }
  void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(editor.get(), &event);
    frame();
  }
  QRectF caretRect(const Position &position) const {
    const std::optional<QRectF> rect =
        state.service().view->cursorRectInGlobal(*state.getNodeAtPath(position.path()), position);
    return rect.value_or(QRectF());
  }
  Position caret() const { return state.selection().value().end(); }
  int length(const Path &path) const { return int(state.getNodeAtPath(path)->delta()->length()); }
  // The offsets at which the visual lines of a block start, read from the caret rectangles.
  QList<int> lineStarts(const Path &path) const {
    QList<int> starts{0};
    for (int o = 1; o <= length(path); ++o)
      if (caretRect(Position(path, o)).top() > caretRect(Position(path, o - 1)).top() + 1) starts << o;
    return starts;
  }
};

// Blocks: a one-line paragraph, a paragraph wrapped over several lines, a one-line paragraph.
QList<NodePtr> threeBlocks() {
  return {paragraphNode(QStringLiteral("Above the wrapped paragraph, a single line")), paragraphNode(wrappedText(60)),
          paragraphNode(QStringLiteral("Below the wrapped paragraph, a single line"))};
}

TEST(CursorMovementLayout, upAndDownMoveByVisualLineAndKeepTheColumn) {
  Window w(threeBlocks());
  const QList<int> starts = w.lineStarts({1});
  ASSERT_GE(starts.size(), 4) << "the middle paragraph must wrap";
  // A caret a few characters into the second line.
  const Position from({1}, starts.at(1) + 4);
  w.caretAt(from.path(), from.offset());
  const QRectF before = w.caretRect(from);

  w.press(Qt::Key_Down);
  const Position down = w.caret();
  EXPECT_EQ(down.path(), Path({1}));
  const QRectF below = w.caretRect(down);
  EXPECT_GT(below.top(), before.bottom() - 1);
  EXPECT_LT(below.top(), before.bottom() + before.height());  // the very next line, not further
  EXPECT_LT(std::abs(below.left() - before.left()), 10);

  w.press(Qt::Key_Up);
  w.press(Qt::Key_Up);
  const Position up = w.caret();
  EXPECT_EQ(up.path(), Path({1}));
  const QRectF above = w.caretRect(up);
  EXPECT_LT(above.bottom(), before.top() + 1);
  EXPECT_LT(std::abs(above.left() - before.left()), 10);
  EXPECT_LT(up.offset(), starts.at(1));
  EXPECT_TRUE(w.state.selection()->isCollapsed());
}

TEST(CursorMovementLayout, crossesIntoNeighbourBlocksAndStopsAtTheDocumentEdges) {
  Window w(threeBlocks());
  const QList<int> starts = w.lineStarts({1});
  ASSERT_GE(starts.size(), 2);

  // From the first line of the wrapped paragraph into the line above, same column.
  w.caretAt({1}, 6);
  const QRectF start = w.caretRect(Position({1}, 6));
  w.press(Qt::Key_Up);
  EXPECT_EQ(w.caret().path(), Path({0}));
  EXPECT_LT(std::abs(w.caretRect(w.caret()).left() - start.left()), 10);

  // The first line of the first block: to its start.
  w.press(Qt::Key_Up);
  EXPECT_EQ(w.caret(), Position({0}, 0));

  // From the last line of the wrapped paragraph into the block below.
  w.caretAt({1}, starts.last() + 3);
  w.press(Qt::Key_Down);
  EXPECT_EQ(w.caret().path(), Path({2}));

  // The last line of the last block: to its end.
  w.press(Qt::Key_Down);
  EXPECT_EQ(w.caret(), Position({2}, w.length({2})));
}

TEST(CursorMovementLayout, shiftVariantsExtendFromTheAnchor) {
  Window w(threeBlocks());
  const QList<int> starts = w.lineStarts({1});
  ASSERT_GE(starts.size(), 4);
  const Position anchor({1}, starts.at(1) + 2);
  w.caretAt(anchor.path(), anchor.offset());

  w.press(Qt::Key_Down, Qt::ShiftModifier);
  w.press(Qt::Key_Down, Qt::ShiftModifier);
  Selection selection = w.state.selection().value();
  EXPECT_EQ(selection.start(), anchor);
  EXPECT_GE(selection.end().offset(), starts.at(3));
  EXPECT_LT(selection.end().offset(), starts.size() > 4 ? starts.at(4) : w.length({1}) + 1);

  w.press(Qt::Key_Up, Qt::ShiftModifier);
  selection = w.state.selection().value();
  EXPECT_EQ(selection.start(), anchor);
  EXPECT_GE(selection.end().offset(), starts.at(2));
  EXPECT_LT(selection.end().offset(), starts.at(3));

  // Upwards past the anchor: the selection turns around it.
  w.press(Qt::Key_Up, Qt::ShiftModifier);
  w.press(Qt::Key_Up, Qt::ShiftModifier);
  selection = w.state.selection().value();
  EXPECT_EQ(selection.start(), anchor);
  EXPECT_LT(selection.end().offset(), starts.at(1));

  // Up into the block above keeps the anchor too.
  w.press(Qt::Key_Up, Qt::ShiftModifier);
  selection = w.state.selection().value();
  EXPECT_EQ(selection.start(), anchor);
  EXPECT_EQ(selection.end().path(), Path({0}));
}

TEST(CursorMovementLayout, withoutSelectionTheArrowsAreLeftToOthers) {
  Window w(threeBlocks());
  w.state.updateSelectionWithReason(std::nullopt, SelectionUpdateReason::uiEvent);
  for (const CommandShortcutEventPtr &event : {moveCursorUpCommand(), moveCursorDownCommand(),
                                               moveCursorUpSelectCommand(), moveCursorDownSelectCommand()})
    EXPECT_EQ(event->execute(w.state), KeyEventResult::ignored) << event->key().toStdString();
  EXPECT_FALSE(w.state.selection().has_value());
}

TEST(CursorMovementLayout, homeAndEndMoveToTheEdgesOfTheBlock) {
  Window w(threeBlocks());
  const QList<int> starts = w.lineStarts({1});
  ASSERT_GE(starts.size(), 3);
  w.caretAt({1}, starts.at(1) + 3);
  w.press(Qt::Key_End);
  EXPECT_EQ(w.caret(), Position({1}, w.length({1})));
  w.press(Qt::Key_Home);
  EXPECT_EQ(w.caret(), Position({1}, 0));
  w.press(Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(w.state.selection(), Selection(Position({1}, 0), Position({1}, w.length({1}))));
}

// Every press of Arrow Down goes to the next visual line: the next line of the same block or the
// first line of the next block, whatever the kind of block.
TEST(CursorMovementLayout, downVisitsEveryVisualLineOfMixedBlocksOnce) {
  const QString text = wrappedText(14);
  Window w({headingNode(1, Delta().insert(text)), paragraphNode(text), bulletedListNode(Delta().insert(text)),
            numberedListNode(std::nullopt, Delta().insert(text)), todoListNode(false, Delta().insert(text)),
            quoteNode(Delta().insert(text)), dividerNode(), paragraphNode(text)},
           QSize(500, 1200));
  const auto lineOf = [&w](const Position &p) {
    if (!w.state.getNodeAtPath(p.path())->delta()) return 0;
    const QList<int> starts = w.lineStarts(p.path());
    return int(std::upper_bound(starts.begin(), starts.end(), p.offset()) - starts.begin()) - 1;
  };
  w.caretAt({0}, 2);
  QStringList visits;
  for (int i = 0; i < 40; ++i) {
    const Position before = w.caret();
    w.press(Qt::Key_Down);
    const Position after = w.caret();
    if (after == before) break;
    visits << QStringLiteral("%1:%2").arg(after.path().first()).arg(lineOf(after));
    const bool nextLine = after.path() == before.path() && lineOf(after) == lineOf(before) + 1;
    const bool nextBlock = after.path().first() == before.path().first() + 1 && lineOf(after) == 0;
    // On the last line of the document the caret goes to the end of the text.
    const bool toEnd = after == Position({7}, w.length({7})) && lineOf(after) == lineOf(before);
    EXPECT_TRUE(nextLine || nextBlock || toEnd) << visits.join(QLatin1Char(' ')).toStdString();
  }
  EXPECT_EQ(w.caret(), Position({7}, w.length({7})));
}

QList<NodePtr> manyBlocks(int count) {
  QList<NodePtr> blocks;
  for (int i = 0; i < count; ++i) blocks << paragraphNode(QStringLiteral("Block ") + QString::number(i));
  return blocks;
}

TEST(CursorMovementLayout, pageKeysScrollByOneViewportAndLeaveTheCaret) {
  Window w(manyBlocks(200));
  w.caretAt({0}, 0);
  const double page = w.editor->viewport()->height();

  // At the top Page Up has nothing to do: the key is not taken.
  EXPECT_EQ(pageUpCommand()->execute(w.state), KeyEventResult::ignored);

  w.press(Qt::Key_PageDown);
  w.settle();
  EXPECT_NEAR(w.controller.scrollOffset(), page, 1.0);
  w.press(Qt::Key_PageDown);
  w.settle();
  EXPECT_NEAR(w.controller.scrollOffset(), 2 * page, 1.0);
  w.press(Qt::Key_PageUp);
  w.settle();
  EXPECT_NEAR(w.controller.scrollOffset(), page, 1.0);
  EXPECT_EQ(w.caret(), Position({0}, 0));

  // Ctrl+Home scrolls back to the top without moving the caret.
  w.press(Qt::Key_Home, Qt::ControlModifier);
  w.settle();
  EXPECT_NEAR(w.controller.scrollOffset(), 0.0, 1.0);
  EXPECT_EQ(w.caret(), Position({0}, 0));
}

TEST(CursorMovementLayout, arrowDownFollowsTheCaretOffScreen) {
  Window w(manyBlocks(100), QSize(500, 200));
  w.caretAt({0}, 3);
  for (int i = 0; i < 40; ++i) {
    w.press(Qt::Key_Down);
    w.settle();
  }
  EXPECT_EQ(w.caret().path(), Path({40}));
  const QRectF caret = w.caretRect(w.caret());
  // The scroll follows the caret's middle into the viewport.
  EXPECT_GE(caret.center().y(), 0);
  EXPECT_LE(caret.center().y(), w.editor->viewport()->height());
  w.editor->grab().save(testOutputPath(QStringLiteral("cursor_movement_after_40_downs.png")));
}

TEST(CursorMovementLists, upAndDownListsKeepTheirOrder) {
  EXPECT_EQ(arrowUpKeys(), (CommandShortcutEvents{moveCursorUpCommand(), moveCursorTopSelectCommand(),
                                                  moveCursorTopCommand(), moveCursorUpSelectCommand()}));
  EXPECT_EQ(arrowDownKeys(), (CommandShortcutEvents{moveCursorDownCommand(), moveCursorBottomSelectCommand(),
                                                    moveCursorBottomCommand(), moveCursorDownSelectCommand()}));
  const CommandShortcutEvents &standard = standardCommandShortcutEvents();
  const auto at = [&standard](const CommandShortcutEventPtr &event) { return standard.indexOf(event); };
  EXPECT_EQ(at(moveCursorUpCommand()), at(moveCursorRightWordSelectCommand()) + 1);
  EXPECT_EQ(at(homeCommand()), at(moveCursorDownSelectCommand()) + 1);
  EXPECT_EQ(at(endCommand()), at(homeCommand()) + 1);
  EXPECT_EQ(at(pageUpCommand()), at(pageDownCommand()) - 1);
  EXPECT_GT(at(pageUpCommand()), at(homeCommand()));
}

}  // namespace

// However far the view was scrolled away from the caret (wheel, scroll bar, a jump), a key that
// moves the caret ends with the caret inside the viewport, and the scrolling keys reach the edge of
// the document.
TEST(CursorMovementLayout, keysReachTheirTargetFromAViewScrolledElsewhere) {
  struct Case {
    const char *name;
    int caretBlock;
    int viewBlock;
    int key;
    Qt::KeyboardModifiers modifiers;
    int caretBlockAfter;   // -1: the key only scrolls
    int visibleBlockAfter; // a block that must then be on screen
  };
  const Case cases[] = {
      {"ctrl+home", 199, 150, Qt::Key_Home, Qt::ControlModifier, -1, 0},
      {"ctrl+home far away", 199, 100, Qt::Key_Home, Qt::ControlModifier, -1, 0},
      {"ctrl+end", 0, 50, Qt::Key_End, Qt::ControlModifier, -1, 199},
      {"page up after a jump", 0, 100, Qt::Key_PageUp, Qt::NoModifier, -1, 92},
      {"ctrl+down", 0, 120, Qt::Key_Down, Qt::ControlModifier, 199, 199},
      {"ctrl+up", 199, 10, Qt::Key_Up, Qt::ControlModifier, 0, 0},
      {"ctrl+shift+down", 0, 120, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, 199, 199},
      {"ctrl+shift+up", 199, 10, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, 0, 0},
      {"arrow right", 100, 10, Qt::Key_Right, Qt::NoModifier, 100, 100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Window w(manyBlocks(200), QSize(500, 300));
    w.caretAt({c.caretBlock}, 0);
    w.settle();
    w.controller.itemScrollController.jumpTo(c.viewBlock, 0);
    w.frame();
    w.press(c.key, c.modifiers);
    w.settle();
    const auto [first, last] = w.controller.visibleRange();
    EXPECT_LE(first, c.visibleBlockAfter);
    EXPECT_GE(last, c.visibleBlockAfter);
    if (c.caretBlockAfter < 0) continue;
    EXPECT_EQ(w.caret().path(), Path({c.caretBlockAfter}));
    const QRectF caret = w.caretRect(w.caret());
    EXPECT_FALSE(caret.isNull());
    EXPECT_GE(caret.top(), 0);
    EXPECT_LE(caret.bottom(), w.editor->viewport()->height());
  }
}
