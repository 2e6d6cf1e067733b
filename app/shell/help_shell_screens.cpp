#include "app/shell/help_shell_screens.h"

#include <QPointer>
#include <QToolButton>

#include "app/account/tips_screen.h"
#include "app/account/whats_new_screen.h"
#include "app/account/contact_screen.h"
#include "app/data/contact_repository.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_controller.h"

namespace detail_help_shell_screens {

// Closing the page presses the back arrow of the page the window pushed around it.
void closeThroughHost(QWidget *page) {
  if (QWidget *host = page->parentWidget())
    if (auto *back = host->findChild<QToolButton *>(QStringLiteral("pageBack"))) back->click();
}

// Its own top bar holds the back arrow: the page around it shows no second bar above it.
template <class Page>
Page *ownBar(Page *page) {
  page->setProperty("ownTopBar", true);
  page->onClose = [page] { closeThroughHost(page); };
  return page;
}

// A new repository per page, and the context of this moment (the language in effect now).
QWidget *contactScreen(const ContactPageDeps &deps, QWidget *parent) {
  LocalizationScope *scope = LocalizationScope::of(parent);
  const QString language = scope ? scope->locale().languageCode() : QStringLiteral("en");
  auto *page = ownBar(new ContactScreen(std::make_unique<ContactRepository>(*deps.backend),
                                        contactContext(language, deps.userId), deps.filePicker, parent));
  // The thanks outlives the page: the home window shows it.
  page->onSentNotice = [page](const QString &text) {
    for (QWidget *w = page; w; w = w->parentWidget())
      if (auto *shell = qobject_cast<HomeShell *>(w)) return shell->controller().snack(text);
  };
  return page;
}

}  // namespace detail_help_shell_screens

ShellScreenFactory withHelpScreens(ShellScreenFactory others, HelpLinks links, ContactPageDeps contact) {
  return [others = std::move(others), links, contact](ShellScreen screen, QWidget *parent) -> QWidget * {
    using namespace detail_help_shell_screens;
    if (QWidget *page = others ? others(screen, parent) : nullptr) return page;
    switch (screen) {
      case ShellScreen::about: return ownBar(new AboutScreen(links, parent));
      case ShellScreen::tips: return ownBar(new TipsScreen(parent));
      case ShellScreen::whatsNew: return ownBar(new WhatsNewScreen(parent));
      case ShellScreen::contact: return contact.backend ? contactScreen(contact, parent) : nullptr;
      default: return nullptr;
    }
  };
}
