/*
 * Presses keys on a small page holding a table and checks where the caret goes. The helpers build
 * the page, address a cell's paragraph and make a key event; a test then sets the selection, sends
 * the key through dispatchCommandShortcutEvents with the whole command list, and reads back the
 * result, the selection and the document. The editor state is the only thing shared between these
 * steps, so the selection has to be set before the key is sent. Enter in the last row is the one
 * case here that is expected to change the document.
 */
#include <gtest/gtest.h>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/table/table_commands.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor/editor_component/service/shortcuts/key_event.h"
#include "engine/editor/editor_component/service/shortcuts/shortcut_dispatch.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

namespace {

// A page: "before", a 3 x 3 table (at [1]) and "after". Cell (c, r) is child c * 3 + r.
//        col 0        col 1          col 2
// row 0  start here   longer text    c2r0
// row 1  c0r1         abc            c2r1
// row 2  c0r2         c1r2           c2r2
struct TableCommandsEditor {
  // Declared before state, which keeps its address: members are constructed in this order and
  // destroyed in reverse, so the clock exists for the whole life of the state.
  FakeClock clock;
  EditorState state{Document(pageNode({paragraphNode(QStringLiteral("before")), table(), paragraphNode(QStringLiteral("after"))})),
                    &clock};

  // Each inner list is one column read from top to bottom, so the picture above is this list
  // turned on its side.
  static NodePtr table() {
    return TableNode::fromList({{QStringLiteral("start here"), QStringLiteral("c0r1"), QStringLiteral("c0r2")},
                                {QStringLiteral("longer text"), QStringLiteral("abc"), QStringLiteral("c1r2")},
                                {QStringLiteral("c2r0"), QStringLiteral("c2r1"), QStringLiteral("c2r2")}})
        .node;
  }
};

// Page index 1 is the table, then comes the cell, then the paragraph inside the cell. The factor 3
// is the number of rows, because cells are stored column by column: cell(1, 2) is {1, 5, 0}. A
// table with another row count would need another factor.
Path cell(int col, int row) { return {1, col * 3 + row, 0}; }

// The modifiers go both into the key conversion and into the event itself, so the two agree when a
// shortcut such as shift+tab is matched.
KeyEvent key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  KeyEvent event;
  event.logicalKey = logicalKeyFromQt(qtKey, modifiers);
  event.modifiers = modifiers;
  return event;
}

}  // namespace

// Compares the whole list at once, so a command that is added, dropped, renamed or moved to
// another place fails here.
TEST(TableCommands, ListOrderKeysAndBindings) {
  QStringList got;
  for (const CommandShortcutEventPtr &e : tableCommands()) got << e->key() + QStringLiteral(" = ") + e->command();
  EXPECT_EQ(got, (QStringList{
                     QStringLiteral("Don't add new line in table cell = enter"),
                     QStringLiteral("Move to left cell if its at start of current cell = arrow left"),
                     QStringLiteral("Move to right cell if its at the end of current cell = arrow right"),
                     QStringLiteral("Move to up cell at same offset = arrow up"),
                     QStringLiteral("Move to down cell at same offset = arrow down"),
                     QStringLiteral("Navigate around the cells at same offset = tab"),
                     QStringLiteral("Navigate around the cells at same offset in reverse = shift+tab"),
                     QStringLiteral("Stop at the beginning of the cell = backspace"),
                 }));
  // The first command's description differs from its key, while the last one's repeats it;
  // checking both ends covers the two forms.
  EXPECT_EQ(tableCommands().first()->description(), QStringLiteral("Table: add line break"));
  EXPECT_EQ(tableCommands().last()->description(), QStringLiteral("Stop at the beginning of the cell"));
}

TEST(TableCommands, KeysMoveBetweenCells) {
  using R = KeyEventResult;
  // A key that is handled without moving and a key that is ignored both leave the selection alone,
  // so only the result field tells these cases apart.
  struct Case {
    const char *name;
    KeyEvent key;
    Selection from;
    R result;
    std::optional<Selection> to;  // none: the selection stays
  };
  // Shift+Tab is built from Key_Tab plus the Shift modifier, not from Qt's separate Key_Backtab.
  const KeyEvent tab = key(Qt::Key_Tab), backtab = key(Qt::Key_Tab, Qt::ShiftModifier);
  const KeyEvent left = key(Qt::Key_Left), right = key(Qt::Key_Right), up = key(Qt::Key_Up), down = key(Qt::Key_Down);
  const KeyEvent enter = key(Qt::Key_Return), backspace = key(Qt::Key_Backspace);
  // Tab walks along rows although storage runs along columns: from c2r0 it goes to c0r1, from
  // child 6 to child 1. Up and Down keep the offset but limit it to the target's length, so offset
  // 7 in "longer text" becomes 3 in "abc", while 2 stays 2. Left and Right act only at the edge of
  // the text: offset 4 is the end of "c0r1", and Left from the start of c2r1 lands at 3, the end
  // of "abc".
  const Case cases[] = {
      {"tab wraps to the next row", tab, Selection::single(cell(2, 0), 1), R::handled, Selection::single(cell(0, 1), 0)},
      {"tab in the last cell stays", tab, Selection::single(cell(2, 2), 2), R::handled, std::nullopt},
      {"tab moves right", tab, Selection::single(cell(0, 1), 3), R::handled, Selection::single(cell(1, 1), 0)},
      {"shift+tab in the first cell stays", backtab, Selection::single(cell(0, 0), 0), R::handled, std::nullopt},
      {"shift+tab wraps to the row above", backtab, Selection::single(cell(0, 2), 2), R::handled,
       Selection::single(cell(2, 1), 0)},
      {"right at the end crosses", right, Selection::single(cell(0, 1), 4), R::handled, Selection::single(cell(1, 1), 0)},
      {"right inside the text moves normally", right, Selection::single(cell(0, 1), 2), R::ignored, std::nullopt},
      {"right at the end of the last cell stays", right, Selection::single(cell(2, 2), 4), R::handled, std::nullopt},
      {"left at the start crosses to the end", left, Selection::single(cell(2, 1), 0), R::handled,
       Selection::single(cell(1, 1), 3)},
      {"left inside the text moves normally", left, Selection::single(cell(2, 1), 2), R::ignored, std::nullopt},
      {"left at the start of the first cell stays", left, Selection::single(cell(0, 0), 0), R::handled, std::nullopt},
      {"down keeps the offset within the text", down, Selection::single(cell(1, 0), 7), R::handled,
       Selection::single(cell(1, 1), 3)},
      {"down keeps a shorter offset", down, Selection::single(cell(0, 0), 2), R::handled, Selection::single(cell(0, 1), 2)},
      {"down in the last row stays", down, Selection::single(cell(1, 2), 1), R::handled, std::nullopt},
      {"up in the first row stays", up, Selection::single(cell(2, 0), 1), R::handled, std::nullopt},
      {"up moves to the row above", up, Selection::single(cell(1, 1), 2), R::handled, Selection::single(cell(1, 0), 2)},
      {"enter goes to the cell below", enter, Selection::single(cell(1, 1), 1), R::handled,
       Selection::single(cell(1, 2), 0)},
      {"enter across two cells does nothing", enter, Selection(Position(cell(0, 0), 1), Position(cell(1, 0), 1)),
       R::handled, std::nullopt},
      {"backspace at the start of a cell stops", backspace, Selection::single(cell(1, 1), 0), R::handled, std::nullopt},
      {"backspace inside a cell deletes normally", backspace, Selection::single(cell(1, 1), 1), R::ignored, std::nullopt},
      {"keys outside a table are left alone", tab, Selection::single({0}, 2), R::ignored, std::nullopt},
      {"enter outside a table is left alone", enter, Selection::single({2}, 2), R::ignored, std::nullopt},
  };
  for (const Case &c : cases) {
    // A new editor for each case keeps one case's caret move out of the next.
    TableCommandsEditor editor;
    editor.state.setSelection(c.from);
    const std::string before = editor.state.document().toJsonText();
    EXPECT_EQ(dispatchCommandShortcutEvents(tableCommands(), c.key, editor.state), c.result) << c.name;
    // With no target given, the expected selection falls back to the starting one.
    EXPECT_EQ(editor.state.selection(), c.to.value_or(c.from)) << c.name;
    // Moving between cells must not edit anything; for Enter this also shows that no line was
    // split or added.
    EXPECT_EQ(editor.state.document().toJsonText(), before) << c.name;
  }
}

// There is no cell below c0r2, so Enter adds an empty paragraph right after the table and puts the
// caret in it. The new block takes index 2 and pushes "after" to index 3.
TEST(TableCommands, EnterInTheLastRowLeavesTheTable) {
  TableCommandsEditor editor;
  editor.state.setSelection(Selection::single(cell(0, 2), 2));
  EXPECT_EQ(dispatchCommandShortcutEvents(tableCommands(), key(Qt::Key_Return), editor.state), KeyEventResult::handled);
  EXPECT_EQ(editor.state.selection(), Selection::single({2}, 0));
  EXPECT_EQ(editor.state.getNodeAtPath({2})->toJson().dump(), R"({"type":"paragraph","data":{"delta":[]}})");
  EXPECT_EQ(editor.state.getNodeAtPath({3})->delta()->toPlainText(), QStringLiteral("after"));
  // The caret stood at offset 2 inside the text, so an unchanged "c0r2" shows that Enter did not
  // split the cell.
  EXPECT_EQ(editor.state.getNodeAtPath(cell(0, 2))->delta()->toPlainText(), QStringLiteral("c0r2"));
}

// Another block kind whose type mentions tables gets only Enter's consumption.
TEST(TableCommands, OtherTableKindsOnlyConsumeEnter) {
  FakeClock clock;
  // The type begins with "table" but the block holds a paragraph directly, without a cell in
  // between, so the caret path has two steps where a real cell's has three.
  NodePtr box = Node::create(QStringLiteral("table_of_contents"), Json::object(), {paragraphNode(QStringLiteral("x"))});
  EditorState state(Document(pageNode({box})), &clock);
  state.setSelection(Selection::single({0, 0}, 0));
  EXPECT_EQ(dispatchCommandShortcutEvents(tableCommands(), key(Qt::Key_Return), state), KeyEventResult::handled);
  EXPECT_EQ(dispatchCommandShortcutEvents(tableCommands(), key(Qt::Key_Tab), state), KeyEventResult::ignored);
  // Offset 0 is where Backspace would be stopped in a real cell, so being ignored here shows that
  // the start of the text alone is not enough.
  EXPECT_EQ(dispatchCommandShortcutEvents(tableCommands(), key(Qt::Key_Backspace), state), KeyEventResult::ignored);
}
