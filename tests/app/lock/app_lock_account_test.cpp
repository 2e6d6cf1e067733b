/*
 * Runs the app lock against a real client and a local backend, to check the ways past a forgotten
 * PIN that go through the account. AccountLockWorld is used in a fixed order: sign in first, then
 * openLockedWithPin, which stores the PIN in that user's settings and builds the gate. From then
 * on each change of sign-in state binds the settings to the current user. An account with a
 * password confirms it in a dialog; one that only has a provider signs out and in again. Both must
 * end with the PIN gone and the gate open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/l10n/localization_scope.h"
#include "app/lock/app_lock_gate.h"
#include "app/platform/key_value_store.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"
#include "localbackend/local_backend.h"
#include "tests/app/auth/provider_page.h"
#include "tests/app/settings/settings_world.h"

Q_LOGGING_CATEGORY(lcAccountLockTest, "test.applockaccount", QtWarningMsg)

namespace app_lock_account_test {

// The visible top-level dialog named `name`, or null.
QDialog *openDialog(const QString &name) {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->objectName() == name) return d;
  return nullptr;
}
// Finds the pad by its button for a forgotten PIN, not by name, so a pad without that way out does
// not count here.
QDialog *pinPad() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<QDialog *>(w); d && d->isVisible() && d->findChild<QPushButton *>(QStringLiteral("pinForgot")))
      return d;
  return nullptr;
}
// Keeps the event loop running while it polls and returns false after 30 seconds. Password and PIN
// checks do not finish within the call that starts them, so their results have to be waited for.
bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

// The app lock over an account of the local backend; the settings follow the signed-in user as
// the application binds them.
struct AccountLockWorld {
  // Members are destroyed from the bottom up, and the order matters: the window takes the gate
  // with it while the settings, the clock and the client that the gate points to still exist. The
  // backend goes last.
  LocalBackend backend{LocalBackendOptions{{}, {}, nullptr, true, false}};
  InMemoryKeyValueStore sessionStore;
  std::unique_ptr<BackendClient> client;
  SettingsWorld s;
  QWidget window;
  AppLockGate *gate = nullptr;

  AccountLockWorld() {
    backend.listen();
    BackendConfig config;
    config.baseUrl = backend.baseUrl();
    config.apiKey = backend.apiKey();
    client = std::make_unique<BackendClient>(config, Clock::system(), sessionStore);
  }
  // The search for dialogs goes over the whole application, so one left visible here would be
  // found by the next test.
  ~AccountLockWorld() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog *>(w)) w->hide();
  }
  // Without a session this is nullopt, which is also what the settings are bound to after signing
  // out.
  std::optional<QString> userId() const {
    if (std::optional<AuthUser> user = client->auth().currentUser()) return user->id;
    return std::nullopt;
  }
  // The signed-in user's settings hold the lock with this PIN; then the window opens.
  void openLockedWithPin(const QString &pin) {
    // Bound before anything is written, so that the PIN and the switch land in this user's
    // settings and are found again when the user comes back.
    await(s.settings->bindUser(userId()));
    await(s.settings->setPin(pin));
    s.settings->setAppLockEnabled(true);
    // A signal handler cannot wait for the binding, so it runs detached and tests must wait for
    // its effect. The window as context ends the connection before the settings are destroyed.
    QObject::connect(&client->auth(), &AuthClient::authStateChanged, &window,
                     [this] { runDetached(s.settings->bindUser(userId()), lcAccountLockTest(), QStringLiteral("binden")); });
    new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
    auto *page = new QWidget;
    new QLineEdit(page);
    AppLockGateDeps deps;
    deps.settings = s.settings.get();
    deps.clock = &s.clock;
    deps.backend = client.get();
    // Built after the lock is switched on, so the gate starts out covering. No device
    // authentication is passed, which leaves the PIN and the account.
    gate = new AppLockGate(deps, page, &window);
    (new QVBoxLayout(&window))->addWidget(gate);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  // The first time, the provider's page is completed for a new account; later the same address
  // signs in to the one that exists. Either way the page leads back to a callback address, which
  // the client exchanges for a session.
  void signInWithProvider(const QString &email, bool firstTime) {
    const QUrl authorize = client->auth().oauthSignInUrl(QStringLiteral("google"), QStringLiteral("marlowen://login-callback"));
    int status = 0;
    const QUrl back = firstTime ? completeProviderPage(backend, authorize, email, &status) : signInAtProviderPage(authorize, email);
    await(client->auth().exchangeCallback(back));
  }
  // Matches the full text of any visible label in the window, so it depends on the English texts
  // chosen above.
  bool flashShows(const QString &text) const {
    for (QLabel *label : window.findChildren<QLabel *>())
      if (label->text() == text && label->isVisible()) return true;
    return false;
  }
};

// A wrong account password closes the dialog and says so; the pad comes back, and its way out
// asked again takes the right password.
TEST(AppLockAccount, AWrongAccountPasswordClosesTheDialogSaysSoAndThePadAsksAgain) {
  AccountLockWorld w;
  w.backend.createUser(QStringLiteral("pia@example.nl"), QStringLiteral("pia-pass-1"));
  await(w.client->auth().signInWithPassword(QStringLiteral("pia@example.nl"), QStringLiteral("pia-pass-1")));
  w.openLockedWithPin(QStringLiteral("1234"));
  // An ASSERT in here leaves only the lambda, not the test, so the checks after each call have to
  // stand on their own.
  const auto tryPassword = [&](const QString &password) {
    ASSERT_TRUE(waitFor([] { return pinPad() != nullptr; }));
    QTest::mouseClick(pinPad()->findChild<QPushButton *>(QStringLiteral("pinForgot")), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return openDialog(QStringLiteral("reauthDialog")) != nullptr; }));
    // The dialog may be deleted once it closes. The QPointer then turns null, and the wait below
    // accepts that as well as a hidden dialog.
    QPointer<QDialog> dialog = openDialog(QStringLiteral("reauthDialog"));
    QTest::keyClicks(dialog->findChild<QLineEdit *>(QStringLiteral("reauthPassword")), password);
    QTest::keyClick(dialog->findChild<QLineEdit *>(QStringLiteral("reauthPassword")), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !dialog || !dialog->isVisible(); }));
  };
  tryPassword(QStringLiteral("not-my-pass"));
  ASSERT_TRUE(waitFor([&] { return w.flashShows(QStringLiteral("Incorrect password.")); }));
  // A wrong password changes nothing: the window stays covered and the PIN stays set.
  EXPECT_TRUE(w.gate->covering());
  EXPECT_TRUE(w.s.settings->hasPin());
  tryPassword(QStringLiteral("pia-pass-1"));
  ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); }));
  EXPECT_FALSE(w.s.settings->hasPin());
  EXPECT_TRUE(w.flashShows(QStringLiteral("PIN cleared. Set a new one in Settings.")));
}

TEST(AppLockAccount, AProviderOnlyAccountThatForgotItsPinGetsInBySigningInWithTheProviderAgain) {
  AccountLockWorld w;
  // This account has no password to ask for, so the same button on the pad leads to signing out
  // instead of the password dialog.
  w.signInWithProvider(QStringLiteral("gus@example.nl"), true);
  w.openLockedWithPin(QStringLiteral("1234"));
  ASSERT_TRUE(waitFor([] { return pinPad() != nullptr; }));
  QTest::mouseClick(pinPad()->findChild<QPushButton *>(QStringLiteral("pinForgot")), Qt::LeftButton);
  ASSERT_TRUE(waitFor([] { return openDialog(QStringLiteral("forgotPinSignOut")) != nullptr; }));
  QTest::mouseClick(openDialog(QStringLiteral("forgotPinSignOut"))->findChild<QPushButton *>(QStringLiteral("forgotPinSignOutButton")),
                    Qt::LeftButton);
  // Signed out: no pad asks again for the PIN of an account that is gone from this window.
  ASSERT_TRUE(waitFor([&] { return !w.client->auth().currentSession() && !w.gate->covering() && !w.gate->unlocking(); }));
  EXPECT_EQ(pinPad(), nullptr);

  // Signing in through the provider again proves the owner: the PIN is gone and the lock is open.
  w.signInWithProvider(QStringLiteral("gus@example.nl"), false);
  // The settings are bound again in the background after signing in. The lock switch turning up in
  // the values shows that the user's own settings are back.
  ASSERT_TRUE(waitFor([&] { return w.s.settings->values().appLockEnabled; }));
  // Gives a pad that would open late the chance to do so; without these rounds the checks below
  // could pass too early.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_FALSE(w.gate->covering());
  EXPECT_EQ(pinPad(), nullptr);
  EXPECT_FALSE(w.s.settings->hasPin());
  // The wish to clear the PIN outlives the sign-out as a mark in the settings. Once carried out it
  // must be gone, or it would also remove the next PIN the user sets.
  EXPECT_FALSE(w.s.settings->values().pinClearPending);
  EXPECT_TRUE(w.flashShows(QStringLiteral("PIN cleared. Set a new one in Settings.")));
}

}  // namespace app_lock_account_test
