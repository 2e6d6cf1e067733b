/*
 * Checks what the user sees and clicks: the geometry and painting of the table view, the row
 * handle, the action menu, the insert item and the update of a row's height. Most of the tests
 * start from grid(), whose sizes are known, so expected rectangles can be added up by hand.
 * Geometry tests need only a TableView over that grid, while menu and height tests put the table
 * on a page in an EditorState, since their actions edit the document. The menu tests create
 * widgets, so a QApplication has to exist before they run.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/table/table_action.h"
#include "engine/editor/block_component/table/table_action_handler.h"
#include "engine/editor/block_component/table/table_action_menu.h"
#include "engine/editor/block_component/table/table_menu_item.h"
#include "engine/editor/block_component/table/table_view.h"
#include "engine/editor_state/editor_state.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

namespace {

// 3 columns (widths 100, 120, 160) x 2 rows (heights 30, 50).
TableNode grid() {
  // Inner lists are columns again: "a" and "b" are the two rows of column 0.
  TableNode table = TableNode::fromList({{QStringLiteral("a"), QStringLiteral("b")},
                                         {QStringLiteral("c"), QStringLiteral("d")},
                                         {QStringLiteral("e"), QStringLiteral("f")}});
  const double widths[] = {100, 120, 160};
  for (int c = 0; c < 3; ++c) {
    // Sizes are stored on the cells, so a width is repeated down its column and a height along its
    // row; cells that disagree would make the geometry ambiguous.
    table.cells[c][0]->updateAttributes(Json{{"width", widths[c]}, {"height", 30}});
    table.cells[c][1]->updateAttributes(Json{{"width", widths[c]}, {"height", 50}});
  }
  // Wraps the same node again, so whatever a TableNode reads while it is built already sees the
  // new sizes.
  return TableNode(table.node);
}

}  // namespace

// Grid lines are 2 thick and count towards positions. Column 1 starts at 2 + 100 + 2 = 104 and row
// 1 at 2 + 30 + 2 = 34. Content is inset by 4 on the left and right only, so 120 becomes 112. The
// last vertical line is at 2 + 100 + 2 + 120 + 2 + 160 = 386, and the add column button touches
// its right edge at 388, while the add row button leaves a gap of 1 below 86.
TEST(TableView, GeometryOfCellsLinesAndButtons) {
  const TableView view(grid(), TableStyle());
  EXPECT_EQ(view.cellRect(0, 0), QRectF(2, 2, 100, 30));
  EXPECT_EQ(view.cellRect(1, 1), QRectF(104, 34, 120, 50));
  EXPECT_EQ(view.contentRect(1, 1), QRectF(108, 34, 112, 50));
  EXPECT_EQ(view.verticalLineRect(0), QRectF(0, 0, 2, 86));  // 2 + 30 + 2 + 50 + 2
  EXPECT_EQ(view.verticalLineRect(3), QRectF(386, 0, 2, 86));
  EXPECT_EQ(view.addColumnButtonRect(), QRectF(388, 0, 28, 86));
  EXPECT_EQ(view.addRowButtonRect(), QRectF(0, 87, 388, 28));
  // A border is named by the column to its left, the one a drag would resize: x = 103 lies on the
  // line from 102 to 104 after column 0, and x = 387 on the line after column 2.
  EXPECT_EQ(view.resizableBorderAt(QPointF(103, 40)), 0);
  EXPECT_EQ(view.resizableBorderAt(QPointF(387, 40)), 2);
  EXPECT_EQ(view.resizableBorderAt(QPointF(50, 40)), std::nullopt);
  EXPECT_EQ(view.resizableBorderAt(QPointF(1, 40)), std::nullopt);  // the leading line is fixed
}

TEST(TableView, AHoveredAddButtonIsARaisedCardWithAShadowBelowIt) {
  const TableView view(grid(), TableStyle());
  struct Case {
    const char *name;
    TableView::PaintState state;
    QRectF box;
  };
  // Each state sets one hover flag, so a card that appears belongs to the button under test.
  TableView::PaintState column;
  column.addColumnHovered = true;
  TableView::PaintState row;
  row.addRowHovered = true;
  const Case cases[] = {{"add column", column, view.addColumnButtonRect()}, {"add row", row, view.addRowButtonRect()}};
  for (const Case &c : cases) {
    // Large enough for both buttons, which reach to x = 416 and y = 115. The white fill means that
    // any darker pixel was painted by the view.
    QImage image(500, 150, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.paint(painter, c.state, {});
    // Painting has to be finished before the image's pixels are read.
    painter.end();
    const QPoint centre = c.box.center().toPoint();
    // The box is 28 wide, so 8 to the side of its centre is still well inside it.
    EXPECT_EQ(image.pixelColor(centre + QPoint(8, 0)), QColor(Qt::white)) << c.name;  // the card itself
    // One pixel row under the card's lower edge lies in its shadow.
    const QColor below = image.pixelColor(centre + QPoint(0, 13));
    EXPECT_LT(below.lightness(), 255) << c.name;
    EXPECT_GT(below.lightness(), 200) << c.name;  // a soft shadow, not a line
  }
}

TEST(TableView, AnEmptyGridKeepsItsButtons) {
  // The attributes claim two columns and one row, but there are no cells, so the grid is empty.
  // What remains is a single line of 2 in each direction: the column button starts at x = 2 and
  // the row button at y = 2 + 1 = 3.
  TableNode broken(Node::create(QStringLiteral("table"), Json{{"colsLen", 2.0}, {"rowsLen", 1}}));
  const TableView view(broken, TableStyle());
  EXPECT_EQ(view.addColumnButtonRect(), QRectF(2, 0, 28, 2));
  EXPECT_EQ(view.addRowButtonRect(), QRectF(0, 3, 2, 28));
}

TEST(TableView, EveryCellOfARowPutsItsHandleAtTheSameSpot) {
  const TableNode table = grid();
  // The offset counts from the cell's own left edge, so it grows by the width and line of the
  // columns before it: -12, then -114 after 100 + 2, then -236 after another 120 + 2.
  const double expected[] = {-12, -12 - 102, -12 - 102 - 122};
  for (int c = 0; c < 3; ++c) {
    const double offset = TableView::rowHandleOffset(*table.cells[c][1], table.node.get());
    EXPECT_EQ(offset, expected[c]);
    // Relative to the leading grid line, the handle sits 12 to its left in every column.
    EXPECT_EQ(TableView(table, TableStyle()).cellRect(c, 1).left() + offset, 2 - 12);
  }
}

TEST(TableView, CellColourPrecedence) {
  // The host's colour wins over the column's, and the column's over the row's. A column colour
  // that cannot be read counts as absent, so the row's red shows through; with nothing set there
  // is no colour at all.
  struct Case {
    const char *attributes;
    bool hostColour;
    std::optional<QColor> expected;
  };
  const Case cases[] = {
      {R"({"rowBackgroundColor":"#ff0000","colBackgroundColor":"#00ff00"})", false, QColor(0, 255, 0)},
      {R"({"rowBackgroundColor":"#ff0000","colBackgroundColor":"not a colour"})", false, QColor(255, 0, 0)},
      {R"({"rowBackgroundColor":"#ff0000","colBackgroundColor":"#00ff00"})", true, QColor(0, 0, 255)},
      {R"({})", false, std::nullopt},
  };
  for (const Case &c : cases) {
    const NodePtr cell = Node::create(QStringLiteral("table/cell"), Json::parse(c.attributes));
    // Stays empty unless the case asks for a host colour, so an empty builder has to be accepted
    // too.
    TableView::ColorBuilder host;
    if (c.hostColour) host = [](const Node &) { return std::optional<QColor>(QColor(0, 0, 255)); };
    EXPECT_EQ(TableView::cellBackgroundColor(*cell, host), c.expected) << c.attributes;
  }
}

TEST(TableActionHandler, ShowsOnlyWhenWantedAndEditable) {
  // The first argument of shown() says whether the handle is wanted and the second whether the
  // editor is editable. Not being editable overrides the rest; otherwise being wanted, having the
  // pointer over the handle or having an open menu is enough.
  TableActionHandlerState state;
  EXPECT_FALSE(state.shown(true, false));  // read-only: never
  EXPECT_TRUE(state.shown(true, true));
  EXPECT_FALSE(state.shown(false, true));
  state.setOverHandle(true);
  EXPECT_TRUE(state.shown(false, true));
  // Cleared before the menu opens, so that the next check rests on the open menu alone.
  state.setOverHandle(false);
  state.menuOpened();  // a host menu keeps the handle until it closes
  EXPECT_TRUE(state.shown(false, true));
  state.menuClosed();
  EXPECT_FALSE(state.shown(false, true));
}

TEST(TableActionMenu, ALabelTooLongForTheMenuFadesOutInsideIt) {
  // The darkest ink in a one-pixel column of the entry's text line (255: none at all).
  auto darkest = [](const QImage &image, const QRect &entry, int x) {
    int value = 255;
    // Skips 6 pixel rows at the top and bottom so that the entry's edges are not taken for text.
    for (int y = entry.top() + 6; y < entry.bottom() - 6; ++y) value = std::min(value, image.pixelColor(x, y).lightness());
    return value;
  };
  const QString longLabel = QStringLiteral("Mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm");
  TableActionMenu menu({{longLabel, QStringLiteral("clear"), {}}, {QStringLiteral("Short"), QStringLiteral("copy"), {}}});
  menu.show();
  // Lets pending layout and show events run, so the entries have their final places before the
  // menu is grabbed.
  QCoreApplication::processEvents();
  EXPECT_EQ(menu.width(), TableActionMenu::menuWidth);
  const QImage image = menu.grab().toImage();
  // Entry positions are moved into the menu's coordinates because the image shows the whole menu.
  // Reading pixels at these coordinates relies on a device pixel ratio of 1.
  const QRect longEntry(menu.entries()[0]->mapTo(&menu, QPoint(0, 0)), menu.entries()[0]->size());
  // An entry that kept the label's full width would run past the menu, and the pixel reads below
  // would fall outside the image.
  ASSERT_LE(longEntry.right(), menu.width());
  const int middle = darkest(image, longEntry, longEntry.center().x());
  EXPECT_LT(middle, 150);  // the label is drawn there at full strength
  // Towards the entry's end the same text is only faintly there.
  EXPECT_GT(darkest(image, longEntry, longEntry.right() - 12), middle + 60);
  // A label that fits keeps its colour to its last letter.
  const QRect shortEntry(menu.entries()[1]->mapTo(&menu, QPoint(0, 0)), menu.entries()[1]->size());
  EXPECT_LT(darkest(image, shortEntry, shortEntry.left() + 40), 150);
}

TEST(TableActionMenu, EntriesRunTheirActionsAtTheRightIndex) {
  // The grid starts as 3x2. Adding after column 2 gives 4x2, and adding or duplicating a row gives
  // 3x3. Clearing leaves 3x2, so for that case only the changed document text shows that something
  // happened.
  struct Case {
    TableDirection direction;
    int position;
    int entry;
    const char *label;
    const char *size;  // colsLen x rowsLen afterwards
  };
  const Case cases[] = {
      {TableDirection::col, 2, 1, "Add after", "4x2"},
      {TableDirection::row, 0, 0, "Add before", "3x3"},
      {TableDirection::col, 1, 2, "Remove", "2x2"},
      {TableDirection::row, 1, 3, "Duplicate", "3x3"},
      {TableDirection::row, 1, 5, "Clear Content", "3x2"},
  };
  for (const Case &c : cases) {
    FakeClock clock;
    const TableNode table = grid();
    EditorState state(Document(pageNode({table.node})), &clock);
    const std::string before = state.document().toJsonText();
    // The last argument, the colour callback, is left empty because the colour entry at index 4 is
    // not clicked here.
    const auto entries = tableActionMenuEntries(table.node, c.position, state, c.direction, {});
    // Stops the test on a wrong count, since the case indexes into this list below.
    ASSERT_EQ(entries.size(), 6);
    EXPECT_EQ(entries[c.entry].label, QString::fromLatin1(c.label));
    TableActionMenu menu(entries);
    QSignalSpy closed(&menu, &TableActionMenu::closeRequested);
    // Picks the button by the entry's index, which relies on the menu creating its buttons in the
    // order of the entries.
    QTest::mouseClick(menu.findChildren<QPushButton *>()[c.entry], Qt::LeftButton);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_NE(state.document().toJsonText(), before) << c.label;
    // Read after the click from the node that was put on the page, which the action has edited in
    // place.
    const Json &a = table.node->attributes();
    EXPECT_EQ(QStringLiteral("%1x%2").arg(a["colsLen"].get<int>()).arg(a["rowsLen"].get<int>()), QString::fromLatin1(c.size));
  }
  // "Add after" on column 2 made column 3: the new cells sit at index 3.
}

TEST(TableActionMenu, TheColourEntryOffersTheCurrentColour) {
  FakeClock clock;
  const TableNode table = grid();
  EditorState state(Document(pageNode({table.node})), &clock);
  TableActions::setBgColor(table.node, 1, state, QStringLiteral("0x4d4caf50"), TableDirection::col);
  // The outer optional tells whether the callback ran at all, and the inner one whether there was
  // a current colour; a single optional could not tell "not called" from "called without a
  // colour".
  std::optional<std::optional<QString>> offered;
  const auto entries = tableActionMenuEntries(table.node, 1, state, TableDirection::col,
                                              [&](std::optional<QString> current) { offered = current; });
  EXPECT_EQ(entries[4].label, QStringLiteral("Background Color"));
  // Runs the action directly, without a menu widget.
  entries[4].action();
  EXPECT_EQ(offered, std::optional<QString>(QStringLiteral("0x4d4caf50")));
  // Row 0 crosses the coloured column but has no colour of its own, so rows and columns are looked
  // up separately.
  EXPECT_EQ(currentTableBackgroundColor(*table.node, 0, TableDirection::row), std::nullopt);
}

TEST(TableMenuItem, InsertsATwoByTwoTable) {
  // An empty paragraph is replaced, so the table takes index 0; a block with text or of another
  // kind stays and the table goes after it at index 1. In both situations the caret lands in the
  // paragraph of the table's first cell.
  struct Case {
    const char *name;
    NodePtr block;
    const char *types;
    Path caret;
  };
  const Case cases[] = {
      {"empty paragraph", paragraphNode(), "table divider", {0, 0, 0}},
      {"paragraph with text", paragraphNode(QStringLiteral("x")), "paragraph table divider", {1, 0, 0}},
      {"block without text", imageNode(QStringLiteral("a")), "image table divider", {1, 0, 0}},
  };
  for (const Case &c : cases) {
    FakeClock clock;
    // The divider after the block shows that the table goes in right there and not at the end of
    // the page.
    EditorState state(Document(pageNode({c.block, dividerNode()})), &clock);
    state.setSelection(Selection::single({0}, 0));
    TableMenuItem::insertTable(state);
    QStringList types;
    for (const NodePtr &n : state.document().root()->children()) types << n->type();
    EXPECT_EQ(types.join(QLatin1Char(' ')), QString::fromLatin1(c.types)) << c.name;
    EXPECT_EQ(state.selection(), Selection::single(c.caret, 0)) << c.name;
    EXPECT_EQ(state.getNodeAtPath(c.caret)->type(), QStringLiteral("paragraph")) << c.name;
  }
}

TEST(TableRowHeightCallback, OneTransactionPerChangeKeepingTheSelection) {
  FakeClock clock;
  TableNode table = grid();
  EditorState state(Document(pageNode({table.node, paragraphNode(QStringLiteral("after"))})), &clock);
  state.setSelection(Selection::single({1}, 2));
  int transactions = 0;
  QObject::connect(&state, &EditorState::transactionStream, [&](const TransactionEvent &e) {
    // The stream reports the stage of a transaction with each event; counting only the "after"
    // stage counts a transaction once.
    if (e.time == TransactionTime::after) ++transactions;
  });
  // 42 + 8 = 50, which raises row 0 from 30. Row 1 is not measured by this call and keeps its
  // stored 50, so the table becomes 106 high.
  const NodeHeightMeasure twoLines = [](const Node &) { return 42.0; };
  updateRowHeightCallback(state, table, 0, twoLines);
  EXPECT_EQ(transactions, 1);
  EXPECT_EQ(table.cells[2][0]->attributes()["height"], 50);
  EXPECT_EQ(table.node->attributes()["colsHeight"].get<double>(), 2 + 50 + 2 + 50 + 2);
  // The caret sits in the paragraph after the table, and a height update must not move it.
  EXPECT_EQ(state.selection(), Selection::single({1}, 2));
  updateRowHeightCallback(state, table, 0, [](const Node &) { return 42.3; });  // sub-pixel: nothing
  updateRowHeightCallback(state, table, 5, twoLines);                           // no such row
  EXPECT_EQ(transactions, 1);

  state.setEditable(false);
  const std::string before = state.document().toJsonText();
  // 90 + 8 = 98 would change row 1 from 50, so the unchanged text is due to the editor being
  // read-only.
  updateRowHeightCallback(state, table, 1, [](const Node &) { return 90.0; });
  EXPECT_EQ(state.document().toJsonText(), before);
}
