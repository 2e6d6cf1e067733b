/*
 * Drives the app lock gate through a real window: when it covers the page, when it asks by itself
 * and what opens it again. GateWorld writes the settings first, then builds the gate over a page
 * with one text field and lets the first events run. Time comes from the clock in the settings
 * world, so idle minutes and the pad's pause pass only when a test advances it. The PIN check is
 * different: it runs on a worker in real time and has to be waited for. Covering usually takes
 * effect within the call, while prompts appear later through the event loop, which is why the
 * tests check one directly and wait for the other.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/lock/app_lock_gate.h"
#include "app/lock/pin_pad.h"
#include "app/lock/pin_pad_dialog.h"
#include "app/platform/device_owner_auth.h"
#include "tests/app/settings/settings_world.h"

namespace app_lock_gate_test {

// Completes without suspending, with whatever outcome the test has set, and keeps the reasons so
// that a test can see how often it was asked and with which text.
class FakeDeviceAuth final : public DeviceOwnerAuth {
 public:
  bool supported = true;
  DeviceAuthOutcome outcome = DeviceAuthOutcome::authenticated;
  QStringList reasons;
  QCoro::Task<bool> isSupported() override { co_return supported; }
  QCoro::Task<DeviceAuthOutcome> authenticate(QString reason) override {
    reasons.append(reason);
    co_return outcome;
  }
};

// Only a visible dialog counts, so one that is closed but not yet deleted reads as no prompt.
PinPadDialog *pinDialog() {
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *d = qobject_cast<PinPadDialog *>(w); d && d->isVisible()) return d;
  return nullptr;
}

// A PIN check hashes with 64 MiB on a worker: on a machine busy with other builds it can take
// seconds, so the bound is generous (a passing wait returns as soon as it holds).
bool waitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 30000); }

// A window holding the gate around a page with a text field.
struct GateWorld {
  SettingsWorld s;
  // Points into ownedDeviceAuth, or stays null when the world has none, and is passed to the gate
  // as it is. The owner is declared before the window and therefore outlives the gate.
  FakeDeviceAuth *deviceAuth = nullptr;
  std::unique_ptr<FakeDeviceAuth> ownedDeviceAuth;
  QWidget window;
  QWidget *page = nullptr;
  QLineEdit *field = nullptr;
  AppLockGate *gate = nullptr;

  // The defaults give a locked app with the PIN 1234 and no idle lock. Tests name only the fields
  // they change, and C++ wants those names in the order declared here.
  struct Setup {
    bool lockOn = true;
    std::optional<QString> pin = QStringLiteral("1234");
    int idleMinutes = 0;
    bool withDeviceAuth = false;
    bool pinClearPending = false;
  };

  explicit GateWorld(Setup setup) {
    // All settings are in place before the gate exists, so it meets them as it would at the start
    // of the app.
    if (setup.pin) await(s.settings->setPin(*setup.pin));
    s.settings->setAppLockEnabled(setup.lockOn);
    s.settings->setIdleLockMinutes(setup.idleMinutes);
    if (setup.pinClearPending) s.settings->setPinClearPending(true);
    if (setup.withDeviceAuth) {
      ownedDeviceAuth = std::make_unique<FakeDeviceAuth>();
      deviceAuth = ownedDeviceAuth.get();
    }
    new LocalizationScope(LocaleId(QStringLiteral("en")), &window);
    page = new QWidget;
    field = new QLineEdit(page);
    (new QVBoxLayout(page))->addWidget(field);
    AppLockGateDeps deps;
    deps.settings = s.settings.get();
    deps.clock = &s.clock;
    deps.deviceAuth = deviceAuth;
    gate = new AppLockGate(deps, page, &window);
    (new QVBoxLayout(&window))->addWidget(gate);
    window.resize(800, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    // Lets the gate do what it does at its first frame, such as a pending PIN removal, before the
    // test body begins.
    frame();
  }
  ~GateWorld() {
    // Dialogs still open belong to this world only.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<QDialog *>(w)) w->hide();
  }
  // A fixed number of rounds, enough for queued events but no wait for the PIN worker. It serves
  // checks that something did not happen.
  void frame() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Types `pin` into the PIN dialog that is open (waiting for it), lets the pad hand it on and
  // waits until it is checked: the dialog closed, or back from its check.
  void typePin(const QString &pin) {
    ASSERT_TRUE(waitFor([] { return pinDialog() != nullptr; }));
    // A right PIN closes the dialog and may delete it during the wait, so it is held by a
    // QPointer.
    QPointer<PinPadDialog> dialog = pinDialog();
    for (QChar c : pin) QTest::keyClick(&dialog->pad(), c.toLatin1());
    // The pad holds a full entry for this pause before handing it on, and the clock does not move
    // by itself. Without this step the check would not start.
    s.clock.advance(PinPad::submitPauseMs);
    ASSERT_TRUE(waitFor([dialog] { return !dialog || pinDialog() != dialog || !dialog->checking(); }));
  }
  bool lockScreenOnTop() const {
    QWidget *screen = gate->lockScreen();
    // A lock screen smaller than the gate would leave a strip of the page visible and clickable.
    if (!screen || !screen->isVisible() || screen->geometry() != gate->rect()) return false;
    // What the pointer meets anywhere the gate wraps belongs to the lock screen.
    for (QPoint at : {QPoint(2, 2), gate->rect().center(), gate->rect().bottomRight() - QPoint(2, 2)}) {
      // childAt takes window coordinates, hence the mapping. It gives null where no child lies,
      // and isAncestorOf is false for null, so an uncovered spot fails too.
      QWidget *hit = window.childAt(gate->mapTo(&window, at));
      if (hit != screen && !screen->isAncestorOf(hit)) return false;
    }
    return true;
  }
  // Sent to the field on the page, not to the gate, so the gate has to catch it on the way.
  void pressShortcut() { QTest::keyClick(field, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier); }
  bool flashShows(const QString &text) const {
    for (QLabel *label : window.findChildren<QLabel *>())
      if (label->text() == text && label->isVisible()) return true;
    return false;
  }
};

TEST(AppLockGate, OpensLockedAsksAtOnceAndAWrongPinAsksAgain) {
  GateWorld w({});
  EXPECT_TRUE(w.gate->covering());
  EXPECT_TRUE(w.lockScreenOnTop());
  // The keys go straight to the field, past the lock screen, so the gate must stop events and not
  // just hide the page.
  QTest::keyClicks(w.field, QStringLiteral("ab"));
  EXPECT_TRUE(w.field->text().isEmpty());  // nothing typed reaches the page beneath
  ASSERT_TRUE(waitFor([] { return pinDialog() != nullptr; }));
  EXPECT_EQ(pinDialog()->findChild<QLabel *>(QStringLiteral("pinTitle"))->text(), QStringLiteral("Unlock"));
  EXPECT_TRUE(pinDialog()->findChild<QPushButton *>(QStringLiteral("pinForgot")));
  // The slow hash runs off the window's thread while the pad waits, busy, and takes no digit.
  PinPadDialog *dialog = pinDialog();
  for (char c : {'9', '9', '9', '9'}) QTest::keyClick(&dialog->pad(), c);
  w.s.clock.advance(PinPad::submitPauseMs);
  // No events have run since the clock moved, so the check cannot have reported back yet and the
  // busy state can be seen here.
  EXPECT_TRUE(dialog->checking());
  EXPECT_FALSE(dialog->findChild<QPushButton *>(QStringLiteral("pinKey1"))->isEnabled());
  QTest::keyClick(&dialog->pad(), '1');
  EXPECT_TRUE(dialog->pad().entry().isEmpty());
  ASSERT_TRUE(waitFor([dialog] { return !dialog->checking(); }));
  // A wrong PIN keeps the same dialog open, so the user can try again at once.
  EXPECT_EQ(pinDialog(), dialog);
  EXPECT_EQ(dialog->pad().errorText(), QStringLiteral("Wrong PIN"));
  EXPECT_TRUE(dialog->findChild<QPushButton *>(QStringLiteral("pinKey1"))->isEnabled());
  EXPECT_TRUE(w.gate->covering());
  w.typePin(QStringLiteral("1234"));
  ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); }));
  EXPECT_FALSE(w.gate->lockScreen() && w.gate->lockScreen()->isVisible());
  QTest::keyClicks(w.field, QStringLiteral("ab"));
  // Exactly "ab": the keys typed while locked were dropped, not held back and delivered later.
  EXPECT_EQ(w.field->text(), QStringLiteral("ab"));
}

TEST(AppLockGate, CoversADialogOpenedBeforeTheLockAndBringsItBack) {
  GateWorld w({});
  w.typePin(QStringLiteral("1234"));
  ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); }));
  auto *dialog = new QDialog(&w.window);
  // A window-modal dialog blocks input to its window, and would block the lock screen's own button
  // as well. The gate therefore has to hide it while locked.
  dialog->setWindowModality(Qt::WindowModal);
  auto *inside = new QLineEdit(dialog);
  dialog->open();
  ASSERT_TRUE(waitFor([dialog] { return dialog->isVisible(); }));
  // Pressed inside the dialog, which is a window of its own, so the shortcut must work beyond the
  // gate's child widgets.
  QTest::keyClick(inside, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(w.gate->covering());
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(w.lockScreenOnTop());
  // No prompt until the user asks for one; the unlock button is reachable although the dialog
  // was modal over the window.
  EXPECT_EQ(pinDialog(), nullptr);
  auto *unlock = w.gate->lockScreen()->findChild<QPushButton *>(QStringLiteral("appLockUnlock"));
  ASSERT_TRUE(unlock);
  QTest::mouseClick(unlock, Qt::LeftButton);
  w.typePin(QStringLiteral("1234"));
  ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); }));
  EXPECT_TRUE(dialog->isVisible());
  dialog->reject();
}

TEST(AppLockGate, AWindowOpenedWhileLockedWaitsBehindTheLock) {
  GateWorld w({});
  ASSERT_TRUE(waitFor([] { return pinDialog() != nullptr; }));
  auto *late = new QDialog(&w.window);
  late->show();
  // The dialog may show for a moment before the gate hides it, so this waits instead of checking
  // at once.
  ASSERT_TRUE(waitFor([late] { return !late->isVisible(); }));
  EXPECT_NE(pinDialog(), nullptr);  // the unlock prompt stays above the lock
  w.typePin(QStringLiteral("1234"));
  ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); }));
  EXPECT_TRUE(late->isVisible());
  late->reject();
}

TEST(AppLockGate, LocksAfterTheIdleMinutesOnTheClock) {
  // Times count from the unlocking. A release at 50000 makes the check at 105000 only 55 seconds
  // of rest, so it stays open; at 125000 it is 75 seconds and locks. The cases stay clear of the
  // exact minute.
  const struct {
    const char *name;
    int minutes;
    int64_t activityAtMs;  // a key release then; -1: none
    int64_t checkAtMs;
    bool locked;
  } cases[] = {
      {"off never locks", 0, -1, 3'600'000, false},
      {"before the minute", 1, -1, 59'000, false},
      {"a minute without activity", 1, -1, 75'000, true},
      {"a key release counts as activity", 1, 50'000, 105'000, false},
      {"and a minute after it", 1, 50'000, 125'000, true},
  };
  for (const auto &c : cases) {
    GateWorld w({.lockOn = false, .idleMinutes = c.minutes});
    w.s.settings->setAppLockEnabled(true);  // locks at once and asks
    w.typePin(QStringLiteral("1234"));
    ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); })) << c.name;
    int64_t passed = 0;
    if (c.activityAtMs >= 0) {
      w.s.clock.advance(c.activityAtMs);
      passed = c.activityAtMs;
      // Only the release is sent, without a press before it, so it alone must restart the idle
      // time.
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QApplication::sendEvent(w.field, &release);
    }
    // Moves on by the remainder, so checkAtMs counts from the start whether or not there was
    // activity: 105000 - 50000 = 55000.
    w.s.clock.advance(c.checkAtMs - passed);
    EXPECT_EQ(w.gate->covering(), c.locked) << c.name;
    EXPECT_EQ(pinDialog(), nullptr) << c.name;  // the idle lock starts no prompt
  }
}

TEST(AppLockGate, PointerEventsCountOnlyWhenTheyAreReal) {
  using Kind = PointerActivity::Kind;
  // A move or hover counts only if the pointer changed place, in either direction, since such
  // events can arrive with a pointer at rest. For a press the offset plays no part and the flag
  // decides.
  const struct {
    PointerActivity event;
    bool counts;
  } cases[] = {
      {{Kind::move, false, QPointF(0, 0)}, false},
      {{Kind::hover, false, QPointF(0, 0)}, false},
      {{Kind::move, false, QPointF(1, 0)}, true},
      {{Kind::hover, false, QPointF(0, -2)}, true},
      {{Kind::press, true, QPointF()}, false},
      {{Kind::press, false, QPointF()}, true},
      {{Kind::scroll, false, QPointF()}, true},
  };
  for (const auto &c : cases) EXPECT_EQ(isRealActivity(c.event), c.counts) << int(c.event.kind);
}

TEST(AppLockGate, TheShortcutWithTheLockOffOnlySaysSo) {
  GateWorld w({.lockOn = false});
  w.pressShortcut();
  EXPECT_FALSE(w.gate->covering());
  EXPECT_TRUE(w.flashShows(QStringLiteral("Turn on app lock in Settings first.")));
  EXPECT_TRUE(w.field->text().isEmpty());  // handled: it reaches nothing beneath
  // Returns false because the lock is off, so a caller can tell that nothing was locked.
  EXPECT_FALSE(AppLockGate::lockNow(w.field));
}

TEST(AppLockGate, SwitchingTheLockOnLocksAndAsksSwitchingItOffShowsTheApp) {
  GateWorld w({.lockOn = false});
  EXPECT_FALSE(w.gate->covering());
  w.s.settings->setAppLockEnabled(true);
  // Covering holds as soon as the setting changes; only the prompt needs the event loop.
  EXPECT_TRUE(w.gate->covering());
  ASSERT_TRUE(waitFor([] { return pinDialog() != nullptr; }));
  pinDialog()->reject();
  ASSERT_TRUE(waitFor([] { return pinDialog() == nullptr; }));
  EXPECT_TRUE(w.gate->covering());  // giving up leaves it locked
  // Switching the lock off uncovers the page without a PIN.
  w.s.settings->setAppLockEnabled(false);
  EXPECT_FALSE(w.gate->covering());
  EXPECT_FALSE(w.gate->lockScreen() && w.gate->lockScreen()->isVisible());
}

TEST(AppLockGate, HidingLocksWithoutAPromptAndComingBackAsks) {
  GateWorld w({});
  w.typePin(QStringLiteral("1234"));
  ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); }));
  // Covers at once, before the window can be shown again with its content. The prompt is left for
  // the return, when someone is there to answer it.
  w.gate->applicationPaused();
  EXPECT_TRUE(w.gate->covering());
  w.frame();
  EXPECT_EQ(pinDialog(), nullptr);
  w.gate->applicationResumed();
  w.typePin(QStringLiteral("1234"));
  ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); }));
}

TEST(AppLockGate, WithoutAPinTheDeviceOwnerAuthenticationUnlocks) {
  GateWorld w({.pin = std::nullopt, .withDeviceAuth = true});
  ASSERT_TRUE(waitFor([&] { return !w.gate->covering(); }));
  // One entry means that it was asked once, with the same word the PIN dialog has as its title.
  EXPECT_EQ(w.deviceAuth->reasons, QStringList{QStringLiteral("Unlock")});
  EXPECT_EQ(pinDialog(), nullptr);
}

TEST(AppLockGate, APendingPinRemovalIsCarriedOutAtTheFirstFrame) {
  // The default PIN is set here, so there is something to remove. The removal happens while the
  // world is being built, so no wait is needed, and it takes place even with the lock off.
  GateWorld w({.lockOn = false, .pinClearPending = true});
  EXPECT_FALSE(w.s.settings->hasPin());
  EXPECT_FALSE(w.s.settings->values().pinClearPending);
}

}  // namespace app_lock_gate_test
