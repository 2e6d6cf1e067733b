/*
 * Drives a spreadsheet block inside a whole editor with simulated mouse and key input, then
 * compares what the view shows with what the document stores. Clicks go to the editor's viewport,
 * while keys go to the widget that has focus, so the tests also cover the handover between cell
 * field, grid and editor. After an input a frame is run before the results are read. Stored values
 * are read from the node's attributes, computed ones from the view.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app/blocks/spreadsheet_block.h"
#include "app/blocks/spreadsheet_toolbar.h"
#include "engine/editor/editor_component/service/keyboard/keyboard_service_widget.h"
#include "engine/editor/extensions/node_extensions.h"
#include "tests/app/blocks/app_block_editor.h"

namespace spreadsheet_block_test_cases {

// The order of the two nodes matters: the paragraph is at path {0} and the sheet at {1}, and the
// fixture and the focus test address them by these paths.
Json sheetDocument(const Json &data) {
  return pageWith(Json::array({Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", "boven"}}})}}}},
                               Json{{"type", "spreadsheet"}, {"data", data}}}));
}

// Runs one frame on construction, before a test asks for the view. The view is looked up through
// the node at {1} on each call instead of being kept in a field.
struct SheetEditor : AppBlockEditor {
  explicit SheetEditor(const Json &data) : AppBlockEditor(sheetDocument(data)) { frame(); }
  SpreadsheetBlockView &view() {
    return *dynamic_cast<SpreadsheetBlockView *>(NodeExtensions::context(*state.getNodeAtPath({1}), state));
  }
  // The centre of the cell is mapped out of the view's coordinates and then used as a position in
  // the viewport, so the cell has to lie within the visible part of the editor.
  void click(const CellRef &ref, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF at = view().mapToGlobal(view().cellRect(ref).center());
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, modifiers, at.toPoint());
    frame();
  }
  // Sends a key press without a release. The grid's focus widget stands in when no widget has
  // focus. A key code alone carries no character, so a test that types must pass the text as well.
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {}) {
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : view().gridFocus();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
    frame();
  }
  // Returns a copy of the stored cells, so a test has to call it again after each edit.
  Json cells() { return state.getNodeAtPath({1})->attributes()["cells"]; }
};

const char *kData = R"~({"rows": 3, "cols": 3, "cells": {"A1": {"raw": "1"}, "A2": {"raw": "2"}, "A3": {"raw": "=SUM(A1:A2)"},
  "B1": {"raw": "5", "fmt": {"bold": true}}, "C1": {"raw": "x"}}})~";

// A CellRef is row then column, both from zero, so {2, 0} is A3. The formula there first gives 1 +
// 2 = 3.
TEST(SpreadsheetBlock, TapSelectsThenEditsAndEnterStores) {
  SheetEditor e(Json::parse(kData));
  EXPECT_EQ(formatValue(e.view().values().value("A3")), QStringLiteral("3"));
  e.click({2, 0});
  EXPECT_EQ(e.view().selection().focus, (CellRef{2, 0}));
  EXPECT_FALSE(e.view().editingKey());
  // The second tap on a cell that is already selected opens its field, which holds the formula and
  // not the computed 3.
  e.click({2, 0});
  ASSERT_EQ(e.view().editingKey(), QStringLiteral("A3"));
  EXPECT_EQ(e.view().cellEditor()->text(), QStringLiteral("=SUM(A1:A2)"));
  // With all text selected the typed formula replaces the old one instead of being added to it. A1
  // is 1, so the new result is 10.
  e.view().cellEditor()->selectAll();
  QTest::keyClicks(e.view().cellEditor(), QStringLiteral("=A1*10"));
  QTest::keyClick(e.view().cellEditor(), Qt::Key_Return);
  e.frame();
  EXPECT_FALSE(e.view().editingKey());
  EXPECT_EQ(e.cells()["A3"]["raw"], "=A1*10");
  EXPECT_EQ(formatValue(e.view().values().value("A3")), QStringLiteral("10"));
  EXPECT_TRUE(e.view().gridFocus()->hasFocus());
  // One undo takes the edit back.
  e.state.undoManager().undo();
  EXPECT_EQ(e.cells()["A3"]["raw"], "=SUM(A1:A2)");
}

TEST(SpreadsheetBlock, TypingReplacesAndATapOutsideStores) {
  SheetEditor e(Json::parse(kData));
  e.click({0, 2});
  // A character typed on a selected cell opens the field with that character in place of the
  // stored "x". The next keys go to the field itself and make it "qrs".
  e.key(Qt::Key_Q, Qt::NoModifier, QStringLiteral("q"));
  ASSERT_EQ(e.view().editingKey(), QStringLiteral("C1"));
  EXPECT_EQ(e.view().cellEditor()->text(), QStringLiteral("q"));
  QTest::keyClicks(e.view().cellEditor(), QStringLiteral("rs"));
  // No Return is sent: the tap on B2 has to store the open field and also move the selection.
  e.click({1, 1});
  EXPECT_EQ(e.cells()["C1"]["raw"], "qrs");
  EXPECT_EQ(e.view().selection().focus, (CellRef{1, 1}));
}

// Escape leaves the cell's field as a tap outside does: what was typed is stored, and the grid
// takes the keys again.
TEST(SpreadsheetBlock, EscapeLeavesTheFieldKeepingWhatWasTyped) {
  SheetEditor e(Json::parse(kData));
  e.click({1, 0});
  // F2 keeps the stored text, unlike typing on the cell. The new characters follow the "2" that
  // was there, which gives "2kept".
  e.key(Qt::Key_F2);
  ASSERT_EQ(e.view().editingKey(), QStringLiteral("A2"));
  QTest::keyClicks(e.view().cellEditor(), QStringLiteral("kept"));
  QTest::keyClick(e.view().cellEditor(), Qt::Key_Escape);
  e.frame();
  EXPECT_FALSE(e.view().editingKey());
  EXPECT_EQ(e.cells()["A2"]["raw"], "2kept");
  e.key(Qt::Key_Down);
  EXPECT_EQ(e.view().selection().focus, (CellRef{2, 0})) << "the grid has the keys";
}

TEST(SpreadsheetBlock, GridKeys) {
  SheetEditor e(Json::parse(kData));
  e.click({0, 1});
  // Delete removes only the content. The entry of B1 stays because it still has a format.
  e.key(Qt::Key_Delete);
  EXPECT_EQ(e.cells()["B1"].dump(), R"({"fmt":{"bold":true}})");
  e.key(Qt::Key_Left);
  // The first Left goes from B1 to A1, and the second stays there because column 0 is the edge.
  // Shift with Up at row 0 likewise leaves both anchor and focus in place.
  e.key(Qt::Key_Left);
  e.key(Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ(e.view().selection().focus, (CellRef{0, 0}));
  EXPECT_EQ(e.view().selection().anchor, (CellRef{0, 0}));
  // A1 has no format, so nothing is left to store once its content is gone and the whole entry
  // disappears.
  e.key(Qt::Key_Backspace);
  EXPECT_FALSE(e.cells().contains("A1"));
  e.key(Qt::Key_F2);
  EXPECT_EQ(e.view().editingKey(), QStringLiteral("A1"));
  QTest::keyClick(e.view().cellEditor(), Qt::Key_Escape);
  e.frame();
  EXPECT_FALSE(e.view().editingKey());
  // Control keys pass on untouched.
  const std::string before = e.json();
  // The event carries the text "c" on purpose: without regard for the Control modifier it would
  // count as typing and open the field.
  e.key(Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
  EXPECT_FALSE(e.view().editingKey());
  EXPECT_EQ(e.json(), before);
}

TEST(SpreadsheetBlock, FocusPassesBetweenEditorAndGrid) {
  SheetEditor e(Json::parse(kData));
  // The caret is placed in the paragraph first, so that the tap in the grid has an editor
  // selection to clear.
  e.caret({0}, 2);
  auto *keyboard = dynamic_cast<KeyboardServiceWidgetState *>(e.state.service().keyboardService);
  ASSERT_NE(keyboard, nullptr);
  e.click({0, 0});
  EXPECT_FALSE(e.state.selection());
  EXPECT_FALSE(keyboard->shortcutsEnabled);
  // Arrows move in the grid, not the caret of the note.
  e.key(Qt::Key_Down);
  EXPECT_EQ(e.view().selection().focus, (CellRef{1, 0}));
  // A tap in the paragraph gives the keyboard back to the editor.
  const QPointF inText = NodeExtensions::context(*e.state.getNodeAtPath({0}), e.state)->globalRect().center();
  QTest::mouseClick(e.editor->viewport(), Qt::LeftButton, Qt::NoModifier, inText.toPoint());
  e.frame();
  // Lets events that are still queued after the tap run before the focus state is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(keyboard->shortcutsEnabled);
  EXPECT_TRUE(e.state.selection());
}

TEST(SpreadsheetBlock, ToolbarFormatsTheSelection) {
  SheetEditor e(Json::parse(kData));
  SpreadsheetToolbar *toolbar = e.view().toolbar();
  ASSERT_NE(toolbar, nullptr);
  // Bold needs a selected cell, whereas adding a row concerns the sheet as a whole and is
  // available without a selection.
  EXPECT_FALSE(toolbar->control("Vet")->isEnabled());
  EXPECT_TRUE(toolbar->control("Rij toevoegen")->isEnabled());
  e.click({0, 0});
  // The Shift tap keeps A1 as the anchor and makes B1 the focus, and the focus cell decides which
  // way the bold toggle goes.
  e.click({0, 1}, Qt::ShiftModifier);
  EXPECT_TRUE(toolbar->control("Vet")->isEnabled());
  // The focus cell B1 is bold: both become not bold.
  toolbar->control("Vet")->click();
  EXPECT_FALSE(e.cells()["B1"].contains("fmt"));
  // A1 never had a format, and turning bold off must not leave an empty one or a false flag
  // behind.
  EXPECT_FALSE(e.cells()["A1"].contains("fmt"));
  toolbar->control("Rechts")->click();
  EXPECT_EQ(e.cells()["A1"]["fmt"].dump(), R"({"align":"right"})");
  EXPECT_TRUE(toolbar->control("Rechts")->isChecked());
  toolbar->control("Opmaak wissen")->click();
  EXPECT_FALSE(e.cells()["A1"].contains("fmt"));
  // Removing a column takes the selection back inside the sheet.
  e.click({0, 2});
  toolbar->control("Kolom verwijderen")->click();
  // The sheet goes from 3 columns to 2 and C1 goes with its column. The focus was on column 2 and
  // falls back to 1, the last that remains.
  EXPECT_EQ(e.view().sheet().cols, 2);
  EXPECT_FALSE(e.cells().contains("C1"));
  EXPECT_EQ(e.view().selection().focus, (CellRef{0, 1}));
  toolbar->control("Rij toevoegen")->click();
  EXPECT_EQ(e.view().sheet().rows, 4);
}

TEST(SpreadsheetBlock, HugeStoredSizesShowOnlyWhatIsOnScreen) {
  SheetEditor e(Json::parse(R"({"rows": 100000000, "cols": -5, "cells": {"A1": {"raw": "1"}}})"));
  // A negative column count is replaced by 4.
  EXPECT_EQ(e.view().sheet().cols, 4);
  // The height is bounded by the rows that can be shown, not by the stored count. At 31 for each
  // row, a hundred million rows would be 3.1 billion high.
  EXPECT_LE(e.view().gridRect().height(), 32 + 31.0 * sheetMaxShownRows);
  e.click({0, 0});
  e.key(Qt::Key_Down);
  EXPECT_EQ(e.view().selection().focus, (CellRef{1, 0}));
}

TEST(SpreadsheetBlock, LongTextRunsIntoEmptyNeighbours) {
  SheetEditor e(Json::parse(R"~({"rows": 2, "cols": 3, "cells": {"A1": {"raw": "een lange tekst die doorloopt"},
    "A2": {"raw": "ook lang, maar B2 heeft een achtergrond"}, "B2": {"fmt": {"bg": "0xFFFFEE00"}}, "C2": {"raw": "9"}}})~"));
  // B1 and C1 are empty, so A1 gets three columns: 3 * 92 - 12 = 264. B2 has no text, but its
  // background is enough to stop A2 at one column, 80. C2 has no neighbour to its right.
  EXPECT_EQ(e.view().textWidth({0, 0}), 3 * 92 - 12);
  EXPECT_EQ(e.view().textWidth({1, 0}), 92 - 12);
  EXPECT_EQ(e.view().textWidth({1, 2}), 92 - 12);
}

}  // namespace spreadsheet_block_test_cases
