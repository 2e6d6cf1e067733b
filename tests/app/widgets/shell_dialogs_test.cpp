/*
 * Shows the welcome dialog over a themed window and reads its buttons' colours from grabbed
 * pixels, then checks how wide dialog content may become. The dialog runs as a pending task: the
 * test finds it among the top-level widgets, clicks a button, and only then awaits the answer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/shell_dialogs.h"
#include "tests/support/await_task.h"

namespace shell_dialogs_test {

// Gives the dialog up to 50 rounds of event processing to appear; null means it never did, so
// callers must check.
QDialog *shownDialog() {
  for (int i = 0; i < 50; ++i) {
    QApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

QPushButton *buttonWithText(QWidget &root, const QString &text) {
  for (QPushButton *b : root.findChildren<QPushButton *>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST(ShellDialogs, WelcomeLanguageDialogDrawsItsPrimaryButtonFilled) {
  const AppTheme theme = buildAppTheme(Brightness::light);
  QWidget window;
  window.resize(900, 700);
  applyAppTheme(&window, theme);
  window.show();
  auto asking = showWelcomeLanguageDialog(&window, true);
  QDialog *dialog = shownDialog();
  ASSERT_TRUE(dialog);
  QPushButton *create = buttonWithText(*dialog, QStringLiteral("Create notes"));
  QPushButton *skip = buttonWithText(*dialog, QStringLiteral("Not now"));
  ASSERT_TRUE(create && skip);
  const QImage filled = create->grab().toImage();
  // Just inside the rounded left edge, beside the label.
  EXPECT_EQ(filled.pixelColor(filled.width() / 8, filled.height() / 2).rgb(), QColor::fromRgba(theme.scheme.primary).rgb());
  const QImage plain = skip->grab().toImage();
  // The same spot on the secondary button must differ, or a theme that fills both buttons would
  // pass.
  EXPECT_NE(plain.pixelColor(plain.width() / 8, plain.height() / 2).rgb(), QColor::fromRgba(theme.scheme.primary).rgb());
  skip->click();
  // Declining gives an empty answer, not a default language.
  EXPECT_EQ(await(std::move(asking)), std::nullopt);
}

TEST(ShellDialogs, DialogContentFitsANarrowWindow) {
  // At 420 wide the room is 292, so 128 goes to margins; at 760 it would be 632, and the wanted
  // 440 fits.
  const struct {
    int windowWidth;
    double wanted;
    double expected;
  } cases[] = {
      {420, 440, 292},  // phone width: the window, not the screen, is the room
      {420, 200, 200},
      {760, 440, 440},
  };
  for (const auto &c : cases) {
    QWidget window;
    window.resize(c.windowWidth, 600);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(dialogContentWidth(&window, c.wanted), c.expected) << c.windowWidth;
  }
  QWidget hidden;
  // A window not yet shown has no useful width, so its screen's width is used.
  EXPECT_EQ(dialogContentWidth(&hidden, 440), dialogContentWidth(hidden.screen()->geometry().width(), 440));
}

}  // namespace shell_dialogs_test
