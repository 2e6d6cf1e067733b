/*
 * Implements the process clock on Qt timers, and builds the one-shot call and the awaitable sleep
 * on createTimer alone, so another Clock drives them too.
 */
#include "engine/infra/clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorosignal.h>

namespace {

class SystemTimer final : public ClockTimer {
 public:
  explicit SystemTimer(QObject *parent) : ClockTimer(parent) {
    _timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&_timer, &QTimer::timeout, this, &ClockTimer::timeout);
  }
  void start(int intervalMs) override {
    // setSingleShot only stores the flag, so it is copied here; a change made while the timer runs
    // waits for the next start.
    _timer.setSingleShot(_singleShot);
    _timer.start(intervalMs);
  }
  void stop() override { _timer.stop(); }
  bool isActive() const override { return _timer.isActive(); }

 private:
  QTimer _timer;
};

class SystemClock final : public Clock {
 public:
  SystemClock() { _elapsed.start(); }
  UtcTime now() const override { return UtcTime::systemNow(); }
  int64_t monotonicMs() const override { return _elapsed.elapsed(); }
  std::unique_ptr<ClockTimer> createTimer(QObject *parent) override {
    return std::make_unique<SystemTimer>(parent);
  }

 private:
  QElapsedTimer _elapsed;
};

}  // namespace

void Clock::singleShot(int ms, QObject *context, std::function<void()> fn) {
  // The timer lives as a child of the context, so it dies with it and never fires late.
  ClockTimer *timer = createTimer(context).release();
  QObject::connect(timer, &ClockTimer::timeout, timer, [timer, fn = std::move(fn)] {
    // Deletion is queued because the timer is still emitting, and comes before fn, which may
    // destroy the context and this timer with it.
    timer->deleteLater();
    fn();
  });
  timer->setSingleShot(true);
  timer->start(ms);
}

QCoro::Task<> Clock::sleep(int ms) {
  // Held in the coroutine frame, so the timer outlives the suspension.
  std::unique_ptr<ClockTimer> timer = createTimer();
  timer->setSingleShot(true);
  timer->start(ms);
  co_await qCoro(timer.get(), &ClockTimer::timeout);
}

Clock &Clock::system() {
  static SystemClock clock;
  return clock;
}
