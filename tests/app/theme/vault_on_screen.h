#pragma once
// The vault screen opened from the sidebar's "Vault" entry in a home window on screen, as a person
// opens it.
#include <QTest>
#include <QToolButton>

#include "app/vault/vault_screen.h"
#include "app/vault/vault_screen_controller.h"
#include "tests/app/shell/shell_on_screen.h"

namespace vault_on_screen {

// The shown vault screen once it shows `body` (its list read, when unlocked); none otherwise.
inline VaultScreen *openVault(shell_on_screen::ShellOnScreen &s, VaultScreenController::Body body) {
  QToolButton *entry = nullptr;
  for (QToolButton *b : s.shell->findChildren<QToolButton *>())
    if (b->text() == QStringLiteral("Vault") && b->isVisible()) entry = b;
  if (!entry) return nullptr;
  QTest::mouseClick(entry, Qt::LeftButton);
  VaultScreen *screen = nullptr;
  shell_on_screen::settleUntil(s.world.clock, 1, [&] {
    screen = nullptr;
    for (VaultScreen *shown : s.shell->window()->findChildren<VaultScreen *>())
      if (shown->isVisible()) screen = shown;
    if (!screen || screen->controller().body() != body) return false;
    return body != VaultScreenController::Body::unlocked || screen->controller().items().has_value();
  });
  return screen && screen->controller().body() == body ? screen : nullptr;
}

}  // namespace vault_on_screen
