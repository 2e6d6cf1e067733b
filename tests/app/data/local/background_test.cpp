#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

#include "app/data/local/background.h"
#include "tests/support/await_task.h"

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

namespace {

// Counts its copies; a move is not one.
struct CopyCounted {
  std::shared_ptr<std::atomic<int>> copies;
  explicit CopyCounted(std::shared_ptr<std::atomic<int>> count) : copies(std::move(count)) {}
  CopyCounted(const CopyCounted &other) : copies(other.copies) { ++*copies; }
  CopyCounted(CopyCounted &&) noexcept = default;
  CopyCounted &operator=(const CopyCounted &other) {
    copies = other.copies;
    ++*copies;
    return *this;
  }
  CopyCounted &operator=(CopyCounted &&) noexcept = default;
};

}  // namespace

// A store's answer (thousands of records, a note's whole content) reaches the awaiting caller, the
// interface thread, without being copied on the way; it goes to one caller only.
TEST(RunInBackground, HandsTheValueOverWithoutACopyToOneAwaiter) {
  auto copies = std::make_shared<std::atomic<int>>(0);
  const CopyCounted value = await(runInBackground<CopyCounted>([copies] { return CopyCounted(copies); }));
  EXPECT_EQ(value.copies, copies);
  EXPECT_EQ(copies->load(), 0);

  OutcomePromise<int> outcome;
  outcome.deliverFrom([] { return 7; });
  EXPECT_EQ(await(outcome.result()), 7);
  EXPECT_THROW(await(outcome.result()), std::logic_error);
}
