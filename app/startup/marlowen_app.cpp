/*
 * Assembles the root view and keeps it in step with the language, theme mode and palette. A
 * settings change is compared with the copies held here; a difference restyles the window,
 * resolves the language again, renews the title and hands a fresh AppChrome to the existing gate
 * and home, without building them anew. The constructor does this once before the screens exist,
 * then puts the gate inside the lock, below the update banner. Saving and quit questions go to the
 * home and end at once when there is none.
 */
#include "app/startup/marlowen_app.h"

#include <QVBoxLayout>

#include "app/shell/app_context.h"
#include "app/widgets/app_error_fallback.h"
#include "app/shell/app_services.h"
#include "app/auth/auth_gate.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/platform/desktop_url_launcher.h"
#include "app/startup/desktop_window.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"
#include "app/l10n/localization_scope.h"
#include "app/lock/app_lock_gate.h"
#include "app/data/repository_factory.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/shell/numpad_navigation.h"
#include "app/shell/shell_indicators.h"
#include "app/note_session/note_tear_down.h"
#include "app/settings/app_settings.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/dev_env_badge.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/shell_dialogs.h"
#include "app/widgets/theme_cross_fade.h"

MarlowenApp::MarlowenApp(AppServices &services, AppSettings &settings, QWidget *parent)
    : QWidget(parent), _services(services), _settings(settings) {
  _localization = new LocalizationScope(resolveAppLocale(settings.locale(), systemPreferredLocales()), this);
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 0, 0, 0);
  // applyFollowed reads these copies, not the settings, so they must be filled before it runs.
  _locale = settings.locale();
  _themeMode = settings.values().themeMode;
  _palette = settings.values().appTheme;
  // Runs before the gate is built, because the context below copies the `_chrome` it produces.
  // Later versions reach the gate through setChrome.
  applyFollowed();
  connect(&settings, &AppSettings::changed, this, &MarlowenApp::followSettings);
  AuthScreenContext context;
  context.backend = &services.backend;
  context.store = &services.store;
  context.clock = &services.clock;
  context.chrome = _chrome;
  context.openUrl = [](const QUrl &url) { return DesktopUrlLauncher().launch(url); };
  context.legalBaseUrl = services.backend.config().legalUrl;
  context.callbackUrl = services.backend.config().urlScheme + QStringLiteral("://login-callback");
  // The frame around every screen, the sign-in screens included: the update banner above them,
  // the keypad's text navigation, and the development badge over everything.
  NumpadNavigation::install();
  // The update banner stands above the screens, the app lock's screen included; the lock wraps
  // the screens below it, and the badge lies over all of it.
  if (services.context.updateChecker) _layout->addWidget(new UpdateBanner(*services.context.updateChecker, this));
  // Built inside the root view from the start: the screens below find its language at once.
  auto *locked = new QWidget(this);
  auto *lockedColumn = new QVBoxLayout(locked);
  lockedColumn->setContentsMargins(0, 0, 0, 0);
  lockedColumn->setSpacing(0);
  // The gate calls this factory when it wants a home, so `_home` can still be null after
  // construction.
  _gate = new AuthGate(context, [this](QWidget *parent) { return buildHome(parent); }, locked);
  lockedColumn->addWidget(_gate, 1);
  AppLockGateDeps lockDeps;
  lockDeps.settings = &settings;
  lockDeps.clock = &services.clock;
  lockDeps.backend = &services.backend;
  // This desktop offers no device-owner authentication (deviceAuth stays null).
  RepositoryFactory *repositories = &services.repositories;
  // Captures the factory rather than this view, so the hook does not depend on the view's members.
  lockDeps.flushSyncNow = [repositories]() -> QCoro::Task<> { co_await repositories->flushSyncNow(); };
  _lockGate = new AppLockGate(std::move(lockDeps), locked, this);
  _layout->addWidget(_lockGate, 1);
  if (isDevelopmentBackend(services.backend.config().baseUrl)) new DevEnvBadge(this);
  // The tear-down writer outlives this view; with `this` as context the connection ends when a
  // restart deletes the view. The text is looked up when the signal arrives, in the language of
  // that moment.
  connect(&services.tearDown, &NoteTearDown::recoveryKept, this, [this] {
    showCenteredFlash(this, _localization->localizations().recoveryKeptNotice(), _services.clock);
  });
}

MarlowenApp::~MarlowenApp() = default;

// Null before a home is built and again once it is destroyed, since a QPointer holds it.
HomeShell *MarlowenApp::home() const { return _home; }

void MarlowenApp::followSettings() {
  const std::optional<LocaleId> locale = _settings.locale();
  const ThemeMode mode = _settings.values().themeMode;
  const AppPalette palette = _settings.values().appTheme;
  // The signal also fires for other settings, such as the vault's idle minutes; those stop here
  // and leave the view alone.
  if (locale == _locale && mode == _themeMode && palette == _palette) return;
  _locale = locale;
  _themeMode = mode;
  _palette = palette;
  ++_rebuilds;
  applyFollowed();
}

void MarlowenApp::applyFollowed() {
  const Brightness brightness = _themeMode == ThemeMode::dark    ? Brightness::dark
                                : _themeMode == ThemeMode::light ? Brightness::light
                                                                 : platformBrightness();
  // Compares the resolved brightness, not the mode: going from following a dark platform to the
  // dark mode gives an equal pair and no fade.
  const std::pair<Brightness, AppPalette> theme{brightness, _palette};
  // A change of theme fades the old look out over the new one; the first theme and a change of
  // language alone just show.
  if (_shownTheme && *_shownTheme != theme && !MarlowenLogo::animationsDisabled())
    ThemeCrossFade::cover(window(), _services.clock);
  // The cover is taken before the next call restyles the window, while the old look is still
  // there.
  _shownTheme = theme;
  applyAppTheme(window(), buildAppTheme(brightness, _palette));
  _localization->resolve(_locale, systemPreferredLocales());
  // Comes after the language is resolved, as the title may be translated.
  _services.titleSetter.zetVensterTitel(vensterTitel(_localization->localizations()));
  _chrome = buildChrome();
  // Both are null during the constructor's call, and the home is also null while none is open.
  if (_home) _home->setChrome(_chrome);
  if (_gate) _gate->setChrome(_chrome);
}

AppChrome MarlowenApp::buildChrome() const {
  AppChrome chrome;
  // The callbacks hold the settings and not this view, so copies of the chrome do not point back
  // to it. They change a setting; the new look then arrives through followSettings.
  AppSettings *settings = &_settings;
  chrome.onToggleTheme = [settings] {
    // Reads the mode at the moment of the click, not the one this chrome was built with.
    settings->setThemeMode(settings->values().themeMode == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark);
  };
  chrome.isDark = _themeMode == ThemeMode::dark;
  chrome.onLocaleChanged = [settings](const std::optional<LocaleId> &locale) { settings->setLocale(locale); };
  chrome.locale = _locale;
  return chrome;
}

QWidget *MarlowenApp::buildHome(QWidget *parent) {
  std::optional<QString> userId;
  if (std::optional<AuthUser> user = _services.backend.auth().currentUser()) userId = user->id;
  AppServices *services = &_services;
  // `_home` is set inside the builder, while `_homeView` takes whatever is returned. If building
  // throws, the fallback view is thus still known to closeHome although it is no HomeShell.
  _homeView = buildViewOrFallback(
      [&]() -> QWidget * {
        _home = makeHomeShell(_services, _settings, userId, _chrome, parent);
        return _home;
      },
      [services] { reloadApp(*services); }, parent);
  return _homeView;
}

// Deleting clears the QPointer, so a second call does nothing. Call flush first: what is unsaved
// at this point goes to the tear-down writer.
void MarlowenApp::closeHome() { delete _homeView; }

QCoro::Task<> MarlowenApp::flush() {
  QPointer<HomeShell> home = _home;
  if (!home) co_return;
  auto saving = home->flush();
  // No member is touched after this wait, so the view may be deleted while the save runs.
  co_await std::move(saving);
}

QCoro::Task<bool> MarlowenApp::mayQuit() {
  QPointer<HomeShell> home = _home;
  // Without a home no note is open, so there is nothing to ask.
  if (!home) co_return true;
  auto asking = home->controller().mayQuit();
  co_return co_await std::move(asking);
}

// AppRestartScope answers the tick by deleting its child and building a new one, so pointers into
// the old view must not be used after this call.
void reloadApp(AppServices &services) { services.context.appRestartTick.raise(); }
