#pragma once
// The vault screen opened from the sidebar's "Vault" entry in a home window on screen, as a person
// opens it.
#include <gtest/gtest.h>

#include <QListWidget>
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

// The row of `noteId` in the vault's list, clicked on its title as a person opens a note.
inline void clickVaultRow(VaultScreen *screen, const QString &noteId) {
  const auto &items = screen->controller().items();
  QListWidget *list = screen->list();
  for (int index = 0; items && index < items->size() && index < list->count(); ++index) {
    if (items->at(index).id != noteId) continue;
    const QRect row = list->visualItemRect(list->item(index));
    QWidget *target = list->viewport()->childAt(row.center());
    if (!target) target = list->viewport();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(list->viewport(), row.center()));
    return;
  }
  ADD_FAILURE() << "no row of " << noteId.toStdString() << " in the vault's list";
}

}  // namespace vault_on_screen
