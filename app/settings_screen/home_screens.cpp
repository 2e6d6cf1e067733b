/*
 * Builds the page for a requested screen: the settings page is wired up here, and other screens
 * are passed on to the account pages. The settings page gets its callbacks after construction, and
 * the chrome is then set once more so that the next build of the page sees them.
 */
#include "app/settings_screen/home_screens.h"

#include <QList>
#include <QPointer>
#include <QToolButton>
#include <memory>
#include <utility>

#include "app/backup/widget_backup_dialogs.h"
#include "app/settings_screen/settings_about_dialog.h"
#include "app/settings_screen/settings_screen.h"
#include "app/widgets/centered_flash.h"
#include "app/widgets/shell_dialogs.h"

std::function<QWidget *(ShellScreen, QWidget *)> homeShellScreens(AppSettings &settings,
                                                                  std::function<AppChrome()> chrome,
                                                                  LockPromptContext lockPrompts,
                                                                  AccountScreensDeps account) {
  // `settings` is captured by reference and must outlive the returned function and its pages; the
  // other arguments are copied.
  return [&settings, chrome, lockPrompts, account](ShellScreen screen, QWidget *parent) -> QWidget * {
    if (screen != ShellScreen::settings) return makeAccountScreen(screen, account, parent);
    const AppChrome shown = chrome ? chrome() : AppChrome{};
    auto *page = new SettingsScreen(settings, shown, parent);
    // Its own top bar holds the back arrow: the page around it shows no second bar above it.
    page->setProperty("ownTopBar", true);
    // Closing presses the host's own back button, looked up at that moment. Without a parent or
    // such a button nothing happens.
    page->onClose = [page] {
      if (QWidget *host = page->parentWidget())
        if (auto *back = host->findChild<QToolButton *>(QStringLiteral("pageBack"))) back->click();
    };
    // Each page gets its own copy, because the view and the list of notices belong to that page.
    LockPromptContext context = lockPrompts;
    context.view = page;
    context.settings = &settings;
    // A message handler supplied by the caller is kept; the flash is only the fallback, and it
    // needs a clock.
    if (!context.showMessage && context.clock) {
      Clock *clock = context.clock;
      QPointer<QWidget> view = page;
      // The page's notices, so that a new one ("The PINs don't match" again) replaces the one
      // still showing instead of lying over it.
      auto shown = std::make_shared<QList<QPointer<CenteredFlash>>>();
      context.showMessage = [view, clock, shown](const QString &text) {
        if (view) shown->append(showCenteredFlash(view, text, *clock));
      };
      context.clearMessages = [shown] {
        // The list is emptied before the flashes are hidden, and flashes already deleted are
        // skipped.
        for (const QPointer<CenteredFlash> &flash : std::exchange(*shown, {}))
          if (flash) {
            flash->hide();
            flash->deleteLater();
          }
      };
    }
    // Without a clock both callbacks stay unset, and turning on the app lock then falls back to
    // off.
    if (context.clock) {
      page->promptSetPin = [context]() { return app_lock::promptSetPin(context); };
      page->ensureLockMethod = [context]() { return app_lock::ensureLockMethod(context); };
    }
    page->setUpBackupPassphrase = settingsBackupPassphraseSetup(page, settings);
    if (account.backend && account.dialogs)
      page->onOpenAiConnections = [dialogs = account.dialogs] {
        if (ShellDialogService *shown = dialogs()) shown->openScreen(ShellScreen::aiConnections);
      };
    page->onOpenAbout = [page] { showSettingsAboutDialog(page); };
    page->setChrome(shown);  // built again, now with its back arrow
    return page;
  };
}
