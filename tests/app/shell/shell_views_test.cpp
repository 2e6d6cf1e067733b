/*
 * Checks dialogs, notices, the logo, the start-up cover, the language and theme controls, the
 * error view and the folder glyph by creating them and looking at their state, their child widgets
 * or their painted pixels. Painting is judged by counting pixels near a colour or sampling chosen
 * points, which leaves room for smoothed edges. Notices run on a fake clock that the test moves
 * forward, so their phases do not depend on real time. Widgets that read translated texts need a
 * localization scope on their host before they are created.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QTest>
#include <QMenu>
#include <QToolButton>

#include "app/widgets/app_error_fallback.h"
#include "app/l10n/localization_scope.h"
#include "app/widgets/app_chrome_actions.h"
#include "app/widgets/centered_flash.h"
#include "app/widgets/marlowen_logo.h"
#include "app/shell/shell_indicators.h"
#include "app/widgets/busy_ring.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/shell_dialogs.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "tests/support/fake_clock.h"

namespace shell_views_test {


// The share of the picture's pixels that carry ink of roughly `color`.
int pixelsNear(const QImage &image, QColor color) {
  // The result is a number of pixels, not a fraction, so counts can only be compared between
  // pictures of the same size.
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Each channel must be within 40, and faint pixels are left out. The logo's two test colours
      // differ by only 39 in red, but by 79 in green and 199 in blue, so they are still told
      // apart.
      if (c.alpha() > 200 && std::abs(c.red() - color.red()) < 40 && std::abs(c.green() - color.green()) < 40 &&
          std::abs(c.blue() - color.blue()) < 40)
        ++count;
    }
  return count;
}

QImage logoAt(double t, QColor accent, QColor ink) {
  const double size = 64;
  QImage image(logoSize(size, 260).toSize(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents; the white ground is also far from both colours that are
  // counted.
  image.fill(Qt::white);
  QPainter painter(&image);
  paintLogo(painter, t, size, accent, ink);
  return image;
}


// A window of 400 gives 272, that is 128 less. At 100 that subtraction would go below zero, and
// the wanted 320 is returned instead. A wide window does not stretch the content beyond 320.
TEST(ShellDialogs, DialogContentWidth) {
  EXPECT_EQ(dialogContentWidth(400, 320), 272);
  EXPECT_EQ(dialogContentWidth(100, 320), 320);
  EXPECT_EQ(dialogContentWidth(1920, 320), 320);
}

TEST(ShellDialogs, ClosingTheBusyDialogRemovesOnlyItAndOnlyOnce) {
  QMainWindow window;
  window.show();
  // The returned function is the only handle the caller gets. Calling it a second time must do
  // nothing, in particular not close the other dialog, which was opened later on the same window.
  std::function<void()> close = showBusyDialog(&window, QStringLiteral("Working"));
  QDialog other(&window);
  other.show();
  close();
  close();
  QApplication::processEvents();
  EXPECT_TRUE(other.isVisible());
  int busy = 0;
  // Counts the visible dialogs other than the test's own, so a busy dialog that was left behind
  // shows up without being known by name.
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible() && top != &window && top != &other && qobject_cast<QDialog *>(top)) ++busy;
  EXPECT_EQ(busy, 0);
}

// The busy dialog waits with a turning ring: a small one beside its text, a large one alone when
// it has nothing to say (the note archive's wait).
TEST(ShellDialogs, TheBusyDialogWaitsWithARing) {
  const struct {
    QString text;
    int ring;
  } cases[] = {{QStringLiteral("Preparing"), 20}, {QString(), 56}};
  for (const auto &c : cases) {
    QMainWindow window;
    window.show();
    std::function<void()> close = showBusyDialog(&window, c.text);
    QDialog *busy = nullptr;
    // Takes whichever dialog is visible, which works because each round closes its own before the
    // next one starts.
    for (QWidget *top : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible()) busy = d;
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->findChild<QProgressBar *>(), nullptr);
    auto *ring = busy->findChild<BusyRing *>();
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->size(), QSize(c.ring, c.ring));
    const QLabel *label = busy->findChild<QLabel *>();
    // Without a text there must be no label at all; an empty one would still take up room beside
    // the ring.
    EXPECT_EQ(label != nullptr, !c.text.isEmpty());
    if (label) {
      EXPECT_EQ(label->text(), c.text);
    }
    close();
  }
}

TEST(ShellDialogs, TwoCentredNoticesEachKeepTheirOwnTiming) {
  FakeClock clock;
  QMainWindow window;
  window.resize(800, 600);
  window.show();
  // The guarded pointers turn null when a notice is deleted, which is how the end of its life is
  // detected below.
  QPointer<CenteredFlash> first = showCenteredFlash(&window, QStringLiteral("One"), clock);
  clock.advance(100);
  QPointer<CenteredFlash> second = showCenteredFlash(&window, QStringLiteral("Two"), clock);
  EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));
  // Now at 220: the first notice is 220 old and fully shown, the second only 120 and still fading
  // in. At 2220 the first fades out while the second, 2120 old, stays. At 2440 the first is gone,
  // and at 2640 the second is too. A timer shared by both would make them change together.
  clock.advance(120);
  EXPECT_EQ(first->phase(), CenteredFlash::Phase::shown);
  EXPECT_EQ(second->phase(), CenteredFlash::Phase::fadingIn);
  clock.advance(2000);
  EXPECT_EQ(first->phase(), CenteredFlash::Phase::fadingOut);
  EXPECT_EQ(second->phase(), CenteredFlash::Phase::shown);
  clock.advance(220);
  // Deferred deletions are not carried out by moving the fake clock; they have to be delivered by
  // hand before the pointers are checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  ASSERT_FALSE(second.isNull());
  clock.advance(200);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(second.isNull());
}

// A language on offer is preselected as it is; one that is not, here pl, falls back to English.
// The positions in the list matter as well, since the language menu is tested by index further
// down.
TEST(ShellDialogs, WelcomeLanguagePreselection) {
  EXPECT_EQ(welcomeLanguagePreselection(QStringLiteral("nl")), QStringLiteral("nl"));
  EXPECT_EQ(welcomeLanguagePreselection(QStringLiteral("pl")), QStringLiteral("en"));
  EXPECT_EQ(welcomeLanguages()[0].code, std::string("en"));
  EXPECT_EQ(welcomeLanguages()[6].code, std::string("nl"));
}

TEST(MarlowenLogo, FramesAtTheStartTheMiddleAndTheEnd) {
  const QColor accent(0xFF4169E1);
  const QColor ink(0xFF1A1A1A);
  const LogoFrame start = logoFrame(0);
  // At the start the opacity is zero, so neither the accent nor the ink may leave a trace in the
  // picture.
  EXPECT_EQ(start.opacity, 0);
  EXPECT_EQ(pixelsNear(logoAt(0, accent, ink), accent), 0);
  EXPECT_EQ(pixelsNear(logoAt(0, accent, ink), ink), 0);

  const LogoFrame middle = logoFrame(0.5);
  EXPECT_DOUBLE_EQ(middle.opacity, 1);
  EXPECT_DOUBLE_EQ(middle.boxOpacity, 1);
  EXPECT_DOUBLE_EQ(middle.letterDrop, 0.7);
  EXPECT_GT(pixelsNear(logoAt(0.5, accent, ink), ink), 0);

  const LogoFrame end = logoFrame(1);
  EXPECT_DOUBLE_EQ(end.letterDrop, 0);
  // The box has faded out by the end; the small margin allows for rounding in the fade.
  EXPECT_LE(end.boxOpacity, 0.001);
  // The ticked box is a solid block of accent; the finished logo has far less of it.
  EXPECT_GT(pixelsNear(logoAt(0.5, accent, ink), accent), pixelsNear(logoAt(1, accent, ink), accent));
}

TEST(MarlowenLogo, OnlyTheFirstStartupWordmarkAnimatesAndReducedMotionShowsItFinished) {
  // Both wordmarks share this flag by reference. The first finds it false, plays and leaves it
  // set, so the second starts at its final value.
  bool played = false;
  StartupWordmark first(22, false, Qt::white, played);
  StartupWordmark second(22, false, Qt::white, played);
  EXPECT_TRUE(first.plays());
  EXPECT_FALSE(second.plays());
  EXPECT_EQ(second.value(), 1.0);

  // This switch applies to the class as a whole, so it is turned back at the end; otherwise later
  // tests in the same process would run without animations.
  MarlowenLogo::setAnimationsDisabled(true);
  MarlowenLogo still(40, Qt::blue, Qt::black, true);
  EXPECT_EQ(still.value(), 1.0);
  still.resize(still.sizeHint());
  QTest::mouseClick(&still, Qt::LeftButton);
  // With animations off, a click jumps straight from the finished state to the start, with no
  // values in between.
  EXPECT_EQ(still.value(), 0.0);
  MarlowenLogo::setAnimationsDisabled(false);
}

// The start-up cover waits with a small turning ring in the primary colour, not a bar.
TEST(StartupCover, ShowsASmallCircularProgressIndicator) {
  QWidget window;
  applyAppTheme(&window, buildAppTheme(Brightness::light));
  window.resize(800, 600);
  auto *cover = new StartupOverlay(&window);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(cover->findChild<QProgressBar *>(), nullptr);
  auto *ring = cover->findChild<BusyRing *>();
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->width(), ring->height());
  // The exact size is left open: the ring has to be square and at most 40 px wide.
  EXPECT_LE(ring->width(), 40);
  const QImage shot = ring->grab().toImage();
  EXPECT_GT(pixelsNear(shot, window.palette().color(QPalette::Highlight)), 0);
  // A ring: its middle is left open.
  EXPECT_NE(QColor(shot.pixel(shot.width() / 2, shot.height() / 2)), window.palette().color(QPalette::Highlight));
}

TEST(MarlowenLogo, TheWordmarkKeepsItsOwnAccentInDarkModeWhateverThePalette) {
  MarlowenWordmark mark(40, true, QColor(0xFFE3E1E9));
  mark.resize(mark.sizeHint());
  QImage image(mark.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  mark.render(&image);
  // The expected blue is neither passed in nor set through a theme, so it must come from the
  // wordmark itself. The ink given above is about 100 away from it in red and is therefore not
  // counted.
  EXPECT_GT(pixelsNear(image, QColor(0xFF7D9BF0)), 20);
}

TEST(AppChromeActions, LanguageMenuAndThemeToggle) {
  QWidget host;
  // Owned by the host and created before the controls, which find their texts through it.
  new LocalizationScope(LocaleId(QStringLiteral("en")), &host);
  int toggles = 0;
  std::optional<LocaleId> chosen;
  AppChrome chrome;
  chrome.onToggleTheme = [&] { ++toggles; };
  chrome.onLocaleChanged = [&](const std::optional<LocaleId> &l) { chosen = l; };
  chrome.isDark = false;
  AppChromeActions light(chrome, Qt::black, &host);
  // The tip names the theme that a click leads to, not the current one: a light window offers the
  // dark theme.
  EXPECT_EQ(light.themeButton()->toolTip(), QStringLiteral("Dark theme"));
  light.themeButton()->click();
  EXPECT_EQ(toggles, 1);
  QList<QAction *> entries = light.languageButton()->menu()->actions();
  ASSERT_EQ(entries.size(), 7);
  // No language has been chosen yet, so no entry may be ticked, not even the one the texts are
  // shown in.
  for (QAction *a : entries) EXPECT_FALSE(a->isChecked());
  entries[6]->trigger();
  EXPECT_EQ(chosen, LocaleId(QStringLiteral("nl")));
  chrome.isDark = true;
  chrome.locale = LocaleId(QStringLiteral("de"));
  // A second set of controls is built from the changed values; the entry at index 4 is the German
  // one set just above.
  AppChromeActions dark(chrome, Qt::white, &host);
  EXPECT_EQ(dark.themeButton()->toolTip(), QStringLiteral("Light theme"));
  EXPECT_TRUE(dark.languageButton()->menu()->actions()[4]->isChecked());

  // The given language is not on offer, so the drop-down shows the fallback passed as the second
  // argument.
  LanguageDropdown dropdown(LocaleId(QStringLiteral("pl")), QStringLiteral("en"), {});
  EXPECT_EQ(dropdown.currentText(), QStringLiteral("English"));
}

TEST(AppErrorFallback, SmallAreasShowOnlyTheIconAndTextsFollowTheScope) {
  QWidget host;
  new LocalizationScope(LocaleId(QStringLiteral("de")), &host);
  int reloads = 0;
  auto *fallback = new AppErrorFallback([&] { ++reloads; }, &host);
  host.resize(200, 100);
  fallback->resize(200, 100);
  host.show();
  EXPECT_FALSE(fallback->showsFullContent());
  // The view decides by its current size, so enlarging it from 200 by 100 must bring in the text
  // and the button without building it again.
  fallback->resize(400, 300);
  EXPECT_TRUE(fallback->showsFullContent());
  // It is enough that the title is not the English one; the German wording can change without
  // breaking this test.
  EXPECT_NE(fallback->titleText(), QStringLiteral("Something went wrong"));
  fallback->reloadButton()->click();
  EXPECT_EQ(reloads, 1);

  // An exception thrown while a view is being built must not reach the caller; an error view is
  // returned in its place.
  QWidget *built = buildViewOrFallback([]() -> QWidget * { throw std::runtime_error("broken view"); }, {}, &host);
  EXPECT_NE(qobject_cast<AppErrorFallback *>(built), nullptr);
}

// The error icon is drawn in the theme's error colour, light or dark, and follows a new theme.
TEST(AppErrorFallback, TheIconTakesTheThemesErrorColour) {
  AppErrorFallback fallback({});
  fallback.resize(400, 300);
  fallback.show();
  // The same widget is painted under both palettes, so a colour remembered from the dark round
  // would fail in the light one.
  for (const Brightness brightness : {Brightness::dark, Brightness::light}) {
    const AppTheme theme = buildAppTheme(brightness);
    fallback.setPalette(paletteFor(theme));
    QImage image(fallback.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    fallback.render(&painter);
    painter.end();
    // The 40 px icon's solid strokes are many pixels of exactly that colour.
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) == (theme.scheme.error | 0xFF000000u);
    EXPECT_GT(inked, 40) << (brightness == Brightness::dark ? "dark" : "light");
  }
}

TEST(FolderGlyph, FillsTheTabAndTheBody) {
  QImage image(180, 180, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // The first and third points checked below lie at different heights from the second for a
  // reason: 50 and 150 across at height 45 show that the tab covers only the left part, and the
  // clear point at 160 shows that the glyph does not fill its square to the bottom.
  paintFolderGlyph(painter, QRectF(0, 0, 180, 180), Qt::red);
  painter.end();
  EXPECT_EQ(image.pixelColor(90, 100), QColor(Qt::red));   // the body
  EXPECT_EQ(image.pixelColor(50, 45), QColor(Qt::red));    // the tab
  EXPECT_EQ(image.pixelColor(150, 45).alpha(), 0);         // beside the tab
  EXPECT_EQ(image.pixelColor(90, 160).alpha(), 0);         // below the body
}

}  // namespace shell_views_test
