/*
 * Starts tasks that nobody awaits and checks where their failures end up. A temporary Qt message
 * handler collects the warnings, and a failure callback receives the message meant for the user.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QStringList>
#include <stdexcept>

#include "engine/infra/detached_task.h"

namespace {

Q_LOGGING_CATEGORY(lcDetachedTest, "detachedTest", QtWarningMsg)

QStringList capturedWarnings;
// Qt takes a plain function pointer as its message handler, so the warnings have to go into a
// global list.
void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message) {
  if (type == QtWarningMsg) capturedWarnings << message;
}

QCoro::Task<int> failingTask() {
  throw std::runtime_error("disk full");
  // Never reached, but a co_return is what makes this a coroutine; the exception is then kept in
  // the task instead of leaving the call.
  co_return 1;
}

QCoro::Task<> succeedingTask(bool *ran) {
  *ran = true;
  co_return;
}

}  // namespace

TEST(RunDetached, AFailureIsLoggedAndReachesTheWaitingPersonASuccessIsQuiet) {
  capturedWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureWarnings);
  QString shown;
  runDetached(failingTask(), lcDetachedTest(), QStringLiteral("saving failed:"),
              [&shown](const QString &message) { shown = message; });
  bool ran = false;
  runDetached(succeedingTask(&ran), lcDetachedTest(), QStringLiteral("never shown"));
  // A failure handler that throws itself is contained too.
  runDetached(failingTask(), lcDetachedTest(), QStringLiteral("second:"),
              [](const QString &) { throw std::logic_error("handler"); });
  qInstallMessageHandler(previous);

  EXPECT_EQ(shown, QStringLiteral("disk full"));
  EXPECT_TRUE(ran);
  // One warning comes from the first failure and two from the last: the task's own error and the
  // one its handler throws.
  ASSERT_EQ(capturedWarnings.size(), 3);
  EXPECT_EQ(capturedWarnings[0], QStringLiteral("saving failed: disk full"));
  EXPECT_EQ(capturedWarnings[1], QStringLiteral("second: disk full"));
  EXPECT_TRUE(capturedWarnings[2].startsWith(QStringLiteral("second:")));
}
