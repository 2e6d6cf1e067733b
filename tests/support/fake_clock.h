#pragma once
// A clock whose time moves only when a test says so. advance() fires every due timer in time
// order, with now() set to each timer's due time, and lets queued events run in between.
#include <vector>

#include "engine/infra/clock.h"

class FakeClock final : public Clock {
 public:
  explicit FakeClock(UtcTime start = UtcTime::fromMillis(1'700'000'000'000)) : _now(start) {}
  ~FakeClock() override;
  FakeClock(const FakeClock &) = delete;
  FakeClock &operator=(const FakeClock &) = delete;

  UtcTime now() const override { return _now; }
  int64_t monotonicMs() const override { return _monotonicMs; }
  std::unique_ptr<ClockTimer> createTimer(QObject *parent = nullptr) override;

  void advance(int64_t ms);
  // Number of timers that are running now.
  int activeTimers() const;

 private:
  friend class FakeTimer;
  UtcTime _now;
  int64_t _monotonicMs = 0;
  std::vector<class FakeTimer *> _timers;
  uint64_t _sequence = 0;
};
