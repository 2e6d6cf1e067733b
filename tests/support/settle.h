#pragma once
// Waiting for what the event loop, the store's worker and the in-process backend still have to do.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "tests/support/fake_clock.h"

namespace settle_detail {

inline bool settle(const std::function<bool()> &done, const std::function<void()> &beforeLook) {
  QDeadlineTimer allowance(10000);
  QTimer wake;  // a pass ends even when no event comes, so that the allowance is checked
  wake.start(50);
  const auto look = [&] {
    if (beforeLook) beforeLook();
    return done();
  };
  bool held = look();
  while (!held && !allowance.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    held = look();
  }
  return held;
}

}  // namespace settle_detail

// Lets the event loop run until `done` holds; false when the allowance ran out. Each pass waits
// for the next event instead of pausing between checks: a long chain of steps (the welcome
// seeding) must not pay a pause per step, which on a loaded machine added up to the whole
// allowance.
inline bool settleUntil(const std::function<bool()> &done) { return settle_detail::settle(done, {}); }

// The same for what waits on the fake clock: it moves `stepMs` on before every look at `done`,
// the first one too.
inline bool settleUntil(FakeClock &clock, int64_t stepMs, const std::function<bool()> &done) {
  return settle_detail::settle(done, [&clock, stepMs] { clock.advance(stepMs); });
}
