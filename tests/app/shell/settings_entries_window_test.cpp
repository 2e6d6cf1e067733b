// The settings page's PIN, app-lock idle time and backup password rows, each used as a person uses
// it in the app's own window (the page opened from the main menu, a click on the row's button, the
// arrow key on the choice, the password dialog filled in), with the effect read back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/account/mcp_connection_provider.h"
#include "app/account/mcp_connections_screen.h"
#include "app/l10n/lookup_app_localizations.h"
#include "app/lock/app_lock_gate.h"
#include "app/settings/app_settings.h"
#include "app/settings_screen/setting_dropdown_tile.h"
#include "app/settings_screen/settings_screen.h"
#include "app/startup/marlowen_app.h"
#include "app/widgets/app_switch.h"
#include "tests/app/shell/shell_on_screen.h"

namespace settings_entries_window_test {

using shell_on_screen::ShellOnScreen;

struct Home {
  AppWorld world;
  QString user;
  std::unique_ptr<ShellOnScreen> s;
  std::unique_ptr<AppLocalizations> texts;

  explicit Home(const QString &language) : user(world.signIn()) {
    world.start();
    settings().setLocale(LocaleId(language));
    texts = lookupAppLocalizations(LocaleId(language));
    s = std::make_unique<ShellOnScreen>(world);
  }
  AppSettings &settings() { return *world.app->settings(); }
  AppLockGate *gate() { return world.app->root()->lockGate(); }
  // The settings page opened from the main menu, as a person opens it.
  SettingsScreen *openSettings() { return shell_on_screen::openSettings(world, s->shell.get()); }
  SettingsScreen *page() {
    for (SettingsScreen *shown : world.app->window()->findChildren<SettingsScreen *>())
      if (shown->isVisible()) return shown;
    return nullptr;
  }
  // The page is built again after each change: its controls are looked up afresh.
  template <class W>
  W *control(const std::function<bool(W *)> &is) {
    W *found = nullptr;
    settleUntil([&] {
      if (SettingsScreen *screen = page())
        for (W *w : screen->findChildren<W *>())
          if (w->isVisible() && is(w)) found = w;
      return found != nullptr;
    });
    if (found)
      for (QWidget *up = found->parentWidget(); up; up = up->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) scroll->ensureWidgetVisible(found);
    QCoreApplication::processEvents();
    return found;
  }
  QPushButton *button(const QString &text) {
    return control<QPushButton>([&](QPushButton *b) { return b->text() == text; });
  }
  // Looked up once, without waiting: for what must not show.
  template <class W>
  bool shownNow(const std::function<bool(W *)> &is) {
    QCoreApplication::processEvents();
    if (SettingsScreen *screen = page())
      for (W *w : screen->findChildren<W *>())
        if (w->isVisible() && is(w)) return true;
    return false;
  }
  // The title of a settings row (a button holding labels) or any label on the page.
  bool showsLabel(const QString &text) {
    return control<QLabel>([&](QLabel *l) { return l->text() == text; }) != nullptr;
  }
};

QDialog *shownDialog(const QString &name) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(top); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}

// The password dialog that opens next, filled in twice with `passphrase` and saved with Enter.
void answerPassphraseDialog(Home &h, const QString &passphrase) {
  QDialog *dialog = nullptr;
  ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return (dialog = shownDialog(QStringLiteral("setBackupPassphraseDialog"))); }));
  for (const char *field : {"newPassphrase", "confirmPassphrase"}) {
    auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(field));
    ASSERT_NE(edit, nullptr) << field;
    QTest::keyClicks(edit, passphrase);
  }
  QPointer<QDialog> gone(dialog);
  QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("confirmPassphrase")), Qt::Key_Return);
  ASSERT_TRUE(settleUntil(h.world.clock, 1, [&] { return !gone || !gone->isVisible(); }));
}

class RemovePin : public ::testing::TestWithParam<const char *> {};

TEST_P(RemovePin, TheRowsButtonRemovesThePinSet) {
  Home h(QString::fromLatin1(GetParam()));
  ASSERT_NE(h.s->shell, nullptr);
  await(h.settings().setPin(QStringLiteral("2580")));
  ASSERT_TRUE(h.settings().hasPin());
  ASSERT_NE(h.openSettings(), nullptr);
  EXPECT_TRUE(h.showsLabel(h.texts->changePin()));
  QPushButton *remove = h.button(h.texts->removePin());
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return !h.settings().hasPin(); }));
  // The row offers to set one again, and no longer to remove it.
  EXPECT_TRUE(h.showsLabel(h.texts->setPin()));
  EXPECT_FALSE(h.shownNow<QPushButton>([&](QPushButton *b) { return b->text() == h.texts->removePin(); }));
}

INSTANTIATE_TEST_SUITE_P(HomeWindow, RemovePin, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST(AppLockIdleRow, TheTimeChosenIsKeptAndTheLockClosesAfterThatIdleTime) {
  Home h(QStringLiteral("nl"));
  ASSERT_NE(h.s->shell, nullptr);
  await(h.settings().setPin(QStringLiteral("2580")));
  ASSERT_NE(h.openSettings(), nullptr);
  // While the lock is off the row is not offered.
  EXPECT_FALSE(h.shownNow<QLabel>([&](QLabel *l) { return l->text() == h.texts->appLockIdle(); }));
  // The lock switched on closes at once and opens with the PIN.
  AppSwitch *lock = h.control<AppSwitch>([&](AppSwitch *b) { return b->accessibleName() == h.texts->appLock(); });
  ASSERT_NE(lock, nullptr);
  QTest::mouseClick(lock, Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return h.gate()->covering(); }));
  shell_on_screen::typeIntoPinPad(h.world.clock, QStringLiteral("2580"));
  ASSERT_TRUE(settleUntil([&] { return !h.gate()->covering(); }));
  SettingDropdownTile *tile = h.control<SettingDropdownTile>([&](SettingDropdownTile *t) {
    for (QLabel *label : t->findChildren<QLabel *>())
      if (label->text() == h.texts->appLockIdle()) return true;
    return false;
  });
  ASSERT_NE(tile, nullptr);
  ASSERT_EQ(h.settings().values().idleLockMinutes, 0);
  // From "off" to the next choice, one minute.
  QComboBox *choice = tile->comboBox();
  EXPECT_EQ(choice->currentText(), h.texts->appLockIdleOff());
  choice->setFocus();
  QTest::keyClick(choice, Qt::Key_Down);
  ASSERT_TRUE(settleUntil([&] { return h.settings().values().idleLockMinutes == 1; }));
  // The key press was the last thing the person did: the lock stays open for the minute after it.
  for (int second = 1; second < 60; ++second) {
    h.world.clock.advance(1000);
    ASSERT_FALSE(h.gate()->covering()) << second << " s idle";
  }
  // And closes once the minute is over, at the next look at the idle time.
  int more = 0;
  EXPECT_TRUE(settleUntil([&] {
    h.world.clock.advance(1000);
    ++more;
    return h.gate()->covering();
  }));
  EXPECT_LE(more, 16) << "the idle time is looked at every 15 s";
}

TEST(BackupPassphraseRows, ChangeSetsTheNewPasswordAndDeleteRemovesIt) {
  Home h(QStringLiteral("de"));
  ASSERT_NE(h.s->shell, nullptr);
  ASSERT_NE(h.openSettings(), nullptr);
  QPushButton *set = h.button(h.texts->backupSetPassphrase());
  ASSERT_NE(set, nullptr);
  QTest::mouseClick(set, Qt::LeftButton);
  answerPassphraseDialog(h, QStringLiteral("Northern Lights 7"));
  ASSERT_TRUE(settleUntil([&] { return h.settings().hasBackupPassphrase(); }));
  const std::optional<QString> first = h.settings().values().backupVerifierBlob;

  // Change: the dialog asks anew and what is typed there becomes the password.
  QPushButton *change = h.button(h.texts->backupChangePassphrase());
  ASSERT_NE(change, nullptr);
  QTest::mouseClick(change, Qt::LeftButton);
  answerPassphraseDialog(h, QStringLiteral("Southern Cross 42"));
  EXPECT_TRUE(settleUntil([&] { return h.settings().values().backupVerifierBlob != first; }));
  EXPECT_TRUE(h.settings().hasBackupPassphrase());

  // Delete: the bin beside "change" on the same row.
  QToolButton *remove = h.control<QToolButton>([&](QToolButton *b) {
    QPushButton *shown = h.button(h.texts->backupChangePassphrase());
    return shown && b->parentWidget() == shown->parentWidget() && b->toolTip() == h.texts->delete_();
  });
  ASSERT_NE(remove, nullptr);
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return !h.settings().hasBackupPassphrase(); }));
  // The row offers to set one again.
  EXPECT_NE(h.button(h.texts->backupSetPassphrase()), nullptr);
}

// A grant's row menu on the AI connections screen (opened from its settings row), an entry clicked
// in the menu the row's button opens.
struct GrantEntry {
  const char *name;
  const char *language;
  QString (AppLocalizations::*label)() const;
  // Holds once the entry did its work on the grant `id`.
  std::function<bool(Home &, const QString &id)> done;
};

void PrintTo(const GrantEntry &e, std::ostream *os) { *os << e.name; }

Json grantRow(Home &h, const QString &id) {
  const Json rows = h.world.backend.requestAs(h.user, "GET", QStringLiteral("mcp_grants?select=*&id=eq.") + id).second;
  return rows.is_array() && !rows.empty() ? rows[0] : Json();
}

class GrantMenuEntries : public ::testing::TestWithParam<GrantEntry> {};

TEST_P(GrantMenuEntries, ChosenFromTheRowsMenuDoesItsWork) {
  const GrantEntry &e = GetParam();
  Home h(QString::fromLatin1(e.language));
  ASSERT_NE(h.s->shell, nullptr);
  const Json made = h.world.backend.insertAs(h.user, QStringLiteral("mcp_grants"),
                                             Json{{"client_name", "Helper"}, {"can_write", true}});
  const QString id = QString::fromStdString(made[0]["id"].get<std::string>());
  h.world.backend.recordMcpAccess(h.user, id, QStringLiteral("search"), 4, h.world.backend.serverTime());
  ASSERT_NE(h.openSettings(), nullptr);
  QPushButton *row = h.control<QPushButton>([&](QPushButton *b) {
    if (!b->property("settingsRow").toBool()) return false;
    for (QLabel *l : b->findChildren<QLabel *>())
      if (l->text() == h.texts->mcpConnections()) return true;
    return false;
  });
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  QToolButton *more = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    for (McpConnectionsScreen *screen : h.world.app->window()->findChildren<McpConnectionsScreen *>())
      if (screen->isVisible())
        for (QWidget *r : screen->findChildren<QWidget *>(QStringLiteral("mcpGrantRow")))
          if (r->isVisible()) more = r->findChild<QToolButton *>(QStringLiteral("mcpGrantMenu"));
    return more != nullptr;
  }));
  // The menu runs its own loop while it is open: its entry is clicked from inside it.
  const QString label = ((*h.texts).*e.label)();
  bool clicked = false;
  QStringList offered;
  QTimer chooser;
  chooser.setInterval(10);
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return;
    chooser.stop();
    for (QAction *a : menu->actions()) {
      offered << a->text();
      if (a->text() == label) {
        clicked = true;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        return;
      }
    }
    menu->close();
  });
  chooser.start();
  QTest::mouseClick(more, Qt::LeftButton);
  ASSERT_TRUE(clicked) << label.toStdString() << " among " << offered.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(settleUntil([&] { return e.done(h, id); }));
  if (QDialog *open = shownDialog(QStringLiteral("mcpActivity"))) open->reject();
}

INSTANTIATE_TEST_SUITE_P(
    HomeWindow, GrantMenuEntries,
    ::testing::Values(
        GrantEntry{"disallowWriting", "de", &AppLocalizations::mcpWriteDisallow,
                   [](Home &h, const QString &id) {
                     return grantRow(h, id).value("can_write", Json()) == Json(false) &&
                            !h.world.app->services()->context.mcpConnection->writable();
                   }},
        GrantEntry{"activity", "en", &AppLocalizations::mcpActivity,
                   [](Home &, const QString &) {
                     QDialog *shown = shownDialog(QStringLiteral("mcpActivity"));
                     auto *lines = shown ? shown->findChild<QLabel *>(QStringLiteral("mcpActivityLines")) : nullptr;
                     return lines && lines->text().contains(QStringLiteral("search"));
                   }}),
    [](const ::testing::TestParamInfo<GrantEntry> &info) { return std::string(info.param.name); });

// In a narrow window the round new-note button stands over the shell's lists; a page opened over
// the shell covers the whole window, and the button does not stand over that page.
TEST(SettingsPageOverTheShell, TheNewNoteButtonStaysWithTheShell) {
  Home h(QStringLiteral("en"));
  ASSERT_TRUE(h.s->shell);
  h.s->shell->window()->resize(700, 900);
  auto *fab = h.s->shell->findChild<QToolButton *>(QStringLiteral("newNoteFab"));
  ASSERT_NE(fab, nullptr);
  ASSERT_TRUE(settleUntil([&] { return fab->isVisible(); })) << "the narrow shell shows its new-note button";

  SettingsScreen *screen = h.openSettings();
  ASSERT_NE(screen, nullptr);
  EXPECT_FALSE(fab->isVisible()) << "the button stood over the settings page";

  auto *back = screen->findChild<QToolButton *>(QStringLiteral("settingsBack"));
  ASSERT_NE(back, nullptr);
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_TRUE(settleUntil([&] { return fab->isVisible(); })) << "back on the shell, the button is there again";
}

}  // namespace settings_entries_window_test
