#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/account/account_repository.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/login_screen.h"
#include "app/auth/mfa_screens.h"
#include "app/auth/register_screen.h"
#include "localbackend/totp.h"
#include "tests/app/auth/auth_world.h"
#include "tests/support/await_task.h"

namespace sign_in_screens_e2e_test {

using auth_test::AuthWorld;

// Types into whatever holds the keyboard focus, as a person at the keyboard does.
void typeAtFocus(const QString &text) { QTest::keyClicks(static_cast<QWidget *>(nullptr), text); }

// Signs in on the sign-in screen with the keyboard: address, Tab, password, Enter.
void signInByKeyboard(AuthWorld &w, const QString &email, const QString &password) {
  auto *login = w.top<LoginScreen>();
  ASSERT_NE(login, nullptr);
  QTest::mouseClick(login->emailField(), Qt::LeftButton);
  QTest::keyClicks(login->emailField(), email);
  QTest::keyClicks(login->passwordField(), password);
  QTest::keyClick(login->passwordField(), Qt::Key_Return);
}

TEST(SignInScreens, TheTwoFactorCodeScreenAfterAPasswordSignInTakesTheTypedDigits) {
  AuthWorld w;
  w.backend.createUser(QStringLiteral("tess@example.nl"), QStringLiteral("tess-pass-1"));
  // The account has a verified authenticator factor.
  await(w.client->auth().signInWithPassword(QStringLiteral("tess@example.nl"), QStringLiteral("tess-pass-1")));
  AccountRepository repository(*w.client);
  const TotpEnrollment enrolment = await(repository.enrollTotp());
  const QByteArray secret = localbackend::base32Decode(enrolment.secret);
  await(repository.verifyTotp(localbackend::totpCode(secret, localbackend::totpStep(QDateTime::currentSecsSinceEpoch())),
                              enrolment.factorId));
  await(w.client->auth().signOut());
  ASSERT_TRUE(w.waitFor(GateScreen::login));

  signInByKeyboard(w, QStringLiteral("tess@example.nl"), QStringLiteral("tess-pass-1"));
  ASSERT_TRUE(w.waitFor(GateScreen::mfaChallenge));
  auto *challenge = w.top<MfaChallengeScreen>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !challenge->loading() && challenge->codeInput() && challenge->codeInput()->isVisible(); }, 30000));
  typeAtFocus(QStringLiteral("123"));
  EXPECT_EQ(challenge->codeInput()->code(), QStringLiteral("123"));
}

TEST(SignInScreens, AFailedEnrolmentNeverLeadsToTwoFactorOn) {
  AuthWorld w;
  const QString id = w.backend.createUser(QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1"));
  w.backend.setUserRole(id, QStringLiteral("system_admin"));
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  w.backend.failRoute("POST", QStringLiteral("/auth/v1/factors"), 500);
  signInByKeyboard(w, QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1"));
  ASSERT_TRUE(w.waitFor(GateScreen::mfaEnroll));
  auto *enrol = w.top<MfaEnrollScreen>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !enrol->loading() && enrol->codeInput() && enrol->codeInput()->isVisible(); }, 30000));
  EXPECT_TRUE(enrol->uri().isEmpty());
  QTest::mouseClick(enrol->codeInput(), Qt::LeftButton);
  typeAtFocus(QStringLiteral("123456"));
  QCoreApplication::processEvents();
  EXPECT_FALSE(enrol->recoveryCodes().has_value());
  EXPECT_EQ(enrol->savedButton(), nullptr);
  EXPECT_EQ(w.gate->screen(), GateScreen::mfaEnroll);
}

TEST(SignInScreens, ForgotPasswordSendsNothingWithoutAnAddress) {
  const struct {
    const char *typed;
    const char *error;
  } cases[] = {
      {"", "Email"},
      {"not-an-address", "Enter a valid email address"},
      {"ann@example", "Enter a valid email address"},
      {"ann smit@example.nl", "Enter a valid email address"},
  };
  AuthWorld w;
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  auto *login = w.top<LoginScreen>();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    login->emailField()->clear();
    QTest::keyClicks(login->emailField(), QString::fromUtf8(c.typed));
    const int mails = w.backend.mailCount();
    QTest::mouseClick(login->forgotButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->errorLine()->isVisible(); }, 10000));
    EXPECT_EQ(login->errorLine()->text(), QString::fromUtf8(c.error));
    EXPECT_EQ(w.backend.mailCount(), mails);
    EXPECT_EQ(w.top<LoginScreen>(), login);  // no code screen for a code that was never sent
  }
}

TEST(SignInScreens, ClickingAConsentSentenceBesideItsLinkTicksTheBox) {
  AuthWorld w;
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  QTest::mouseClick(w.top<LoginScreen>()->registerLink(), Qt::LeftButton);
  auto *signUp = w.top<RegisterScreen>();
  ASSERT_NE(signUp, nullptr);
  for (ConsentCheck *check : {signUp->termsCheck(), signUp->privacyCheck()}) {
    QLabel *sentence = check->sentence();
    const QPoint onFirstWord(3, sentence->height() / 2);
    QTest::mouseClick(sentence, Qt::LeftButton, {}, onFirstWord);
    EXPECT_TRUE(check->value());
    QTest::mouseClick(sentence, Qt::LeftButton, {}, onFirstWord);
    EXPECT_FALSE(check->value());
  }
  EXPECT_TRUE(w.opened.isEmpty());
}

}  // namespace sign_in_screens_e2e_test
