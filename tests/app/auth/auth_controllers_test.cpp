#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "app/auth/code_input.h"
#include "app/auth/email_code_screen.h"
#include "app/auth/simple_auth_screens.h"
#include "app/backend/backend_errors.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

namespace auth_controllers_test {

// The callbacks from calls hold this, so the backend must outlive the controller; the tests
// declare it first for that reason. onVerify is looked up on each call and can be replaced between
// two attempts. What it throws ends the verify task just as a failed request would.
struct CodeBackend {
  int verifies = 0, resends = 0;
  std::function<void(const QString &)> onVerify = [](const QString &) {};
  bool resendFails = false;
  EmailCodeController::Backend calls() {
    EmailCodeController::Backend b;
    b.verify = [this](QString, QString code) -> QCoro::Task<> {
      ++verifies;
      onVerify(code);
      co_return;
    };
    b.resend = [this](QString) -> QCoro::Task<> {
      ++resends;
      if (resendFails) throw NetworkError(NetworkError::Kind::refused, QStringLiteral("offline"));
      co_return;
    };
    return b;
  }
};

TEST(EmailCodeController, ResendCooldownCountsDownOnTheClockAndSendsOnce) {
  FakeClock clock;
  CodeBackend backend;
  backend.resendFails = true;  // a failed resend is silent and the cooldown runs all the same
  EmailCodeController c(QStringLiteral("a@b.nl"), backend.calls(), clock);
  EXPECT_TRUE(c.canResend());
  await(c.resend());
  // The second call falls within the cooldown and must not reach the backend, so the count stays
  // at one.
  await(c.resend());
  EXPECT_EQ(backend.resends, 1);
  EXPECT_EQ(c.cooldown(), 45);
  // Connected after the cooldown was set to 45, so the list starts with the first tick, 44, and
  // ends with 0: 45 entries.
  QList<int> seen;
  QObject::connect(&c, &EmailCodeController::changed, [&] { seen << c.cooldown(); });
  for (int i = 0; i < 44; ++i) clock.advance(1000);
  EXPECT_EQ(c.cooldown(), 1);
  EXPECT_FALSE(c.canResend());
  clock.advance(1000);
  EXPECT_EQ(c.cooldown(), 0);
  EXPECT_TRUE(c.canResend());
  ASSERT_EQ(seen.size(), 45);
  EXPECT_EQ(seen.front(), 44);
  clock.advance(5000);
  EXPECT_EQ(seen.size(), 45);  // the ticker stopped itself
}

TEST(EmailCodeController, WrongCodeClearsTheBoxesOtherFailuresKeepThem) {
  FakeClock clock;
  CodeBackend backend;
  EmailCodeController c(QStringLiteral("a@b.nl"), backend.calls(), clock);
  backend.onVerify = [](const QString &) { throw AuthError(403, QStringLiteral("Token has expired or is invalid"), QStringLiteral("otp_expired")); };
  c.setCode(QStringLiteral("123456"));
  await(c.verify(QStringLiteral("123456")));
  // A refused code is emptied and the input generation goes up by one. A network failure says
  // nothing about the code, so the generation stays at 1 and the digits remain for another try.
  EXPECT_EQ(c.errorKind(), EmailCodeController::ErrorKind::codeInvalid);
  EXPECT_EQ(c.inputGeneration(), 1);
  EXPECT_TRUE(c.code().isEmpty());
  EXPECT_FALSE(c.busy());
  backend.onVerify = [](const QString &) { throw NetworkError(NetworkError::Kind::refused, QStringLiteral("connection refused")); };
  c.setCode(QStringLiteral("654321"));
  await(c.verify(QStringLiteral("654321")));
  EXPECT_EQ(c.errorKind(), EmailCodeController::ErrorKind::other);
  EXPECT_EQ(c.inputGeneration(), 1);
  EXPECT_EQ(c.code(), QStringLiteral("654321"));
  QSignalSpy verified(&c, &EmailCodeController::verified);
  backend.onVerify = [](const QString &) {};
  await(c.verify(QStringLiteral("654321")));
  // The success is signalled once and also clears the error left by the attempt before it.
  EXPECT_EQ(verified.count(), 1);
  EXPECT_EQ(c.errorKind(), EmailCodeController::ErrorKind::none);
}

TEST(OnboardingController, ThreeTriesSevenHundredMillisecondsApartThenGivesUp) {
  FakeClock clock;
  int attempts = 0;
  // Attempts up to this number fail, so 99 means that none succeeds here.
  int failUntil = 99;
  OnboardingController c(
      [&]() -> QCoro::Task<> {
        ++attempts;
        if (attempts <= failUntil) throw std::runtime_error("offline");
        co_return;
      },
      clock);
  QSignalSpy failed(&c, &OnboardingController::failed);
  // The call runs up to its first wait before it returns, so one attempt is already counted. The
  // task is kept instead of awaited, because the clock moves only when the test advances it and
  // awaiting here would never end.
  auto running = c.getStarted();
  EXPECT_EQ(attempts, 1);
  EXPECT_TRUE(c.busy());
  EXPECT_FALSE(await(c.getStarted()));  // a second press while busy does nothing
  // One millisecond short of the pause nothing may happen; the next one brings the second attempt.
  clock.advance(699);
  EXPECT_EQ(attempts, 1);
  clock.advance(1);
  EXPECT_EQ(attempts, 2);
  clock.advance(700);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(failed.count(), 0);
  clock.advance(700);  // the third failure waits too
  EXPECT_FALSE(await(std::move(running)));
  EXPECT_EQ(failed.count(), 1);
  EXPECT_FALSE(c.busy());

  attempts = 0;
  // The first attempt fails and the second, 700 ms later, succeeds.
  failUntil = 1;
  auto again = c.getStarted();
  clock.advance(700);
  EXPECT_TRUE(await(std::move(again)));
  EXPECT_EQ(attempts, 2);
  EXPECT_TRUE(c.busy());  // stays busy: the gate replaces the screen
}

TEST(CodeInput, FiltersDigitsCompletesOnceAfterChangedAndTakesAPaste) {
  CodeInput input;
  input.show();
  QStringList events;
  QObject::connect(&input, &CodeInput::changed, [&](const QString &c) { events << QStringLiteral("changed:") + c; });
  QObject::connect(&input, &CodeInput::completed, [&](const QString &c) { events << QStringLiteral("completed:") + c; });
  // Characters that are not digits are dropped as they are typed: 1a2-3 leaves 123.
  QTest::keyClicks(input.field(), QStringLiteral("1a2-3"));
  EXPECT_EQ(input.code(), QStringLiteral("123"));
  QTest::keyClicks(input.field(), QStringLiteral("4567"));
  EXPECT_EQ(input.code(), QStringLiteral("123456"));  // the seventh digit is refused
  EXPECT_EQ(events.filter(QStringLiteral("completed:")), QStringList{QStringLiteral("completed:123456")});
  EXPECT_EQ(events.last(), QStringLiteral("completed:123456"));
  EXPECT_EQ(events[events.size() - 2], QStringLiteral("changed:123456"));
  // A move of the caret alone over the full code sends it again; a refused digit does not.
  events.clear();
  input.field()->setCursorPosition(2);
  EXPECT_EQ(events, (QStringList{QStringLiteral("changed:123456"), QStringLiteral("completed:123456")}));
  input.field()->setFocus();
  // Moving the caret to the end can itself emit the signals, so the list is cleared only after it;
  // what follows stems from the refused digit alone.
  input.field()->setCursorPosition(6);
  events.clear();
  QTest::keyClicks(input.field(), QStringLiteral("9"));
  EXPECT_EQ(input.code(), QStringLiteral("123456"));
  EXPECT_TRUE(events.filter(QStringLiteral("completed:")).isEmpty()) << events.join(QLatin1Char(' ')).toStdString();

  // Each idle box is 42 x 52 to the outer edge of its 1-px border, drawn crisp: the outermost
  // pixels of the box are the border's colour itself, the next ones out are not.
  {
    CodeInput idle;
    // The 20 extra pixels leave a margin of 10 on each side, so the first box covers x 10 to 51
    // and y 10 to 61, both ends included, which is 42 by 52. The probes sit at the middle of each
    // side, away from the corners.
    idle.resize(idle.sizeHint() + QSize(20, 20));
    const QImage picture = idle.grab().toImage();
    const QRgb outline = idle.palette().color(QPalette::Mid).rgb();
    const QPoint topLeft(10, 10), bottomRight(10 + 41, 10 + 51);
    const int middleY = (topLeft.y() + bottomRight.y()) / 2, middleX = (topLeft.x() + bottomRight.x()) / 2;
    EXPECT_EQ(picture.pixel(topLeft.x(), middleY), outline);
    EXPECT_EQ(picture.pixel(bottomRight.x(), middleY), outline);
    EXPECT_EQ(picture.pixel(middleX, topLeft.y()), outline);
    EXPECT_EQ(picture.pixel(middleX, bottomRight.y()), outline);
    EXPECT_NE(picture.pixel(topLeft.x() - 1, middleY), outline);
    EXPECT_NE(picture.pixel(bottomRight.x() + 1, middleY), outline);
  }

  CodeInput pasted;
  pasted.show();
  QSignalSpy completed(&pasted, &CodeInput::completed);
  // Longer than six characters on purpose: the digits must be picked out before the length limit
  // applies, as the first six characters hold none. The paste completes the code in one go, hence
  // a single signal.
  QApplication::clipboard()->setText(QStringLiteral("code: 98 76 54 ok"));
  pasted.field()->setFocus();
  pasted.field()->paste();
  EXPECT_EQ(pasted.code(), QStringLiteral("987654"));
  ASSERT_EQ(completed.count(), 1);

  CodeInput disabled;
  disabled.setEnabled(false);
  QTest::keyClicks(disabled.field(), QStringLiteral("12"));
  EXPECT_TRUE(disabled.code().isEmpty());
}

}  // namespace auth_controllers_test
