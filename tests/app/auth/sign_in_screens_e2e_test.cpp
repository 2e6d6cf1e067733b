/*
 * Drives the sign-in pages with synthetic keys and clicks against a local backend, then checks
 * what the user sees and what the backend holds. Most tests build an AuthWorld, wait for the gate
 * to reach a screen and take the page on top with top<T>(). ChromeWorld wraps such a world to add
 * language and theme changes, the back arrow test runs the app's own window on a clock it steps
 * itself, and the theme test puts pages on a bare widget with no backend. Pages answer from the
 * event loop, so a result that arrives later is polled for before it is read.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QVBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QTextDocumentFragment>

#include "app/data/account_repository.h"
#include "app/auth/auth_navigator.h"
#include "app/auth/auth_widgets.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/login_screen.h"
#include "app/auth/mfa_screens.h"
#include "app/auth/register_screen.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/auth/simple_auth_screens.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/recovery_codes_view.h"
#include "app/widgets/app_chrome_actions.h"
#include "localbackend/totp.h"
#include "tests/app/auth/auth_world.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/settle.h"
#include "tests/support/await_task.h"

namespace sign_in_screens_e2e_test {

using auth_test::AuthWorld;

// Types into whatever holds the keyboard focus, as a person at the keyboard does.
void typeAtFocus(const QString &text) { QTest::keyClicks(static_cast<QWidget *>(nullptr), text); }

// Signs in on the sign-in screen with the keyboard: address, Tab, password, Enter.
void signInByKeyboard(AuthWorld &w, const QString &email, const QString &password) {
  auto *login = w.top<LoginScreen>();
  // A failed assertion leaves this helper only, not the test that called it; that test goes on to
  // its own wait for the next screen.
  ASSERT_NE(login, nullptr);
  QTest::mouseClick(login->emailField(), Qt::LeftButton);
  QTest::keyClicks(login->emailField(), email);
  // The keys go to the password field directly, so the tab order plays no part in whether this
  // works.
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
  // The code belongs to the time step of the current second on the system clock, so it is worked
  // out right where it is sent. Only after this call does the account have a verified factor.
  await(repository.verifyTotp(localbackend::totpCode(secret, localbackend::totpStep(QDateTime::currentSecsSinceEpoch())),
                              enrolment.factorId));
  // The session from the setup has to end, or the gate would have no reason to show the sign-in
  // screen from which the test starts.
  await(w.client->auth().signOut());
  ASSERT_TRUE(w.waitFor(GateScreen::login));

  signInByKeyboard(w, QStringLiteral("tess@example.nl"), QStringLiteral("tess-pass-1"));
  ASSERT_TRUE(w.waitFor(GateScreen::mfaChallenge));
  auto *challenge = w.top<MfaChallengeScreen>();
  // The input is tested for null before its visibility is asked, as the wait may look at the
  // screen before the input is there.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !challenge->loading() && challenge->codeInput() && challenge->codeInput()->isVisible(); }, 30000));
  // Nothing is clicked first, so the digits reach the code input only if the screen itself gave it
  // the focus.
  typeAtFocus(QStringLiteral("123"));
  EXPECT_EQ(challenge->codeInput()->code(), QStringLiteral("123"));
}

TEST(SignInScreens, AFailedEnrolmentNeverLeadsToTwoFactorOn) {
  AuthWorld w;
  const QString id = w.backend.createUser(QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1"));
  w.backend.setUserRole(id, QStringLiteral("system_admin"));
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  // Set before the sign-in because the enrolment screen asks for a new factor on its own when it
  // opens; afterwards would be too late to make that request fail.
  w.backend.failRoute("POST", QStringLiteral("/auth/v1/factors"), 500);
  signInByKeyboard(w, QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1"));
  ASSERT_TRUE(w.waitFor(GateScreen::mfaEnroll));
  auto *enrol = w.top<MfaEnrollScreen>();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !enrol->loading() && enrol->codeInput() && enrol->codeInput()->isVisible(); }, 30000));
  // An empty URI confirms that the failed request left the screen with no factor, although its
  // code input shows and can be typed into.
  EXPECT_TRUE(enrol->uri().isEmpty());
  QTest::mouseClick(enrol->codeInput(), Qt::LeftButton);
  typeAtFocus(QStringLiteral("123456"));
  // Lets queued work run once, so that a wrong move to the recovery codes would have happened
  // before the checks for their absence.
  QCoreApplication::processEvents();
  EXPECT_FALSE(enrol->recoveryCodes().has_value());
  EXPECT_EQ(enrol->savedButton(), nullptr);
  EXPECT_EQ(w.gate->screen(), GateScreen::mfaEnroll);
}

TEST(SignInScreens, SomeoneGuessingThePasswordElsewhereDoesNotKeepThisInstallationOut) {
  AuthWorld w;
  const QString email = QStringLiteral("gita@example.nl");
  w.backend.createUser(email, QStringLiteral("gita-pass-1"));
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  // Gita signed in here before, and out again.
  signInByKeyboard(w, email, QStringLiteral("gita-pass-1"));
  // Any screen but the sign-in screen will do. Which one it is gets remembered and serves as the
  // expected result of the last sign-in.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.gate->screen() != GateScreen::login; }, 60000));
  const GateScreen signedIn = w.gate->screen();
  await(w.client->auth().signOut());
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  // Another installation tries passwords until the address is slowed down.
  InMemoryKeyValueStore elsewhere;
  // The same configuration with an empty store of its own makes this client another installation:
  // it shares nothing that the first client keeps in its store.
  BackendClient guesser(w.client->config(), Clock::system(), elsewhere);
  // Twelve tries, guess-0 to guess-11. The catch lets the loop go on whatever the reason for a
  // refusal, be it the wrong password or too many tries.
  for (int i = 0; i < 12; ++i) {
    try {
      await(guesser.auth().signInWithPassword(email, QStringLiteral("guess-%1").arg(i)));
    } catch (const std::exception &) {
    }
  }
  // Gita types her password here and is in.
  signInByKeyboard(w, email, QStringLiteral("gita-pass-1"));
  auto *login = w.top<LoginScreen>();
  // Ends on either outcome, so that a refusal is reported with the text on the screen and not as a
  // timeout. The login page is looked at only while the gate still shows that screen, here and in
  // the message below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.gate->screen() != GateScreen::login || login->errorLine()->isVisible(); }, 60000));
  EXPECT_EQ(w.gate->screen(), signedIn) << (w.gate->screen() == GateScreen::login ? login->errorLine()->text().toStdString() : "");
}

TEST(SignInScreens, SigningUpWithAnAddressThatHasAnAccountAsksForTheMailedCodeLikeAnyOther) {
  AuthWorld w;
  const QString email = QStringLiteral("hana@example.nl");
  w.backend.createUser(email, QStringLiteral("hana-pass-1"));
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  QTest::mouseClick(w.top<LoginScreen>()->registerLink(), Qt::LeftButton);
  auto *signUp = w.top<RegisterScreen>();
  ASSERT_NE(signUp, nullptr);
  QTest::keyClicks(signUp->firstNameField(), QStringLiteral("Mal"));
  QTest::keyClicks(signUp->lastNameField(), QStringLiteral("Lory"));
  QTest::keyClicks(signUp->emailField(), email);
  // A password other than the account's own, so that the last check can tell whether the sign-up
  // changed anything.
  QTest::keyClicks(signUp->passwordField(), QStringLiteral("mallory-pass"));
  signUp->termsCheck()->setValue(true);
  signUp->privacyCheck()->setValue(true);
  QTest::mouseClick(signUp->createButton(), Qt::LeftButton);
  // The error line ends the wait as well, which lets the assertion below print what it says.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.top<VerifyCodeScreen>() || signUp->errorLine()->isVisible(); }, 60000));
  // The screen says to look for the mailed code, as for a new address; only the owner hears of it.
  auto *verify = w.top<VerifyCodeScreen>();
  ASSERT_NE(verify, nullptr) << signUp->errorLine()->text().toStdString();
  EXPECT_EQ(verify->controller().email(), email);
  // The two mail checks belong together: no sign-up code goes to the address, but its owner gets
  // exactly one notice that the account exists.
  EXPECT_TRUE(w.backend.lastMailedCode(email, QStringLiteral("signup")).isEmpty());
  EXPECT_EQ(w.backend.mailTexts(QStringLiteral("account-exists")).size(), 1);
  // The owner's old password must still work, which shows that the sign-up did not overwrite it.
  EXPECT_NO_THROW(await(w.client->auth().signInWithPassword(email, QStringLiteral("hana-pass-1"))));
}

TEST(SignInScreens, ForgotPasswordSendsNothingWithoutAnAddress) {
  // The rows cover an empty field, text with no @ sign, a domain without a dot and a space before
  // the @ sign. The empty field has an error text of its own.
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
    // Counted anew for each row and compared after the click, so the check does not depend on how
    // many mails went out before.
    const int mails = w.backend.mailCount();
    QTest::mouseClick(login->forgotButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->errorLine()->isVisible(); }, 10000));
    EXPECT_EQ(login->errorLine()->text(), QString::fromUtf8(c.error));
    EXPECT_EQ(w.backend.mailCount(), mails);
    // Compares the page object itself: the same sign-in page must still be on top.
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
    // Three pixels in from the left edge at half the height, which lands on the sentence's plain
    // words and not on its link.
    const QPoint onFirstWord(3, sentence->height() / 2);
    QTest::mouseClick(sentence, Qt::LeftButton, {}, onFirstWord);
    EXPECT_TRUE(check->value());
    // The second click has to clear the box again, so a sentence that merely sets the value would
    // fail here.
    QTest::mouseClick(sentence, Qt::LeftButton, {}, onFirstWord);
    EXPECT_FALSE(check->value());
  }
  // Four clicks in all, two on each sentence, and none of them was taken for a click on a link.
  EXPECT_TRUE(w.opened.isEmpty());
}

}  // namespace sign_in_screens_e2e_test

namespace sign_in_screens_e2e_test {

using auth_test::AuthWorld;

// A language or theme change as the root view makes it: the scope takes the new table, the
// window the new palette, and the gate is handed the new chrome.
struct ChromeWorld {
  // Held by pointer because the callbacks must be in the chrome before the AuthWorld is built from
  // it. They capture this and look up the world when called, so a ChromeWorld has to stay where it
  // was made: moved elsewhere, its callbacks would still point at the old object.
  std::unique_ptr<AuthWorld> world;
  AppChrome chrome;
  ChromeWorld() {
    chrome.onLocaleChanged = [this](const std::optional<LocaleId> &locale) {
      // The locale is read without a check, so this callback must be given one. It is recorded in
      // the chrome before the gate is handed that chrome, or the gate would get the old language.
      LocalizationScope::of(world->gate)->setLocale(*locale);
      chrome.locale = locale;
      world->gate->setChrome(chrome);
    };
    chrome.onToggleTheme = [this] {
      // Flipped first, since the two colours and the chrome handed on below depend on the new
      // value: from light, isDark becomes true and the window colour 0x20, 0x20, 0x20.
      chrome.isDark = !chrome.isDark;
      QPalette p = world->host.palette();
      p.setColor(QPalette::Window, chrome.isDark ? QColor(0x20, 0x20, 0x20) : QColor(0xFA, 0xFA, 0xFA));
      p.setColor(QPalette::WindowText, chrome.isDark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x11, 0x11, 0x11));
      world->host.setPalette(p);
      world->gate->setChrome(chrome);
    };
    world = std::make_unique<AuthWorld>(chrome);
  }
  // Through the title bar of the page on top, as a person does.
  void chooseLanguage(const QString &name) {
    // Searched below the top page only, so with a page pushed over another the change comes from
    // the page the user is looking at.
    auto *actions = world->gate->navigator()->top()->findChild<AppChromeActions *>();
    ASSERT_NE(actions, nullptr);
    // A name that matches no entry triggers nothing and fails nothing here; the texts compared
    // afterwards are what shows whether the language changed.
    for (QAction *action : actions->languageButton()->menu()->actions())
      if (action->text() == name) action->trigger();
  }
  void toggleTheme() {
    auto *actions = world->gate->navigator()->top()->findChild<AppChromeActions *>();
    ASSERT_NE(actions, nullptr);
    QTest::mouseClick(actions->themeButton(), Qt::LeftButton);
  }
};

TEST(SignInScreens, ALanguageOrThemeChangeKeepsTheSignUpFormOpenWithWhatWasTyped) {
  ChromeWorld c;
  AuthWorld &w = *c.world;
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  QTest::mouseClick(w.top<LoginScreen>()->registerLink(), Qt::LeftButton);
  auto *signUp = w.top<RegisterScreen>();
  ASSERT_NE(signUp, nullptr);
  QTest::keyClicks(signUp->firstNameField(), QStringLiteral("Anna"));
  QTest::keyClicks(signUp->emailField(), QStringLiteral("anna@example.nl"));
  // Clicks the box as a user would, where the sign-up test above sets the value directly.
  QTest::mouseClick(signUp->termsCheck()->box(), Qt::LeftButton);

  c.toggleTheme();
  c.chooseLanguage(QStringLiteral("Deutsch"));
  // Gives work queued by the two changes a turn, so that a page replaced in answer to them would
  // be noticed below.
  QApplication::processEvents();

  ASSERT_EQ(w.top<RegisterScreen>(), signUp);  // the pushed page stays open, above the sign-in page
  // Two pages: the sign-in page at the bottom and the sign-up page pushed onto it.
  EXPECT_EQ(w.gate->navigator()->depth(), 2);
  EXPECT_EQ(signUp->firstNameField()->text(), QStringLiteral("Anna"));
  EXPECT_EQ(signUp->emailField()->text(), QStringLiteral("anna@example.nl"));
  EXPECT_TRUE(signUp->termsCheck()->value());
  // Expected texts come from the scope's own table, so a new translation does not break the test.
  // Those comparisons would also hold if the language had never changed, which is why the last
  // check asks for a text that differs from the English one.
  const AppLocalizations &de = LocalizationScope::of(w.gate)->localizations();
  EXPECT_EQ(signUp->firstNameField()->placeholderText(), de.firstName());
  EXPECT_EQ(signUp->createButton()->text(), de.createAccount());
  EXPECT_NE(de.createAccount(), QStringLiteral("Create account"));
}

TEST(SignInScreens, ALanguageChangeOnTheForcedEnrolmentKeepsTheRecoveryCodesAndOneFactor) {
  ChromeWorld c;
  AuthWorld &w = *c.world;
  const QString id = w.backend.createUser(QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1"));
  w.backend.setUserRole(id, QStringLiteral("system_admin"));
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  await(w.client->auth().signInWithPassword(QStringLiteral("boss@example.nl"), QStringLiteral("boss-pass-1")));
  ASSERT_TRUE(w.waitFor(GateScreen::mfaEnroll));
  auto *enrol = w.top<MfaEnrollScreen>();
  // No click is needed to start the enrolment: once loading ends, the screen holds the secret from
  // which the code is worked out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !enrol->loading(); }, 30000));
  const QByteArray secret = localbackend::base32Decode(enrol->secret());
  w.typeCode(enrol->codeInput(), localbackend::totpCode(secret, localbackend::totpStep(QDateTime::currentSecsSinceEpoch())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return enrol->recoveryCodes().has_value(); }, 30000));
  // A copy, so the comparison after the changes is with the codes as first shown and not with
  // whatever the screen holds by then.
  const QStringList codes = *enrol->recoveryCodes();

  c.chooseLanguage(QStringLiteral("Nederlands"));
  c.toggleTheme();
  QTest::qWait(50);  // room for a second enrolment to start, as a rebuilt screen would

  // Object identity matters here: a new screen of the same type would have lost the codes, which
  // the user has not yet confirmed as saved.
  ASSERT_EQ(w.top<MfaEnrollScreen>(), enrol);
  ASSERT_TRUE(enrol->recoveryCodes().has_value());
  EXPECT_EQ(*enrol->recoveryCodes(), codes);
  auto *shown = enrol->findChild<QLabel *>(QStringLiteral("recoveryCodes"));
  ASSERT_NE(shown, nullptr);
  // One code a line, as a selection of the whole text copies them.
  EXPECT_EQ(QTextDocumentFragment::fromHtml(shown->text()).toPlainText(), codes.join(QLatin1Char('\n')));
  // The button takes the new language while the codes stay as they were, so the page was
  // translated in place.
  EXPECT_EQ(enrol->savedButton()->text(), LocalizationScope::of(w.gate)->localizations().recoveryCodesSaved());
  // The backend's own count settles it: a second enrolment would have left another factor even if
  // the screen looked unchanged.
  EXPECT_EQ(await(w.client->auth().listFactors()).size(), 1);
}

// The code page's back arrow, in the app's own window: above the sign-in screen it goes back there;
// as the gate's own page (a sign-in that gives a session whose address is not confirmed yet, the
// sign-in screen it replaces gone) nothing lies below and no arrow shows.
TEST(SignInScreens, TheCodePagesBackArrowShowsOnlyAboveAnotherPageAndGoesBack) {
  // Hidden code pages are passed over, so the result is null when none is visible. The callers
  // rely on that both to wait for the page and to see it go.
  auto codePage = [](QWidget *window) {
    EmailCodeScreen *shown = nullptr;
    for (EmailCodeScreen *page : window->findChildren<EmailCodeScreen *>())
      if (page->isVisible()) shown = page;
    return shown;
  };
  auto arrowOf = [](EmailCodeScreen *page) { return page->findChild<QToolButton *>(QStringLiteral("authBack")); };
  {
    SCOPED_TRACE("the gate's own page");
    AppWorld w;
    const QString id = w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
    Json answer = w.backend.signInAs(id);
    // Starts from the backend's real answer for this user and takes out both confirmation times,
    // leaving a valid session whose address counts as unconfirmed. The route is then set to give
    // that answer with status 200, so the password sign-in succeeds and still ends at the code
    // page.
    answer["user"].erase("email_confirmed_at");
    answer["user"].erase("confirmed_at");
    w.backend.failRoute("POST", QStringLiteral("/auth/v1/token"), 200, answer, 1);
    w.start();
    QWidget *window = w.app->window();
    window->show();
    LoginScreen *login = nullptr;
    // The search is repeated on every try, since the page may not exist yet at the first one;
    // login keeps the last result for the steps below.
    ASSERT_TRUE(settleUntil(w.clock, 20, [&] { return (login = window->findChild<LoginScreen *>()) && login->isVisible(); }));
    QTest::keyClicks(login->emailField(), QStringLiteral("ann@example.nl"));
    QTest::keyClicks(login->passwordField(), QStringLiteral("secret-pass"));
    QTest::keyClick(login->passwordField(), Qt::Key_Return);
    EmailCodeScreen *page = nullptr;
    ASSERT_TRUE(settleUntil(w.clock, 20, [&] { return (page = codePage(window)) != nullptr; }));
    // codePage() accepts any kind of code screen, so the cast makes sure that this is the one for
    // confirming an address.
    ASSERT_NE(qobject_cast<VerifyCodeScreen *>(page), nullptr);
    EXPECT_EQ(window->findChild<AuthNavigator *>()->depth(), 1);
    // The arrow exists on the gate's own page too and is merely hidden, so its absence would be a
    // different fault from its being visible.
    ASSERT_NE(arrowOf(page), nullptr);
    EXPECT_FALSE(arrowOf(page)->isVisible());
  }
  {
    SCOPED_TRACE("above the sign-in screen");
    AppWorld w;
    w.backend.createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-pass"));
    w.start();
    QWidget *window = w.app->window();
    window->show();
    LoginScreen *login = nullptr;
    ASSERT_TRUE(settleUntil(w.clock, 20, [&] { return (login = window->findChild<LoginScreen *>()) && login->isVisible(); }));
    QTest::keyClicks(login->emailField(), QStringLiteral("ann@example.nl"));
    // With a valid address in the field the same button opens a code page over the sign-in page,
    // which gives the arrow somewhere to go.
    QTest::mouseClick(login->forgotButton(), Qt::LeftButton);
    EmailCodeScreen *page = nullptr;
    ASSERT_TRUE(settleUntil(w.clock, 20, [&] { return (page = codePage(window)) != nullptr; }));
    ASSERT_TRUE(arrowOf(page)->isVisible());
    QTest::mouseClick(arrowOf(page), Qt::LeftButton);
    // Both halves are needed: the sign-in page from before must show again, and no code page may
    // remain visible.
    EXPECT_TRUE(settleUntil(w.clock, 20, [&] { return login->isVisible() && codePage(window) == nullptr; }));
  }
}

// The sign-in pages draw with the window theme's roles, light and dark: the error line in the
// error colour, the "or" rules in the outline variant, the welcome heading in the 24 px small
// headline, recovery codes on the highest surface container, 15 px, lines 1.6 apart.
TEST(SignInScreens, ThePagesDrawWithTheThemesRoles) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(brightness == Brightness::light ? "light" : "dark");
    const AppTheme theme = buildAppTheme(brightness);
    QWidget host;
    // English is fixed because the welcome heading is found by its English text further down. The
    // host is the parent and deletes the scope.
    new LocalizationScope(LocaleId(QStringLiteral("en")), &host);
    applyAppTheme(&host, theme);
    auto *layout = new QVBoxLayout(&host);
    // The context gets a clock and nothing else, so the test keeps to what the pages can do
    // without a client, such as refusing an empty address.
    AuthScreenContext context;
    context.clock = &Clock::system();
    auto *login = new LoginScreen(context, &host);
    layout->addWidget(login);
    host.resize(600, 900);
    host.show();
    QTest::mouseClick(login->forgotButton(), Qt::LeftButton);  // no address: the error line says so
    ASSERT_TRUE(QTest::qWaitFor([&] { return login->errorLine()->isVisible(); }, 5000));
    EXPECT_EQ(login->errorLine()->palette().color(QPalette::WindowText), QColor::fromRgba(theme.scheme.error));
    auto *divider = login->findChild<OrDivider *>();
    ASSERT_NE(divider, nullptr);
    QList<QFrame *> rules;
    for (QFrame *frame : divider->findChildren<QFrame *>())
      if (frame->frameShape() == QFrame::HLine) rules << frame;
    ASSERT_EQ(rules.size(), 2);
    // The "or" rules and the divider above the sign-up link alike.
    for (QFrame *frame : login->findChildren<QFrame *>())
      if (frame->frameShape() == QFrame::HLine) rules << frame;
    // The second search covers the whole page and finds the divider's two rules again along with
    // the one above the sign-up link: 2 + 3 = 5 entries for three different frames. A further rule
    // anywhere on the page changes this number.
    EXPECT_EQ(rules.size(), 2 + 3);
    for (QFrame *rule : rules) EXPECT_EQ(rule->palette().color(QPalette::WindowText), QColor::fromRgba(theme.scheme.outlineVariant));

    // Neither laid out nor shown: the heading's text and font can be read from the widget as
    // built.
    auto *welcome = new WelcomePlansScreen(context, &host);
    QLabel *heading = nullptr;
    for (QLabel *label : welcome->findChildren<QLabel *>())
      if (label->text() == QStringLiteral("Great to have you here!")) heading = label;
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->font().pixelSize(), 24);
    EXPECT_TRUE(heading->font().bold());

    QLabel *codes = makeRecoveryCodesLabel({QStringLiteral("AAAA-1111"), QStringLiteral("BBBB-2222")}, &host);
    layout->addWidget(codes);
    codes->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(codes->font().pixelSize(), 15);
    const QImage shot = codes->grab().toImage();
    // Two pixels from the top is inside the 12 px margin, where no letter is drawn, so this pixel
    // is pure background.
    EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 2)), QColor::fromRgba(theme.scheme.surfaceContainerHighest));
    // Two lines 1.6 apart and the 12 px margin around them.
    EXPECT_GE(codes->sizeHint().height(), int(2 * 1.6 * QFontMetrics(codes->font()).height()) + 24 - 2);
  }
}

// While a sign-in runs its button turns a small ring in place of its label, and every button and
// link but the language and theme controls waits.
TEST(SignInScreens, WhileASignInRunsItsButtonTurnsARingInPlaceOfItsLabel) {
  AuthWorld w;
  w.backend.createUser(QStringLiteral("ria@example.nl"), QStringLiteral("ria-pass-1"));
  ASSERT_TRUE(w.waitFor(GateScreen::login));
  // The token request gets no answer, so the busy state lasts as long as the checks need it and
  // the sign-in page stays on top.
  w.backend.hangRoute("POST", QStringLiteral("/auth/v1/token*"));
  signInByKeyboard(w, QStringLiteral("ria@example.nl"), QStringLiteral("ria-pass-1"));
  auto *login = w.top<LoginScreen>();
  BusyButton *button = login->signInButton();
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->ring()->isVisible(); }, 5000));
  // The label is taken away and not just covered by the ring.
  EXPECT_TRUE(button->text().isEmpty());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(login->forgotButton()->isEnabled());
  EXPECT_FALSE(login->googleButton()->isEnabled());
  // The ring sits in the middle of the button.
  EXPECT_EQ(button->ring()->geometry().center(), button->rect().center());
}

}  // namespace sign_in_screens_e2e_test
