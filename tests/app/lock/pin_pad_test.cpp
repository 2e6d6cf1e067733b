/*
 * Drives the PIN pad, its dialog and the unlock prompt with simulated keys and clicks, while a
 * fake clock stands still until a test moves it. Digits gather in the pad's entry; the one that
 * completes it starts a pause, and once the clock has run through that pause the pad hands the PIN
 * on. An inline pad gives it to onComplete; in a dialog it either ends the task that askPinPad
 * returned or first goes through a check. Tests therefore start the task, find the open dialog,
 * type, advance the clock and then await the task, since nobody else would type the answer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <optional>
#include <stdexcept>

#include "app/l10n/localization_scope.h"
#include "app/lock/app_pin_prompts.h"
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
  // Tests pass this view, not the window, to askPinPad, LockPromptContext and
  // AppLocalizations::of, because the localization scope was set up on it.
  QWidget *view = nullptr;
  // Qt offers a key press to the parent when the focused child leaves it unaccepted, so an empty
  // list means the key was dealt with before it got here.
  QList<int> keys;

 protected:
  void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

// A pad placed straight in a window, with the default look, whose entry is complete at six digits.
// The constructor shows the window because a pad out of sight hands nothing on.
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
  // Taken from the length of the entry, not from what is painted.
  int dotsShown() const { return static_cast<int>(pad->entry().size()); }
  QPushButton *key(const QString &name) const { return pad->findChild<QPushButton *>(name); }
};

// The dialog is a window of its own, so the search runs over the top-level widgets. Hidden ones
// are passed over: null means that no dialog is open right now.
PinPadDialog *openDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) return d;
  return nullptr;
}

TEST(PinPadDialog, FourTypedDigitsCloseItAfterThePauseAndAFifthIsIgnored) {
  KeyRecorder window;
  window.show();
  FakeClock clock;
  // The dialog is already open when askPinPad returns its task. The task is kept and awaited at
  // the end, after the test has typed into that dialog.
  auto asking = askPinPad(window.view, clock, {QStringLiteral("Unlock"), QString(), false});
  PinPadDialog *dialog = openDialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("pinTitle"))->text(), QStringLiteral("Unlock"));
  for (char c : {'1', '2', '3', '4', '5'}) QTest::keyClick(&dialog->pad(), c);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->pad().entry(), QStringLiteral("1234"));
  // One millisecond short of the pause the dialog must still be there, and the next one ends it,
  // so the two steps fix the length of the pause exactly.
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
    // The last field asks for the forgotten-PIN button. The "Forgot" row needs it: without the
    // button its findChild would return null and the click would crash.
    auto asking = askPinPad(window.view, clock, {QStringLiteral("Unlock"), QStringLiteral("Wrong PIN"), true});
    PinPadDialog *dialog = openDialog();
    ASSERT_TRUE(dialog) << c.name;
    EXPECT_EQ(dialog->pad().errorText(), QStringLiteral("Wrong PIN"));
    c.act(*dialog);
    EXPECT_EQ(await(std::move(asking)), c.expected) << c.name;
    EXPECT_TRUE(window.keys.isEmpty()) << c.name;  // Escape stays with the dialog
  }
  // Seven characters, against four for a PIN typed in this dialog and six on the default pad, so
  // neither can be mistaken for the forgotten answer.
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

// A check that answers after a second on the clock: 1234 is right.
PinPadCheck slowCheck(FakeClock &clock) {
  // The lambda holds a reference to the clock, which must outlive the check. After the sleep it
  // reads just its by-value parameter, which lives in the coroutine's own frame. "9999" gives
  // false after 1000 ms, "1234" true.
  return {[&clock](QString pin) -> QCoro::Task<bool> {
            auto thinking = clock.sleep(1000);
            co_await std::move(thinking);
            co_return pin == QStringLiteral("1234");
          },
          QStringLiteral("Wrong PIN")};
}

void typeAndSubmit(PinPadDialog &dialog, FakeClock &clock, const char *pin) {
  // Ends at the moment the pause is over: a slow check has then just begun and needs another 1000
  // ms on the clock.
  for (const char *c = pin; *c; ++c) QTest::keyClick(&dialog.pad(), *c);
  clock.advance(PinPad::submitPauseMs);
}

// The dialog asked for with a check (by default the slow one), open over a window.
struct CheckedDialog {
  KeyRecorder window;
  FakeClock clock;
  // Optional because the task may start only after the constructor has shown the window. Declared
  // after the window and the clock, it is destroyed before them.
  std::optional<QCoro::Task<std::optional<QString>>> asking;
  PinPadDialog *dialog = nullptr;
  explicit CheckedDialog(bool showForgotPin, std::optional<PinPadCheck> check = std::nullopt) {
    window.show();
    asking.emplace(askPinPad(window.view, clock, {QStringLiteral("Unlock"), QString(), showForgotPin},
                             check ? *check : slowCheck(clock)));
    dialog = openDialog();
  }
  // Moves the task out, so it can be called once per object.
  std::optional<QString> answer() { return await(std::move(*asking)); }
};

TEST(PinPadDialog, IsBusyWhileItsCheckRunsAndComesBackAfterAWrongPin) {
  CheckedDialog d(true);
  PinPadDialog *dialog = d.dialog;
  FakeClock &clock = d.clock;
  ASSERT_TRUE(dialog);
  auto *key = dialog->findChild<QPushButton *>(QStringLiteral("pinKey5"));
  auto *forgot = dialog->findChild<QPushButton *>(QStringLiteral("pinForgot"));
  auto *busyBar = dialog->findChild<QWidget *>(QStringLiteral("pinBusy"));
  ASSERT_TRUE(key && forgot && busyBar);
  EXPECT_FALSE(busyBar->isVisible());

  typeAndSubmit(*dialog, clock, "9999");
  // Checking: the dialog stays, the pad takes nothing and shows that it waits.
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->checking());
  EXPECT_FALSE(key->isEnabled());
  EXPECT_FALSE(forgot->isEnabled());
  EXPECT_TRUE(busyBar->isVisible());
  // The two inputs take different paths: the disabled button stops the click, but the typed digit
  // goes straight to the pad, which has to refuse it itself.
  QTest::keyClick(&dialog->pad(), '5');
  QTest::mouseClick(key, Qt::LeftButton);
  EXPECT_TRUE(dialog->pad().entry().isEmpty());

  clock.advance(1000);
  QCoreApplication::processEvents();
  // Wrong: the same dialog asks again, with the error line and every key back.
  EXPECT_EQ(openDialog(), dialog);
  EXPECT_FALSE(dialog->checking());
  EXPECT_TRUE(key->isEnabled());
  EXPECT_TRUE(forgot->isEnabled());
  EXPECT_FALSE(busyBar->isVisible());
  EXPECT_EQ(dialog->pad().errorText(), QStringLiteral("Wrong PIN"));
  // focusWidget() names the child that holds the focus within the dialog, so this does not depend
  // on the dialog being the active window.
  EXPECT_EQ(dialog->focusWidget(), &dialog->pad());

  typeAndSubmit(*dialog, clock, "1234");
  EXPECT_TRUE(dialog->checking());
  clock.advance(1000);
  EXPECT_EQ(d.answer(), std::optional<QString>(QStringLiteral("1234")));
}

TEST(PinPadDialog, CancelledWhileCheckingEndsWithNoneAndTheLateAnswerGoesNowhere) {
  CheckedDialog d(false);
  ASSERT_TRUE(d.dialog);
  // The right PIN is typed on purpose: if the late answer still counted, the result would be
  // "1234" instead of none.
  typeAndSubmit(*d.dialog, d.clock, "1234");
  ASSERT_TRUE(d.dialog->checking());
  auto *cancel = d.dialog->findChild<QPushButton *>(QStringLiteral("pinCancel"));
  EXPECT_TRUE(cancel->isEnabled());
  cancel->click();
  EXPECT_EQ(d.answer(), std::nullopt);
  // The abandoned check's sleep ends here, after the task has already given its answer; no dialog
  // may come back because of it.
  d.clock.advance(1000);
  QCoreApplication::processEvents();
  EXPECT_EQ(openDialog(), nullptr);
}

TEST(PinPadDialog, ACheckThatFailsEndsTheDialogWithItsError) {
  PinPadCheck failing{[](QString) -> QCoro::Task<bool> {
                        throw std::runtime_error("store unreadable");
                        // Never reached, but it makes the lambda a coroutine. The exception is
                        // then stored in the task and thrown to whoever awaits it, not out of the
                        // call itself.
                        co_return false;
                      },
                      QStringLiteral("Wrong PIN")};
  CheckedDialog d(false, failing);
  ASSERT_TRUE(d.dialog);
  typeAndSubmit(*d.dialog, d.clock, "1234");
  EXPECT_THROW(d.answer(), std::runtime_error);
}

TEST(PromptCheckPin, AForgottenPinWayOutThatGivesUpBringsThePadBackWithItsErrorLine) {
  KeyRecorder window;
  window.show();
  FakeClock clock;
  LockPromptContext context;
  context.view = window.view;
  context.clock = &clock;
  int forgotAsked = 0;
  auto forgot = [&forgotAsked]() -> QCoro::Task<bool> {
    ++forgotAsked;
    // False says that the way out was given up, so the prompt has to ask for the PIN again instead
    // of ending.
    co_return false;
  };
  // Just the check function is passed, without slowCheck's error text, so the "Wrong PIN" line
  // expected below comes from the prompt itself.
  auto prompting = app_lock::promptCheckPin(context, slowCheck(clock).check, QStringLiteral("Unlock"), forgot);
  PinPadDialog *first = openDialog();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->pad().errorText().isEmpty());
  typeAndSubmit(*first, clock, "9999");
  clock.advance(1000);
  EXPECT_EQ(first->pad().errorText(), QStringLiteral("Wrong PIN"));
  first->findChild<QPushButton *>(QStringLiteral("pinForgot"))->click();
  QPointer<PinPadDialog> again;
  // The second dialog appears after the forgot task has ended, so the event loop has to run. The
  // 5000 ms limit is real time, not time on the fake clock.
  ASSERT_TRUE(QTest::qWaitFor([&] { return (again = openDialog()) && again != first; }, 5000));
  EXPECT_EQ(forgotAsked, 1);
  EXPECT_EQ(again->pad().errorText(), QStringLiteral("Wrong PIN"));
  typeAndSubmit(*again, clock, "1234");
  clock.advance(1000);
  EXPECT_TRUE(await(std::move(prompting)));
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
         // 7, 0 and 9 make "709", and the backspace key takes off the last digit, leaving "70".
         for (const char *k : {"pinKey7", "pinKey0", "pinKey9", "pinBackspace"})
           QTest::mouseClick(p.key(QString::fromLatin1(k)), Qt::LeftButton);
       },
       QStringLiteral("70")},
      {"letters, arrows and keypad digits",
       [](InlinePad &p) {
         QTest::keyClick(p.pad, 'a');
         QTest::keyClick(p.pad, Qt::Key_Left);
         // The letter and the arrow add nothing, while a digit from the numeric keypad counts like
         // one from the main row.
         QTest::keyClick(p.pad, Qt::Key_3, Qt::KeypadModifier);
       },
       QStringLiteral("3")},
  };
  for (const auto &c : cases) {
    InlinePad p;
    c.act(p);
    EXPECT_EQ(p.pad->entry(), c.entry) << c.name;
    // No case enters more than three digits, short of the six that complete an entry.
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
  // QByteArray stops before the terminating zero; looping over the bare literal would send that
  // zero as one more key. Of the seven digits, the last finds the entry full and is dropped.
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
  // The entry is complete and its pause is running when the window goes, so the pad must look at
  // its visibility when the pause ends, not when the last digit is typed.
  p.window.hide();
  p.clock.advance(PinPad::submitPauseMs);
  EXPECT_TRUE(p.completed.isEmpty());
}

TEST(PinPad, ShowsTheForgottenPinButtonOnlyWithAnAction) {
  InlinePad p;
  // Looked up anew on each call, because the button may not exist until an action is set. The
  // first expectation accepts either no button or a hidden one.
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
  // hasFocus() is true only in the active window, so the window is activated and the events
  // handled before the check.
  QApplication::setActiveWindow(&p.window);
  QApplication::processEvents();
  EXPECT_TRUE(p.pad->hasFocus());
}

}  // namespace pin_pad_test
