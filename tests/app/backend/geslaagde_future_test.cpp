/*
 * Checks that calls made during a running load share its outcome, that a success is kept, and that
 * a failure is not. Gate holds each load at its signal, so a test can line up several callers
 * before emitting open().
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/data/geslaagde_future.h"
#include "tests/support/await_task.h"

namespace {

// A load that finishes when the test says so.
struct Gate : QObject {
  Q_OBJECT
 public:
  int started = 0;
  bool fail = false;
  QCoro::Task<QString> load() {
    ++started;
    // Copied before the wait, because started may rise meanwhile; the result then tells which load
    // produced it.
    const int mine = started;
    co_await qCoro(this, &Gate::open);
    if (fail) throw std::runtime_error("load failed");
    co_return QStringLiteral("result %1").arg(mine);
  }
 Q_SIGNALS:
  void open();
};

}  // namespace

TEST(GeslaagdeFuture, SharesARunningLoadAndKeepsASuccess) {
  Gate gate;
  GeslaagdeFuture<QString> holder;
  auto a = holder.call([&] { return gate.load(); });
  auto b = holder.call([&] { return gate.load(); });
  // The load must already be waiting here: a signal is not kept for a later listener.
  Q_EMIT gate.open();
  EXPECT_EQ(await(std::move(a)), QStringLiteral("result 1"));
  EXPECT_EQ(await(std::move(b)), QStringLiteral("result 1"));
  EXPECT_EQ(await(holder.call([&] { return gate.load(); })), QStringLiteral("result 1"));
  EXPECT_EQ(gate.started, 1);
}

TEST(GeslaagdeFuture, AFailureReachesEveryWaiterAndTheNextCallLoadsAgain) {
  Gate gate;
  gate.fail = true;
  GeslaagdeFuture<QString> holder;
  auto a = holder.call([&] { return gate.load(); });
  auto b = holder.call([&] { return gate.load(); });
  Q_EMIT gate.open();
  EXPECT_THROW(await(std::move(a)), std::runtime_error);
  EXPECT_THROW(await(std::move(b)), std::runtime_error);
  gate.fail = false;
  auto c = holder.call([&] { return gate.load(); });
  Q_EMIT gate.open();
  EXPECT_EQ(await(std::move(c)), QStringLiteral("result 2"));
  EXPECT_EQ(gate.started, 2);
}

#include "geslaagde_future_test.moc"
