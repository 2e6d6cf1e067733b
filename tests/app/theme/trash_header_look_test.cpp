// The trash's header in each look, the look changed while the trash is open: its sort icon stands
// out against the header as the other header icons do (not dark on the dark theme's header because
// it was drawn in the light one).
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "app/l10n/app_localizations.h"
#include "app/note_actions/trash_panel.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/sidebar/sidebar_view.h"
#include "tests/app/theme/looks.h"
#include "tests/support/pixel_contrast.h"

namespace trash_header_look_test {

using theme_looks::apply;
using theme_looks::Look;
using theme_looks::looks;
using theme_looks::PaletteKeeper;

TEST(TrashHeaderLook, TheSortButtonStandsOutInEveryLook) {
  PaletteKeeper keeper;
  AppWorld w;
  w.signIn();
  w.start();
  w.app->window()->resize(1400, 900);
  w.waitForHome();
  HomeShell *home = w.home();
  ASSERT_NE(home, nullptr);
  apply(w, looks[0]);
  // The trash entry at the foot of the sidebar, clicked once: the trash stays open through every look.
  QToolButton *trashEntry = nullptr;
  for (SidebarView *sidebar : home->findChildren<SidebarView *>())
    for (QToolButton *button : sidebar->findChildren<QToolButton *>())
      if (button->isVisible() && button->text() == home->controller().texts().trash()) trashEntry = button;
  ASSERT_NE(trashEntry, nullptr);
  QTest::mouseClick(trashEntry, Qt::LeftButton);
  TrashPanel *panel = nullptr;
  ASSERT_TRUE(settleUntil([&] { return (panel = home->findChild<TrashPanel *>()) && panel->isVisible(); }));
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name().toStdString());
    apply(w, look);
    QWidget *header = nullptr;
    ASSERT_TRUE(settleUntil([&] {
      panel = home->findChild<TrashPanel *>();
      header = panel ? panel->findChild<QWidget *>(QStringLiteral("trashHeader")) : nullptr;
      return header && header->isVisible();
    }));
    QToolButton *sort = header->findChild<QToolButton *>();
    ASSERT_NE(sort, nullptr);
    // The icon's ink (its most opaque pixel) against the header's fill: icons stand at least 3:1.
    const QImage icon = sort->icon().pixmap(20).toImage().convertToFormat(QImage::Format_ARGB32);
    QRgb ink = 0;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x)
        if (qAlpha(icon.pixel(x, y)) > qAlpha(ink)) ink = icon.pixel(x, y);
    ASSERT_GT(qAlpha(ink), 200);
    const QImage shown = header->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb fill = pixel_contrast::background(shown, shown.rect());
    EXPECT_GE(pixel_contrast::contrast(ink | 0xFF000000, fill), 3.0) << QColor(ink).name().toStdString() << " on "
                                                                     << QColor(fill).name().toStdString();
  }
}

}  // namespace trash_header_look_test
