#pragma once
// The four looks a screen is checked in (light and dark, English and German), how the running app
// is switched to one, and the desktop's palette given back when a test is done.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QString>
#include <functional>

#include "engine/l10n/locale_id.h"
#include "app/settings/app_settings.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/theme_cross_fade.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/settle.h"

namespace theme_looks {

// The application restores the desktop's palette when a test is done, so that the next test
// starts as on a fresh machine.
// The logo stands still while it is sampled (its first showing in a process animates).
struct PaletteKeeper {
  QPalette kept = QApplication::palette();
  bool animationsWereOff = MarlowenLogo::animationsDisabled();
  PaletteKeeper() { MarlowenLogo::setAnimationsDisabled(true); }
  ~PaletteKeeper() {
    QApplication::setPalette(kept);
    MarlowenLogo::setAnimationsDisabled(animationsWereOff);
  }
};

struct Look {
  ThemeMode mode;
  const char *language;
  QString name() const {
    return QString::fromLatin1(mode == ThemeMode::dark ? "dark" : "light") + QLatin1Char('_') +
           QString::fromLatin1(language);
  }
};

inline const Look looks[] = {{ThemeMode::light, "en"}, {ThemeMode::dark, "en"}, {ThemeMode::light, "de"}, {ThemeMode::dark, "de"}};

inline void apply(AppWorld &w, const Look &look) {
  w.app->settings()->setThemeMode(look.mode);
  w.app->settings()->setLocale(LocaleId(QString::fromLatin1(look.language)));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  // A change of theme fades over the window on its clock: what is measured after it is the
  // window itself, not the fading picture of the old look.
  settleUntil(w.clock, 50, [&w] { return !w.app->window()->findChild<ThemeCrossFade *>(); });
}

// Runs `read` once in the light and once in the dark theme (English), after `frame` has let the
// window draw in it; a failure names the look it was read in.
inline void inBothThemes(AppWorld &w, const std::function<void()> &frame, const std::function<void(const QString &look)> &read) {
  for (const Look &look : {looks[0], looks[1]}) {
    SCOPED_TRACE(look.name().toStdString());
    apply(w, look);
    frame();
    read(look.name());
  }
}

}  // namespace theme_looks
