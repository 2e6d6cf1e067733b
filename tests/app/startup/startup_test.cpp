/*
 * Starts the application inside an AppWorld and checks what is there after a normal start, a
 * failing step, a rebuild of the views and a change of settings. failAt makes a hook that start
 * calls with the names of its steps and that throws at the chosen one: after an optional step the
 * root view still appears, after a required one the failure view takes its place. signIn has to
 * come before start for a test that needs the home screen, and waitForHome before its state is
 * read.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/shell/app_context.h"
#include "app/widgets/app_error_fallback.h"
#include "app/startup/app_restart_scope.h"
#include "app/startup/app_startup_failure.h"
#include "app/auth/auth_gate.h"
#include "app/shell/shell_indicators.h"
#include "app/widgets/dev_env_badge.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/settings/app_settings.h"
#include "app/vault/vault_session.h"
#include "tests/app/shell/app_world.h"

namespace startup_test {


// The name is captured by value, because the function is called after the argument is gone. A name
// that matches no step throws nothing, and the test then fails on the missing log line.
std::function<void(const QString &)> failAt(const QString &failing) {
  return [failing](const QString &step) {
    if (step == failing) throw std::runtime_error("injected failure");
  };
}


TEST(Startup, AFailingOptionalStepIsLoggedAndTheRootViewStillShows) {
  // The names come from the application itself, so a new optional step is tested as soon as it is
  // in that list.
  for (const QString &step : MarlowenApplication::optionalStepNames()) {
    SCOPED_TRACE(step.toStdString());
    // Made before the world, so it is there for the whole start and outlives the application.
    LogCapture log;
    AppWorld w;
    w.signIn();
    w.start(failAt(step));
    EXPECT_TRUE(log.contains(QStringLiteral("Opstarten: ") + step +
                             QStringLiteral(" mislukt, ga door met standaardwaarden: injected failure")));
    ASSERT_NE(w.app->root(), nullptr);
    EXPECT_EQ(w.app->failureView(), nullptr);
    EXPECT_TRUE(w.app->window()->isVisible());
    w.waitForHome();
    EXPECT_TRUE(w.home()->controller().state().bootstrapped);
  }
}

TEST(Startup, AFailingRequiredStepShowsTheStartupFailureView) {
  // These names are compared letter by letter with those of the steps, so renaming a step means
  // changing it here too.
  for (const char *step : {"backend", "gedeelde objecten", "weergave"}) {
    SCOPED_TRACE(step);
    LogCapture log;
    AppWorld w;
    w.start(failAt(QString::fromLatin1(step)));
    EXPECT_TRUE(log.contains(QStringLiteral("Marlowen kon niet starten: injected failure")));
    // The lines below use this pointer, so the test must stop here when there is no failure view.
    ASSERT_NE(w.app->failureView(), nullptr);
    EXPECT_EQ(w.app->root(), nullptr);
    // No table of the view's own: the fallback's texts are those of the platform's language.
    EXPECT_EQ(LocalizationScope::of(w.app->failureView()->fallback()), nullptr);
    EXPECT_EQ(w.app->failureView()->fallback()->titleText(),
              detail_app_error_fallback::platformTexts()->appErrorTitle());
  }
}

TEST(Startup, TheRestartScopeRebuildsTheViewsAndKeepsTheSharedObjects) {
  AppWorld w;
  w.signIn();
  w.start();
  w.waitForHome();
  AppSettings *settings = w.app->settings();
  EXPECT_EQ(w.app->context().settings, settings);
  // A QPointer becomes null when its object is deleted, which is how the test sees that the first
  // root is gone. A plain pointer would keep its old address.
  QPointer<MarlowenApp> first = w.app->root();
  QSignalSpy rebuilt(&w.app->context().appRestartTick, &RevisionNotifier::changed);
  w.app->context().appRestartTick.raise();
  w.app->context().appRestartTick.raise();
  EXPECT_EQ(rebuilt.count(), 2);
  // One build at the start and one for each of the two raises: they are not merged into one.
  EXPECT_EQ(w.app->restartScope()->builds(), 3);
  EXPECT_TRUE(first.isNull());
  EXPECT_NE(w.app->root(), nullptr);
  EXPECT_EQ(w.app->settings(), settings);
  // The new root has a new home, which has to load again before its state can be read.
  w.waitForHome();
  EXPECT_TRUE(w.home()->controller().state().bootstrapped);
}

TEST(Startup, TheRootFollowsOnlyLanguageThemeModeAndPalette) {
  AppWorld w;
  w.start();
  AppSettings &settings = *w.app->settings();
  MarlowenApp *root = w.app->root();
  EXPECT_FALSE(root->chrome().isDark);
  // Dimming is a setting that the root does not follow, so the count stays at 0. The palette is
  // one it does follow, and brings it to 1.
  settings.setDimChecked(false);
  EXPECT_EQ(root->rebuilds(), 0);
  settings.setAppTheme(AppPalette::warm);
  EXPECT_EQ(root->rebuilds(), 1);
  EXPECT_EQ(w.app->window()->palette().color(QPalette::Highlight), QColor::fromRgba(0xFFBE2E44));

  // The toggle: from following the system to dark, from dark to light, from light to dark.
  settings.setThemeMode(ThemeMode::system);
  EXPECT_FALSE(root->chrome().isDark);
  // Following the system shows light here, so the first toggle gives dark, the second light and
  // the third dark again. Each toggle stores an explicit mode, and following the system does not
  // come back.
  root->chrome().onToggleTheme();
  EXPECT_EQ(settings.values().themeMode, ThemeMode::dark);
  EXPECT_TRUE(root->chrome().isDark);
  root->chrome().onToggleTheme();
  EXPECT_EQ(settings.values().themeMode, ThemeMode::light);
  root->chrome().onToggleTheme();
  EXPECT_EQ(settings.values().themeMode, ThemeMode::dark);

  // The choice goes through the callback of the frame and must reach both the texts and the window
  // title.
  root->chrome().onLocaleChanged(LocaleId(QStringLiteral("nl")));
  EXPECT_EQ(root->localization().locale().languageCode(), QStringLiteral("nl"));
#ifdef Q_OS_MACOS
  EXPECT_EQ(w.app->window()->windowTitle(), QStringLiteral("Marlowen voor Mac"));
#else
  EXPECT_EQ(w.app->window()->windowTitle(), QStringLiteral("Marlowen"));
#endif
}

TEST(Startup, WithoutASessionNothingIsBoundAndTheVaultIsReset) {
  AppWorld w;
  w.start();
  // There was no signIn before start, so no user is bound to the settings and the vault has
  // nothing loaded.
  EXPECT_FALSE(w.app->settings()->boundUser().has_value());
  EXPECT_FALSE(w.app->context().vaultSession->loaded());
  // Signed out, the gate shows the sign-in screen and no home.
  ASSERT_NE(w.app->root()->gate(), nullptr);
  EXPECT_EQ(w.app->root()->gate()->screen(), GateScreen::login);
  EXPECT_EQ(w.home(), nullptr);
}

TEST(Startup, TheFrameStandsAroundTheSignInScreensToo) {
  AppWorld w;
  w.start();
  MarlowenApp *root = w.app->root();
  ASSERT_EQ(root->gate()->screen(), GateScreen::login);
  // One update banner, above the screens, and the badge of a development backend over them.
  EXPECT_EQ(root->findChildren<UpdateBanner *>().size(), 1);
  auto *badge = root->findChild<DevEnvBadge *>();
  // findChild returns null when there is no badge, and the lines below use the pointer.
  ASSERT_NE(badge, nullptr);
  EXPECT_TRUE(badge->isVisible());
  // The badge lies over the screens, so it has to let the mouse through, or a button under it
  // would get no clicks.
  EXPECT_TRUE(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
  // An address on the machine itself counts as a development backend, a public host name over
  // https does not.
  EXPECT_TRUE(isDevelopmentBackend(QUrl(QStringLiteral("http://127.0.0.1:54321"))));
  EXPECT_FALSE(isDevelopmentBackend(QUrl(QStringLiteral("https://backend.example"))));
}

}  // namespace startup_test
