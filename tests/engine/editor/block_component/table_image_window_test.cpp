// Renders the fixture note with a table (coloured cells) and a Base64 picture through a real
// editor window into table_image_window.png in the test output folder, for a person to look at,
// and checks that each block drew where it stands.
#include <gtest/gtest.h>

#include <QThreadPool>

#include "engine/editor/block_component/image/image_block_component.h"
#include "engine/editor/block_component/table/table_block_component.h"
#include "engine/editor/block_component/table/table_cell_block_component.h"
#include "tests/engine/editor/block_component/editor_window.h"
#include "tests/support/fixtures.h"

namespace {

// How many pixels of the box differ from the editor's white background.
int inkedPixels(const QImage &image, const QRectF &box) {
  const QRect r = box.toAlignedRect().intersected(image.rect());
  int count = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) ++count;
  return count;
}

}  // namespace

TEST(TableImageWindow, fixtureNoteIsDrawnWithItsTableAndPicture) {
  EditorWindow w(Document::fromJsonText(readFixture(QStringLiteral("notes/table_image_note.json")).toStdString()),
                 true, QSize(640, 720));
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  w.frames();
  auto *table = dynamic_cast<TableBlockComponentWidget *>(w.viewOf({1}));
  ASSERT_NE(table, nullptr);
  ImageBlockComponentWidget *picture = nullptr;
  for (const NodePtr &block : w.state.document().root()->children())
    if (block->type() == QLatin1String("image")) picture = dynamic_cast<ImageBlockComponentWidget *>(w.viewOf(block->path()));
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->pictureState(), ImageBlockComponentWidget::PictureState::loaded);
  ASSERT_TRUE(table->isMounted());
  ASSERT_TRUE(picture->isMounted());

  // Show the row handle of row 1 and the column handle of column 1 in the picture.
  w.hover(table->mapToGlobal(table->gridOrigin() + table->grid().cellRect(1, 1).center()));
  const QImage image = w.grab();
  ASSERT_TRUE(image.save(testOutputPath(QStringLiteral("table_image_window.png"))));

  const QRectF tableBox = table->globalRect();
  const QRectF pictureBox(picture->mapToGlobal(picture->pictureRect().topLeft()), picture->pictureRect().size());
  EXPECT_GT(inkedPixels(image, tableBox), 2000);
  EXPECT_GT(inkedPixels(image, pictureBox), int(pictureBox.width() * pictureBox.height() * 0.5));
  EXPECT_EQ(inkedPixels(image, QRectF(pictureBox.right() + 4, pictureBox.top(), 20, pictureBox.height())), 0);

  // The price column's colour wins over the header row's grey; the fruit column has only the grey
  // in its header and white below.
  const QPointF origin = table->mapToGlobal(table->gridOrigin());
  auto pixelAt = [&](int col, int row) {
    const QRectF cell = table->grid().cellRect(col, row).translated(origin);
    return image.pixelColor((cell.topRight() + QPointF(-3, 3)).toPoint());
  };
  const QColor priceColour = *TableView::cellBackgroundColor(*getCellNode(*table->node(), 1, 1));
  const QColor expected = QColor::fromRgbF(priceColour.alphaF() * priceColour.redF() + (1 - priceColour.alphaF()),
                                           priceColour.alphaF() * priceColour.greenF() + (1 - priceColour.alphaF()),
                                           priceColour.alphaF() * priceColour.blueF() + (1 - priceColour.alphaF()));
  for (int row : {0, 1, 2}) {
    const QColor seen = pixelAt(1, row);
    EXPECT_NEAR(seen.red(), expected.red(), 3) << row;
    EXPECT_NEAR(seen.green(), expected.green(), 3) << row;
    EXPECT_NEAR(seen.blue(), expected.blue(), 3) << row;
  }
  EXPECT_NE(pixelAt(0, 0), QColor(Qt::white));
  EXPECT_EQ(pixelAt(0, 1), QColor(Qt::white));
  // The wrapping row is taller than the single-line ones.
  EXPECT_GT(table->grid().rowHeight(2), table->grid().rowHeight(1) + 8);
}
