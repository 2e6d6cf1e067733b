// The settings page's switch rows as the window draws them, in the light and the dark theme, read
// with the inspector: every setting the page turns on or off is the app's switch at its row's end
// (52 x 32 track in a 60 x 40 box), its track in the primary colour when on and in the highest
// container ringed by the outline when off, beside a 16 px title and a 14 px muted subtitle; and
// the buttons of the page's other rows as their kinds.
#include <gtest/gtest.h>

#include <QImage>

#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "app/theme/theme_style.h"
#include "app/widgets/app_switch.h"
#include "app/widgets/switch_row.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/app/theme/looks.h"
#include "tests/support/pixel_contrast.h"
#include "tests/support/widget_inspector.h"

namespace settings_switch_look_window_test {

using shell_on_screen::ShellOnScreen;
using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;

TEST(SettingsSwitchLook, EverySwitchIsTheAppsSwitchDrawnInTheThemesRoles) {
  theme_looks::PaletteKeeper keep;
  AppWorld world;
  world.signIn();
  world.start();
  // Tall enough for the whole page to be on screen at once.
  ShellOnScreen s(world, QSize(1000, 2600));
  ASSERT_NE(s.shell, nullptr);
  await(world.app->settings()->setPin(QStringLiteral("2580")));
  world.app->settings()->setStrikethroughDone(true);
  SettingsScreen *screen = shell_on_screen::openSettings(world, s.shell.get());
  ASSERT_NE(screen, nullptr);

  for (const theme_looks::Look &look : {theme_looks::looks[0], theme_looks::looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    theme_looks::apply(world, look);
    s.frame();
    const WindowInspection drawn(screen->window());
    widget_inspector::saveInspection(screen->window(), QStringLiteral("settings_switches_") + look.name());
    const std::vector<const InspectedWidget *> switches =
        drawn.where([](const InspectedWidget &i) { return i.className == QLatin1String("AppSwitch"); });
    // App lock 1, Editor 3, Tabs 2, Checked tasks 3, Cleanup 2.
    ASSERT_EQ(switches.size(), 11u);
    int on = 0;
    for (const InspectedWidget *sw : switches) {
      auto *control = qobject_cast<AppSwitch *>(sw->widget.data());
      ASSERT_NE(control, nullptr);
      SCOPED_TRACE(control->accessibleName().toStdString());
      EXPECT_EQ(sw->geometry.size(), QSize(60, 40));
      if (!control->isEnabled()) continue;
      on += control->isChecked();
      // The thumb's middle: at the track's right end when on, at its left end when off.
      const ColorScheme &scheme = schemeOfPalette(control->palette());
      const QRgb thumb = control->grab().toImage().pixel(control->isChecked() ? 40 : 20, 20) | 0xFF000000;
      if (control->isChecked()) {
        EXPECT_TRUE(sw->fill.is("primary")) << sw->fill.name().toStdString();
        EXPECT_EQ(thumb, scheme.onPrimary | 0xFF000000);
      } else {
        EXPECT_TRUE(sw->fill.is("surfaceContainerHighest")) << sw->fill.name().toStdString();
        EXPECT_TRUE(sw->ink.is("outline")) << "the ring and thumb: " << sw->ink.name().toStdString();
        EXPECT_EQ(thumb, scheme.outline | 0xFF000000);
      }
      // The row: the title above its muted subtitle, the switch at the row's end.
      auto *row = qobject_cast<SwitchRow *>(control->parentWidget());
      ASSERT_NE(row, nullptr);
      auto inRow = [&](const QString &text) {
        const auto found =
            drawn.where([&](const InspectedWidget &i) { return i.text == text && i.widget->parentWidget() == row; });
        return found.empty() ? nullptr : found.front();
      };
      const InspectedWidget *title = inRow(control->accessibleName());
      const InspectedWidget *subtitle = inRow(control->accessibleDescription());
      ASSERT_TRUE(title && subtitle);
      EXPECT_EQ(title->fontPixelSize, 16);
      EXPECT_EQ(subtitle->fontPixelSize, 14);
      EXPECT_LT(title->geometry.bottom(), subtitle->geometry.top());
      EXPECT_GT(pixel_contrast::contrast(title->fill.rgb, title->ink.rgb),
                pixel_contrast::contrast(subtitle->fill.rgb, subtitle->ink.rgb))
          << "the subtitle is muted";
      EXPECT_EQ(sw->geometry.right(), row->mapTo(screen->window(), QPoint(row->width() - 1, 0)).x());
    }
    EXPECT_GT(on, 0);
    EXPECT_LT(on, 11);
    // The other rows' buttons: Remove PIN a text button, Set up a filled one.
    const InspectedWidget *removePin = drawn.buttonWithText(s.controller().texts().removePin());
    ASSERT_NE(removePin, nullptr);
    EXPECT_EQ(removePin->buttonKind, QStringLiteral("text"));
    EXPECT_TRUE(removePin->fill.is("surface")) << removePin->fill.name().toStdString();
    const InspectedWidget *setUp = drawn.buttonWithText(s.controller().texts().backupSetPassphrase());
    ASSERT_NE(setUp, nullptr);
    EXPECT_EQ(setUp->buttonKind, QStringLiteral("filled"));
    EXPECT_TRUE(setUp->fill.is("primary")) << setUp->fill.name().toStdString();
    EXPECT_TRUE(setUp->ink.is("onPrimary")) << setUp->ink.name().toStdString();
  }
}

}  // namespace settings_switch_look_window_test
