/*
 * Runs the table actions on small tables held in a live editor state and checks the resulting
 * document, its stored row and column counts, its transactions and its undo history. A test builds
 * a table node, puts it into an editor fixture, calls an action on that same node and then reads
 * the node or the whole document as text. The node handed to the fixture is the one the document
 * holds, so edits show through both. Text snapshots taken before an action serve as the reference
 * for undo and for actions that must be refused. Cells are children in column order, so in a table
 * with R rows the cell (c, r) is child c * R + r.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/table/table_action.h"
#include "engine/editor/block_component/table/table_block_validation.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor_state/editor_state.h"
#include "tests/engine/editor/block_component/table/log_capture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

namespace {

// cols x rows cells with texts "c<col>r<row>", stored column by column, sizes of their own.
NodePtr table(int cols, int rows) {
  QList<QStringList> columns;
  for (int c = 0; c < cols; ++c) {
    QStringList column;
    for (int r = 0; r < rows; ++r) column.append(QStringLiteral("c%1r%2").arg(c).arg(r));
    columns.append(column);
  }
  NodePtr node = TableNode::fromList(columns).node;
  for (const NodePtr &cell : node->children()) {
    // The position comes from the cell's own attributes, not from its child index. Each column
    // gets its own width and each row its own height: cell (1,1) gets width 110 and height 31.5. A
    // test can then tell from the number which column or row a new cell copied its size from.
    const int c = cell->attributes()["colPosition"].get<int>();
    const int r = cell->attributes()["rowPosition"].get<int>();
    cell->updateAttributes(Json{{"width", 100 + 10 * c}, {"height", 30.5 + r}});
  }
  // This is a fixed value, not a sum of the cell heights above, so it is the same for every table
  // size built here.
  node->updateAttributes(Json{{"colsHeight", 100.5}});
  return node;
}

// The state receives the address of the clock, so the clock must be declared first: it is then
// built before the state and destroyed after it. The signal handler captures this object's address
// too, so a fixture has to stay where it was constructed.
struct TableActionEditor {
  FakeClock clock;
  EditorState state;
  int transactions = 0;

  explicit TableActionEditor(QList<NodePtr> blocks) : state(Document(pageNode(blocks)), &clock) {
    // The caret sits at offset 1 of the first block, which gives tests a known selection to
    // compare with after an action.
    state.setSelection(Selection::single({0}, 1));
    QObject::connect(&state, &EditorState::transactionStream, [this](const TransactionEvent &e) {
      // Events carry a time, and counting just the "after" ones keeps a transaction that is also
      // announced at another time from being counted twice.
      if (e.time == TransactionTime::after) ++transactions;
    });
  }
  NodePtr at(const Path &path) const { return state.getNodeAtPath(path); }
  std::string json() const { return state.document().toJsonText(); }
};

// Each child in child order as "(col,row)text", with " col=.."/" row=.." for colours.
QString layout(const NodePtr &table) {
  QStringList out;
  for (const NodePtr &cell : table->children()) {
    const Json &a = cell->attributes();
    QString text;
    for (const NodePtr &content : cell->children()) {
      // Content without a delta prints as "?", so it can't be mistaken for an empty paragraph.
      text += content->delta() ? content->delta()->toPlainText() : QStringLiteral("?");
      text += QLatin1Char('|');
    }
    // Each content is followed by a bar and the last bar is cut off, so contents "a" and "b" print
    // as "a|b". One empty paragraph prints as nothing, and so does a cell with no children, where
    // there is nothing to cut.
    text.chop(1);
    QString entry = QStringLiteral("(%1,%2)%3").arg(a["colPosition"].get<int>()).arg(a["rowPosition"].get<int>()).arg(text);
    // The colour is printed whenever the key is present, even with an empty value, so a removed
    // colour and a blank one give different texts.
    if (a.contains("colBackgroundColor")) entry += QStringLiteral(" col=") + fromStd(a["colBackgroundColor"].get<std::string>());
    if (a.contains("rowBackgroundColor")) entry += QStringLiteral(" row=") + fromStd(a["rowBackgroundColor"].get<std::string>());
    out.append(entry);
  }
  return out.join(QLatin1Char(' '));
}

// These are the counts stored on the table node, not counts of its children, so they need a check
// of their own beside the layout.
QString sizes(const NodePtr &table) {
  return QStringLiteral("%1x%2").arg(table->attributes()["colsLen"].get<int>()).arg(table->attributes()["rowsLen"].get<int>());
}

using Action = std::function<void(const NodePtr &, EditorState &)>;

}  // namespace

TEST(TableActions, EveryActionIsOneTransactionThatOneUndoTakesBack) {
  const TableDirection row = TableDirection::row, col = TableDirection::col;
  struct Case {
    const char *name;
    Action action;
  };
  // The returned action runs long after this call has ended, so position and direction are
  // captured by value.
  auto add = [](int p, TableDirection d) -> Action { return [=](const NodePtr &t, EditorState &s) { TableActions::add(t, p, s, d); }; };
  auto del = [](int p, TableDirection d) -> Action { return [=](const NodePtr &t, EditorState &s) { TableActions::delete_(t, p, s, d); }; };
  auto dup = [](int p, TableDirection d) -> Action { return [=](const NodePtr &t, EditorState &s) { TableActions::duplicate(t, p, s, d); }; };
  auto clr = [](int p, TableDirection d) -> Action { return [=](const NodePtr &t, EditorState &s) { TableActions::clear(t, p, s, d); }; };
  auto paint = [](int p, std::optional<QString> colour, TableDirection d) -> Action {
    return [=](const NodePtr &t, EditorState &s) { TableActions::setBgColor(t, p, s, colour, d); };
  };
  // In a 3 x 3 table the adds also take position 3, one past the last index, which appends. The
  // other actions name an existing row or column, 0 to 2.
  const Case cases[] = {
      {"add row 0", add(0, row)},       {"add row 1", add(1, row)},         {"add row 3", add(3, row)},
      {"add col 0", add(0, col)},       {"add col 2", add(2, col)},         {"add col 3", add(3, col)},
      {"delete row 0", del(0, row)},    {"delete row 2", del(2, row)},      {"delete col 1", del(1, col)},
      {"duplicate row 0", dup(0, row)}, {"duplicate row 2", dup(2, row)},   {"duplicate col 1", dup(1, col)},
      {"clear row 1", clr(1, row)},     {"clear col 2", clr(2, col)},
      {"colour row 1", paint(1, QStringLiteral("0x4dffeb3b"), row)},
      {"colour col 0", paint(0, QStringLiteral("rgb(1, 2, 3)"), col)},
      {"uncolour col 1", paint(1, std::nullopt, col)},
  };
  for (const Case &c : cases) {
    // Actions change the node in place, so each case needs a fresh table.
    NodePtr t = table(3, 3);
    for (const NodePtr &cell : t->children()) {
      // Column 1 starts out coloured because the "uncolour col 1" case needs a colour to remove;
      // otherwise the document would not change and the first expectation would fail.
      if (cell->attributes()["colPosition"] == 1) cell->updateAttributes(Json{{"colBackgroundColor", "0xff00ff00"}});
    }
    // With a paragraph on either side the table is at path {1}, and the caret in the first
    // paragraph is outside everything the actions touch.
    TableActionEditor editor({paragraphNode(QStringLiteral("before")), t, paragraphNode(QStringLiteral("after"))});
    const std::string original = editor.json();

    c.action(t, editor.state);
    // Without this check, an action that did nothing would still satisfy the comparison after
    // undo.
    EXPECT_NE(editor.json(), original) << c.name;
    EXPECT_EQ(editor.transactions, 1) << c.name;
    EXPECT_EQ(editor.state.undoManager().undoCount(), 1) << c.name;
    EXPECT_TRUE(validateTableBlockNode(*editor.at({1}))) << c.name;
    // The stored counts must agree with the real children: adding a row to 3 x 3 gives 3 * 4 = 12
    // cells, deleting one gives 3 * 2 = 6.
    EXPECT_EQ(TableNode(editor.at({1})).colsLen() * TableNode(editor.at({1})).rowsLen(),
              int(editor.at({1})->childCount())) << c.name;
    EXPECT_EQ(editor.state.selection(), Selection::single({0}, 1)) << c.name;

    editor.state.undoManager().undo();
    EXPECT_EQ(editor.json(), original) << c.name;
  }
}

TEST(TableActions, AddRowAtTheTopKeepsColumnsAndTheirColours) {
  NodePtr t = table(2, 2);
  // Children 2 and 3 are (1,0) and (1,1), so all of column 1 is coloured, while the row colour is
  // on (1,1) alone. The row colour must move down with its cell to (1,2), and the new cell takes
  // the column's colour only.
  t->children()[2]->updateAttributes(Json{{"colBackgroundColor", "0xff00ff00"}});
  t->children()[3]->updateAttributes(Json{{"colBackgroundColor", "0xff00ff00"}, {"rowBackgroundColor", "0xffff0000"}});
  TableActionEditor editor({t});
  TableActions::add(t, 0, editor.state, TableDirection::row);
  EXPECT_EQ(layout(t), QStringLiteral("(0,0) (0,1)c0r0 (0,2)c0r1 (1,0) col=0xff00ff00 (1,1)c1r0 col=0xff00ff00 "
                                      "(1,2)c1r1 col=0xff00ff00 row=0xffff0000"));
  EXPECT_EQ(sizes(t), QStringLiteral("2x3"));
  // The new top cells carry their columns' widths, so no column changes width.
  EXPECT_EQ(t->children()[0]->attributes()["width"], 100);
  // Every column now has three cells, so child 3 is the new top cell of column 1.
  EXPECT_EQ(t->children()[3]->attributes()["width"], 110);
  // The new row starts at height 40 instead of copying the 30.5 of the row it pushed down.
  EXPECT_EQ(t->children()[3]->attributes()["height"], 40);
  EXPECT_EQ(editor.transactions, 1);
}

TEST(TableActions, AddColumnTakesWidthsAndRowHeights) {
  struct Case {
    int position;
    const char *layout;
    double width;
  };
  const Case cases[] = {
      {2, "(0,0)c0r0 (0,1)c0r1 row=red (1,0)c1r0 (1,1)c1r1 row=red (2,0) (2,1) row=red", 160},  // the table's default
      {0, "(0,0) (0,1) row=red (1,0)c0r0 (1,1)c0r1 row=red (2,0)c1r0 (2,1)c1r1 row=red", 100},  // the former column 0
  };
  for (const Case &c : cases) {
    NodePtr t = table(2, 2);
    // Children 1 and 3 are row 1 of both columns. A new column must pick up this colour in its row
    // 1 cell and leave its row 0 cell plain.
    t->children()[1]->updateAttributes(Json{{"rowBackgroundColor", "red"}});
    t->children()[3]->updateAttributes(Json{{"rowBackgroundColor", "red"}});
    TableActionEditor editor({t});
    TableActions::add(t, c.position, editor.state, TableDirection::col);
    EXPECT_EQ(layout(t), QString::fromLatin1(c.layout));
    // The lookup goes by position, so for an insert at 0 it finds the new cell and not the former
    // column 0, which is column 1 by then.
    const NodePtr added = getCellNode(*t, c.position, 1);
    EXPECT_EQ(added->attributes()["width"].get<double>(), c.width);
    // Row 1 has height 30.5 + 1 = 31.5, and the new cell must match its row wherever the column is
    // inserted.
    EXPECT_EQ(added->attributes()["height"].get<double>(), 31.5);
    EXPECT_EQ(sizes(t), QStringLiteral("3x2"));
  }
}

TEST(TableActions, DeleteAndDuplicateKeepTheColumnOrder) {
  struct Case {
    const char *name;
    std::function<void(const NodePtr &, EditorState &)> action;
    const char *layout;
    const char *size;
  };
  const Case cases[] = {
      {"delete row 0", [](auto t, auto &s) { TableActions::delete_(t, 0, s, TableDirection::row); },
       "(0,0)c0r1 (0,1)c0r2 (1,0)c1r1 (1,1)c1r2", "2x2"},
      {"delete col 0", [](auto t, auto &s) { TableActions::delete_(t, 0, s, TableDirection::col); },
       "(0,0)c1r0 (0,1)c1r1 (0,2)c1r2", "1x3"},
      {"duplicate row 1", [](auto t, auto &s) { TableActions::duplicate(t, 1, s, TableDirection::row); },
       "(0,0)c0r0 (0,1)c0r1 (0,2)c0r1 (0,3)c0r2 (1,0)c1r0 (1,1)c1r1 (1,2)c1r1 (1,3)c1r2", "2x4"},
      {"duplicate col 0", [](auto t, auto &s) { TableActions::duplicate(t, 0, s, TableDirection::col); },
       "(0,0)c0r0 (0,1)c0r1 (0,2)c0r2 (1,0)c0r0 (1,1)c0r1 (1,2)c0r2 (2,0)c1r0 (2,1)c1r1 (2,2)c1r2", "3x3"},
      {"clear row 1", [](auto t, auto &s) { TableActions::clear(t, 1, s, TableDirection::row); },
       "(0,0)c0r0 (0,1)|c0r1 (0,2)c0r2 (1,0)c1r0 (1,1)|c1r1 (1,2)c1r2", "2x3"},
  };
  for (const Case &c : cases) {
    NodePtr t = table(2, 3);
    TableActionEditor editor({t});
    c.action(t, editor.state);
    EXPECT_EQ(layout(t), QString::fromLatin1(c.layout)) << c.name;
    EXPECT_EQ(sizes(t), QString::fromLatin1(c.size)) << c.name;
  }
}

TEST(TableActions, DuplicatedCellsAreNewNodesWithTheSameData) {
  NodePtr t = table(1, 2);
  TableActionEditor editor({t});
  TableActions::duplicate(t, 0, editor.state, TableDirection::row);
  // The copy goes directly below its source, so the children are source, copy and the former row
  // 1.
  const NodePtr source = t->children()[0], copy = t->children()[1];
  EXPECT_NE(source->id(), copy->id());
  // The content must be copied as well: a paragraph shared by both cells would show edits to one
  // in the other.
  EXPECT_NE(source->children()[0], copy->children()[0]);
  // Only the row position differs from the source. Comparing the dumped text also fixes the order
  // of the keys.
  EXPECT_EQ(copy->attributes().dump(), R"({"colPosition":0,"rowPosition":1,"height":30.5,"width":100})");
}

TEST(TableActions, DeletingTheLastRowOrColumnRemovesTheTable) {
  struct Case {
    // When the table is the only block, an empty paragraph takes its place so that the page keeps
    // a child. With another block present, nothing is put in.
    bool alone;
    TableDirection direction;
    const char *document;
  };
  const Case cases[] = {
      {true, TableDirection::row, R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})"},
      {true, TableDirection::col, R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[]}}]}})"},
      {false, TableDirection::row,
       R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"x"}]}}]}})"},
  };
  for (const Case &c : cases) {
    NodePtr t = table(1, 1);
    QList<NodePtr> blocks{t};
    if (!c.alone) blocks.append(paragraphNode(QStringLiteral("x")));
    TableActionEditor editor(blocks);
    const std::string original = editor.json();
    TableActions::delete_(t, 0, editor.state, c.direction);
    EXPECT_EQ(editor.json(), c.document);
    editor.state.undoManager().undo();
    EXPECT_EQ(editor.json(), original);
  }
}

TEST(TableActions, ColourIsWrittenOnEveryCellAndRemovedWithNoColour) {
  NodePtr t = table(2, 2);
  TableActionEditor editor({t});
  TableActions::setBgColor(t, 1, editor.state, QStringLiteral("0x4d9c27b0"), TableDirection::row);
  EXPECT_EQ(layout(t), QStringLiteral("(0,0)c0r0 (0,1)c0r1 row=0x4d9c27b0 (1,0)c1r0 (1,1)c1r1 row=0x4d9c27b0"));
  TableActions::setBgColor(t, 1, editor.state, std::nullopt, TableDirection::row);
  EXPECT_EQ(layout(t), QStringLiteral("(0,0)c0r0 (0,1)c0r1 (1,0)c1r0 (1,1)c1r1"));
  // Searching the whole document for the key shows that it is gone, not left behind with a null or
  // empty value.
  EXPECT_EQ(editor.json().find("rowBackgroundColor"), std::string::npos);
}

// A row add that cannot find a neighbour cell used to insert into some columns and then stop,
// leaving a table that fails validation; now it checks every column before changing anything.
TEST(TableActions, AMalformedTableIsLeftUntouched) {
  struct Case {
    const char *name;
    std::function<void(const NodePtr &, EditorState &)> action;
  };
  const Case cases[] = {
      {"add row 2", [](auto t, auto &s) { TableActions::add(t, 2, s, TableDirection::row); }},
      {"add row 1", [](auto t, auto &s) { TableActions::add(t, 1, s, TableDirection::row); }},
      {"add col 1", [](auto t, auto &s) { TableActions::add(t, 1, s, TableDirection::col); }},
      {"delete row 0", [](auto t, auto &s) { TableActions::delete_(t, 0, s, TableDirection::row); }},
      {"duplicate row 0", [](auto t, auto &s) { TableActions::duplicate(t, 0, s, TableDirection::row); }},
      {"duplicate col 1", [](auto t, auto &s) { TableActions::duplicate(t, 1, s, TableDirection::col); }},
      {"clear row 1", [](auto t, auto &s) { TableActions::clear(t, 1, s, TableDirection::row); }},
      {"colour col 1", [](auto t, auto &s) { TableActions::setBgColor(t, 1, s, QStringLiteral("red"), TableDirection::col); }},
      {"add row 5 (out of range)", [](auto t, auto &s) { TableActions::add(t, 5, s, TableDirection::row); }},
      {"delete col -1 (out of range)", [](auto t, auto &s) { TableActions::delete_(t, -1, s, TableDirection::col); }},
  };
  for (const Case &c : cases) {
    NodePtr t = table(2, 2);
    // The table still has four children and stored counts of 2 x 2, so only a lookup by position
    // reveals the gap. Appending a row, for example, finds its neighbour (0,1) in column 0 but
    // none in column 1.
    t->children()[3]->updateAttributes(Json{{"rowPosition", 7}});  // (1,1) is missing
    TableActionEditor editor({t});
    const std::string original = editor.json();
    // Capturing starts after the table and editor are set up, so only messages from the action are
    // counted.
    EditorLogCapture log;
    c.action(t, editor.state);
    EXPECT_EQ(editor.json(), original) << c.name;
    EXPECT_EQ(editor.transactions, 0) << c.name;
    // A refusal logs one message in total, however many cells the action would have touched.
    EXPECT_EQ(log.take().size(), 1) << c.name;
  }
  NodePtr t = table(2, 2);
  t->children()[3]->updateAttributes(Json{{"rowPosition", 7}});
  TableActionEditor editor({t});
  EditorLogCapture log;
  TableActions::add(t, 1, editor.state, TableDirection::row);
  EXPECT_EQ(log.take(), QStringList{QStringLiteral("unable to insert row")});
}

TEST(TableActions, ReadOnlyEditorsAreNotChanged) {
  NodePtr t = table(2, 2);
  TableActionEditor editor({t});
  editor.state.setEditable(false);
  const std::string original = editor.json();
  TableActions::add(t, 1, editor.state, TableDirection::row);
  TableActions::delete_(t, 1, editor.state, TableDirection::col);
  // One comparison covers both calls, because they can't cancel out: one would add a row, the
  // other remove a column.
  EXPECT_EQ(editor.json(), original);
}
