// The contact page as a plain user reaches it from the home window's main menu: the message they
// type, with a file and the answers of the kinds they looked at, arrives in the local outbox.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "app/account/contact_screen.h"
#include "app/l10n/localization_scope.h"
#include "app/widgets/busy_ring.h"
#include "engine/l10n/message_locale.h"
#include "tests/app/shell/shell_on_screen.h"
#include "tests/support/fake_file_picker.h"

namespace contact_screen_test {

using shell_on_screen::clickMenuEntry;
using shell_on_screen::settleUntil;

template <class T>
T *in(QWidget *page, const QString &name) {
  return page ? page->findChild<T *>(name) : nullptr;
}

// A click on the box of a radio button or check box (a row wider than its text takes no click
// beside the text).
void choose(QAbstractButton *button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

TEST(ContactScreenInHomeWindow, aPlainUsersMessageArrivesInTheOutboxWithTheAnswersOfEveryKindTheyFilledIn) {
  // The window's language scope sets the process-wide message language; later tests start unset.
  struct Reset {
    ~Reset() { unsetCurrentMessageLocaleForTesting(); }
  } reset;
  AppWorld w;
  FakeFilePicker picker;
  w.filePicker = &picker;
  const QString user = w.signIn();
  w.start();
  // The app's own home window first: the style settings' links then end in the order they began.
  w.waitForHome();
  std::unique_ptr<HomeShell> shell(makeHomeShell(*w.app->services(), *w.app->settings(), user, AppChrome{}));
  new LocalizationScope(LocaleId(QStringLiteral("en")), shell.get());
  applyAppTheme(shell.get(), buildAppTheme(Brightness::light));
  shell->resize(1200, 800);
  shell->show();
  bool started = shell->controller().state().bootstrapped;
  for (int i = 0; i < 400 && !started; ++i) {
    w.clock.advance(100);
    started = QTest::qWaitFor([&] { return shell->controller().state().bootstrapped; }, 20);
  }
  ASSERT_TRUE(started);
  QTest::mouseClick(shell->findChild<QToolButton *>(QStringLiteral("accountMenu")), Qt::LeftButton);
  ASSERT_TRUE(clickMenuEntry(w.clock, QStringLiteral("contact")));
  ContactScreen *page = nullptr;
  ASSERT_TRUE(settleUntil([&] {
    page = shell->findChild<ContactScreen *>();
    return page && page->isVisible();
  }));

  choose(in<QRadioButton>(page, QStringLiteral("contactKind_problem")));
  ASSERT_TRUE(settleUntil([&] { return in<QLineEdit>(page, QStringLiteral("contactExtra_expected")) != nullptr; }));
  // A subject of spaces only is not sent.
  QTest::keyClicks(in<QLineEdit>(page, QStringLiteral("contactSubject")), QStringLiteral("   "));
  QTest::keyClicks(in<QPlainTextEdit>(page, QStringLiteral("contactBody")), QStringLiteral("Gone after saving"));
  QTest::mouseClick(in<QPushButton>(page, QStringLiteral("contactSend")), Qt::LeftButton);
  EXPECT_EQ(in<QLabel>(page, QStringLiteral("contactNotice"))->text(), QStringLiteral("Sending failed. Please try again."));
  QTest::keyClicks(in<QLineEdit>(page, QStringLiteral("contactSubject")), QStringLiteral("Note vanishes"));
  QTest::keyClicks(in<QLineEdit>(page, QStringLiteral("contactExtra_expected")), QStringLiteral("It stays"));
  auto *severity = in<QComboBox>(page, QStringLiteral("contactSeverity"));
  severity->setFocus();
  QTest::keyClick(severity, Qt::Key_Down);
  ASSERT_EQ(severity->currentText(), QStringLiteral("Blocks me"));

  // Another kind keeps what was typed for the first.
  choose(in<QRadioButton>(page, QStringLiteral("contactKind_idea")));
  ASSERT_TRUE(settleUntil([&] {
    QLineEdit *field = in<QLineEdit>(page, QStringLiteral("contactExtra_forWhom"));
    return field && field->isVisible();
  }));
  QTest::keyClicks(in<QLineEdit>(page, QStringLiteral("contactExtra_forWhom")), QStringLiteral("  "));
  picker.answer = QList<PickedFile>{PickedFile{QStringLiteral("shot.JPG"), QString(), QByteArray(2048, 'j')}};
  QTest::mouseClick(in<QPushButton>(page, QStringLiteral("contactAttach")), Qt::LeftButton);
  ASSERT_TRUE(settleUntil([&] { return in<QLabel>(page, QStringLiteral("contactFileName"))->isVisible(); }));
  choose(in<QCheckBox>(page, QStringLiteral("contactAllowContact")));
  auto *send = in<QPushButton>(page, QStringLiteral("contactSend"));
  QTest::mouseClick(send, Qt::LeftButton);
  // While it is sent, a small ring turns in place of the button's label.
  auto *ring = send->findChild<BusyRing *>();
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(ring->isVisibleTo(send));
  EXPECT_TRUE(send->text().isEmpty());
  EXPECT_FALSE(send->isEnabled());

  ASSERT_TRUE(settleUntil([&] { return !w.backend.mailTexts(QStringLiteral("contact")).isEmpty(); }));
  const QString mail = w.backend.mailTexts(QStringLiteral("contact")).first();
  EXPECT_TRUE(mail.contains(QStringLiteral("Subject: [idea] Note vanishes\n"))) << mail.toStdString();
  EXPECT_TRUE(mail.contains(QStringLiteral("\nGone after saving\n")));
  EXPECT_TRUE(mail.contains(QStringLiteral("What did you expect?: It stays\nSeverity: Blocks me\n")));
  EXPECT_FALSE(mail.contains(QStringLiteral("Who is this handy for?")));
  EXPECT_TRUE(mail.contains(QStringLiteral("Contact allowed: yes")));
  EXPECT_TRUE(mail.contains(QStringLiteral("Attachment: shot.JPG (image/jpeg, 2048 bytes)")));
  EXPECT_TRUE(mail.contains(QStringLiteral("\"userId\":\"%1\"").arg(user)));
  // Sent: the page closes.
  EXPECT_TRUE(settleUntil([&] { return shell->findChild<ContactScreen *>() == nullptr; }));
}

}  // namespace contact_screen_test
