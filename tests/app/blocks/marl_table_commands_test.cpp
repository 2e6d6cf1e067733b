/*
 * Runs the table's menu commands, tab navigation, cell splitting and table insertion against an
 * editor and checks the resulting nodes and caret. Most tests start from one 3 x 3 sample that has
 * a cell spanning two columns and a cell spanning two rows. The sample's table is block 1 of the
 * page and stores its cells row by row, so cell (row, col) is child row * 3 + col; path {1, 4, 0}
 * is the first paragraph of (1,1). Menu items are looked up by their English names, so the tests
 * depend on those texts.
 */
#include <gtest/gtest.h>

#include "app/blocks/marl_table_commands.h"
#include "app/table/marl_table_model.h"
#include "app/l10n/app_localizations.h"
#include "tests/app/blocks/app_block_editor.h"

namespace marl_table_commands_test_cases {

Json paragraph(const char *text) { return Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", text}}})}}}}; }

// A cell at (row, col) with spans and paragraphs (covered when `texts` is none).
Json cell(int row, int col, std::optional<QStringList> texts, int rowSpan = 1, int colSpan = 1) {
  // A span of 1 is left out of the data. Missing texts mark the cell as covered and give it no
  // children, while an empty list would give an ordinary cell without paragraphs.
  Json data = Json::object();
  data["row"] = row;
  data["col"] = col;
  if (rowSpan != 1) data["rowSpan"] = rowSpan;
  if (colSpan != 1) data["colSpan"] = colSpan;
  if (!texts) data["covered"] = true;
  Json children = Json::array();
  for (const QString &t : texts.value_or(QStringList{})) children.push_back(paragraph(t.toUtf8().constData()));
  return Json{{"type", "marl_table_cell"}, {"data", data}, {"children", children}};
}

Json tableJson(int rows, int cols, const Json &cells) {
  Json widths = Json::array();
  for (int i = 0; i < cols; ++i) widths.push_back(140.0);
  return Json{{"type", "marl_table"}, {"data", {{"rowsLen", rows}, {"colsLen", cols}, {"colWidths", widths}}}, {"children", cells}};
}

// 3 x 3: (0,0) spans two columns with "a" and "b", (1,0) "c" spans two rows, the rest one letter each.
Json sample() {
  // The covered cells (0,1) and (2,0) are stored too, so the table has nine children and the row *
  // 3 + col rule holds for them as well.
  return pageWith(Json::array(
      {paragraph("voor"),
       tableJson(3, 3,
                 Json::array({cell(0, 0, QStringList{"a", "b"}, 1, 2), cell(0, 1, std::nullopt), cell(0, 2, QStringList{"d"}),
                              cell(1, 0, QStringList{"c"}, 2, 1), cell(1, 1, QStringList{"e"}), cell(1, 2, QStringList{"f"}),
                              cell(2, 0, std::nullopt), cell(2, 1, QStringList{"g"}), cell(2, 2, QStringList{"h"})})),
       paragraph("na")}));
}

const AppLocalizations &english() {
  // Both objects are static, so the scope is built once and the returned reference stays usable
  // after the call.
  static QObject holder;
  static LocalizationScope *scope = new LocalizationScope(LocaleId(QStringLiteral("en")), &holder);
  return scope->localizations();
}

QStringList shownItems(EditorState &state) {
  QStringList names;
  // An item without a condition counts as shown; the others are asked about the current selection.
  for (const ContextMenuItem &item : marlTableMenuItems(english))
    if (!item.isApplicable || item.isApplicable(state)) names << item.name();
  return names;
}

ContextMenuItem itemNamed(const QString &name) {
  for (const ContextMenuItem &item : marlTableMenuItems(english))
    if (item.name() == name) return item;
  // A name that matches nothing gives an empty item, so a misspelt name surfaces at the caller.
  return {};
}

TEST(MarlTableCommands, MenuShowsOnlyWhatApplies) {
  AppBlockEditor e(sample());
  e.caret({0}, 1);
  EXPECT_TRUE(shownItems(e.state).isEmpty());
  e.caret({1, 2, 0}, 0);  // (0,2): the last column, one row
  // The exact list matters: (0,2) has no column to its right and spans one column and one row, so
  // "Merge with right" and "Split cell (at cursor)" must be absent.
  EXPECT_EQ(shownItems(e.state), (QStringList{"Insert row above", "Insert row below", "Delete row", "Insert column left",
                                              "Insert column right", "Delete column", "Merge with below", "Cell colour…"}));
  e.caret({1, 0, 1}, 0);  // (0,0) spanning two columns
  EXPECT_TRUE(shownItems(e.state).contains("Split cell (at cursor)"));
  // The cell covers columns 0 and 1, which leaves column 2 to merge with.
  EXPECT_TRUE(shownItems(e.state).contains("Merge with right"));
  e.caret({1, 3, 0}, 0);  // (1,0) spans to the last row
  EXPECT_FALSE(shownItems(e.state).contains("Merge with below"));
  EXPECT_TRUE(shownItems(e.state).contains("Merge with right"));
}

TEST(MarlTableCommands, EachCommandIsOneUndoableStep) {
  const QStringList names = {"Insert row above", "Insert row below", "Delete row", "Insert column left", "Insert column right",
                             "Delete column", "Merge with right", "Merge with below", "Split cell (at cursor)"};
  for (const QString &name : names) {
    // A fresh editor per command keeps the comparison with the starting document independent of
    // the commands before it.
    AppBlockEditor e(sample());
    // (1,1) "e" for most; the spanning (0,0) for the split.
    e.caret(name.startsWith("Split") ? Path{1, 0, 1} : Path{1, 4, 0}, 1);
    const std::string before = e.json();
    itemNamed(name).onPressed(e.state);
    e.frame();
    EXPECT_NE(e.json(), before) << name.toStdString();
    e.state.undoManager().undo();
    e.frame();
    EXPECT_EQ(e.json(), before) << name.toStdString();
  }
}

TEST(MarlTableCommands, InsertRowBelowASpanningCellGoesBelowItsLastRow) {
  AppBlockEditor e(sample());
  e.caret({1, 3, 0}, 0);  // (1,0) spanning rows 1 and 2
  // The cell starts in row 1 and spans 2 rows, so the new row gets index 1 + 2 = 3 and its cells
  // are children 9 to 11.
  itemNamed("Insert row below").onPressed(e.state);
  const NodePtr table = e.state.getNodeAtPath({1});
  EXPECT_EQ(marlRowsLen(*table), 4);
  // Row 3 is new: three plain, empty cells.
  for (int i = 9; i < 12; ++i) {
    EXPECT_EQ(marlAttrInt(*table->children()[i], "row", -1), 3);
    EXPECT_TRUE(table->children()[i]->children()[0]->delta()->isEmpty());
  }
}

TEST(MarlTableCommands, SplitAtTheCaretMovesTheRestToTheRight) {
  AppBlockEditor e(sample());
  e.caret({1, 0, 1}, 0);
  e.state.undoManager();
  // The caret inside "b" after nothing: "b" moves entirely; with "ab" text check the cut.
  Transaction t = e.state.transaction();
  t.insertText(e.state.getNodeAtPath({1, 0, 1}), 1, QStringLiteral("XY"));
  e.state.apply(std::move(t));
  e.caret({1, 0, 1}, 2);  // "bXY" with the caret after "bX"
  splitMarlCellAtCursor(e.state);
  const NodePtr table = e.state.getNodeAtPath({1});
  const NodePtr left = table->children()[0], right = table->children()[1];
  // The left cell keeps "a" and "bX"; what follows the caret opens the right cell, which is then
  // no longer covered.
  EXPECT_EQ(left->childCount(), 2);
  EXPECT_EQ(left->children()[1]->delta()->toPlainText(), QStringLiteral("bX"));
  EXPECT_EQ(right->children()[0]->delta()->toPlainText(), QStringLiteral("Y"));
  EXPECT_FALSE(right->attributes().contains("covered"));
}

TEST(MarlTableCommands, SplitOfARangeKeepsAllContentLeft) {
  AppBlockEditor e(sample());
  // The range runs from the start of "a" to the end of "b", so there is no single caret to cut at,
  // and the right cell gets an empty paragraph.
  e.state.updateSelectionWithReason(Selection(Position({1, 0, 0}, 0), Position({1, 0, 1}, 1)), SelectionUpdateReason::uiEvent);
  splitMarlCellAtCursor(e.state);
  const NodePtr table = e.state.getNodeAtPath({1});
  EXPECT_EQ(table->children()[0]->childCount(), 2);
  EXPECT_TRUE(table->children()[1]->children()[0]->delta()->isEmpty());
}

TEST(MarlTableCommands, TabAndShiftTabVisitAnchorsInReadingOrder) {
  AppBlockEditor e(sample());
  e.caret({1, 0, 1}, 0);  // (0,0): its right neighbour is covered
  e.press(Qt::Key_Tab);
  EXPECT_EQ(e.state.selection(), Selection::collapsed(Position({1, 2, 0}, 0)));  // (0,2) "d"
  e.press(Qt::Key_Backtab, Qt::ShiftModifier);
  // The end of the first block of the previous cell, though that cell has two blocks.
  EXPECT_EQ(e.state.selection(), Selection::collapsed(Position({1, 0, 0}, 1)));
  // No anchor comes before (0,0), so the caret stays where it is. Tab in the last cell below
  // behaves the same way and adds no row.
  e.press(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(e.state.selection(), Selection::collapsed(Position({1, 0, 0}, 1)));
  e.caret({1, 8, 0}, 0);  // (2,2): the last cell
  e.press(Qt::Key_Tab);
  EXPECT_EQ(e.state.selection(), Selection::collapsed(Position({1, 8, 0}, 0)));
  e.caret({0}, 0);
  EXPECT_FALSE(marlTableTabNavigate(e.state, true));
}

TEST(MarlTableCommands, EnterMakesANewBlockInTheSameCell) {
  AppBlockEditor e(sample());
  e.caret({1, 4, 0}, 1);  // after "e"
  e.press(Qt::Key_Return);
  const NodePtr cellNode = e.state.getNodeAtPath({1, 4});
  EXPECT_EQ(cellNode->childCount(), 2);
  EXPECT_EQ(e.state.selection(), Selection::collapsed(Position({1, 4, 1}, 0)));
  // The table still has nine cells: the new paragraph went into the cell and not beside it.
  EXPECT_EQ(e.state.getNodeAtPath({1})->childCount(), 9);
}

TEST(MarlTableCommands, DeletingTheRowOrColumnOfTheCaretKeepsItInTheTable) {
  for (const char *name : {"Delete row", "Delete column"}) {
    AppBlockEditor e(sample());
    // Cell (2,2) disappears with either its row or its column, so the caret's old path cannot
    // simply be kept.
    e.caret({1, 8, 0}, 1);  // (2,2) "h"
    itemNamed(QString::fromUtf8(name)).onPressed(e.state);
    e.frame();
    const Position caret = e.state.selection()->start();
    // The selection must name a block that exists after the deletion, at its start and directly
    // inside a cell.
    const NodePtr block = e.state.getNodeAtPath(caret.path());
    ASSERT_NE(block, nullptr) << name;
    EXPECT_EQ(block->parent()->type(), QStringLiteral("marl_table_cell")) << name;
    EXPECT_EQ(caret.offset(), 0);
  }
}

TEST(MarlTableCommands, InsertingATable) {
  const Json doc = pageWith(Json::array(
      {Json{{"type", "paragraph"}, {"data", {{"delta", Json::array()}}}}, paragraph("tekst"),
       Json{{"type", "heading"}, {"data", {{"level", 1}, {"delta", Json::array()}}}}}));
  AppBlockEditor e(doc);
  e.caret({0}, 0);
  insertMarlTableAfterSelection(e.state);
  EXPECT_EQ(e.state.getNodeAtPath({0})->type(), QStringLiteral("marl_table"));
  // The table took the place of the empty paragraph, so the page still has three blocks. The later
  // steps build on this result.
  EXPECT_EQ(e.state.document().root()->childCount(), 3);
  EXPECT_EQ(e.state.selection(), Selection::collapsed(Position({0, 0, 0}, 0)));
  e.caret({1}, 2);
  insertMarlTableAfterSelection(e.state);
  // A paragraph with text stays, and the table comes after it. That pushes the heading from {2} to
  // {3}, where the next step puts the caret.
  EXPECT_EQ(e.state.getNodeAtPath({2})->type(), QStringLiteral("marl_table"));
  e.caret({3}, 0);
  insertMarlTableAfterSelection(e.state);
  // The heading is empty too, yet it is kept: an empty paragraph gives way to a table, an empty
  // heading does not.
  EXPECT_EQ(e.state.getNodeAtPath({3})->type(), QStringLiteral("heading"));
  EXPECT_EQ(e.state.getNodeAtPath({4})->type(), QStringLiteral("marl_table"));
  e.frame();
}

}  // namespace marl_table_commands_test_cases
