// The centred notice as a person meets it in the home window: opening a template for editing shows
// its hint, which grows from 0.96 to its full size as it fades in, stands with a soft shadow and
// shrinks back as it fades out; its frames are read on the test clock and from the drawn window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QTest>

#include "app/l10n/lookup_app_localizations.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/templates_panel.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_note_actions.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/widgets/centered_flash.h"
#include "app/widgets/theme_cross_fade.h"
#include "engine/l10n/locale_id.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/settle.h"

namespace centered_flash_motion_test {

// The application puts its palette on the whole process: the next test starts as on a fresh machine.
struct PaletteKeeper {
  QPalette kept = QApplication::palette();
  ~PaletteKeeper() { QApplication::setPalette(kept); }
};

int difference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

QRgb blend(QRgb under, QRgb over, double opacity) {
  auto mix = [opacity](int a, int b) { return int(std::lround(a * (1 - opacity) + b * opacity)); };
  return qRgb(mix(qRed(under), qRed(over)), mix(qGreen(under), qGreen(over)), mix(qBlue(under), qBlue(over)));
}

// The width the box's fill is drawn with along row `y` of `shot`: from the first to the last pixel
// that shows the fill at `opacity` over what `bare` (the window without the notice) has there.
int drawnWidth(const QImage &shot, const QImage &bare, QRgb fill, double opacity, int y, int fromX, int toX) {
  int left = -1;
  int right = -1;
  for (int x = fromX; x <= toX; ++x) {
    if (difference(shot.pixel(x, y), blend(bare.pixel(x, y), fill, opacity)) > 6) continue;
    if (left < 0) left = x;
    right = x;
  }
  return left < 0 ? 0 : right - left + 1;
}

struct Look {
  ThemeMode mode;
  const char *language;
};

struct Frame {
  int64_t atMs;  // since the notice appeared
  CenteredFlash::Phase phase;
  double opacity;  // the standard ease-out (control points (0, 0) and (0.58, 1)) at this time
};

TEST(CentredNotice, OpeningATemplateShowsItsHintGrowingInWithASoftShadowAndShrinkingOut) {
  const Look looks[] = {{ThemeMode::light, "en"}, {ThemeMode::dark, "de"}};
  const Frame frames[] = {
      {0, CenteredFlash::Phase::fadingIn, 0.0},
      {48, CenteredFlash::Phase::fadingIn, 0.3341},
      {112, CenteredFlash::Phase::fadingIn, 0.6944},
      {220, CenteredFlash::Phase::shown, 1.0},
      {2220, CenteredFlash::Phase::fadingOut, 1.0},
      {2220 + 112, CenteredFlash::Phase::fadingOut, 0.6748},
  };
  for (const Look &look : looks) {
    SCOPED_TRACE(look.language);
    PaletteKeeper keeper;
    AppWorld w;
    w.signIn();
    w.start();
    QWidget *window = w.app->window();
    window->resize(1400, 900);
    w.waitForHome();
    HomeShell *home = w.home();
    ASSERT_NE(home, nullptr);
    w.app->settings()->setThemeMode(look.mode);
    w.app->settings()->setLocale(LocaleId(QString::fromLatin1(look.language)));
    ASSERT_TRUE(settleUntil(w.clock, 50, [&] { return !window->findChild<ThemeCrossFade *>() && w.uncovered(); }));
    ShellController &ctl = home->controller();
    NoteActions &actions = home->noteActions()->actions();
    const NoteMeta daily = await(actions.env().store->createTemplate(Json::object(), QStringLiteral("Daily")));
    ctl.columns().sidebar().setMiddleMode(MiddleMode::templates);
    await(ctl.refreshSidebar());
    auto *templates = home->findChild<TemplatesPanel *>();
    ASSERT_NE(templates, nullptr);
    ASSERT_TRUE(settleUntil([&] { return templates->isVisible() && templates->templates().size() == 1; }));

    // A click on the template opens it for editing; the notice appears at once, not yet drawn.
    auto *rows = templates->findChild<QListView *>(QStringLiteral("templatesList"));
    const QRect row = rows->visualRect(rows->model()->index(0, 0));
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.center().y()));
    QPointer<CenteredFlash> flash;
    ASSERT_TRUE(settleUntil([&] {
      const QList<CenteredFlash *> shown = window->findChildren<CenteredFlash *>();
      if (!shown.isEmpty()) flash = shown.first();
      return !flash.isNull();
    }));
    EXPECT_EQ(ctl.selectedNote()->id, daily.id);
    EXPECT_EQ(flash->findChild<QLabel *>(QStringLiteral("centeredFlashText"))->text(),
              lookupAppLocalizations(LocaleId(QString::fromLatin1(look.language)))->editingTemplateHint());
    EXPECT_TRUE(flash->testAttribute(Qt::WA_TransparentForMouseEvents));

    const QRect box(flash->box()->mapTo(window, QPoint(0, 0)), flash->box()->size());
    EXPECT_LE(box.width(), 360);
    EXPECT_LE(std::abs(box.center().x() - window->width() / 2), 1);
    const QRgb fill = window->palette().color(QPalette::ToolTipBase).rgb();
    const QImage bare = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int64_t elapsed = 0;
    for (const Frame &frame : frames) {
      SCOPED_TRACE(frame.atMs);
      w.clock.advance(frame.atMs - elapsed);
      elapsed = frame.atMs;
      ASSERT_FALSE(flash.isNull());
      EXPECT_EQ(flash->phase(), frame.phase);
      EXPECT_NEAR(flash->opacity(), frame.opacity, 0.002);
      EXPECT_NEAR(flash->scale(), 0.96 + 0.04 * frame.opacity, 0.0001);
      const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
      if (frame.opacity == 0) {
        EXPECT_EQ(shot.copy(box), bare.copy(box)) << "nothing drawn yet";
        continue;
      }
      const int width = drawnWidth(shot, bare, fill, frame.opacity, box.center().y(), box.left() - 20, box.right() + 20);
      if (frame.opacity == 1) {
        // The fill reaches the rounded border on both sides.
        EXPECT_GE(width, box.width() - 4);
        // The shadow darkens what lies just below the box.
        const QPoint below(box.center().x(), box.bottom() + 3);
        EXPECT_LT(qGray(shot.pixel(below)), qGray(bare.pixel(below)) - 1) << "no shadow below the box";
      } else {
        // Drawn smaller about its centre, by the frame's scale.
        const double expected = (box.width() - 2) * (0.96 + 0.04 * frame.opacity);
        EXPECT_NEAR(width, expected, 2.5);
      }
    }
    w.clock.advance(2440 - elapsed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(flash.isNull()) << "the notice removes itself after 2.44 s";
    const QImage after = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(after.copy(box), bare.copy(box));
  }
}

}  // namespace centered_flash_motion_test
