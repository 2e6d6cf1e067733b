/*
 * Drives the link dialog through its fields and buttons and reads the answer from result(), which
 * stays empty until something is confirmed. Confirming needs a text that is not blank and a usable
 * address, while deleting needs neither.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "app/editing/link_dialog.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"

TEST(LinkDialog, ConfirmNeedsTextAndAddress) {
  QWidget window;
  new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
  const AppLocalizations &l10n = AppLocalizations::of(&window);
  LinkDialog dialog(l10n, QStringLiteral("  "), QStringLiteral("example.nl"), false, &window);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Insert link"));
  EXPECT_FALSE(dialog.confirmButton()->isEnabled());
  // Submitting directly goes around the disabled button, so the dialog has to check its fields
  // here as well.
  dialog.submit();
  EXPECT_FALSE(dialog.result());
  dialog.textField()->setText(QStringLiteral(" Example "));
  EXPECT_TRUE(dialog.confirmButton()->isEnabled());
  dialog.urlField()->setText(QStringLiteral("not a link"));
  EXPECT_FALSE(dialog.confirmButton()->isEnabled());
  dialog.urlField()->setText(QStringLiteral("example.nl/x"));
  dialog.submit();
  ASSERT_TRUE(dialog.result());
  EXPECT_EQ(dialog.result()->url, QStringLiteral("https://example.nl/x"));
  EXPECT_EQ(dialog.result()->text, QStringLiteral("Example"));
  EXPECT_FALSE(dialog.result()->remove);
}

TEST(LinkDialog, DeleteGivesRemovalEvenWithEmptyFields) {
  QWidget window;
  new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
  LinkDialog dialog(AppLocalizations::of(&window), QString(), QString(), true, &window);
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Edit link"));
  QPushButton *remove = nullptr;
  // The dialog offers no accessor used here for this button, so it is found by its English label.
  for (QPushButton *button : dialog.findChildren<QPushButton *>())
    if (button->text() == QStringLiteral("Delete")) remove = button;
  ASSERT_TRUE(remove);
  remove->click();
  ASSERT_TRUE(dialog.result());
  EXPECT_TRUE(dialog.result()->remove);
  // A removal carries no address, so callers must look at remove before they read url.
  EXPECT_FALSE(dialog.result()->url);
}
