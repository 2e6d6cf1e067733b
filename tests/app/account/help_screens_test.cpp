// The help pages as a person reaches them in the home window: the main menu's about entry, the
// help submenu's tips and what's-new entries, the legal page behind the about page, and the way
// back through each.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QUrl>

#include "app/account/about_screen.h"
#include "app/account/tips_screen.h"
#include "app/account/whats_new_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/auth/legal_documents.h"
#include "app/l10n/localization_scope.h"
#include "app/shell/help_shell_screens.h"
#include "engine/l10n/message_locale.h"
#include "tests/app/shell/shell_on_screen.h"

namespace help_screens_test {

using shell_on_screen::clickMenuEntry;
using shell_on_screen::settleUntil;

// The window is built with this base and the expected addresses are made from it too, so a change
// here moves both sides together.
const QString legalSite = QStringLiteral("https://legal.example");

// The window's language scope sets the process-wide message language; later tests start unset.
struct MessageLocaleReset {
  ~MessageLocaleReset() { unsetCurrentMessageLocaleForTesting(); }
};

// Members are destroyed in reverse order, and that order matters. The shell goes before the
// AppWorld whose services and settings it was built on, and reset goes last, once no window is
// left that could set the message language again. scope is a plain pointer tied to the shell, so
// use it only while the shell lives.
struct HelpWindow {
  MessageLocaleReset reset;
  AppWorld w;
  std::unique_ptr<HomeShell> shell;
  LocalizationScope *scope = nullptr;
  QList<QUrl> opened;

  HelpWindow() {
    const QString user = w.signIn();
    w.start();
    // The app's own home window first: the style settings' links then end in the order they began.
    w.waitForHome();
    HomeShellOptions options;
    // Links are collected in opened instead of reaching a browser, which lets a test compare them
    // in click order. The callback holds this, so the HelpWindow has to stay at its address while
    // the shell exists.
    options.makeScreen = withHelpScreens(nullptr, HelpLinks{legalSite, [this](const QUrl &url) { opened << url; }}, {});
    shell.reset(makeHomeShell(*w.app->services(), *w.app->settings(), user, AppChrome{}, nullptr, std::move(options)));
    scope = new LocalizationScope(LocaleId(QStringLiteral("en")), shell.get());
    applyAppTheme(shell.get(), buildAppTheme(Brightness::light));
    shell->resize(1200, 800);
    shell->show();
    bool started = shell->controller().state().bootstrapped;
    // Startup can wait both on timers of the test clock and on real events, so each round advances
    // the clock by 100 and then runs the event loop for up to 20 ms. With 400 rounds that gives
    // 40,000 on the clock and about 8 seconds of real time at worst. The loop ends as soon as the
    // controller reports bootstrapped.
    for (int i = 0; i < 400 && !started; ++i) {
      w.clock.advance(100);
      started = QTest::qWaitFor([this] { return shell->controller().state().bootstrapped; }, 20);
    }
    // A fatal ASSERT returns from its function, which a constructor does not allow, so a failed
    // start is recorded here and the test body runs on into its own null checks.
    EXPECT_TRUE(started);
  }
  // The account menu button, then the entries with the values `path`, clicked one after another.
  void choose(const QStringList &path) {
    // An ASSERT in here leaves only this method, not the test that called it. Callers therefore
    // check the page they wait for next, and a failed click surfaces there as a null pointer.
    auto *menuButton = shell->findChild<QToolButton *>(QStringLiteral("accountMenu"));
    ASSERT_NE(menuButton, nullptr);
    QTest::mouseClick(menuButton, Qt::LeftButton);
    for (const QString &value : path) ASSERT_TRUE(clickMenuEntry(w.clock, value)) << value.toStdString();
  }
  // Finds the first visible widget of the type; an omitted name matches every object name.
  // Visibility is the test because a page covered by another one may still be in the widget tree,
  // where findChildren keeps finding it.
  template <class T>
  T *shown(const QString &name = {}) const {
    for (T *page : shell->findChildren<T *>(name))
      if (page->isVisible()) return page;
    return nullptr;
  }
  // The lookup result is assigned anew on each poll, so a wait that runs out returns null. The
  // outcome of settleUntil is dropped here, which leaves the null check to the caller.
  template <class T>
  T *waitFor(const QString &name = {}) {
    T *found = nullptr;
    settleUntil([&] { return (found = shown<T>(name)) != nullptr; });
    return found;
  }
  // What the label shows, as a person reads it.
  static QString shownText(const QLabel *label) {
    return label->textFormat() == Qt::RichText ? QTextDocumentFragment::fromHtml(label->text()).toPlainText()
                                               : label->text();
  }
  // Labels come in widget tree order, with no check for visibility, and empty ones are left out.
  // The tips test relies on this order to compare the page with the message table.
  static QStringList texts(QWidget *page) {
    QStringList out;
    for (QLabel *label : page->findChildren<QLabel *>())
      if (!label->text().isEmpty()) out << shownText(label);
    return out;
  }
  // Looks only below the given page, so the arrow of another page cannot be hit. If several arrows
  // are visible the last one found is clicked.
  void back(QWidget *page) {
    QToolButton *arrow = nullptr;
    for (QToolButton *b : page->findChildren<QToolButton *>(QStringLiteral("helpBack")))
      if (b->isVisible()) arrow = b;
    ASSERT_NE(arrow, nullptr);
    QTest::mouseClick(arrow, Qt::LeftButton);
  }
};

TEST(HelpScreensInHomeWindow, aboutLeadsToLegalWhoseRowsOpenThePagesInTheLanguageAndBackLeadsHome) {
  HelpWindow h;
  h.choose({QStringLiteral("about")});
  AboutScreen *about = h.waitFor<AboutScreen>();
  ASSERT_NE(about, nullptr);
  // The page can be visible before its texts are there, so the title is awaited before the list of
  // texts is read once for the checks that follow.
  ASSERT_TRUE(settleUntil([&] { return HelpWindow::texts(about).contains(QStringLiteral("About Marlowen")); }));
  const QStringList shownTexts = HelpWindow::texts(about);
  EXPECT_TRUE(shownTexts.contains(QStringLiteral("Marlowen 1.2.1")));
  EXPECT_TRUE(std::any_of(shownTexts.begin(), shownTexts.end(),
                          [](const QString &t) { return t.startsWith(QStringLiteral("Last updated on ")); }));

  // The version in small type; the legal button outlined, not filled with the tonal button colour.
  auto *version = about->findChild<QLabel *>(QStringLiteral("aboutVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_LT(version->font().pointSizeF(), about->font().pointSizeF());
  auto *legalButton = about->findChild<QPushButton *>(QStringLiteral("aboutLegal"));
  // The button is rendered to an image and one pixel is read: the middle column, four rows down,
  // where a filled button would show its fill. On failure the colour is printed with its alpha,
  // which tells a transparent result from an opaque one.
  const QImage drawn = legalButton->grab().toImage();
  EXPECT_NE(drawn.pixelColor(drawn.width() / 2, 4), about->palette().color(QPalette::Button))
      << drawn.pixelColor(drawn.width() / 2, 4).name(QColor::HexArgb).toStdString();
  QTest::mouseClick(legalButton, Qt::LeftButton);
  LegalScreen *legal = h.waitFor<LegalScreen>();
  ASSERT_NE(legal, nullptr);
  QPushButton *privacy = nullptr;
  // The wait both polls and assigns: it ends when the row exists, and privacy then points at it
  // for the click below.
  ASSERT_TRUE(settleUntil([&] { return (privacy = legal->findChild<QPushButton *>(QStringLiteral("legalPrivacy"))); }));
  // The three pages that open outside the application end in their sign; the licences do not.
  for (const char *name : {"legalPrivacy", "legalTerms", "legalRefund"})
    EXPECT_NE(legal->findChild<QPushButton *>(QLatin1String(name))->findChild<QLabel *>(QStringLiteral("legalOutside")), nullptr)
        << name;
  EXPECT_EQ(legal->findChild<QPushButton *>(QStringLiteral("legalLicences"))->findChild<QLabel *>(QStringLiteral("legalOutside")),
            nullptr);
  QTest::mouseClick(privacy, Qt::LeftButton);
  // In Dutch the same row opens the Dutch page.
  h.scope->setLocale(LocaleId(QStringLiteral("nl")));
  // Read after setLocale, so this is the Dutch label. The button is looked up again on every poll
  // because the rows may be rebuilt for the new language, and the old pointer must not be clicked
  // then.
  const QString dutchLabel = h.scope->localizations().privacyPolicy();
  ASSERT_TRUE(settleUntil([&] {
    privacy = legal->findChild<QPushButton *>(QStringLiteral("legalPrivacy"));
    return privacy && privacy->text().startsWith(dutchLabel);
  }));
  QTest::mouseClick(privacy, Qt::LeftButton);
  // Exactly two addresses, English first, so each click opened one page. The expected values come
  // from legalUrl itself; what is checked is the language and document passed to it, not the form
  // of the address.
  EXPECT_EQ(h.opened, (QList<QUrl>{QUrl(legalUrl(legalSite, QStringLiteral("en"), LegalDoc::privacy)),
                                   QUrl(legalUrl(legalSite, QStringLiteral("nl"), LegalDoc::privacy))}));

  h.back(legal);
  // The about page that returns has to be the same object as before, so going to the legal page
  // must keep it alive rather than build a new one.
  ASSERT_TRUE(settleUntil([&] { return h.shown<LegalScreen>() == nullptr && h.shown<AboutScreen>() == about; }));
  h.back(about);
  ASSERT_TRUE(settleUntil([&] { return h.shown<AboutScreen>() == nullptr; }));
  EXPECT_TRUE(h.shell->findChild<QToolButton *>(QStringLiteral("accountMenu"))->isVisible());
}

TEST(HelpScreensInHomeWindow, tipsFromTheHelpMenuFollowTheLanguageAtOnce) {
  HelpWindow h;
  h.choose({QStringLiteral("grp_help"), QStringLiteral("tips")});
  TipsScreen *tips = h.waitFor<TipsScreen>();
  ASSERT_NE(tips, nullptr);
  ASSERT_TRUE(settleUntil([&] { return HelpWindow::texts(tips).contains(QStringLiteral("Tips & tricks")); }));
  // Every heading, title and body of the message table, in table order.
  QStringList expected;
  // The expected texts are taken from the same table the page uses, so this checks completeness
  // and order, not wording.
  for (const _TipSection &s : _sectionsFor(h.scope->localizations())) {
    expected << s.heading;
    for (const _Tip &tip : s.tips) expected << tip.title << tip.body;
  }
  // Each search starts at the index of the previous match, so the expected texts must appear in
  // order while other labels may stand between them. With labels title, heading, tip, body the
  // three expected texts are found at 1, 2 and 3. expected is captured by reference, so refilling
  // it with the German texts below changes what this lambda looks for.
  auto inOrder = [&] {
    const QStringList texts = HelpWindow::texts(tips);
    qsizetype at = 0;
    for (const QString &e : expected)
      if ((at = texts.indexOf(e, at)) < 0) return false;
    return true;
  };
  EXPECT_TRUE(inOrder());
  h.scope->setLocale(LocaleId(QStringLiteral("de")));
  expected.clear();
  for (const _TipSection &s : _sectionsFor(h.scope->localizations())) {
    expected << s.heading;
    for (const _Tip &tip : s.tips) expected << tip.title << tip.body;
  }
  EXPECT_TRUE(settleUntil(inOrder));
  h.back(tips);
  EXPECT_TRUE(settleUntil([&] { return h.shown<TipsScreen>() == nullptr; }));
}

// A tip's body runs over several lines a little further apart than plain text of its size, and
// reads exactly as its message.
TEST(HelpScreensInHomeWindow, tipBodiesStandSlightlyWiderApart) {
  HelpWindow h;
  h.choose({QStringLiteral("grp_help"), QStringLiteral("tips")});
  TipsScreen *tips = h.waitFor<TipsScreen>();
  ASSERT_NE(tips, nullptr);
  const AppLocalizations &t = h.scope->localizations();
  for (const QString &text : {t.tipReplaceB(), t.tipNoteLinksB(), t.tipTabPinB()}) {
    QLabel *body = nullptr;
    ASSERT_TRUE(settleUntil([&] {
      // Compares what is read rather than the raw label text, since a body with its own line
      // height may hold markup around the message.
      for (QLabel *label : tips->findChildren<QLabel *>())
        if (label->isVisible() && HelpWindow::shownText(label) == text) body = label;
      return body != nullptr;
    })) << text.toStdString();
    // The yardstick is a plain label with the same text, font and word wrap, measured at the same
    // width, so that line spacing is the difference left to see.
    QLabel plain(text);
    plain.setTextFormat(Qt::PlainText);
    plain.setWordWrap(true);
    plain.setFont(body->font());
    const int width = 240;
    // With a line spacing of 16 and a plain height of 48 there are 3 lines. The body must then be
    // taller than 48 + 1 and lower than 72, that is wider apart but by less than half. At least
    // two lines are required, as a single line has no gap between lines to compare.
    const int lines = plain.heightForWidth(width) / QFontMetrics(body->font()).lineSpacing();
    ASSERT_GE(lines, 2) << text.toStdString();
    EXPECT_GT(body->heightForWidth(width), plain.heightForWidth(width) + lines / 2) << text.toStdString();
    EXPECT_LT(body->heightForWidth(width), plain.heightForWidth(width) * 3 / 2) << text.toStdString();
  }
}

TEST(HelpScreensInHomeWindow, whatsNewFromTheHelpMenuShowsTheShippedVersionsForThisPlatform) {
  HelpWindow h;
  h.choose({QStringLiteral("grp_help"), QStringLiteral("whatsNew")});
  WhatsNewScreen *page = h.waitFor<WhatsNewScreen>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(settleUntil([&] { return HelpWindow::texts(page).contains(QStringLiteral("What's new")); }));
  QStringList versions;
  for (QLabel *l : page->findChildren<QLabel *>(QStringLiteral("whatsNewVersion"))) versions << l->text();
  // The whole list is compared, so order counts, newest first, and a further version on the page
  // would fail the test too.
  EXPECT_EQ(versions, (QStringList{QStringLiteral("Version 1.2.1"), QStringLiteral("Version 1.2.0")}));
  EXPECT_TRUE(HelpWindow::texts(page).contains(QStringLiteral("October 26, 2026")));
}

TEST(WhatsNewScreen, aBrokenChangelogShowsTheTitleAndIntroOnly) {
  MessageLocaleReset reset;
  QWidget host;
  new LocalizationScope(LocaleId(QStringLiteral("fr")), &host);
  QTemporaryFile broken;
  ASSERT_TRUE(broken.open());
  // Valid JSON with a usable version and item text; only the date cannot be read. That alone must
  // keep the entry off the page. The flush is needed because the page opens the file by name and
  // would miss bytes still in this object's buffer.
  broken.write(R"({"versions":[{"version":"1","date":"not a date","items":[{"text":{"en":"x"}}]}]})");
  broken.flush();
  auto *page = new WhatsNewScreen(&host, broken.fileName());
  host.show();
  // Waiting for the title shows that the page has built its content; without it the two empty
  // checks below could pass on a page that had not started.
  ASSERT_TRUE(settleUntil([&] { return page->findChild<QLabel *>(QStringLiteral("helpTitle")) != nullptr; }));
  EXPECT_TRUE(page->findChildren<QLabel *>(QStringLiteral("whatsNewVersion")).isEmpty());
  EXPECT_TRUE(page->findChildren<QLabel *>(QStringLiteral("whatsNewItem")).isEmpty());
}

}  // namespace help_screens_test
