/*
 * Drives the sign-in gate, its screens and the client against an in-process backend, with a fresh
 * AuthWorld for each test. A test types and clicks as a person would, or awaits the task a screen
 * method returns, then spins the event loop until the gate reports the expected screen. Mailed
 * codes come from the backend's outbox, and completeProviderPage plays the browser in single
 * sign-on. Within a test the steps build on each other: accounts, recorded consents and used-up
 * codes carry over. Screens are fetched with top() after each change of screen, which gives null
 * when another type is on top.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLoggingCategory>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "app/data/account_repository.h"
#include "app/account/pending_consent.h"
#include "app/auth/auth_gate.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/code_input.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/login_screen.h"
#include "app/auth/mfa_screens.h"
#include "app/auth/register_screen.h"
#include "app/auth/simple_auth_screens.h"
#include "app/auth/single_sign_on.h"
#include "app/backend/backend_errors.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/l10n/localization_scope.h"
#include "app/platform/key_value_store.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"
#include "localbackend/local_backend.h"
#include "localbackend/totp.h"
#include "tests/app/auth/auth_world.h"
#include "tests/app/auth/provider_page.h"
#include "tests/support/await_task.h"

namespace auth_flow_e2e_test {

using auth_test::AuthWorld;

// Takes one account through its whole life, so a failure early on makes the later steps
// meaningless; that is why the screen changes are ASSERTs. Consent given here is what later
// sign-ins rely on to go straight home.
TEST(AuthFlowEndToEnd, SignUpConfirmConsentOnboardSignOutInAndResetThePassword) {
  AuthWorld w;
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  auto *login = w.top<LoginScreen>();
  ASSERT_NE(login, nullptr);
  login->registerLink()->click();
  auto *signUp = w.top<RegisterScreen>();
  ASSERT_NE(signUp, nullptr);
  QTest::keyClicks(signUp->firstNameField(), QStringLiteral("Ann"));
  QTest::keyClicks(signUp->lastNameField(), QStringLiteral("Smit"));
  // Spaces are typed around the address on purpose: the code screen and the outbox lookup below
  // both use the trimmed form.
  QTest::keyClicks(signUp->emailField(), QStringLiteral("  ann@example.nl "));
  QTest::keyClicks(signUp->passwordField(), QStringLiteral("first-pass-1"));
  // Names, address and password are already valid at this point, so only the two unticked boxes
  // can hold the button back.
  EXPECT_FALSE(signUp->createButton()->isEnabled());
  signUp->termsCheck()->setValue(true);
  signUp->privacyCheck()->setValue(true);
  EXPECT_TRUE(signUp->createButton()->isEnabled());
  // Awaiting the task, where a click would return at once, means the request is finished before
  // the next screen is looked up.
  await(signUp->registerAccount());

  // No session yet: the code screen for the trimmed address, with the code from the outbox.
  auto *verify = w.top<VerifyCodeScreen>();
  ASSERT_NE(verify, nullptr);
  EXPECT_EQ(verify->controller().email(), QStringLiteral("ann@example.nl"));
  const QString code = w.backend.lastMailedCode(QStringLiteral("ann@example.nl"), QStringLiteral("signup"));
  ASSERT_EQ(code.size(), 6);
  // The wrong code must differ from the mailed one even by chance: if the mail holds 000000,
  // 111111 is typed instead.
  const QString wrong = code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
  // Read before typing, because a refused code raises the generation by one. Waiting for that step
  // shows that the refusal has arrived before the error text is read. No button is pressed: typing
  // the sixth digit submits.
  const int generation = verify->controller().inputGeneration();
  w.typeCode(verify->codeInput(), wrong);
  ASSERT_TRUE(QTest::qWaitFor([&] { return verify->controller().inputGeneration() == generation + 1; }, 30000));
  EXPECT_EQ(verify->errorLine()->text(), QStringLiteral("That code is wrong or expired. Request a new one."));
  w.typeCode(verify->codeInput(), code);

  // The boxes ticked at sign-up are the consent: the confirmed account goes on to onboarding
  // without the acceptance screen, and the consent reaches the backend after the sign-in.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // Waiting for either screen lets a wrong turn to the acceptance screen fail at once on the
    // next line, without running out the full minute.
    return w.gate->screen() == GateScreen::welcome || w.gate->screen() == GateScreen::acceptLegal;
  }, 60000));
  ASSERT_EQ(w.gate->screen(), GateScreen::welcome);
  // AuthWorld sends the consent in a detached task, so nothing can be awaited directly. The key
  // leaving the store is the sign that the sending is over, and only then is the backend asked.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !w.store.value(QStringLiteral("pendingConsent")); }, 30000));
  EXPECT_TRUE(await(AccountRepository(*w.client).hasCurrentLegalConsent()));
  w.top<WelcomePlansScreen>()->startButton()->click();
  ASSERT_TRUE(w.waitFor(GateScreen::home));

  // Sign out and in again: the recorded consent lets the probe pass, nothing is pending now.
  await(w.client->auth().signOut());
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  // Looked up again because the pointer from the first visit may no longer name a live widget
  // after the gate has moved through other screens.
  login = w.top<LoginScreen>();
  QTest::keyClicks(login->emailField(), QStringLiteral(" ann@example.nl"));
  QTest::keyClicks(login->passwordField(), QStringLiteral("wrong-pass"));
  await(login->signIn());
  EXPECT_EQ(login->errorLine()->text(), QStringLiteral("Sign-in failed: Invalid login credentials"));
  // setText replaces whatever the field still holds; key clicks would add the right password to
  // the wrong one.
  login->passwordField()->setText(QStringLiteral("first-pass-1"));
  await(login->signIn());
  ASSERT_TRUE(w.waitFor(GateScreen::home));

  // Forgotten password: the recovery code leads to the new password screen, then home.
  await(w.client->auth().signOut());
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  login = w.top<LoginScreen>();
  await(login->requestReset());
  EXPECT_EQ(login->errorLine()->text(), QStringLiteral("Email"));  // nothing sent without an address
  QTest::keyClicks(login->emailField(), QStringLiteral("ann@example.nl"));
  await(login->requestReset());
  auto *reset = w.top<ResetPasswordCodeScreen>();
  ASSERT_NE(reset, nullptr);
  // The kind picks the mail: the same address was also sent a sign-up code earlier.
  w.typeCode(reset->codeInput(), w.backend.lastMailedCode(QStringLiteral("ann@example.nl"), QStringLiteral("recovery")));
  ASSERT_TRUE(w.waitFor(GateScreen::newPassword));
  auto *fresh = w.top<NewPasswordScreen>();
  fresh->passwordField()->setText(QStringLiteral("second-pass-2"));
  await(fresh->submit());
  ASSERT_TRUE(w.waitFor(GateScreen::home));
  await(w.client->auth().signOut());
  // Signing in through the client, past the screens, proves that the backend holds the new
  // password and not merely that the gate moved on.
  EXPECT_NO_THROW(await(w.client->auth().signInWithPassword(QStringLiteral("ann@example.nl"), QStringLiteral("second-pass-2"))));
}

// Covers the second factor of an administrator from enrolment to losing it again. The test plays
// the authenticator app itself, computing codes from the secret on the screen.
TEST(AuthFlowEndToEnd, AnAdministratorEnrolsIsChallengedAndARecoveryCodeWorksOnce) {
  AuthWorld w;
  const QString id = w.backend.createUser(QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1"));
  // The role is set before the sign-in because the gate probes for it once per sign-in; a later
  // change would go unnoticed.
  w.backend.setUserRole(id, QStringLiteral("system_admin"));
  AccountRepository repository(*w.client);
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  await(w.client->auth().signInWithPassword(QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1")));
  ASSERT_TRUE(w.waitFor(GateScreen::mfaEnroll));
  auto *enrol = w.top<MfaEnrollScreen>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !enrol->loading(); }, 30000));
  ASSERT_TRUE(enrol->uri().startsWith(QStringLiteral("otpauth://totp/Marlowen:boss@example.nl?secret=")));
  EXPECT_FALSE(qrCodeImage(enrol->uri()).isNull());
  // The screen gives the secret as base32 text, while the code is computed from the raw bytes.
  const QByteArray secret = localbackend::base32Decode(enrol->secret());
  // The time step is kept in a variable so that the very same code can be offered again at the
  // challenge below.
  const int64_t step = localbackend::totpStep(QDateTime::currentSecsSinceEpoch());
  w.typeCode(enrol->codeInput(), localbackend::totpCode(secret, step));
  ASSERT_TRUE(QTest::qWaitFor([&] { return enrol->recoveryCodes().has_value(); }, 30000)) << enrol->errorLine()->text().toStdString();
  EXPECT_EQ(w.client->auth().currentAal(), QStringLiteral("aal2"));
  EXPECT_EQ(w.gate->screen(), GateScreen::mfaEnroll);  // level 2 does not end the recovery step
  // Copied by value: the codes are needed after the enrolment screen has gone.
  const QStringList codes = *enrol->recoveryCodes();
  ASSERT_EQ(codes.size(), 10);
  // The Copy button under the codes, as on the profile page: all codes, then the notice.
  QPushButton *copy = enrol->findChild<QPushButton *>(QStringLiteral("copyRecoveryCodes"));
  ASSERT_NE(copy, nullptr) << "the recovery step offers Copy";
  EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
  // Emptied first, so that text left on the clipboard cannot satisfy the comparison.
  QApplication::clipboard()->clear();
  QTest::mouseClick(copy, Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), codes.join(QLatin1Char('\n')));
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.shows(QStringLiteral("Recovery codes copied")); }, 5000));
  enrol->grab().save(QStringLiteral(MARLOWEN_TEST_OUTPUT_DIR "/auth_enrol_recovery_codes.png"));
  // Confirming that the codes are saved is what ends the enrolment. This account was created
  // directly in the backend without any consent, so the acceptance screen comes next.
  enrol->savedButton()->click();
  ASSERT_TRUE(w.waitFor(GateScreen::acceptLegal));

  // Next sign-in: challenged. The same TOTP step is refused (no replay); a recovery code passes once.
  await(w.client->auth().signOut());
  await(w.client->auth().signInWithPassword(QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1")));
  ASSERT_TRUE(w.waitFor(GateScreen::mfaChallenge));
  // The password alone gives level 1, even though the previous session had reached level 2.
  EXPECT_EQ(w.client->auth().currentAal(), QStringLiteral("aal1"));
  auto *challenge = w.top<MfaChallengeScreen>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !challenge->loading(); }, 30000));
  ASSERT_TRUE(challenge->factorId().has_value());
  EXPECT_THROW(await(repository.verifyTotp(localbackend::totpCode(secret, step), *challenge->factorId())), std::exception);
  // Redeemed in lower case to show that the spelling typed by the person need not match the one
  // shown. The same code in its original spelling is refused further down because it is spent.
  EXPECT_TRUE(await(challenge->redeem(codes.front().toLower())));
  // Two-factor is off now, so the administrator is sent to enrol again.
  ASSERT_TRUE(w.waitFor(GateScreen::mfaEnroll));
  EXPECT_THROW(await(repository.redeemRecoveryCode(codes.front())), std::exception);
}

}  // namespace auth_flow_e2e_test

namespace auth_flow_e2e_test {

TEST(AuthFlowEndToEnd, ALanguageChangeWhileACodePageIsOpenShowsTheNewLanguage) {
  AuthWorld w;
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  auto *login = w.top<LoginScreen>();
  // No account exists for this address, yet the code page opens all the same, so the page does not
  // give away who is registered.
  QTest::keyClicks(login->emailField(), QStringLiteral("nobody@example.nl"));
  await(login->requestReset());
  auto *reset = w.top<ResetPasswordCodeScreen>();
  ASSERT_NE(reset, nullptr);
  // The scope replaces its message table; the open page must not read the old one.
  LocalizationScope::of(w.gate)->setLocale(LocaleId(QStringLiteral("de")));
  // Two digits are an incomplete code, so nothing is submitted; the call only makes the open page
  // work with its controller after the language change.
  reset->controller().setCode(QStringLiteral("12"));
  EXPECT_EQ(reset->resendLink()->text(), QStringLiteral("Code erneut senden"));
}

}  // namespace auth_flow_e2e_test

namespace auth_flow_e2e_test {

// Follows the link in both directions: the app opens the authorize address, the provider answers
// with the app's return link, and the client trades its code for a session.
TEST(AuthFlowEndToEnd, SingleSignOnCompletesThePkceFlowThroughTheCallbackLink) {
  AuthWorld w;
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  // AuthWorld's openUrl records the address instead of starting a browser, so the click leaves
  // exactly one entry in `opened`.
  w.top<LoginScreen>()->googleButton()->click();
  ASSERT_EQ(w.opened.size(), 1);
  const QUrl authorize = w.opened.front();
  EXPECT_EQ(QUrlQuery(authorize).queryItemValue(QStringLiteral("code_challenge_method")), QStringLiteral("s256"));
  int status = 0;
  const QUrl callback = completeProviderPage(w.backend, authorize, QStringLiteral("sso@example.nl"), &status);
  EXPECT_EQ(status, 200);
  ASSERT_TRUE(callback.toString().startsWith(QStringLiteral("marlowen://login-callback?code="))) << callback.toString().toStdString();
  ASSERT_TRUE(AuthClient::isAuthCallback(callback));
  // Handing the link to the client stands for the system delivering it to the running application.
  await(w.client->auth().exchangeCallback(callback));
  // An account made by single sign-on from the sign-in screen ticked no boxes: it is asked.
  ASSERT_TRUE(w.waitFor(GateScreen::acceptLegal));
  auto *legal = w.top<AcceptLegalScreen>();
  ASSERT_NE(legal, nullptr);
  EXPECT_FALSE(legal->acceptButton()->isEnabled());
  legal->termsCheck()->setValue(true);
  legal->privacyCheck()->setValue(true);
  legal->acceptButton()->click();
  // No "onboarded" key: the home follows the consent.
  ASSERT_TRUE(w.waitFor(GateScreen::home));
  // The account came from the provider alone, so it has an external identity and no password
  // identity.
  EXPECT_TRUE(hasExternalIdentity(w.client.get()));
  EXPECT_FALSE(hasPasswordIdentity(w.client.get()));
  // The verifier served one exchange: the same link is refused the second time.
  EXPECT_THROW(await(w.client->auth().exchangeCallback(callback)), AuthError);
}

}  // namespace auth_flow_e2e_test
