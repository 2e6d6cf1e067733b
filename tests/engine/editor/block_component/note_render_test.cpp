// Renders a fixture note with a table and a picture offscreen, for a person to look at
// (table_image_note.png in the test output folder), and checks the few pixels that prove the
// grid, the colours, the measured rows and the picture's placement.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include "engine/core/document/document.h"
#include "engine/editor/block_component/image/image_block_data.h"
#include "engine/editor/block_component/image/image_bytes.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor/block_component/table/table_view.h"
#include "engine/editor/block_component/table/util.h"
#include "tests/support/fixtures.h"

namespace {

constexpr double kPageWidth = 560;
constexpr double kMargin = 20;

QString textOf(const Node &node) {
  const std::optional<Delta> delta = node.delta();
  return delta ? delta->toPlainText() : QString();
}

// A paragraph laid out for a width; returns its height.
double layoutText(QTextLayout &layout, const QString &text, double width) {
  QFont font = QGuiApplication::font();
  font.setPixelSize(14);
  layout.setText(text);
  layout.setFont(font);
  layout.beginLayout();
  double y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return std::max(y, QFontMetricsF(font).height());
}

// The width a cell's content is laid out in.
double contentWidth(const Node &content) {
  const Node *cell = content.parent();
  return (cell ? TableCellNodeAttributesExtension::cellWidth(*cell) : 160) - 2 * TableView::cellHorizontalPadding;
}

double paintParagraph(QPainter &painter, const Node &node, const QPointF &at, double width) {
  QTextLayout layout;
  const double height = layoutText(layout, textOf(node), width);
  painter.setPen(QColor(0x33, 0x33, 0x33));
  layout.draw(&painter, at);
  return height;
}

struct Rendered {
  QImage image;
  QRectF table;    // the grid, in image coordinates
  QRectF picture;  // the picture's box
  QList<double> rowHeights;
};

Rendered renderNote(const Document &document) {
  Rendered out;
  out.image = QImage(int(kPageWidth), 520, QImage::Format_ARGB32);
  out.image.fill(Qt::white);
  QPainter painter(&out.image);
  painter.setRenderHint(QPainter::TextAntialiasing);
  double y = kMargin;
  const double width = kPageWidth - 2 * kMargin;
  for (const NodePtr &block : document.root()->children()) {
    if (block->type() == QLatin1String("paragraph")) {
      y += paintParagraph(painter, *block, QPointF(kMargin, y), width) + 8;
    } else if (block->type() == QLatin1String("table")) {
      // Rows follow their content as the views measure it after a frame.
      const NodeHeightMeasure measure = [](const Node &content) {
        QTextLayout layout;
        return layoutText(layout, textOf(content), contentWidth(content));
      };
      TableNode measured(block);
      for (int r = 0; r < measured.rowsLen(); ++r) measured.updateRowHeight(r, measure);
      const TableView view{TableNode(block), TableStyle()};
      for (int r = 0; r < view.rowsLen(); ++r) out.rowHeights.append(view.rowHeight(r));
      const QPointF origin(kMargin + 10, y + 10);  // the scroll area's padding
      painter.save();
      painter.translate(origin);
      TableView::PaintState state;
      state.hoveredBorder = 0;  // show a hovered column border in the picture
      state.addRowHovered = true;
      view.paint(painter, state, [](QPainter &p, const Node &cell, const QRectF &box) {
        const NodePtr content = cell.childAtIndexOrNull(0);
        if (content) paintParagraph(p, *content, box.topLeft() + QPointF(0, 4), box.width());
      });
      painter.restore();
      out.table = QRectF(origin, QSizeF(measured.tableWidth(), view.linesHeight()));
      y = origin.y() + view.size().height() + 4 + 8;
    } else if (block->type() == QLatin1String("image")) {
      const ImageBlockData data = ImageBlockData::fromNode(*block);
      const std::optional<QByteArray> bytes = decodeBase64ImageSource(data.source, 1 << 20);
      const std::optional<QImage> picture = bytes ? decodeImageBytes(*bytes) : std::nullopt;
      if (!picture) continue;
      const double shownWidth = data.width.value_or(width);
      const double shownHeight = data.height.value_or(shownWidth * picture->height() / picture->width());
      double x = kMargin;
      if (data.alignment == ImageAlignment::center) x += (width - shownWidth) / 2;
      if (data.alignment == ImageAlignment::right) x += width - shownWidth;
      out.picture = QRectF(x, y, shownWidth, shownHeight);
      painter.drawImage(out.picture, *picture);
      y += shownHeight + 8;
    }
  }
  painter.end();
  return out;
}

}  // namespace

TEST(NoteRender, TableAndPictureOffscreen) {
  Document document = Document::fromJsonText(readFixture(QStringLiteral("notes/table_image_note.json")).toStdString());
  const Rendered r = renderNote(document);
  ASSERT_TRUE(r.image.save(testOutputPath(QStringLiteral("table_image_note.png"))));

  // The row whose text wraps is taller than the others; single lines are their line plus 8.
  ASSERT_EQ(r.rowHeights.size(), 3);
  EXPECT_EQ(r.rowHeights[0], r.rowHeights[1]);
  EXPECT_GT(r.rowHeights[2], r.rowHeights[1] + 8);
  EXPECT_NE(document.root()->childAtPath({1})->attributes().find("colsHeight"),
            document.root()->childAtPath({1})->attributes().end());

  // The leading grid line is the palette's grey, the hovered border of column 0 its blue.
  const QPoint leading = r.table.topLeft().toPoint() + QPoint(0, 20);
  EXPECT_EQ(r.image.pixelColor(leading), QColor(0x9E, 0x9E, 0x9E));
  const QPoint hovered = (r.table.topLeft() + QPointF(2 + 120, 20)).toPoint();
  EXPECT_EQ(r.image.pixelColor(hovered), QColor(0x21, 0x96, 0xF3));

  // Column 1 carries a translucent yellow over white; its header cell wins over the row colour.
  const QColor cell = r.image.pixelColor((r.table.topLeft() + QPointF(2 + 120 + 2 + 80, 6)).toPoint());
  EXPECT_NEAR(cell.blue(), 255 - (255 - 0x3b) * 0x4d / 255.0, 1);  // 0x4dffeb3b over white
  EXPECT_EQ(cell.red(), 255);

  // The picture is 200 wide, right-aligned, in its proportions (96 x 64), colours intact.
  EXPECT_EQ(r.picture.width(), 200);
  EXPECT_NEAR(r.picture.height(), 200.0 * 64 / 96, 0.01);
  EXPECT_EQ(r.picture.right(), kPageWidth - kMargin);
  EXPECT_EQ(r.image.pixelColor((r.picture.topLeft() + QPointF(10, 10)).toPoint()), QColor(0x42, 0x85, 0xf4));
  EXPECT_EQ(r.image.pixelColor((r.picture.bottomRight() - QPointF(10, 10)).toPoint()), QColor(0xea, 0x43, 0x35));
}
