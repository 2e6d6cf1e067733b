// One account in the home windows of two installations in one process, over the in-process
// backend: signing out in one leaves the other signed in and syncing; a session the backend ends
// shows the sign-in screen at once, saying why and that nothing typed was lost, and what was typed
// before reaches the backend after signing in again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTest>

#include "app/auth/login_screen.h"
#include "app/backend/http_call.h"
#include "app/l10n/app_localizations.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/shell/shell_repo.h"
#include "app/widgets/app_chrome_actions.h"
#include "tests/app/shell/shell_on_screen.h"

namespace two_devices_session_window_test {

using shell_on_screen::ShellOnScreen;

LoginScreen *shownLogin(AppWorld &world) {
  QWidget *window = world.app->window();
  for (LoginScreen *login : window ? window->findChildren<LoginScreen *>() : QList<LoginScreen *>())
    if (login->isVisible()) return login;
  return nullptr;
}

bool onServer(AppWorld &world, const QString &user, const QString &noteId, const char *text) {
  const Json rows = world.backend.requestAs(user, "GET", QStringLiteral("notes?select=content&id=eq.") + noteId).second;
  return rows.dump().find(text) != std::string::npos;
}

// Lets the device's clock run, each sync cycle ending before it moves on, until `done` holds.
bool syncUntil(AppWorld &world, const std::function<bool()> &done) {
  for (int i = 0; i < 80; ++i) {
    if (done()) return true;
    world.clock.advance(500);
    if (SyncEngine *engine = world.app->services()->repositories.engine()) await(engine->whenIdle());
    QCoreApplication::processEvents();
  }
  return done();
}

// Whether the label shows its whole text at its width.
bool whole(const QLabel &label) {
  const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(), -label.margin());
  const QRect needed =
      QFontMetrics(label.font()).boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, label.text());
  return label.isVisible() && needed.width() <= room.width() && needed.height() <= room.height();
}

TEST(TwoDevicesWindow, SigningOutLeavesTheOtherDeviceAndASessionEndedOnTheServerShowsSignInSayingWhyKeepingTheTypedText) {
  const QString email = QStringLiteral("ann@example.nl");
  AppWorld a;
  const QString user = a.signIn(email);
  AppWorld b(a.backend);
  b.signInTo(email);
  a.start();
  b.start();
  ShellOnScreen onA(a);
  ShellOnScreen onB(b);
  ASSERT_NE(onA.shell, nullptr);
  ASSERT_NE(onB.shell, nullptr);

  shell_on_screen::clickMainMenuPath(onA.shell.get(), a.clock, {QStringLiteral("logout")});
  ASSERT_TRUE(settleUntil(a.clock, 50, [&] { return shownLogin(a) != nullptr; }));
  EXPECT_EQ(shownLogin(a)->endedNotice(), nullptr) << "signed out here, by the person: nothing to explain";

  // B is still signed in and its notes still reach the backend.
  const NoteMeta note = await(onB.controller().repo().createNote(std::nullopt, QStringLiteral("Plan")));
  await(onB.controller().selectNote(note, false));
  onB.frame();
  onB.type(QStringLiteral("after A left "));
  EXPECT_TRUE(syncUntil(b, [&] { return onServer(b, user, note.id, "after A left"); }));
  EXPECT_TRUE(b.app->services()->backend.auth().currentSession().has_value());
  EXPECT_EQ(shownLogin(b), nullptr);

  // Typed, then the account is signed out everywhere from elsewhere before the save's pause ends.
  onB.type(QStringLiteral("typed as it ended "));
  HttpRequest everywhere;
  everywhere.method = "POST";
  everywhere.url = b.config().endpoint(QStringLiteral("/auth/v1/logout"));
  everywhere.headers = {{"apikey", b.config().apiKey.toUtf8()},
                        {"Authorization", "Bearer " + QByteArray::fromStdString(
                                                          b.backend.signInAs(user)["access_token"].get<std::string>())}};
  ASSERT_EQ(await(sendHttp(b.app->services()->backend.network(), b.clock, everywhere)).status, 204);

  // The save's own sync meets the ended session: the sign-in screen, without a restart and before
  // the next heartbeat.
  const UtcTime ended = b.clock.now();
  EXPECT_TRUE(syncUntil(b, [&] { return shownLogin(b) != nullptr; }));
  EXPECT_LT(b.clock.now().millis() - ended.millis(), SyncEngine::heartbeatMs);
  EXPECT_FALSE(onServer(b, user, note.id, "typed as it ended"));

  LoginScreen *login = shownLogin(b);
  ASSERT_NE(login, nullptr);
  // The screen says why, and that nothing typed was lost, whole.
  b.app->window()->resize(1000, 760);
  onB.frame();
  ASSERT_NE(login->endedNotice(), nullptr);
  EXPECT_EQ(login->endedNotice()->text(), AppLocalizations::of(login).sessionEndedElsewhere());
  EXPECT_TRUE(whole(*login->endedNotice()));
  // Also in German, the longest of the tables, on the dark theme: both chosen on the screen's bar.
  const QString shots = QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR);
  QDir().mkpath(shots);
  b.app->window()->grab().save(shots + QStringLiteral("/session_ended_en_light.png"));
  AppChromeActions *actions = nullptr;
  for (AppChromeActions *a : b.app->window()->findChildren<AppChromeActions *>())
    if (a->isVisible()) actions = a;
  ASSERT_NE(actions, nullptr);
  QTest::mouseClick(actions->themeButton(), Qt::LeftButton);
  for (QAction *language : actions->languageButton()->menu()->actions())
    if (language->text() == QStringLiteral("Deutsch")) language->trigger();
  // The old look fades out over the new one first.
  ASSERT_TRUE(settleUntil(b.clock, 50, [&] {
    const QWidget *fade = b.app->window()->findChild<QWidget *>(QStringLiteral("themeCrossFade"));
    return !fade || !fade->isVisible();
  }));
  login = shownLogin(b);
  ASSERT_NE(login, nullptr);
  ASSERT_NE(login->endedNotice(), nullptr);
  EXPECT_EQ(login->endedNotice()->text(), AppLocalizations::of(login).sessionEndedElsewhere());
  EXPECT_TRUE(login->endedNotice()->text().startsWith(QStringLiteral("Dieses Gerät")));
  EXPECT_TRUE(whole(*login->endedNotice()));
  b.app->window()->grab().save(shots + QStringLiteral("/session_ended_de_dark.png"));
  QTest::keyClicks(login->emailField(), email);
  QTest::keyClicks(login->passwordField(), QStringLiteral("secret-pass"));
  QTest::keyClick(login->passwordField(), Qt::Key_Return);
  b.waitForHome();
  ASSERT_NE(b.home(), nullptr);
  EXPECT_TRUE(syncUntil(b, [&] { return onServer(b, user, note.id, "typed as it ended"); }));
}

}  // namespace two_devices_session_window_test
