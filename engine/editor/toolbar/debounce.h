#pragma once
// A keyed debouncer: of several calls with one key within the duration only the last action runs,
// one duration after the last call. The process shares one (`shared`, on the system clock); the
// floating toolbar, the selection service and the text input use it with their own keys, and a
// test gives a view its own instance on a fake clock.
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class Clock;
class ClockTimer;

class Debounce {
 public:
  explicit Debounce(Clock &clock);
  ~Debounce();
  Debounce(const Debounce &) = delete;
  Debounce &operator=(const Debounce &) = delete;

  static Debounce &shared();

  // With a zero duration the action runs at once and the key is cancelled afterwards; otherwise
  // the key is cancelled first and a new timer of the duration is stored under it.
  void debounce(const QString &key, int durationMs, std::function<void()> action);
  // Stops the timer under the key, if any, and forgets the key.
  void cancel(const QString &key);
  bool isPending(const QString &key) const { return _timers.contains(key); }

 private:
  void _retire(std::unique_ptr<ClockTimer> timer);

  Clock &_clock;
  QHash<QString, ClockTimer *> _timers;
  // Stopped timers kept until no timer signal is being delivered, so that an action may cancel
  // the very timer that runs it.
  std::vector<std::unique_ptr<ClockTimer>> _retired;
  int _firing = 0;
};
