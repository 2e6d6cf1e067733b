// The offline chip in the top bar as a person sees it in each look: as high as its icon and
// label, not the bar's whole height, on the theme's tertiary container of that look (not the
// light one in the dark theme), its label readable on it.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/data/verbinding.h"
#include "app/shell/app_context.h"
#include "app/shell/home_shell.h"
#include "app/theme/app_theme.h"
#include "tests/app/theme/looks.h"
#include "tests/support/pixel_contrast.h"

namespace offline_badge_look_test {

using theme_looks::apply;
using theme_looks::Look;
using theme_looks::looks;
using theme_looks::PaletteKeeper;

TEST(OfflineBadgeLook, IsAChipOfTheLooksTertiaryColours) {
  PaletteKeeper keeper;
  AppWorld w;
  w.signIn();
  w.start();
  w.app->window()->resize(1400, 900);
  w.waitForHome();
  ASSERT_NE(w.home(), nullptr);
  for (const Look &look : looks) {
    SCOPED_TRACE(look.name().toStdString());
    apply(w, look);
    w.app->context().verbinding.setValue(Verbinding::offline);
    QWidget *chip = w.home()->findChild<QWidget *>(QStringLiteral("offlineChip"));
    ASSERT_NE(chip, nullptr);
    ASSERT_TRUE(settleUntil([&] { return chip->isVisible(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();

    QWidget *bar = chip->parentWidget()->parentWidget();
    EXPECT_LE(chip->height(), 36) << "the chip's own height";
    EXPECT_LT(chip->height(), bar->height());
    const ColorScheme scheme =
        buildAppTheme(look.mode == ThemeMode::dark ? Brightness::dark : Brightness::light, w.app->settings()->values().appTheme)
            .scheme;
    const QImage image = chip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb fill = pixel_contrast::background(image, image.rect());
    EXPECT_EQ(QColor(fill), QColor::fromRgba(scheme.tertiaryContainer)) << QColor(fill).name().toStdString();
    QLabel *label = nullptr;
    for (QLabel *l : chip->findChildren<QLabel *>())
      if (!l->text().isEmpty()) label = l;
    ASSERT_NE(label, nullptr);
    const QRect text(label->mapTo(chip, QPoint(0, 0)), label->size());
    EXPECT_GE(pixel_contrast::textContrast(image, text), 4.5);
    w.app->context().verbinding.setValue(Verbinding::online);
  }
}

}  // namespace offline_badge_look_test
