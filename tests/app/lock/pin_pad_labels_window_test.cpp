// The labels of the PIN pads fit their buttons in every language of the app: the app lock's pad,
// opened from the lock screen of the home window, and the vault's pad, opened from the sidebar.
// Each label is measured with its button's own font against the room the button's style leaves
// for its text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include "app/l10n/lookup_app_localizations.h"
#include "app/lock/app_lock_gate.h"
#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/settings/app_settings.h"
#include "app/shell/home_shell.h"
#include "app/shell/shell_indicators.h"
#include "app/startup/marlowen_app.h"
#include "app/widgets/dev_env_badge.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/settle.h"

namespace pin_pad_labels_window_test {

// The text buttons of `root` whose label does not fit the room inside the button's padding.
QStringList cutLabels(QWidget *root) {
  QStringList cut;
  for (QPushButton *b : root->findChildren<QPushButton *>()) {
    if (!b->isVisible() || b->text().isEmpty()) continue;
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    option.rect = b->rect();
    const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
    const int needed = QFontMetrics(b->font()).horizontalAdvance(b->text());
    if (needed > room.width())
      cut << QStringLiteral("%1 \"%2\": %3 px in %4 px").arg(b->objectName(), b->text()).arg(needed).arg(room.width());
  }
  return cut;
}

PinPadDialog *pinDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) return d;
  return nullptr;
}

struct LockedWindow {
  AppWorld w;
  HomeShell *home = nullptr;
  QString user;

  LockedWindow() {
    user = w.signIn();
    w.start();
    w.app->window()->resize(1400, 900);
    w.waitForHome();
    home = w.home();
    await(w.app->settings()->setPin(QStringLiteral("2580")));
    // Switched on, the lock closes at once and asks.
    w.app->settings()->setAppLockEnabled(true);
    PinPadDialog *asked = nullptr;
    settle([&] { return (asked = pinDialog()) != nullptr; });
    if (asked) unlock(asked);
  }
  bool settle(const std::function<bool()> &done) { return settleUntil(w.clock, 20, done); }
  AppLockGate *gate() const { return w.app->root()->lockGate(); }
  // The main menu's "Lock app now", then the lock screen's "Unlock", as a person clicks them.
  PinPadDialog *lockAndAsk() {
    QTest::mouseClick(home->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
    QMenu *menu = nullptr;
    if (!settle([&] { return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr; })) {
      ADD_FAILURE() << "no main menu";
      return nullptr;
    }
    for (QAction *a : menu->actions())
      if (a->data().toString() == QLatin1String("lockApp"))
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    if (!settle([&] { return gate()->covering() && gate()->lockScreen() && gate()->lockScreen()->isVisible(); })) {
      ADD_FAILURE() << "not locked";
      return nullptr;
    }
    QTest::mouseClick(gate()->lockScreen()->findChild<QPushButton *>(QStringLiteral("appLockUnlock")), Qt::LeftButton);
    PinPadDialog *dialog = nullptr;
    settle([&] { return (dialog = pinDialog()) != nullptr; });
    return dialog;
  }
  // Waits until the dialog has gone too: the next language's dialog is then the only one shown.
  void unlock(PinPadDialog *dialog) {
    QPointer<PinPadDialog> asked(dialog);
    QTest::keyClicks(&dialog->pad(), QStringLiteral("2580"));
    w.clock.advance(PinPad::submitPauseMs);
    settle([&] { return !gate()->covering() && (!asked || !asked->isVisible()); });
  }
  // The vault, from the sidebar's lock button: its first screen asks for a new code on the pad.
  PinPad *openVault() {
    for (QToolButton *b : home->findChildren<QToolButton *>())
      if (b->property("iconName").toString() == QLatin1String("lock_outline") && b->isVisible())
        QTest::mouseClick(b, Qt::LeftButton);
    PinPad *pad = nullptr;
    settle([&] {
      for (PinPad *p : w.app->window()->findChildren<PinPad *>(QStringLiteral("vaultPinPad")))
        if (p->isVisible()) pad = p;
      return pad != nullptr;
    });
    return pad;
  }
  void leaveVault() {
    QWidget *top = nullptr;
    for (QWidget *page : w.app->window()->findChildren<QWidget *>(QStringLiteral("pushedPage")))
      if (page->isVisible()) top = page;
    if (top) top->findChild<QToolButton *>(QStringLiteral("pageBack"))->click();
    settle([&] {
      for (PinPad *p : w.app->window()->findChildren<PinPad *>(QStringLiteral("vaultPinPad")))
        if (p->isVisible()) return false;
      return true;
    });
  }
};

TEST(PinPadLabels, EveryLabelOfTheLockAndVaultPadsFitsItsButtonInEveryLanguage) {
  LockedWindow g;
  ASSERT_NE(g.home, nullptr);
  ASSERT_EQ(appSupportedLanguages().size(), 7);
  for (const QString &language : appSupportedLanguages()) {
    SCOPED_TRACE(language.toStdString());
    g.w.app->settings()->setLocale(LocaleId(language));
    // The choice reaches the account's stored settings before the lock: the server's echo of an
    // earlier upload, stamped by the server's own clock, would otherwise bring the last language
    // back on this test's clock.
    ASSERT_TRUE(g.settle([&] {
      const Json rows = g.w.backend.requestAs(g.user, "GET", QStringLiteral("user_settings?select=settings")).second;
      return rows.is_array() && !rows.empty() && rows[0]["settings"].value("localeCode", Json()) == Json(toStd(language)) &&
             g.w.app->settings()->values().localeCode == language;
    }));
    const std::unique_ptr<AppLocalizations> t = lookupAppLocalizations(LocaleId(language));

    PinPadDialog *dialog = g.lockAndAsk();
    ASSERT_NE(dialog, nullptr);
    // The pad is the one of the chosen language, with every one of its labels.
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("pinClear"))->text(), t->pinClear());
    ASSERT_NE(dialog->findChild<QPushButton *>(QStringLiteral("pinForgot")), nullptr);
    EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("pinForgot"))->text(), t->forgotPin());
    const QStringList cutOnLock = cutLabels(dialog);
    EXPECT_TRUE(cutOnLock.isEmpty()) << cutOnLock.join(QLatin1Char('\n')).toStdString();
    g.unlock(dialog);
    ASSERT_FALSE(g.gate()->covering());

    PinPad *pad = g.openVault();
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->findChild<QPushButton *>(QStringLiteral("pinClear"))->text(), t->pinClear());
    const QStringList cutInVault = cutLabels(pad);
    EXPECT_TRUE(cutInVault.isEmpty()) << cutInVault.join(QLatin1Char('\n')).toStdString();
    g.leaveVault();
  }
}

// Locked, the lock screen covers the screens the gate wraps and nothing of the frame around them:
// the update banner stays above it and the development badge over it.
TEST(AppLockFrame, TheLockScreenLeavesTheUpdateBannerAndTheBadgeInSight) {
  LockedWindow g;
  PinPadDialog *dialog = g.lockAndAsk();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  ASSERT_TRUE(g.gate()->covering());
  MarlowenApp *root = g.w.app->root();
  QWidget *screen = g.gate()->lockScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->parentWidget(), g.gate());
  EXPECT_EQ(screen->geometry(), g.gate()->rect());
  auto *banner = root->findChild<UpdateBanner *>();
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(g.gate()->isAncestorOf(banner));
  ASSERT_NE(root->layout(), nullptr);
  EXPECT_LT(root->layout()->indexOf(banner), root->layout()->indexOf(g.gate())) << "the banner stands above the lock";
  EXPECT_GE(root->layout()->indexOf(banner), 0);
  auto *badge = root->findChild<DevEnvBadge *>();
  ASSERT_NE(badge, nullptr);
  ASSERT_TRUE(badge->isVisible());
  // Over the lock screen: the badge comes later among the root's children than the gate.
  const QObjectList children = root->children();
  EXPECT_GT(children.indexOf(badge), children.indexOf(g.gate()));
  // Drawn: where the badge lies the picture is not the lock screen's plain background.
  const QImage shot = root->grab().toImage();
  const QColor lockFill = screen->palette().color(QPalette::Window);
  int badgePixels = 0;
  const QRect area = badge->geometry();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (shot.pixelColor(QPointF(x, y).toPoint() * shot.devicePixelRatio()) != lockFill) ++badgePixels;
  EXPECT_GT(badgePixels, area.width() * area.height() / 2);
}

}  // namespace pin_pad_labels_window_test
