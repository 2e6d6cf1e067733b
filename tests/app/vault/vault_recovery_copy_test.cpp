// The vault's recovery code is copied as the account's recovery codes are: a Copy button in the
// interface's language that puts the code on the clipboard and says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/l10n/localization_scope.h"
#include "app/lock/pin_pad.h"
#include "app/vault/vault_screen.h"
#include "app/vault/vault_screen_controller.h"
#include "tests/app/shell/shell_on_screen.h"

namespace vault_recovery_copy_test {

using shell_on_screen::ShellOnScreen;

// The vault set up from the sidebar as a person does it: the entry, then the same code twice.
QDialog *setUpVaultFromSidebar(AppWorld &w, ShellOnScreen &s, const QString &entryText) {
  // Matching on visible text means the caller must pass the label in the language the shell
  // currently shows; hidden buttons with that text are skipped.
  QToolButton *entry = nullptr;
  for (QToolButton *b : s.shell->findChildren<QToolButton *>())
    if (b->text() == entryText && b->isVisible()) entry = b;
  if (!entry) {
    ADD_FAILURE() << "no vault entry in the sidebar";
    return nullptr;
  }
  QTest::mouseClick(entry, Qt::LeftButton);
  VaultScreen *screen = nullptr;
  // The lookup runs afresh on each poll, since the screen may not exist right after the click, and
  // the wait also needs the setup body, where a PIN can be chosen.
  s.settle([&] {
    screen = s.shell->findChild<VaultScreen *>();
    return screen && screen->controller().body() == VaultScreenController::Body::setup;
  });
  if (!screen) return nullptr;
  // Round 0 enters the new code and round 1 repeats it; the dialog is awaited only after both.
  for (int round = 0; round < 2; ++round) {
    PinPad *pad = nullptr;
    s.settle([&] {
      // Cleared on each poll so a pad hidden since the last one is not kept.
      pad = nullptr;
      for (PinPad *p : screen->findChildren<PinPad *>(QStringLiteral("vaultPinPad")))
        if (p->isVisible()) pad = p;
      return pad != nullptr;
    });
    if (!pad) return nullptr;
    QTest::keyClicks(pad, QStringLiteral("135790"));
    // Typing alone does not finish a round: the test clock has to pass the pad's submit pause
    // first.
    w.clock.advance(PinPad::submitPauseMs);
    s.frame();
  }
  QDialog *dialog = nullptr;
  // The dialog is a window of its own, so it is sought among the application's top-level widgets.
  // Null goes back if it never shows.
  s.settle([&] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->isVisible() && top->objectName() == QLatin1String("vaultRecoveryDialog")) dialog = qobject_cast<QDialog *>(top);
    return dialog != nullptr;
  });
  return dialog;
}

TEST(VaultRecoveryCopy, TheCopyButtonSpeaksTheInterfacesLanguageAndCopiesTheCode) {
  AppWorld w;
  const QString user = w.signIn();
  w.start();
  ShellOnScreen s(w, user, QSize(1400, 900));
  // German has to be in place before the setup, which finds the sidebar entry by its German text.
  new LocalizationScope(LocaleId(QStringLiteral("de")), s.shell.get());
  s.frame();
  QDialog *dialog = setUpVaultFromSidebar(w, s, QStringLiteral("Tresor"));
  ASSERT_NE(dialog, nullptr);
  auto *copy = dialog->findChild<QPushButton *>(QStringLiteral("vaultCopyCode"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->text(), QStringLiteral("Kopieren"));
  const QString code = dialog->findChild<QLabel *>(QStringLiteral("vaultRecoveryCode"))->text();
  ASSERT_FALSE(code.isEmpty());
  // With the clipboard emptied and the code known to be non-empty, text left from earlier cannot
  // pass the comparison below.
  QApplication::clipboard()->clear();
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), code);
  bool told = false;
  for (QLabel *label : dialog->findChildren<QLabel *>()) told = told || label->text() == QStringLiteral("Kopiert");
  EXPECT_TRUE(told) << "the copy is confirmed over the dialog";
  EXPECT_TRUE(dialog->isVisible()) << "only \"I saved it\" closes it";
  auto *done = dialog->findChild<QPushButton *>(QStringLiteral("vaultRecoveryDone"));
  ASSERT_NE(done, nullptr);
  QTest::mouseClick(done, Qt::LeftButton);
  // Lets the dialog finish closing before the shell and then the world are destroyed.
  s.settle([&] { return !dialog->isVisible(); });
}

}  // namespace vault_recovery_copy_test
