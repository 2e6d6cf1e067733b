#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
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

}  // namespace

TEST(BlockTheme, BoxesFollowTheWindowsTheme) {
  const Json blocks = Json::parse(R"([
    {"type":"callout","data":{"collapsed":false},"children":[{"type":"paragraph","data":{"delta":[{"insert":"Note"}]}}]},
    {"type":"code","data":{"delta":[{"insert":"let x = 1;\nlet y = 2;\nlet z = 3;"}]}},
    {"type":"math","data":{"formula":"x^2 + y^2"}},
    {"type":"location","data":{"lat":52.0,"lon":4.0,"label":"Home"}},
    {"type":"paragraph","data":{"delta":[]}}
  ])");
  const struct {
    const char *name;
    Path path;
  } cases[] = {{"callout", {0}}, {"code", {1}}, {"math", {2}}, {"location", {3}}};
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
