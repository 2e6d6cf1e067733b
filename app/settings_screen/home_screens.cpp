#include "app/settings_screen/home_screens.h"

#include <QToolButton>

#include "app/backup/shell_backup.h"
#include "app/settings_screen/settings_screen.h"

std::function<QWidget *(ShellScreen, QWidget *)> homeShellScreens(AppSettings &settings,
                                                                  std::function<AppChrome()> chrome) {
  return [&settings, chrome](ShellScreen screen, QWidget *parent) -> QWidget * {
    if (screen != ShellScreen::settings) return nullptr;
    const AppChrome shown = chrome ? chrome() : AppChrome{};
    auto *page = new SettingsScreen(settings, shown, parent);
    // Its own top bar holds the back arrow: the page around it shows no second bar above it.
    page->setProperty("ownTopBar", true);
    page->onClose = [page] {
      if (QWidget *host = page->parentWidget())
        if (auto *back = host->findChild<QToolButton *>(QStringLiteral("pageBack"))) back->click();
    };
    page->setUpBackupPassphrase = settingsBackupPassphraseSetup(page, settings);
    page->setChrome(shown);  // built again, now with its back arrow
    return page;
  };
}
