// The table block's views in a real editor window: builders, hit tests and handle placement,
// typing and moving between cells, measured rows, the handle menu, add buttons and column drags.
#include <gtest/gtest.h>

#include <QPushButton>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/table/table_action_menu.h"
#include "engine/editor/block_component/table/table_block_component.h"
#include "engine/editor/block_component/table/table_cell_block_component.h"
#include "engine/editor/color/color_extension.h"
#include "engine/editor/color/color_picker.h"
#include "engine/history/undo_manager.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "tests/engine/editor/block_component/editor_window.h"
#include "tests/engine/editor/block_component/table/table_test_support.h"

namespace {

// A paragraph, a 2 x 2 table of short texts and a paragraph after it.
Document tableDocument() {
  TableNode table = TableNode::fromList({{QStringLiteral("a1"), QStringLiteral("a2")},
                                         {QStringLiteral("b1"), QStringLiteral("b2")}});
  return Document(pageNode({paragraphNode(QStringLiteral("before")), table.node, paragraphNode(QStringLiteral("after"))}));
}

TableBlockComponentWidget *tableView(EditorWindow &w, const Path &path = {1}) {
  return dynamic_cast<TableBlockComponentWidget *>(w.viewOf(path));
}

// The centre of a grid cell in the editor's global coordinates.
QPointF cellCentre(TableBlockComponentWidget &table, int col, int row) {
  return table.mapToGlobal(table.gridOrigin() + table.grid().cellRect(col, row).center());
}

QList<QPushButton *> overlayButtons(EditorWindow &w) {
  return w.editor->overlay()->findChildren<QPushButton *>();
}

QPushButton *overlayButton(EditorWindow &w, const QString &text) {
  for (QPushButton *button : overlayButtons(w))
    if (button->text() == text) return button;
  return nullptr;
}

}  // namespace

TEST(TableBlockBuilders, acceptWhatValidatesAndLeaveTheRestToTheFallback) {
  TableBlockComponentBuilder table;
  TableCellBlockComponentBuilder cell;
  const NodePtr good = TableNode::fromList({{QStringLiteral("x")}, {QStringLiteral("y")}}).node;
  EXPECT_TRUE(table.validate(*good));
  EXPECT_TRUE(cell.validate(*good->children().first()));

  struct Case {
    const char *name;
    Json json;
  };
  const Case rejected[] = {
      {"no data", Json{{"type", "table"}}},
      {"three children for 2 x 2",
       Json{{"type", "table"},
            {"data", {{"colsLen", 2}, {"rowsLen", 2}}},
            {"children",
             {{{"type", "table/cell"}, {"data", {{"colPosition", 0}, {"rowPosition", 0}}}},
              {{"type", "table/cell"}, {"data", {{"colPosition", 0}, {"rowPosition", 1}}}},
              {{"type", "table/cell"}, {"data", {{"colPosition", 1}, {"rowPosition", 0}}}}}}}},
      {"a cell twice",
       Json{{"type", "table"},
            {"data", {{"colsLen", 1}, {"rowsLen", 2}}},
            {"children",
             {{{"type", "table/cell"}, {"data", {{"colPosition", 0}, {"rowPosition", 0}}}},
              {{"type", "table/cell"}, {"data", {{"colPosition", 0}, {"rowPosition", 0}}}}}}}},
  };
  for (const Case &c : rejected) EXPECT_FALSE(table.validate(*nodeFromJson(c.json))) << c.name;
  EXPECT_FALSE(cell.validate(*nodeFromJson(Json{{"type", "table/cell"}, {"data", {{"colPosition", 0}}}})));
  EXPECT_FALSE(cell.validate(*nodeFromJson(Json{{"type", "table/cell"}})));

  // In an editor, a rejected table is drawn by the fallback, an accepted one by the table view.
  Document document(pageNode({nodeFromJson(rejected[1].json), TableNode::fromList({{QStringLiteral("z")}}).node}));
  EditorWindow w(std::move(document));
  EXPECT_EQ(tableView(w, {0}), nullptr);
  ASSERT_NE(w.viewOf({0}), nullptr);
  ASSERT_NE(tableView(w, {1}), nullptr);
  EXPECT_EQ(standardBlockComponentBuilderMap().entries().size(), 11);
}

TEST(TableBlockView, cellsSitInTheGridAndHandlesFollowThePointer) {
  EditorWindow w(tableDocument());
  TableBlockComponentWidget *table = tableView(w);
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->isMounted());
  ASSERT_EQ(table->grid().colsLen(), 2);

  // Every cell view lies inside its grid cell, and its paragraph inside the cell.
  for (int c = 0; c < 2; ++c)
    for (int r = 0; r < 2; ++r) {
      TableCelBlockWidget *cell = table->cellView(c, r);
      ASSERT_NE(cell, nullptr);
      const QRectF box = QRectF(table->gridOrigin() + table->grid().cellRect(c, r).topLeft(),
                                table->grid().cellRect(c, r).size());
      EXPECT_EQ(cell->offsetInParent(), box.topLeft());
      EXPECT_LE(cell->height(), box.height() + 0.01);
      ASSERT_NE(cell->content(), nullptr);
      EXPECT_EQ(cell->content()->node()->delta()->toPlainText(), QStringLiteral("%1%2").arg(QChar('a' + c)).arg(r + 1));
    }

  // Nothing shows before the pointer comes.
  EXPECT_FALSE(table->shownRowHandle());
  EXPECT_FALSE(table->shownColumnHandle());

  // Over cell (1, 1): the handle of row 1, left of the leading grid line, and of column 1, above it.
  w.hover(cellCentre(*table, 1, 1));
  ASSERT_EQ(table->shownRowHandle(), 1);
  ASSERT_EQ(table->shownColumnHandle(), 1);
  const QRectF rowHandle = table->rowHandleRect(1);
  const double leadingLine = table->gridOrigin().x();
  EXPECT_LT(rowHandle.left(), leadingLine);
  EXPECT_GT(rowHandle.right(), leadingLine);
  const QRectF cell11(table->gridOrigin() + table->grid().cellRect(1, 1).topLeft(), table->grid().cellRect(1, 1).size());
  EXPECT_NEAR(rowHandle.center().y(), cell11.center().y(), 0.01);
  const QRectF colHandle = table->columnHandleRect(1);
  EXPECT_NEAR(colHandle.center().x(), cell11.center().x(), 0.01);
  EXPECT_LT(colHandle.top(), table->gridOrigin().y());

  // Cell (0, 1) of the same row puts its handle at the same place.
  w.hover(cellCentre(*table, 0, 1));
  EXPECT_EQ(table->shownRowHandle(), 1);
  EXPECT_EQ(table->rowHandleRect(1), rowHandle);
  EXPECT_EQ(table->shownColumnHandle(), 0);

  // Moving onto the row handle keeps it; leaving the table hides both.
  w.hover(table->mapToGlobal(rowHandle.center()));
  EXPECT_EQ(table->shownRowHandle(), 1);
  w.hover(QPointF(5, 5));
  EXPECT_FALSE(table->shownRowHandle());
  EXPECT_FALSE(table->shownColumnHandle());

  // A column's right grid line answers with the resize cursor; a cell's text with the text cursor.
  const QPointF border = table->mapToGlobal(table->columnBorderRect(0).center());
  w.hover(border);
  EXPECT_EQ(w.viewport()->cursor().shape(), Qt::SizeHorCursor);
  w.hover(cellCentre(*table, 0, 0));
  EXPECT_EQ(w.viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST(TableBlockView, readOnlyEditorShowsNoHandlesAndWritesNoHeights) {
  const Document document = tableDocument();
  const std::string stored = document.toJsonText();
  EditorWindow w(Document::fromJsonText(stored), false);
  TableBlockComponentWidget *table = tableView(w);
  ASSERT_NE(table, nullptr);
  w.hover(cellCentre(*table, 1, 1));
  EXPECT_FALSE(table->shownRowHandle());
  EXPECT_FALSE(table->shownColumnHandle());
  w.click(table->mapToGlobal(table->addRowButtonRect().center()));
  w.frames();
  EXPECT_EQ(w.state.document().toJsonText(), stored);
}

TEST(TableBlockView, rowsFollowTheirContentInOneTransactionPerChange) {
  EditorWindow w(tableDocument());
  const NodePtr table = w.state.getNodeAtPath({1});
  const NodePtr a1 = w.state.getNodeAtPath({1, 0});
  // One line of text measures below the stored default of 40.
  const double oneLine = TableCellNodeAttributesExtension::cellHeight(*a1);
  EXPECT_LT(oneLine, 40);
  EXPECT_EQ(TableCellNodeAttributesExtension::cellHeight(*w.state.getNodeAtPath({1, 2})), oneLine);
  const double colsHeight = table->attributes().at("colsHeight").get<double>();
  EXPECT_DOUBLE_EQ(colsHeight, 2 * oneLine + 3 * 2);

  // Typing until the text wraps grows row 0 (both cells) after the next frame, caret kept.
  w.caretAt({1, 0, 0}, 2);
  w.type(QStringLiteral(" and a long text that wraps"));
  EXPECT_EQ(w.text({1, 0, 0}), QStringLiteral("a1 and a long text that wraps"));
  w.frames();
  const double grown = TableCellNodeAttributesExtension::cellHeight(*a1);
  EXPECT_GT(grown, oneLine + 8);
  EXPECT_EQ(TableCellNodeAttributesExtension::cellHeight(*w.state.getNodeAtPath({1, 2})), grown);
  EXPECT_EQ(TableCellNodeAttributesExtension::cellHeight(*w.state.getNodeAtPath({1, 1})), oneLine);
  EXPECT_DOUBLE_EQ(table->attributes().at("colsHeight").get<double>(), grown + oneLine + 3 * 2);
  EXPECT_EQ(w.state.selection(), Selection::single({1, 0, 0}, 29));
  // Settled: more frames write nothing.
  const std::string settled = w.state.document().toJsonText();
  w.frames();
  EXPECT_EQ(w.state.document().toJsonText(), settled);
}

TEST(TableBlockView, tabAndArrowsMoveBetweenCellsInTheWindow) {
  EditorWindow w(tableDocument());
  // Cells are stored column by column: (0,0) (0,1) (1,0) (1,1) at indexes 0..3.
  struct Step {
    int key;
    Qt::KeyboardModifiers modifiers;
    Path path;
    int offset;
  };
  w.caretAt({1, 0, 0}, 1);
  const Step steps[] = {
      {Qt::Key_Tab, Qt::NoModifier, {1, 2, 0}, 0},       // right to b1
      {Qt::Key_Tab, Qt::NoModifier, {1, 1, 0}, 0},       // wraps to a2
      {Qt::Key_Backtab, Qt::ShiftModifier, {1, 2, 0}, 0},  // back to b1
      {Qt::Key_Left, Qt::NoModifier, {1, 0, 0}, 2},      // at offset 0: end of a1
      {Qt::Key_Down, Qt::NoModifier, {1, 1, 0}, 2},      // same offset in a2
      {Qt::Key_Right, Qt::NoModifier, {1, 3, 0}, 0},     // at the end: start of b2
      {Qt::Key_Up, Qt::NoModifier, {1, 2, 0}, 0},        // b1
      {Qt::Key_Up, Qt::NoModifier, {1, 2, 0}, 0},        // the first row: kept
  };
  for (const Step &step : steps) {
    w.press(step.key, {}, step.modifiers);
    ASSERT_TRUE(w.state.selection());
    EXPECT_EQ(*w.state.selection(), Selection::single(step.path, step.offset)) << step.key;
  }
  // Typing lands in the cell the caret went to; Enter in the last row leaves the table below it.
  w.type(QStringLiteral("x"));
  EXPECT_EQ(w.text({1, 2, 0}), QStringLiteral("xb1"));
  w.caretAt({1, 3, 0}, 0);
  w.press(Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(w.state.getNodeAtPath({2})->type(), QStringLiteral("paragraph"));
  EXPECT_EQ(w.text({2}), QString());
  EXPECT_EQ(*w.state.selection(), Selection::single({2}, 0));
}

TEST(TableBlockView, addRowFromTheHandleMenuAndOneUndoRestoresTheNote) {
  EditorWindow w(tableDocument());
  w.clock.advance(1000);  // the measuring steps before are sealed
  TableBlockComponentWidget *table = tableView(w);
  ASSERT_NE(table, nullptr);
  const std::string before = w.state.document().toJsonText();

  w.hover(cellCentre(*table, 0, 0));
  ASSERT_EQ(table->shownRowHandle(), 0);
  w.click(table->mapToGlobal(table->rowHandleRect(0).center()));
  QCoreApplication::processEvents();
  QPushButton *addAfter = overlayButton(w, TesselEditorL10n::current().rowAddAfter());
  ASSERT_NE(addAfter, nullptr);
  EXPECT_EQ(overlayButtons(w).size(), 6);
  addAfter->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(overlayButton(w, TesselEditorL10n::current().rowAddAfter()), nullptr);  // the menu closed

  const NodePtr node = w.state.getNodeAtPath({1});
  EXPECT_EQ(node->attributes().at("rowsLen").get<int>(), 3);
  EXPECT_EQ(node->children().size(), 6);
  // The new row 1 sits between the old rows; the old row 1 became row 2.
  EXPECT_EQ(getCellNode(*node, 0, 2)->children().first()->delta()->toPlainText(), QStringLiteral("a2"));
  EXPECT_EQ(getCellNode(*node, 1, 1)->children().first()->delta()->toPlainText(), QString());
  w.frames();
  EXPECT_EQ(tableView(w)->grid().rowsLen(), 3);

  w.clock.advance(1000);
  w.state.undoManager().undo();
  EXPECT_EQ(w.state.document().toJsonText(), before);
  w.frames();
  EXPECT_EQ(w.state.document().toJsonText(), before);
}

TEST(TableBlockView, addButtonsAndColumnColourThroughTheWindow) {
  EditorWindow w(tableDocument());
  TableBlockComponentWidget *table = tableView(w);
  ASSERT_NE(table, nullptr);
  const QPointF addColumn = table->mapToGlobal(table->addColumnButtonRect().center());
  w.hover(addColumn);
  w.click(addColumn);
  w.frames();
  NodePtr node = w.state.getNodeAtPath({1});
  EXPECT_EQ(node->attributes().at("colsLen").get<int>(), 3);
  table = tableView(w);
  const QPointF addRow = table->mapToGlobal(table->addRowButtonRect().center());
  w.hover(addRow);
  w.click(addRow);
  w.frames();
  EXPECT_EQ(node->attributes().at("rowsLen").get<int>(), 3);

  // Column 1's menu: Background Color, then a colour of the picker, colours every cell of the column.
  table = tableView(w);
  w.hover(cellCentre(*table, 1, 0));
  ASSERT_EQ(table->shownColumnHandle(), 1);
  w.click(table->mapToGlobal(table->columnHandleRect(1).center()));
  QCoreApplication::processEvents();
  QPushButton *colour = overlayButton(w, TesselEditorL10n::current().backgroundColor());
  ASSERT_NE(colour, nullptr);
  colour->click();
  QCoreApplication::processEvents();
  ColorPicker *picker = w.editor->overlay()->findChild<ColorPicker *>();
  ASSERT_NE(picker, nullptr);
  ASSERT_EQ(picker->rows().size(), 8);
  const QString chosen = picker->rows().at(2)->option().colorHex;
  picker->rows().at(2)->click();
  QCoreApplication::processEvents();
  w.frames();
  for (int r = 0; r < 3; ++r) {
    const NodePtr cell = getCellNode(*node, 1, r);
    EXPECT_EQ(cell->attributes().value("colBackgroundColor", Json()), Json(chosen.toStdString())) << r;
    EXPECT_EQ(TableView::cellBackgroundColor(*cell), tryToColor(chosen));
  }
  EXPECT_EQ(overlayButtons(w).size(), 0);
  EXPECT_EQ(w.editor->overlay()->findChild<ColorPicker *>(), nullptr);
}

TEST(TableBlockView, draggingAColumnLineStopsAtTheMinimumAndRecordsOneStep) {
  EditorWindow w(tableDocument());
  w.clock.advance(1000);
  TableBlockComponentWidget *table = tableView(w);
  ASSERT_NE(table, nullptr);
  const int stepsBefore = w.state.undoManager().undoCount();
  const QPointF line = table->mapToGlobal(table->columnBorderRect(0).center());
  w.drag(line, line + QPointF(50, 0));
  const NodePtr node = w.state.getNodeAtPath({1});
  EXPECT_EQ(TableNode(node).getColWidth(0), 210);
  EXPECT_EQ(w.state.undoManager().undoCount(), stepsBefore + 1);
  w.frames();

  table = tableView(w);
  const QPointF moved = table->mapToGlobal(table->columnBorderRect(0).center());
  w.drag(moved, moved - QPointF(400, 0));
  EXPECT_EQ(TableNode(node).getColWidth(0), 40);
  for (int r = 0; r < 2; ++r) EXPECT_EQ(TableCellNodeAttributesExtension::cellWidth(*getCellNode(*node, 0, r)), 40);
}

TEST(TableBlockView, HandlesAndAddButtonsAreCardsOfTheWindowsTheme) {
  EditorWindow w(tableDocument());
  QPalette dark = w.editor->palette();
  dark.setColor(QPalette::AlternateBase, QColor(0x1A, 0x1C, 0x22));
  dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
  w.editor->setPalette(dark);
  TableBlockComponentWidget *table = tableView(w);
  ASSERT_NE(table, nullptr);
  struct Case {
    const char *name;
    std::function<QRectF()> hoverAndCard;  // hovers, then gives the card's rectangle
  };
  const Case cases[] = {
      {"add column",
       [&] {
         const QRectF box = table->addColumnButtonRect();
         w.hover(table->mapToGlobal(box.center()));
         return QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24));
       }},
      {"row handle",
       [&] {
         w.hover(cellCentre(*table, 0, 1));
         return table->rowHandleRect(1);
       }},
  };
  for (const Case &c : cases) {
    const QRectF card = c.hoverAndCard();
    const QImage image = w.grab();
    const QPointF topLeft = table->mapToGlobal(card.topLeft());
    // A corner of the card, away from its symbol, is the theme's surface; the symbol is light on it.
    EXPECT_EQ(image.pixelColor((topLeft + QPointF(4, 3)).toPoint()), QColor(0x1A, 0x1C, 0x22)) << c.name;
    int lightest = 0;
    for (int y = int(topLeft.y()) + 2; y < int(topLeft.y() + card.height()) - 2; ++y)
      for (int x = int(topLeft.x()) + 2; x < int(topLeft.x() + card.width()) - 2; ++x)
        lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    EXPECT_GT(lightest, 150) << c.name;
  }
}
