#include "app/settings_screen/home_screens.h"

#include "app/settings_screen/settings_screen.h"

std::function<QWidget *(ShellScreen, QWidget *)> homeShellScreens(AppSettings &settings,
                                                                  std::function<AppChrome()> chrome) {
  return [&settings, chrome](ShellScreen screen, QWidget *parent) -> QWidget * {
    if (screen != ShellScreen::settings) return nullptr;
    return new SettingsScreen(settings, chrome ? chrome() : AppChrome{}, parent);
  };
}
