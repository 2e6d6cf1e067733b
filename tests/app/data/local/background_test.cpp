#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

#include "app/data/local/background.h"

namespace {

// Counts how many of its copies were let go on the thread that made them.
struct FreedWhere {
  std::shared_ptr<std::atomic<int>> onMaker;
  QThread *maker = QThread::currentThread();
  explicit FreedWhere(std::shared_ptr<std::atomic<int>> count) : onMaker(std::move(count)) {}
  FreedWhere(FreedWhere &&other) noexcept : onMaker(std::move(other.onMaker)), maker(other.maker) {}
  ~FreedWhere() {
    if (onMaker && QThread::currentThread() == maker) ++*onMaker;
  }
};

}  // namespace

// A value handed off is never freed by the caller, however fast the worker is done with it: the
// caller is the interface thread, which must not spend frames freeing a whole note.
TEST(ReleaseInBackground, TheCallerNeverFreesTheValue) {
  auto onMaker = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < 20'000; ++i) releaseInBackground(FreedWhere(onMaker));
  QThreadPool::globalInstance()->waitForDone();
  EXPECT_EQ(onMaker->load(), 0);
}
