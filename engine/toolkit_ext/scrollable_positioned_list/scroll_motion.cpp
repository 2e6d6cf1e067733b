/*
 * Drives a linear animation with a single-shot timer that is rearmed after each frame. The value
 * comes from the elapsed clock time, so a late tick skips ahead instead of slowing the motion.
 * Reaching the end and cancelling both go through _finish, which takes effect once.
 */
#include "engine/toolkit_ext/scrollable_positioned_list/scroll_motion.h"

#include <QMetaObject>
#include <algorithm>

#include "engine/infra/clock.h"

ScrollMotion::ScrollMotion(Clock &clock, double from, double to, int durationMs,
                           std::function<void(double)> apply)
    : _clock(clock), _from(from), _to(to), _durationMs(std::max(1, durationMs)), _apply(std::move(apply)) {
  _timer = _clock.createTimer();
  _timer->setSingleShot(true);
  connect(_timer.get(), &ClockTimer::timeout, this, [this] { _tick(); });
}

ScrollMotion::~ScrollMotion() = default;

void ScrollMotion::start() {
  _startMs = _clock.monotonicMs();
  _timer->start(std::min(frameMs, _durationMs));
}

void ScrollMotion::cancel() { _finish(); }

void ScrollMotion::_tick() {
  if (_finished) return;
  const int64_t elapsed = _clock.monotonicMs() - _startMs;
  const double t = std::clamp(double(elapsed) / _durationMs, 0.0, 1.0);
  // From 100 to 400 in 150 ms, a tick at 50 ms gives 200; at the end _to itself is applied, free
  // of rounding.
  if (_apply) _apply(t >= 1 ? _to : _from + (_to - _from) * t);
  if (t >= 1) {
    _finish();
    return;
  }
  // The last frame lands exactly on the end of the animation.
  _timer->start(int(std::min<int64_t>(frameMs, _durationMs - elapsed)));
}

void ScrollMotion::_finish() {
  // A second call would otherwise queue a second finished signal.
  if (_finished) return;
  _finished = true;
  _timer->stop();
  _apply = nullptr;
  QMetaObject::invokeMethod(
      this,
      [this] {
        Q_EMIT finished();
        deleteLater();
      },
      Qt::QueuedConnection);
}
