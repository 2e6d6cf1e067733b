#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "app/l10n/localization_scope.h"
#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace pin_pad_test {

// A window that records the keys that reach it (the ones a pad passes on).
class KeyRecorder : public QWidget {
 public:
  KeyRecorder() {
    resize(500, 700);
    // As in the application, the language sits with a view inside the window, not with the
    // window itself.
    view = new QWidget(this);
    new LocalizationScope(LocaleId(QStringLiteral("en")), view);
  }
  QWidget *view = nullptr;
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

struct InlinePad {
  KeyRecorder window;
  FakeClock clock;
  PinPad *pad = nullptr;
  QStringList completed;

  InlinePad() {
    pad = new PinPad(PinPadLook{}, clock, AppLocalizations::of(window.view), &window);
    pad->onComplete = [this](const QString &pin) { completed.append(pin); };
    window.show();
  }
  int dotsShown() const { return static_cast<int>(pad->entry().size()); }
  QPushButton *key(const QString &name) const { return pad->findChild<QPushButton *>(name); }
};

PinPadDialog *openDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST(PinPadDialog, FourTypedDigitsCloseItAfterThePauseAndAFifthIsIgnored) {
  KeyRecorder window;
  window.show();
  FakeClock clock;
  auto asking = askPinPad(window.view, clock, {QStringLiteral("Unlock"), QString(), false});
  PinPadDialog *dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("pinTitle"))->text(), QStringLiteral("Unlock"));
  for (char c : {'1', '2', '3', '4', '5'}) QTest::keyClick(&dialog->pad(), c);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->pad().entry(), QStringLiteral("1234"));
  clock.advance(PinPad::submitPauseMs - 1);
  EXPECT_TRUE(dialog->isVisible());
  clock.advance(1);
  EXPECT_EQ(await(std::move(asking)), std::optional<QString>(QStringLiteral("1234")));
}

TEST(PinPadDialog, ClosesWithNoneOnEscapeOrCancelAndWithTheForgottenAnswer) {
  const struct {
    const char *name;
    std::function<void(PinPadDialog &)> act;
    std::optional<QString> expected;
  } cases[] = {
      {"Escape", [](PinPadDialog &d) { QTest::keyClick(&d.pad(), Qt::Key_Escape); }, std::nullopt},
      {"Cancel", [](PinPadDialog &d) { d.findChild<QPushButton *>(QStringLiteral("pinCancel"))->click(); }, std::nullopt},
      {"Forgot", [](PinPadDialog &d) { d.findChild<QPushButton *>(QStringLiteral("pinForgot"))->click(); },
       forgotPinAnswer()},
      {"typed then Escape",
       [](PinPadDialog &d) {
         QTest::keyClick(&d.pad(), '1');
         QTest::keyClick(&d.pad(), Qt::Key_Escape);
       },
       std::nullopt},
  };
  for (const auto &c : cases) {
    KeyRecorder window;
    window.show();
    FakeClock clock;
    auto asking = askPinPad(window.view, clock, {QStringLiteral("Unlock"), QStringLiteral("Wrong PIN"), true});
    PinPadDialog *dialog = openDialog();
    ASSERT_TRUE(dialog) << c.name;
    EXPECT_EQ(dialog->pad().errorText(), QStringLiteral("Wrong PIN"));
    c.act(*dialog);
    EXPECT_EQ(await(std::move(asking)), c.expected) << c.name;
    EXPECT_TRUE(window.keys.isEmpty()) << c.name;  // Escape stays with the dialog
  }
  EXPECT_EQ(forgotPinAnswer().size(), 7);
}

TEST(PinPadDialog, OffersForgotPinOnlyWhenAskedFor) {
  KeyRecorder window;
  window.show();
  FakeClock clock;
  auto asking = askPinPad(window.view, clock, {QStringLiteral("Set PIN"), QString(), false});
  PinPadDialog *dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QPushButton *>(QStringLiteral("pinForgot")), nullptr);
  EXPECT_LE(dialog->width(), PinPadDialog::maxWidth);
  dialog->findChild<QPushButton *>(QStringLiteral("pinCancel"))->click();
  EXPECT_EQ(await(std::move(asking)), std::nullopt);
}

TEST(PinPad, EditsTheEntryByKeysAndClicks) {
  const struct {
    const char *name;
    std::function<void(InlinePad &)> act;
    QString entry;
  } cases[] = {
      {"Backspace on an empty entry", [](InlinePad &p) { QTest::keyClick(p.pad, Qt::Key_Backspace); }, QString()},
      {"two digits then Backspace",
       [](InlinePad &p) {
         QTest::keyClick(p.pad, '4');
         QTest::keyClick(p.pad, '2');
         QTest::keyClick(p.pad, Qt::Key_Backspace);
       },
       QStringLiteral("4")},
      {"Clear after two digits",
       [](InlinePad &p) {
         QTest::keyClick(p.pad, '4');
         QTest::keyClick(p.pad, '2');
         QTest::mouseClick(p.key(QStringLiteral("pinClear")), Qt::LeftButton);
       },
       QString()},
      {"clicked keys and the backspace key",
       [](InlinePad &p) {
         for (const char *k : {"pinKey7", "pinKey0", "pinKey9", "pinBackspace"})
           QTest::mouseClick(p.key(QString::fromLatin1(k)), Qt::LeftButton);
       },
       QStringLiteral("70")},
      {"letters, arrows and keypad digits",
       [](InlinePad &p) {
         QTest::keyClick(p.pad, 'a');
         QTest::keyClick(p.pad, Qt::Key_Left);
         QTest::keyClick(p.pad, Qt::Key_3, Qt::KeypadModifier);
       },
       QStringLiteral("3")},
  };
  for (const auto &c : cases) {
    InlinePad p;
    c.act(p);
    EXPECT_EQ(p.pad->entry(), c.entry) << c.name;
    EXPECT_TRUE(p.completed.isEmpty()) << c.name;
  }
}

TEST(PinPad, PassesOnEscapeLettersAndArrowsButKeepsDigitsAndBackspace) {
  InlinePad p;
  for (int key : {int(Qt::Key_Escape), int(Qt::Key_A), int(Qt::Key_Right), int(Qt::Key_5), int(Qt::Key_Backspace)})
    QTest::keyClick(p.pad, Qt::Key(key));
  EXPECT_EQ(p.window.keys, (QList<int>{Qt::Key_Escape, Qt::Key_A, Qt::Key_Right}));
  EXPECT_TRUE(p.window.isVisible());
}

TEST(PinPad, HandsEachCompletedPinOnOnceAndAcceptsTheNext) {
  InlinePad p;
  p.pad->setErrorText(QStringLiteral("Wrong PIN"));
  for (char c : QByteArray("1234567")) QTest::keyClick(p.pad, c);
  EXPECT_EQ(p.pad->entry(), QStringLiteral("123456"));
  EXPECT_TRUE(p.pad->submitting());
  p.clock.advance(PinPad::submitPauseMs);
  EXPECT_EQ(p.completed, QStringList{QStringLiteral("123456")});
  EXPECT_EQ(p.dotsShown(), 0);
  EXPECT_FALSE(p.pad->submitting());
  EXPECT_EQ(p.pad->errorText(), QStringLiteral("Wrong PIN"));  // the owner removes it
  for (char c : QByteArray("654321")) QTest::keyClick(p.pad, c);
  QTest::keyClick(p.pad, Qt::Key_Backspace);  // the digits that completed the entry still count
  p.clock.advance(PinPad::submitPauseMs);
  EXPECT_EQ(p.completed, (QStringList{QStringLiteral("123456"), QStringLiteral("654321")}));
}

TEST(PinPad, APadNoLongerShownWhenThePauseEndsHandsNothingOn) {
  InlinePad p;
  for (char c : QByteArray("123456")) QTest::keyClick(p.pad, c);
  p.window.hide();
  p.clock.advance(PinPad::submitPauseMs);
  EXPECT_TRUE(p.completed.isEmpty());
}

TEST(PinPad, ShowsTheForgottenPinButtonOnlyWithAnAction) {
  InlinePad p;
  auto forgot = [&p] { return p.pad->findChild<QPushButton *>(QStringLiteral("pinForgot")); };
  EXPECT_TRUE(!forgot() || !forgot()->isVisibleTo(&p.window));
  bool asked = false;
  p.pad->setForgotPin([&asked] { asked = true; });
  ASSERT_TRUE(forgot());
  EXPECT_EQ(forgot()->text(), QStringLiteral("Forgot your PIN?"));
  QTest::mouseClick(forgot(), Qt::LeftButton);
  EXPECT_TRUE(asked);
  p.pad->setForgotPin([] {}, QStringLiteral("Use recovery code"));
  EXPECT_EQ(forgot()->text(), QStringLiteral("Use recovery code"));
}

TEST(PinPad, TakesTheKeyboardFocusWhenFirstShown) {
  InlinePad p;
  QApplication::setActiveWindow(&p.window);
  QApplication::processEvents();
  EXPECT_TRUE(p.pad->hasFocus());
}

}  // namespace pin_pad_test
