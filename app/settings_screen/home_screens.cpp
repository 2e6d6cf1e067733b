#include "app/settings_screen/home_screens.h"

#include <QToolButton>

#include "app/account/about_screen.h"
#include "app/account/tips_screen.h"
#include "app/account/whats_new_screen.h"
#include "app/contact_screen.h"
#include "app/data/contact_repository.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"
#include "app/settings_screen/settings_screen.h"

namespace detail_home_screens {

// Closing the page presses the back arrow of the page the window pushed around it.
void closeThroughHost(QWidget *page) {
  if (QWidget *host = page->parentWidget())
    if (auto *back = host->findChild<QToolButton *>(QStringLiteral("pageBack"))) back->click();
}

QWidget *helpScreen(ShellScreen screen, const HelpLinks &links, QWidget *parent) {
  HelpPage *page = nullptr;
  if (screen == ShellScreen::about) page = new AboutScreen(links, parent);
  if (screen == ShellScreen::tips) page = new TipsScreen(parent);
  if (screen == ShellScreen::whatsNew) page = new WhatsNewScreen(parent);
  if (!page) return nullptr;
  // Its own top bar holds the back arrow: the page around it shows no second bar above it.
  page->setProperty("ownTopBar", true);
  page->onClose = [page] { closeThroughHost(page); };
  return page;
}

// A new repository per page, and the context of this moment (the language in effect now).
QWidget *contactScreen(const ContactPageDeps &deps, QWidget *parent) {
  LocalizationScope *scope = LocalizationScope::of(parent);
  const QString language = scope ? scope->locale().languageCode() : QStringLiteral("en");
  auto *page = new ContactScreen(std::make_unique<ContactRepository>(*deps.backend),
                                 contactContext(language, deps.userId), deps.filePicker, parent);
  page->setProperty("ownTopBar", true);
  page->onClose = [page] { closeThroughHost(page); };
  // The thanks outlives the page: the home window shows it.
  page->onSentNotice = [page](const QString &text) {
    for (QWidget *w = page; w; w = w->parentWidget())
      if (auto *shell = qobject_cast<HomeShell *>(w)) return shell->controller().snack(text);
  };
  return page;
}

}  // namespace detail_home_screens

std::function<QWidget *(ShellScreen, QWidget *)> homeShellScreens(AppSettings &settings,
                                                                  std::function<AppChrome()> chrome, HelpLinks links,
                                                                  ContactPageDeps contact) {
  return [&settings, chrome, links, contact](ShellScreen screen, QWidget *parent) -> QWidget * {
    if (QWidget *help = detail_home_screens::helpScreen(screen, links, parent)) return help;
    if (screen == ShellScreen::contact && contact.backend) return detail_home_screens::contactScreen(contact, parent);
    if (screen != ShellScreen::settings) return nullptr;
    const AppChrome shown = chrome ? chrome() : AppChrome{};
    auto *page = new SettingsScreen(settings, shown, parent);
    // Its own top bar holds the back arrow: the page around it shows no second bar above it.
    page->setProperty("ownTopBar", true);
    page->onClose = [page] { detail_home_screens::closeThroughHost(page); };
    page->setChrome(shown);  // built again, now with its back arrow
    return page;
  };
}
