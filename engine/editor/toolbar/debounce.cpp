/*
 * Runs an action once its key has been quiet for the given time. debounce replaces the timer under
 * the key, and cancel takes it out, deleting it at once or, during a delivery, parking it until a
 * later cancel.
 */
#include "engine/editor/toolbar/debounce.h"

#include "engine/infra/clock.h"
#include "engine/infra/log.h"

Debounce::Debounce(Clock &clock) : _clock(clock) {}

Debounce::~Debounce() {
  for (ClockTimer *timer : std::as_const(_timers)) delete timer;
}

Debounce &Debounce::shared() {
  static Debounce instance(Clock::system());
  return instance;
}

void Debounce::debounce(const QString &key, int durationMs, std::function<void()> action) {
  if (durationMs <= 0) {
    // An exception here reaches the caller, unlike one from a timed action.
    action();
    cancel(key);
    return;
  }
  cancel(key);
  ClockTimer *timer = _clock.createTimer().release();
  timer->setSingleShot(true);
  QObject::connect(timer, &ClockTimer::timeout, timer, [this, key, timer, action = std::move(action)] {
    // A count and not a flag, since an action may run an event loop that fires another timer.
    ++_firing;
    try {
      action();
    } catch (const std::exception &e) {
      qCWarning(lcUi) << "debounced action" << key << "failed:" << e.what();
    }
    // Forgets the key unless the action already did (or stored a new timer under it).
    if (_timers.value(key) == timer) cancel(key);
    --_firing;
  });
  _timers.insert(key, timer);
  timer->start(durationMs);
}

void Debounce::cancel(const QString &key) {
  if (_firing == 0) _retired.clear();
  const auto it = _timers.find(key);
  if (it == _timers.end()) return;
  ClockTimer *timer = it.value();
  _timers.erase(it);
  timer->stop();
  _retire(std::unique_ptr<ClockTimer>(timer));
}

void Debounce::_retire(std::unique_ptr<ClockTimer> timer) {
  if (_firing == 0) return;  // destroyed here, outside any delivery
  _retired.push_back(std::move(timer));
}
