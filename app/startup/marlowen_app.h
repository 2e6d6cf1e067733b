#pragma once
// The root view. It follows three settings only (the language, the theme mode and the palette),
// puts the theme on the window, keeps the localisation scope and the window title, builds the
// AppChrome and shows the app lock (app/lock) around the authentication gate, whose home is the
// home window (app/shell) of the signed-in user.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/widgets/app_chrome.h"
#include "app/theme/app_palette.h"
#include "app/theme/app_theme.h"
#include "engine/l10n/locale_id.h"

class AppLockGate;
class AppSettings;
class AuthGate;
class LocalizationScope;
class HomeShell;
class QVBoxLayout;
struct AppServices;

class MarlowenApp : public QWidget {
  Q_OBJECT
 public:
  MarlowenApp(AppServices &services, AppSettings &settings, QWidget *parent = nullptr);
  ~MarlowenApp() override;

  LocalizationScope &localization() const { return *_localization; }
  HomeShell *home() const;
  const AppChrome &chrome() const { return _chrome; }
  // How often the three followed values changed the view (for tests of what rebuilds it).
  int rebuilds() const { return _rebuilds; }
  // Saves what the open note still holds.
  QCoro::Task<> flush();
  // Before a quit a person asked for: saves the open notes and, when one cannot be saved, asks
  // whether to quit anyway (ShellController::mayQuit). True when the app may quit.
  QCoro::Task<bool> mayQuit();
  // The authentication gate that fills the view; its home is built by `homeFactory`.
  AuthGate *gate() const { return _gate; }
  // The app lock around the authentication gate.
  AppLockGate *lockGate() const { return _lockGate; }
  // Removes the home (its session hands what it still holds to the tear-down writer).
  void closeHome();

 private:
  void followSettings();
  void applyFollowed();
  AppChrome buildChrome() const;
  // The home of the signed-in user: the home window (app/shell).
  QWidget *buildHome(QWidget *parent);

  AppServices &_services;
  AppSettings &_settings;
  LocalizationScope *_localization = nullptr;
  QVBoxLayout *_layout = nullptr;
  QPointer<HomeShell> _home;
  QPointer<QWidget> _homeView;
  AuthGate *_gate = nullptr;
  AppLockGate *_lockGate = nullptr;
  AppChrome _chrome;
  std::optional<LocaleId> _locale;
  ThemeMode _themeMode = ThemeMode::light;
  AppPalette _palette = AppPalette::kantoor;
  // The theme on the window; none before the first.
  std::optional<std::pair<Brightness, AppPalette>> _shownTheme;
  int _rebuilds = 0;
};

// Throws away the application view below the restart scope and builds it again; the objects
// above it (settings, sessions of the store, the backend client) stay.
void reloadApp(AppServices &services);
