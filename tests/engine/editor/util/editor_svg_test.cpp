/*
 * Checks that the editor's icons are found in the Qt resources built into the program and that
 * they are painted in a requested colour. One test looks names up from an empty working directory,
 * and the other renders an icon and inspects its pixels.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "engine/editor/util/editor_svg.h"
#include "tests/support/qt_print.h"

namespace {

// Runs in an empty working directory, so that nothing can be found next to the program.
struct ElsewhereScope {
  QTemporaryDir empty;
  // previous is read while the members are being initialised, before the constructor body changes
  // the directory. The destructor body goes back before empty is destroyed, so the temporary
  // directory is no longer the current one when it is removed.
  QString previous = QDir::currentPath();
  ElsewhereScope() { QDir::setCurrent(empty.path()); }
  ~ElsewhereScope() { QDir::setCurrent(previous); }
};

}  // namespace

TEST(EditorSvg, EveryIconTheEditorDrawsShipsWithIt) {
  ElsewhereScope elsewhere;
  const QStringList names{
      // toolbar items
      "toolbar/text", "toolbar/h1", "toolbar/h2", "toolbar/h3", "toolbar/quote", "toolbar/underline", "toolbar/bold",
      "toolbar/italic", "toolbar/strikethrough", "toolbar/code", "toolbar/link", "toolbar/highlight",
      // slash menu entries
      "selection_menu/text", "selection_menu/h1", "selection_menu/h2", "selection_menu/h3", "selection_menu/image",
      "selection_menu/bulleted_list", "selection_menu/number", "selection_menu/checkbox", "selection_menu/quote",
      "selection_menu/divider", "selection_menu/table",
      // popups and menus
      "upload_image", "clear", "checkmark", "link", "copy", "delete", "vertical_align_top",
      "vertical_align_bottom", "first_page", "last_page", "fill_color"};
  for (const QString &name : names) {
    EXPECT_TRUE(EditorSvg::has(name)) << name;
    // The ":/" prefix marks a Qt resource, so an icon found as a loose file on disk would fail
    // here.
    EXPECT_TRUE(EditorSvg::path(name).startsWith(QStringLiteral(":/"))) << name;
  }
  EXPECT_FALSE(EditorSvg::has(QStringLiteral("no_such_icon")));
  EXPECT_TRUE(EditorSvg::icon(QStringLiteral("no_such_icon"), 16, Qt::black).isNull());
}

TEST(EditorSvg, DrawsInTheColourItIsGivenAndKeepsItsShape) {
  const QPixmap red = EditorSvg::pixmap(QStringLiteral("clear"), QSize(24, 24), Qt::red, 2.0);
  const QImage image = red.toImage();
  // 24 logical pixels at a device ratio of 2.0 make 48 real ones.
  EXPECT_EQ(image.size(), QSize(48, 48));
  int inked = 0, other = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() == 0) continue;
      ++inked;
      // Half-transparent edge pixels count as ink but are not compared, since rounding can shift
      // their colour slightly.
      if (c.alpha() == 255 && c != QColor(Qt::red)) ++other;
    }
  EXPECT_GT(inked, 100);
  EXPECT_EQ(other, 0);
  // The cross leaves its corners' middles empty.
  EXPECT_EQ(image.pixelColor(24, 4).alpha(), 0);
  EXPECT_GT(image.pixelColor(24, 24).alpha(), 200);
}
