#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <map>

#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "engine/editor/block_component/base_component/block_view.h"
#include "engine/editor/block_component/base_component/whole_block_selectable.h"
#include "tests/app/blocks/app_block_editor.h"

namespace {

// The share of the block's rectangle that is drawn light (lightness above 180 of 255).
double lightShareOf(AppBlockEditor &e, const Path &path) {
  BlockView *view = e.viewOf(path);
  if (!view) return -1;
  const QRect rect = QRectF(view->mapToGlobal(QPointF(0, 0)), view->size()).toRect();
  QImage image(e.editor->viewport()->size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  e.editor->viewport()->render(&painter);
  painter.end();
  int light = 0, all = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x, ++all)
      if (image.pixelColor(x, y).lightness() > 180) ++light;
  return all ? double(light) / all : -1;
}

// The colour that fills most of the block's box (its framed box, or the view less its margins).
QRgb fillOf(AppBlockEditor &e, const Path &path) {
  BlockView *view = e.viewOf(path);
  if (!view) return 0;
  QRectF box(QPointF(0, 0), view->size());
  // A framed box's rectangle in the block's own coordinates.
  if (const auto *whole = dynamic_cast<const WholeBlockSelectable *>(view); whole && !whole->getBlockRect(true).isEmpty())
    box = whole->getBlockRect(true);
  const QRect rect = QRectF(view->mapToGlobal(box.topLeft()), box.size()).toRect().adjusted(4, 8, -4, -8);
  QImage image(e.editor->viewport()->size(), QImage::Format_ARGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  e.editor->viewport()->render(&painter);
  painter.end();
  std::map<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb most = 0;
  int best = 0;
  for (const auto &[color, count] : counts)
    if (count > best) best = count, most = color;
  return most;
}

// `over` with `color` laid on it at `alpha`, as the painter blends it (to within a unit per channel).
bool blendsTo(QRgb shown, QRgb color, double alpha, QRgb over) {
  auto channel = [&](int (*of)(QRgb)) { return std::abs(of(shown) - (of(color) * alpha + of(over) * (1 - alpha))) <= 1.5; };
  return channel(qRed) && channel(qGreen) && channel(qBlue);
}

}  // namespace

// The callout without a colour, the code box, the location card and the attachment card stand on
// the highest surface container; the formula's box is that colour at 40 % over the page.
TEST(BlockTheme, BoxesStandOnTheHighestSurfaceContainer) {
  const Json blocks = Json::parse(R"([
    {"type":"callout","data":{"collapsed":false},"children":[{"type":"paragraph","data":{"delta":[]}}]},
    {"type":"code","data":{"delta":[{"insert":"x"}]}},
    {"type":"math","data":{"formula":""}},
    {"type":"location","data":{"lat":52.0,"lon":4.0,"label":"Home"}},
    {"type":"attachment","data":{"storage_path":"u/0123456789abcdef0123456789abcdef.zip","mime":"application/zip","file_name":"photos.zip","size_bytes":2048}},
    {"type":"paragraph","data":{"delta":[]}}
  ])");
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const AppTheme theme = buildAppTheme(brightness);
    AppBlockEditor e(pageWith(blocks));
    e.window.setPalette(paletteFor(theme));
    e.frame();
    const QRgb highest = theme.scheme.surfaceContainerHighest | 0xFF000000u;
    EXPECT_EQ(QColor(fillOf(e, {0})), QColor(highest)) << "callout";
    EXPECT_EQ(QColor(fillOf(e, {1})), QColor(highest)) << "code";
    EXPECT_EQ(QColor(fillOf(e, {3})), QColor(highest)) << "location";
    EXPECT_EQ(QColor(fillOf(e, {4})), QColor(highest)) << "attachment";
    const QRgb page = fillOf(e, {5});
    const QRgb math = fillOf(e, {2});
    EXPECT_TRUE(blendsTo(math, highest, 0.4, page)) << QColor(math).name().toStdString() << " over "
                                                    << QColor(page).name().toStdString();
  }
}

// The table of contents' entries, the external image's link and a ticked inline box are drawn in
// the primary colour of the window's theme, light or dark.
TEST(BlockTheme, EntriesLinksAndTickedBoxesTakeTheThemesPrimaryColour) {
  const Json blocks = Json::parse(R"([
    {"type":"heading","data":{"level":1,"delta":[{"insert":"Heading"}]}},
    {"type":"toc","data":{"collapsed":false}},
    {"type":"image","data":{"url":"https://example.org/picture.png"}},
    {"type":"paragraph","data":{"delta":[{"insert":"a "},{"insert":"\u2611","attributes":{"inline_checkbox":2}},{"insert":" b"}]}}
  ])");
  const struct {
    const char *name;
    Path path;
  } cases[] = {{"table of contents", {1}}, {"external image link", {2}}, {"inline checkbox", {3}}};
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const AppTheme theme = buildAppTheme(brightness);
    AppBlockEditor e(pageWith(blocks));
    e.window.setPalette(paletteFor(theme));
    e.frame();
    QImage image(e.editor->viewport()->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    e.editor->viewport()->render(&painter);
    painter.end();
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name);
      BlockView *view = e.viewOf(c.path);
      ASSERT_TRUE(view);
      const QRect rect = QRectF(view->mapToGlobal(QPointF(0, 0)), view->size()).toRect() & image.rect();
      int primary = 0;
      for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) primary += image.pixel(x, y) == (theme.scheme.primary | 0xFF000000u);
      EXPECT_GT(primary, 8);
    }
  }
}

TEST(BlockTheme, BoxesFollowTheWindowsTheme) {
  const Json blocks = Json::parse(R"([
    {"type":"callout","data":{"collapsed":false},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Note"}]}}]},
    {"type":"code","data":{"delta":[{"insert":"let x = 1;\nlet y = 2;\nlet z = 3;"}]}},
    {"type":"math","data":{"formula":"x^2 + y^2"}},
    {"type":"location","data":{"lat":52.0,"lon":4.0,"label":"Home"}},
    {"type":"attachment","data":{"storage_path":"u/0123456789abcdef0123456789abcdef.zip","mime":"application/zip","file_name":"photos.zip","size_bytes":2048}},
    {"type":"paragraph","data":{"delta":[]}}
  ])");
  const struct {
    const char *name;
    Path path;
  } cases[] = {{"callout", {0}}, {"code", {1}}, {"math", {2}}, {"location", {3}}, {"attachment", {4}}};
  AppBlockEditor e(pageWith(blocks));
  e.window.setPalette(paletteFor(buildAppTheme(Brightness::dark)));
  e.frame();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const double share = lightShareOf(e, c.path);
    ASSERT_GE(share, 0);
    // Only the letters are light on a dark box.
    EXPECT_LT(share, 0.15);
  }
}

// A board whose data cannot be read shows its error box in the window's theme: dark in the dark one.
TEST(BlockTheme, AnUnreadableBoardInTheDarkThemeIsDark) {
  const QPalette before = QApplication::palette();
  QApplication::setPalette(paletteFor(buildAppTheme(Brightness::dark)));
  {
    AppBlockEditor e(pageWith(Json::parse(R"([
      {"type":"board","data":{"view":42,"stages":[]}},
      {"type":"paragraph","data":{"delta":[]}}
    ])")));
    e.frame();
    const double share = lightShareOf(e, {0});
    ASSERT_GE(share, 0);
    EXPECT_LT(share, 0.15);
  }
  QApplication::setPalette(before);
}

// A board takes its colours when it is laid out: in a window of the dark theme (the note page
// builds its editor again when the theme changes) its bars and texts are dark and light.
TEST(BlockTheme, ABoardInTheDarkThemeIsDark) {
  const QPalette before = QApplication::palette();
  QApplication::setPalette(paletteFor(buildAppTheme(Brightness::dark)));
  {
    AppBlockEditor e(pageWith(Json::parse(R"([
      {"type":"board","data":{"view":"list","collapsed":false,"name":"Sprint","stages":[{"id":"s1","name":"Open"}],"labels":[],
        "items":[{"id":"i1","text":"Write the plan","stageId":"s1","order":0,"subItems":[{"id":"a","text":"One","done":true}]}]}},
      {"type":"paragraph","data":{"delta":[]}}
    ])")));
    e.frame();
    const double share = lightShareOf(e, {0});
    ASSERT_GE(share, 0);
    EXPECT_LT(share, 0.15);
  }
  QApplication::setPalette(before);
}

// The grids of a spanning table and a spreadsheet are drawn in the window's theme: the table's
// frames in its outline colour, the sheet's lines, headers and empty cells dark in the dark theme.
TEST(BlockTheme, TableAndSheetGridsTakeTheWindowsTheme) {
  const Json blocks = Json::parse(R"([
    {"type":"marl_table","data":{"rowsLen":1,"colsLen":2,"colWidths":[140.0,140.0]},"children":[
      {"type":"marl_table_cell","data":{"row":0,"col":0},"children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}]},
      {"type":"marl_table_cell","data":{"row":0,"col":1},"children":[{"type":"paragraph","data":{"delta":[]}}]}]},
    {"type":"spreadsheet","data":{"rows":3,"cols":3,"cells":{"A1":{"raw":"1"}}}},
    {"type":"paragraph","data":{"delta":[]}}
  ])");
  AppBlockEditor e(pageWith(blocks));
  const QPalette dark = paletteFor(buildAppTheme(Brightness::dark));
  e.window.setPalette(dark);
  e.frame();
  {
    SCOPED_TRACE("spreadsheet");
    const double share = lightShareOf(e, {1});
    ASSERT_GE(share, 0);
    EXPECT_LT(share, 0.15);
  }
  BlockView *table = e.viewOf({0});
  ASSERT_NE(table, nullptr);
  const QRect rect = QRectF(table->mapToGlobal(QPointF(0, 0)), table->size()).toRect();
  const QImage image = e.editor->viewport()->grab().toImage();
  int outline = 0, lightOutline = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y)
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QRgb pixel = image.pixel(x, y) | 0xFF000000u;
      if (pixel == dark.color(QPalette::Dark).rgb()) ++outline;
      if (pixel == 0xFF79747Eu) ++lightOutline;
    }
  EXPECT_GT(outline, 200) << "the frames in the dark theme's outline colour";
  EXPECT_EQ(lightOutline, 0);
}
