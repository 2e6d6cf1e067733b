/*
 * Fires timers by hand-moved time. Timers enter themselves in the clock's list when made and leave
 * it when destroyed; the clock does not own them, and if it goes first it clears their pointer to
 * it. advance() repeatedly takes the earliest due timer, moves the time there, fires it and runs
 * queued events.
 */
#include "tests/support/fake_clock.h"

#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

class FakeTimer final : public ClockTimer {
 public:
  FakeTimer(FakeClock *clock, QObject *parent) : ClockTimer(parent), _clock(clock) {
    _clock->_timers.push_back(this);
  }
  // A timer may outlive its clock (an object deleted later from the event loop, after the test
  // that made the clock ended); then it only stops.
  ~FakeTimer() override {
    if (_clock) std::erase(_clock->_timers, this);
  }

  void start(int intervalMs) override {
    if (!_clock) return;
    _interval = std::max(0, intervalMs);
    _due = _clock->_monotonicMs + _interval;
    // Breaks ties: of two timers due at the same millisecond, the one started first fires first.
    _order = ++_clock->_sequence;
    _active = true;
  }
  void stop() override { _active = false; }
  bool isActive() const override { return _active; }

  FakeClock *_clock;
  int64_t _interval = 0;
  int64_t _due = 0;
  uint64_t _order = 0;
  bool _active = false;

  void fire() {
    // Cleared before the signal, so a slot can start the timer again. A repeating timer moves on
    // by at least 1 ms; with 0 it would stay due and advance() would never end.
    if (_singleShot) _active = false;
    else _due += std::max<int64_t>(1, _interval);
    Q_EMIT timeout();
  }
};

FakeClock::~FakeClock() {
  for (FakeTimer *timer : _timers) {
    timer->_clock = nullptr;
    timer->_active = false;
  }
}

std::unique_ptr<ClockTimer> FakeClock::createTimer(QObject *parent) {
  return std::make_unique<FakeTimer>(this, parent);
}

int FakeClock::activeTimers() const {
  return int(std::count_if(_timers.begin(), _timers.end(), [](FakeTimer *t) { return t->_active; }));
}

void FakeClock::advance(int64_t ms) {
  const int64_t target = _monotonicMs + ms;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  for (;;) {
    FakeTimer *next = nullptr;
    // Searched afresh each round, because a slot may start, stop or delete timers. With
    // advance(100), a repeating 30 ms timer fires at 30, 60 and 90.
    for (FakeTimer *t : _timers) {
      if (!t->_active || t->_due > target) continue;
      if (!next || t->_due < next->_due || (t->_due == next->_due && t->_order < next->_order)) next = t;
    }
    if (!next) break;
    // Must come before _monotonicMs changes, as the step is the difference between the two.
    _now = _now.addMillis(next->_due - _monotonicMs);
    _monotonicMs = next->_due;
    QPointer<FakeTimer> guard(next);
    next->fire();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    (void)guard;
  }
  _now = _now.addMillis(target - _monotonicMs);
  _monotonicMs = target;
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}
