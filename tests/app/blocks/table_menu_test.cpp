/*
 * Checks the helpers behind the table menu: reading stored colours, dividing the width over the
 * columns, and finding and colouring the cell that holds the selection. The colour tests work on
 * plain strings and compare the table's reader with the spreadsheet's. The other tests build a
 * document with one table and check the attributes that end up on its nodes.
 */
#include <gtest/gtest.h>

#include "app/table/marl_table_model.h"
#include "app/blocks/marl_table_block.h"
#include "app/blocks/spreadsheet_block.h"
#include "app/blocks/table_menu.h"
#include "engine/editor/block_component/table/table_node.h"
#include "tests/app/blocks/app_block_editor.h"

namespace table_menu_test_cases {

TEST(TableMenu, ReadsStoredColoursAsOpaque) {
  const QColor expected = QColor::fromRgb(0xF5, 0xF5, 0xF5);
  EXPECT_EQ(parseStoredTableColor(QStringLiteral("0xFFF5F5F5")), expected);
  EXPECT_EQ(parseStoredTableColor(QStringLiteral("#F5F5F5")), expected);
  // The alpha digits are read but dropped, so half transparent and opaque give the same colour.
  EXPECT_EQ(parseStoredTableColor(QStringLiteral("0x80F5F5F5")), expected);
  // The three-digit short form is refused here, although QColor itself knows that notation.
  EXPECT_EQ(parseStoredTableColor(QStringLiteral("#FFF")), std::nullopt);
  EXPECT_EQ(parseStoredTableColor(QStringLiteral("zzzzzz")), std::nullopt);
  EXPECT_EQ(parseStoredTableColor(std::nullopt), std::nullopt);
  EXPECT_EQ(toString(TableAct::addBefore), QStringLiteral("_TableAct.addBefore"));
}

// A stored colour is hexadecimal digits and nothing else: a sign, a blank or a line break around
// the digits makes the text no colour, for the table's menu and the spreadsheet's cells alike.
TEST(TableMenu, TextThatIsNotHexadecimalIsNoColour) {
  // Without their prefix these texts have exactly six or eight characters, so a check on length
  // alone would let them through. Each character has to be tested, as number parsing may accept a
  // sign or surrounding blanks.
  for (const char *text : {"+12345", " 12345", "12345 ", "fffff\n", "-00001", "0x+1234567", "#12 456"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseStoredTableColor(QString::fromLatin1(text)), std::nullopt);
    EXPECT_EQ(detail_spreadsheet_block::viewColor(QString::fromLatin1(text)), std::nullopt);
  }
  // These have five characters, one short of six digits, and only the spreadsheet's reader is
  // asked.
  for (const char *text : {"+1234", " 1234", "1234 ", "ffff\n"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(detail_spreadsheet_block::viewColor(QString::fromLatin1(text)), std::nullopt);
  }
  // Unlike the table's reader, this one keeps the alpha: 0x80 stays half transparent.
  EXPECT_EQ(detail_spreadsheet_block::viewColor(QStringLiteral("0x80F5F5F5")), QColor::fromRgba(0x80F5F5F5));
  EXPECT_EQ(detail_spreadsheet_block::viewColor(QStringLiteral("#F5F5F5")), QColor::fromRgb(0xF5, 0xF5, 0xF5));
}

// Each inner list is one column with two rows of "x", so the table has cols * 2 cells.
Json engineTable(int cols) {
  return TableNode::fromList(QList<QStringList>(cols, QStringList{QStringLiteral("x"), QStringLiteral("x")})).node->toJson();
}

TEST(TableMenu, AutomaticColumnWidths) {
  {
    AppBlockEditor e(pageWith(Json::array({marlEmptyTable()->toJson()})));
    const NodePtr table = e.state.getNodeAtPath({0});
    applyAutoColumnWidth(e.state, table);
    const double offered = *marlTableViewportWidth(*table);
    // Three columns have four lines of 1 between and around them. What is left of the offered
    // width is divided by three and rounded down, so the columns never exceed it.
    EXPECT_EQ(marlReadColWidths(*e.state.getNodeAtPath({0}), 3)[0], std::floor((offered - 4) / 3));
  }
  {
    // No view, no recorded width and no editor box: 720 less 42, over 4 columns and 5 lines.
    EditorState state(Document::fromJson(pageWith(Json::array({marlEmptyTable()->toJson()}))));
    const NodePtr table = state.getNodeAtPath({0});
    table->updateAttributes(Json{{"colsLen", 4}});
    // 720 - 42 = 678, less 5 for the lines is 673, and 673 / 4 = 168.25 is rounded down to 168.
    applyAutoColumnWidth(state, table);
    EXPECT_EQ(marlReadColWidths(*table, 4), (QList<double>{168, 168, 168, 168}));
  }
  {
    // Ten columns in a window 300 wide could get at most 30 each, so the 40 expected below is the
    // lower limit and not a share of the width.
    AppBlockEditor e(pageWith(Json::array({engineTable(10)})), QSize(300, 400));
    const NodePtr table = e.state.getNodeAtPath({0});
    // The table's own row measurement is one undo step of its own.
    e.frame();
    // Moving the clock on keeps the width change from joining the undo step before it.
    e.clock.advance(10000);
    const std::string before = e.json();
    applyAutoColumnWidth(e.state, table);
    for (const NodePtr &cell : table->children()) EXPECT_EQ(cell->attributes()["width"], Json(40.0));
    // The width is written on every cell, yet a single undo has to restore them all.
    e.state.undoManager().undo();
    EXPECT_EQ(e.json(), before);
  }
}

TEST(TableMenu, CellColourAndTheCellOfTheSelection) {
  AppBlockEditor e(pageWith(Json::array({engineTable(2)})));
  const NodePtr table = e.state.getNodeAtPath({0});
  const NodePtr first = table->children()[0];
  e.caret(first->children()[0]->path(), 0);
  EXPECT_EQ(cellAtSelection(e.state), first);
  // The selection now runs from the first cell into the second, so no single cell holds it and the
  // colour item is not active.
  e.state.updateSelectionWithReason(Selection(Position(first->children()[0]->path(), 0),
                                              Position(table->children()[1]->children()[0]->path(), 0)),
                                    SelectionUpdateReason::uiEvent);
  EXPECT_EQ(cellAtSelection(e.state), nullptr);
  EXPECT_FALSE(buildTableCellColorItem()->isActive(e.state));
  setTableCellColor(e.state, first, QStringLiteral("0xFF00FF00"));
  EXPECT_EQ(tableCellBackground(*first), QColor(Qt::green));
  // No colour means that the key is removed, not that an empty value is stored.
  setTableCellColor(e.state, first, std::nullopt);
  EXPECT_FALSE(first->attributes().contains("cellBackgroundColor"));
}

}  // namespace table_menu_test_cases
