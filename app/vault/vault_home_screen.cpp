#include "app/vault/vault_home_screen.h"

#include <QToolButton>

#include "app/vault/vault_pin_pads.h"
#include "app/vault/vault_screen.h"

ScreenMaker withVaultScreen(ScreenMaker others, VaultSession *session, Clock &clock, AppSettings &settings) {
  return [others = std::move(others), session, &clock, &settings](ShellScreen screen, QWidget *parent) -> QWidget * {
    if (screen != ShellScreen::vault) return others ? others(screen, parent) : nullptr;
    if (!session) return nullptr;
    auto *page = new VaultScreen(*session, clock, &settings, vaultPinPads(clock), parent);
    // The page's own bar holds the back arrow, which saves first; then the host's back closes it.
    page->onClose = [page] {
      if (QWidget *host = page->parentWidget())
        if (auto *back = host->findChild<QToolButton *>(QStringLiteral("pageBack"))) back->click();
    };
    return page;
  };
}
