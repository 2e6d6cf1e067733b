/*
 * Builds a one-row table of three columns and drives its view directly to check layout, column
 * dragging, scrolling and typing. The first cell spans two columns and hides the second, so two
 * cells are shown for three stored ones. The tests compare what the view reports with what the
 * document holds, since a drag shows its width before anything is written. View changes are
 * followed by a frame before the painted or scrolled result is read.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/blocks/marl_table_block.h"
#include "app/table/marl_table_model.h"
#include "engine/editor/extensions/node_extensions.h"
#include "tests/app/blocks/app_block_editor.h"

namespace marl_table_block_test_cases {

// The data is taken by value and completed with row and column, so a caller passes just the extra
// keys. Null children leave the key out; an empty array is stored as an empty list.
Json cellJson(int row, int col, Json data = Json::object(), Json children = nullptr) {
  data["row"] = row;
  data["col"] = col;
  Json cell{{"type", "marl_table_cell"}, {"data", data}};
  if (!children.is_null()) cell["children"] = children;
  return cell;
}

Json para(const char *t) { return Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", t}}})}}}}; }

// One row of three columns; (0,1) is covered by (0,0) but stored with a paragraph of its own.
Json document(const Json &widths) {
  return pageWith(Json::array(
      {Json{{"type", "marl_table"},
            {"data", {{"rowsLen", 1}, {"colsLen", 3}, {"colWidths", widths}}},
            {"children", Json::array({cellJson(0, 0, {{"colSpan", 2}}, Json::array({para("links")})),
                                      cellJson(0, 1, {{"covered", true}}, Json::array({para("verborgen")})),
                                      cellJson(0, 2, Json::object(), Json::array())})}}}));
}

// Null when the first block has no view or one of another type.
MarlTableBlockView *tableView(AppBlockEditor &e) {
  return dynamic_cast<MarlTableBlockView *>(NodeExtensions::context(*e.state.getNodeAtPath({0}), e.state));
}

TEST(MarlTableBlock, ShowsAnchorsOnlyWithTheirWidths) {
  AppBlockEditor e(document(Json::array({100.0, 200.0})));
  MarlTableBlockView *view = tableView(e);
  ASSERT_NE(view, nullptr);
  // The wrong number of widths: 140 for every column.
  EXPECT_EQ(view->colWidths(), (QList<double>{140, 140, 140}));
  ASSERT_EQ(view->cells().size(), 2);
  // The anchor covers columns 0 and 1: 140 + 140, plus one pixel.
  EXPECT_EQ(view->cells()[0].rect.width(), 281);
  EXPECT_EQ(view->childViews().size(), 2);
  // The covered cell's paragraph has no view; the empty cell shows a paragraph outside the document.
  EXPECT_EQ(NodeExtensions::context(*e.state.getNodeAtPath({0, 1, 0}), e.state), nullptr);
  EXPECT_EQ(view->childViews()[1]->childViews().size(), 1);
  EXPECT_EQ(e.state.getNodeAtPath({0, 2})->childCount(), 0);
  // The table is one unit that maps every point to its end; the cells' blocks keep their own.
  EXPECT_EQ(view->getPositionInOffset(QPointF(5, 5)), Position({0}, 1));
  EXPECT_TRUE(NodeExtensions::selectable(*e.state.getNodeAtPath({0, 0, 0}), e.state) != nullptr);
}

TEST(MarlTableBlock, DraggingAColumnEdgeWritesOnceWithinLimits) {
  AppBlockEditor e(document(Json::array({100.0, 100.0, 100.0})));
  MarlTableBlockView *view = tableView(e);
  ASSERT_NE(view, nullptr);
  const std::string before = e.json();
  const QRectF handle = view->resizeHandleRect(2);
  ASSERT_TRUE(view->dragStart(handle.center()));
  // The pull of 500 px is far more than the column's 100, so the width stops at the minimum. The
  // view shows it at once while the document stays as it was.
  view->dragUpdate(handle.center() - QPointF(500, 0));
  e.frame();
  EXPECT_EQ(view->colWidths()[2], MarlTableBlockView::minColWidth);
  EXPECT_EQ(e.json(), before);
  {
    // The border moves with the column; no line of its own is drawn along it.
    QImage painted(900, 200, QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::white);
    QPainter painter(&painted);
    view->paint(painter, QRectF(painted.rect()));
    painter.end();
    int blue = 0;
    for (int y = 0; y < painted.height(); ++y)
      for (int x = 0; x < painted.width(); ++x) {
        const QColor c = painted.pixelColor(x, y);
        // White has equal red and blue and is not counted; a pixel must be clearly bluer than red
        // and fairly bright in green.
        if (c.blue() - c.red() > 100 && c.green() > 120) ++blue;
      }
    EXPECT_EQ(blue, 0);
  }
  // Drag positions are measured from the grab point, so this ends at the maximum whatever the
  // earlier pull to the left did.
  view->dragUpdate(handle.center() + QPointF(2000, 0));
  view->dragEnd(handle.center() + QPointF(2000, 0));
  e.frame();
  EXPECT_EQ(marlReadColWidths(*e.state.getNodeAtPath({0}), 3), (QList<double>{100, 100, MarlTableBlockView::maxColWidth}));
  // A single undo brings back the whole document, which shows that the drag wrote once.
  e.state.undoManager().undo();
  EXPECT_EQ(e.json(), before);
}

TEST(MarlTableBlock, AWideTableScrollsAndRecordsTheOfferedWidth) {
  AppBlockEditor e(document(Json::array({600.0, 600.0, 600.0})), QSize(700, 500));
  MarlTableBlockView *view = tableView(e);
  ASSERT_NE(view, nullptr);
  const std::optional<double> offered = marlTableViewportWidth(*e.state.getNodeAtPath({0}));
  ASSERT_TRUE(offered);
  EXPECT_LT(*offered, 700);
  EXPECT_GT(view->maxScrollOffset(), 0);
  EXPECT_EQ(view->viewportRect().width(), *offered);
  // The three columns of 600 px far exceed the 700 px editor, and an absurd offset must end at the
  // largest one.
  view->setScrollOffset(1e9);
  e.frame();
  EXPECT_EQ(view->scrollOffset(), view->maxScrollOffset());
}

TEST(MarlTableBlock, TypingInACellGrowsItsRow) {
  AppBlockEditor e(document(Json::array({100.0, 100.0, 100.0})));
  MarlTableBlockView *view = tableView(e);
  const double before = view->cells()[0].rect.height();
  e.caret({0, 0, 0}, 5);
  for (int i = 0; i < 6; ++i) e.press(Qt::Key_Return);
  // Offset 5 is the end of "links", so six returns add six paragraphs to the one stored: 7.
  EXPECT_EQ(e.state.getNodeAtPath({0, 0})->childCount(), 7);
  EXPECT_GT(view->cells()[0].rect.height(), before);
  // The second shown cell is the empty one at (0,2); it must grow along with its row.
  EXPECT_EQ(view->cells()[1].rect.height(), view->cells()[0].rect.height());
}

}  // namespace marl_table_block_test_cases
