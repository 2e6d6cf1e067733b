// A change of theme as a person makes it in the home window (the account menu's light/dark entry,
// the settings page's toggle and its palette cards): the old look fades out over the new one in
// 200 ms on the clock, frame by frame in the drawn window; with reduced motion the new look shows
// at once.
#include <gtest/gtest.h>

#include <QVariantAnimation>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "app/settings/app_settings.h"
#include "app/settings_screen/settings_screen.h"
#include "app/settings_screen/theme_picker.h"
#include "app/theme/app_theme.h"
#include "app/widgets/app_chrome_actions.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/theme_cross_fade.h"
#include "tests/app/shell/app_world.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/settle.h"

namespace theme_cross_fade_test {

// The application puts its palette on the whole process, and reduced motion is a process-wide
// switch: the next test starts as on a fresh machine.
struct ProcessKeeper {
  QPalette kept = QApplication::palette();
  ~ProcessKeeper() {
    QApplication::setPalette(kept);
    MarlowenLogo::setAnimationsDisabled(false);
  }
};

QImage shot(QWidget *window) {
  QCoreApplication::processEvents();
  return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void keep(const QImage &image, const QString &name) {
  const QString dir = QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/look");
  QDir().mkpath(dir);
  image.save(dir + QStringLiteral("/theme_fade_") + name + QStringLiteral(".png"));
}

int difference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// `oldShare` of the old picture over the new one.
QRgb blend(QRgb fresh, QRgb old, double oldShare) {
  auto mix = [oldShare](int n, int o) { return int(std::lround(n * (1 - oldShare) + o * oldShare)); };
  return qRgb(mix(qRed(fresh), qRed(old)), mix(qGreen(fresh), qGreen(old)), mix(qBlue(fresh), qBlue(old)));
}

// Points of a 10 px grid where the old and the new look differ clearly.
QList<QPoint> contrasting(const QImage &old, const QImage &fresh) {
  QList<QPoint> points;
  for (int y = 5; y < old.height(); y += 10)
    for (int x = 5; x < old.width(); x += 10)
      if (difference(old.pixel(x, y), fresh.pixel(x, y)) > 60) points.append({x, y});
  return points;
}

// The share of `points` at which `frame` does not show `oldShare` of the old look over the new.
double offPoints(const QImage &frame, const QImage &old, const QImage &fresh, double oldShare, const QList<QPoint> &points) {
  int off = 0;
  for (const QPoint &p : points)
    if (difference(frame.pixel(p), blend(fresh.pixel(p), old.pixel(p), oldShare)) > 8) ++off;
  return points.isEmpty() ? 1.0 : double(off) / points.size();
}

struct Change {
  const char *name;
  bool reducedMotion;
  bool onSettingsPage;  // made on the settings page, which is open before it
  ThemeMode mode;  // what the window shows afterwards
  AppPalette palette;
};

TEST(ThemeCrossFade, ChangingTheThemeFadesTheOldLookOutOverTheNewInTwoHundredMilliseconds) {
  ProcessKeeper keeper;
  AppWorld w;
  w.signIn();
  w.start();
  QWidget *window = w.app->window();
  window->resize(1200, 800);
  w.waitForHome();
  HomeShell *home = w.home();
  ASSERT_NE(home, nullptr);
  AppSettings &settings = *w.app->settings();
  settings.setThemeMode(ThemeMode::light);
  // The first sync's cover goes away on its own: the looks compared are the home window's.
  ASSERT_TRUE(settleUntil(w.clock, 50, [&] { return !window->findChild<ThemeCrossFade *>() && w.uncovered(); }));

  auto accountMenu = [&](const QString &value) {
    QTest::mouseClick(home->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
    ASSERT_TRUE(shell_on_screen::clickMenuEntry(w.clock, value));
  };
  auto settingsScreen = [&]() -> SettingsScreen * {
    SettingsScreen *screen = window->findChild<SettingsScreen *>();
    if (!screen) {
      accountMenu(QStringLiteral("settings"));
      EXPECT_TRUE(settleUntil([&] { return (screen = window->findChild<SettingsScreen *>()) && screen->isVisible(); }));
    }
    return screen;
  };
  const std::function<void()> acts[] = {
      [&] { accountMenu(QStringLiteral("theme")); },
      [&] { accountMenu(QStringLiteral("theme")); },
      [&] {
        for (ThemeCard *card : settingsScreen()->findChildren<ThemeCard *>())
          if (card->appPalette() == AppPalette::warm) QTest::mouseClick(card, Qt::LeftButton);
      },
      [&] {
        // The page's top bar has no toggle: the change reaches the open page from elsewhere.
        ASSERT_NE(settingsScreen(), nullptr);
        settings.setThemeMode(ThemeMode::dark);
      },
  };
  const Change changes[] = {
      {"menu_light_to_dark", false, false, ThemeMode::dark, AppPalette::kantoor},
      {"menu_dark_to_light_reduced_motion", true, false, ThemeMode::light, AppPalette::kantoor},
      {"settings_palette_warm", false, true, ThemeMode::light, AppPalette::warm},
      {"settings_toggle_light_to_dark", false, true, ThemeMode::dark, AppPalette::warm},
  };
  for (size_t i = 0; i < std::size(changes); ++i) {
    const Change &change = changes[i];
    SCOPED_TRACE(change.name);
    MarlowenLogo::setAnimationsDisabled(change.reducedMotion);
    if (change.onSettingsPage) { ASSERT_NE(settingsScreen(), nullptr); }
    for (int k = 0; k < 5; ++k) QCoreApplication::processEvents();
    const QImage old = shot(window);
    acts[i]();
    // The theme cards move their borders on their own time (150 ms, tested with the cards), also
    // when the page takes the change a moment later: before every picture they stand where they
    // go, so that only the fade changes the picture.
    const auto cardsStill = [&] {
      QCoreApplication::processEvents();
      for (ThemeCard *card : window->findChildren<ThemeCard *>())
        if (auto *border = card->findChild<QVariantAnimation *>()) border->setCurrentTime(border->duration());
    };
    cardsStill();
    ASSERT_EQ(settings.values().themeMode, change.mode);
    ASSERT_EQ(settings.values().appTheme, change.palette);
    // The new theme is on the window at once, under the picture of the old one.
    const AppTheme theme = buildAppTheme(change.mode == ThemeMode::dark ? Brightness::dark : Brightness::light, change.palette);
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor::fromRgba(theme.scaffoldBackground));
    QPointer<ThemeCrossFade> fade = window->findChild<ThemeCrossFade *>();
    const QImage first = shot(window);

    if (change.reducedMotion) {
      EXPECT_TRUE(fade.isNull()) << "no fade with reduced motion";
      w.clock.advance(ThemeCrossFade::durationMs);
      const QImage fresh = shot(window);
      keep(fresh, change.name);
      const QList<QPoint> points = contrasting(old, fresh);
      ASSERT_GT(points.size(), 20);
      EXPECT_LT(offPoints(first, old, fresh, 0.0, points), 0.02) << "the new look shows at once";
      continue;
    }
    ASSERT_FALSE(fade.isNull());
    EXPECT_EQ(fade->geometry(), window->rect());
    EXPECT_TRUE(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(fade->opacity(), 1.0);
    // Six frames of 16 ms later, 96 ms into the fade, 52 % of the old look is left.
    w.clock.advance(96);
    ASSERT_FALSE(fade.isNull());
    EXPECT_DOUBLE_EQ(fade->opacity(), 0.52);
    cardsStill();
    const QImage middle = shot(window);
    w.clock.advance(ThemeCrossFade::durationMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(fade.isNull()) << "the cover removes itself after 200 ms";
    cardsStill();
    const QImage fresh = shot(window);
    keep(old, QString::fromLatin1(change.name) + QStringLiteral("_0_before"));
    keep(middle, QString::fromLatin1(change.name) + QStringLiteral("_1_middle"));
    keep(fresh, QString::fromLatin1(change.name) + QStringLiteral("_2_after"));

    const QList<QPoint> points = contrasting(old, fresh);
    ASSERT_GT(points.size(), 20);
    EXPECT_LT(offPoints(first, old, fresh, 1.0, points), 0.02) << "the old look stays on screen when the change is made";
    EXPECT_LT(offPoints(middle, old, fresh, 0.52, points), 0.02)
        << "half way the old look shows over the new one by its share";
  }
}

}  // namespace theme_cross_fade_test
