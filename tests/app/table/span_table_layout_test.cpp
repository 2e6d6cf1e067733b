#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/table/marl_table_model.h"
#include "app/table/marl_table_static_view.h"
#include "app/table/span_table_layout.h"
#include "engine/core/document/node.h"

namespace span_table_layout_test_cases {

// Lays cells out with fixed content heights.
QList<SpanCellData> laidOut(SpanTableLayout &layout, QList<SpanCellData> cells, const QList<double> &heights) {
  layout.layout(cells, [&](int i, double) { return heights[i]; });
  return cells;
}

TEST(SpanTableLayout, GridOfOnePixelLines) {
  SpanTableLayout layout;
  EXPECT_TRUE(layout.setColWidths({100, 200}));
  EXPECT_FALSE(layout.setColWidths({100.0, 200.0}));
  EXPECT_TRUE(layout.setRowsLen(1));
  EXPECT_FALSE(layout.setRowsLen(1));
  EXPECT_FALSE(layout.setBorderColor(layout.borderColor()));
  const auto cells = laidOut(layout, {{0, 0}, {0, 1}}, {20, 20});
  EXPECT_EQ(layout.size(), QSizeF(303, 34));
  EXPECT_EQ(cells[0].rect, QRectF(1, 1, 100, 32));
  EXPECT_EQ(cells[1].rect, QRectF(102, 1, 200, 32));
  EXPECT_EQ(layout.spanWidth(0, 2), 301);
}

TEST(SpanTableLayout, SpanningCellsRaiseTheirLastRow) {
  SpanTableLayout layout;
  layout.setColWidths({100, 100});
  layout.setRowsLen(2);
  auto cells = laidOut(layout, {{0, 0, 2, 1}, {0, 1}, {1, 1}}, {100, 10, 10});
  EXPECT_EQ(layout.rowHeights(), (QList<double>{32, 67}));
  EXPECT_EQ(cells[0].rect.height(), 100);
  EXPECT_EQ(cells[2].rect, QRectF(102, 34, 100, 67));
  // A second spanning cell over the same rows sees the raised height and adds only what it lacks.
  cells = laidOut(layout, {{0, 0, 2, 1}, {0, 1, 2, 1}}, {100, 120});
  EXPECT_EQ(layout.rowHeights(), (QList<double>{32, 87}));
  // Cells beyond the rows sit at the top; a span of two columns of 100 is 201 wide.
  cells = laidOut(layout, {{5, 0, 1, 2}}, {40});
  EXPECT_EQ(cells[0].rect, QRectF(1, 0, 201, 40));
}

TEST(MarlTableStaticView, SpanTestReadsNumbersOnly) {
  auto withSpan = [](const Json &span) {
    Json data = Json::object();
    data["rowSpan"] = span;
    return Json{{"type", "marl_table"}, {"children", Json::array({Json{{"data", data}}, Json("x")})}};
  };
  EXPECT_TRUE(marlTableHasSpans(withSpan(2)));
  EXPECT_TRUE(marlTableHasSpans(withSpan(1.5)));
  EXPECT_FALSE(marlTableHasSpans(withSpan(1)));
  EXPECT_FALSE(marlTableHasSpans(withSpan("2")));
  EXPECT_FALSE(marlTableHasSpans(Json{{"type", "marl_table"}}));
  EXPECT_FALSE(marlTableHasSpans(marlEmptyTable()->toJson()));
}

TEST(MarlTableStaticView, PaintsFramesFillsAndNoCoveredCells) {
  // Row 0: a 1 x 2 cell in red; row 1: two plain cells, the second in the wrong-count widths' 140.
  QList<NodePtr> cells{marlTableCellNode(0, 0, {.colSpan = 2, .bgColor = QStringLiteral("0xFFFF0000")}),
                       marlTableCellNode(1, 0, {.covered = true}), marlTableCellNode(0, 1), marlTableCellNode(1, 1)};
  const NodePtr table = marlTableNode(cells, 2, 2, QList<double>{50});
  const MarlTableStaticView view(*table);
  EXPECT_EQ(view.size(), QSizeF(140 * 2 + 3, 1 + 33 + 33));
  const QImage image = view.toImage().convertToFormat(QImage::Format_ARGB32);
  const QRgb border = 0xFF9E9E9E, red = 0xFFFF0000, white = 0xFFFFFFFF;
  // The spanning cell: framed on its own outermost pixels, filled inside, nothing between its columns.
  EXPECT_EQ(image.pixel(1, 1), border);
  EXPECT_EQ(image.pixel(281, 5), border);
  EXPECT_EQ(image.pixel(141, 10), red);
  EXPECT_EQ(image.pixel(142, 10), red);
  EXPECT_EQ(image.pixel(5, 10), red);
  // The one-pixel margin and the gaps between cells stay white.
  EXPECT_EQ(image.pixel(0, 10), white);
  EXPECT_EQ(image.pixel(10, 33), white);
  EXPECT_EQ(image.pixel(141, 50), white);
  EXPECT_EQ(image.pixel(140, 50), border);
  EXPECT_EQ(image.pixel(142, 50), border);
  EXPECT_EQ(image.pixel(70, 50), white);
  image.save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/marl_table_static.png"));
}

TEST(MarlTableStaticView, ShowsEachBlockOnItsOwnLine) {
  Json data = Json::object();
  auto paragraph = [](const char *t) {
    return Node::fromJson(Json{{"type", "paragraph"}, {"data", {{"delta", Json::array({Json{{"insert", t}}})}}}});
  };
  NodePtr list = Node::fromJson(Json{{"type", "bulleted_list"},
                                     {"data", {{"delta", Json::array({Json{{"insert", "punt"}}})}}},
                                     {"children", Json::array({paragraph("genest")->toJson()})}});
  const NodePtr table =
      marlTableNode({marlTableCellNode(0, 0, {.children = QList<NodePtr>{paragraph("een"), paragraph("twee"), list}})}, 1, 1);
  const MarlTableStaticView view(*table);
  EXPECT_EQ(view.texts(), QStringList{QStringLiteral("een\ntwee\npunt")});
  EXPECT_GT(view.cells()[0].rect.height(), 3 * 12 * 1.3);
}

}  // namespace span_table_layout_test_cases
