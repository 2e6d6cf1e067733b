#pragma once
// One linear scroll animation, timed by a Clock. It hands each new offset to its apply function
// and announces `finished` from the event loop once it ended or was cancelled, then deletes
// itself; so whoever awaits it is always resumed, and never from inside the code that stopped it.
#include <QObject>
#include <functional>
#include <memory>

class Clock;
class ClockTimer;

class ScrollMotion : public QObject {
  Q_OBJECT
 public:
  // Frames of an animation are at most this far apart.
  static constexpr int frameMs = 16;

  ScrollMotion(Clock &clock, double from, double to, int durationMs, std::function<void(double)> apply);
  ~ScrollMotion() override;

  void start();
  // Stops at the current value; no further value is applied.
  void cancel();
  bool isFinished() const { return _finished; }

 Q_SIGNALS:
  void finished();

 private:
  void _tick();
  void _finish();

  Clock &_clock;
  std::unique_ptr<ClockTimer> _timer;
  double _from;
  double _to;
  int _durationMs;
  int64_t _startMs = 0;
  std::function<void(double)> _apply;
  bool _finished = false;
};
