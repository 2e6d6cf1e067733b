#pragma once
// How long a benchmark's interface thread is held: the longest single event it handled (the app
// object meters every event), the longest lateness of a 1 ms timer, an idle loop's as the
// baseline, and, with MARLOWEN_HOLD_STACKS set, the stacks that held it.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
#include <qcoro/qcorotask.h>

#include "bench/bench_editor.h"

namespace bench {

// This thread's own processor time so far, in milliseconds.
inline double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// With MARLOWEN_HOLD_STACKS set, names what holds the interface thread: a watcher thread that
// finds the meter's 1 ms timer late, or one event handler still running, by more than a frame (or
// by the variable's value in milliseconds, when it is a number) takes the interface thread's stack
// (a signal to it, whose handler records backtrace()) every 4 ms while the hold lasts, and the
// stacks seen are printed with their counts when the benchmark ends. With "cpu" before the number
// ("cpu10"), only an event handler that has used that many milliseconds of the interface thread's
// own processor time is sampled, every millisecond: on a loaded machine a late tick or a long
// handler on the clock is mostly the thread waiting for a processor. Symbols need the bench
// linked with its symbols exported (it is).
class HoldStacks {
 public:
  static HoldStacks &instance() {
    static HoldStacks stacks;
    return stacks;
  }
  bool enabled() const { return _enabled; }
  void tick() { _lastTickNs.store(nowNs(), std::memory_order_relaxed); }
  // An event handler of the interface thread began (or, with 0, ended): one that runs longer than
  // the threshold is sampled as well, however the ticks go.
  void handling(bool on) {
    if (on && _cpuOnly) _handlerCpuSinceNs.store(cpuNs(_targetClock), std::memory_order_relaxed);
    _handlerSinceNs.store(on ? nowNs() : 0, std::memory_order_relaxed);
  }
  void arm(bool on) {
    tick();
    _armed.store(on);
  }
  void print() {
    if (!_enabled) return;
    std::lock_guard lock(_mutex);
    std::vector<std::pair<int, const std::vector<void *> *>> byCount;
    for (const auto &[frames, count] : _seen) byCount.push_back({count, &frames});
    std::sort(byCount.begin(), byCount.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (const auto &[count, frames] : byCount) {
      fprintf(stderr, "---- %d samples\n", count);
      backtrace_symbols_fd(frames->data(), int(frames->size()), 2);
    }
    _seen.clear();
  }

 private:
  HoldStacks() : _enabled(qEnvironmentVariableIsSet("MARLOWEN_HOLD_STACKS")) {
    if (!_enabled) return;
    QString setting = qEnvironmentVariable("MARLOWEN_HOLD_STACKS");
    _cpuOnly = setting.startsWith(QLatin1String("cpu"));
    if (_cpuOnly) setting.remove(0, 3);
    bool number = false;
    const int thresholdMs = setting.toInt(&number);
    if (number && thresholdMs > 0) _thresholdNs = int64_t(thresholdMs) * 1'000'000;
    pthread_getcpuclockid(pthread_self(), &_targetClock);
    void *warm[4];
    backtrace(warm, 4);  // loads the unwinder outside the signal handler
    _target = pthread_self();
    struct sigaction action {};
    action.sa_handler = [](int) {
      HoldStacks &self = instance();
      self._depth = backtrace(self._frames, kDepth);
      self._taken.store(true);
    };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGUSR2, &action, nullptr);
    _watcher = std::thread([this] { watch(); });
    _watcher.detach();
  }
  static int64_t cpuNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  }
  static int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void watch() {
    int64_t lastSample = 0;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const int64_t now = nowNs();
      const int64_t handlerSince = _handlerSinceNs.load(std::memory_order_relaxed);
      const bool lateTick = !_cpuOnly && now - _lastTickNs.load(std::memory_order_relaxed) >= _thresholdNs;
      const int64_t handled = _cpuOnly ? cpuNs(_targetClock) - _handlerCpuSinceNs.load(std::memory_order_relaxed)
                                       : now - handlerSince;
      const bool longHandler = handlerSince != 0 && handled >= _thresholdNs;
      if (!_armed.load() || !(lateTick || longHandler) || now - lastSample < (_cpuOnly ? 1'000'000 : 4'000'000)) continue;
      lastSample = now;
      _taken.store(false);
      pthread_kill(_target, SIGUSR2);
      for (int wait = 0; wait < 1000 && !_taken.load(); ++wait)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      if (!_taken.load()) continue;
      // Frame 0 and 1 are the handler and the signal trampoline.
      std::vector<void *> frames(_frames + std::min(2, _depth), _frames + _depth);
      std::lock_guard lock(_mutex);
      ++_seen[frames];
    }
  }
  static constexpr int kDepth = 48;
  const bool _enabled;
  int64_t _thresholdNs = 17'000'000;
  bool _cpuOnly = false;
  clockid_t _targetClock{};
  pthread_t _target{};
  std::thread _watcher;
  std::atomic<int64_t> _lastTickNs{0}, _handlerSinceNs{0}, _handlerCpuSinceNs{0};
  std::atomic<bool> _armed{false}, _taken{false};
  void *_frames[kDepth]{};
  int _depth = 0;
  std::mutex _mutex;
  std::map<std::vector<void *>, int> _seen;
};

// The longest single event the interface thread handled while armed: from the event loop handing
// the event over until its handler returned (a resumed coroutine runs on until it waits again),
// on the clock and in this thread's processor time. Unlike a late tick it never counts the time
// the thread slept in poll or waited for a processor between events, which on a loaded (or
// virtual) machine reads as a hold of its own, in the thread's processor time as well.
class HandlerMeter {
 public:
  static HandlerMeter &instance() {
    static HandlerMeter meter;
    return meter;
  }
  void arm(bool on) {
    _armed = on;
    if (!on) return;
    _wallMs = _cpuMs = 0;
    _longest.clear();
    _mostCpu.clear();
  }
  double wallMs() const { return _wallMs; }
  double cpuMs() const { return _cpuMs; }
  const QString &longest() const { return _longest; }
  const QString &mostCpu() const { return _mostCpu; }
  bool handle(QObject *receiver, QEvent *event, const std::function<bool()> &deliver) {
    if (!_armed || _depth > 0 || QThread::currentThread() != QCoreApplication::instance()->thread()) return deliver();
    ++_depth;
    HoldStacks::instance().handling(true);
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = threadCpuMs();
    const char *receiverClass = receiver->metaObject()->className();  // static: outlives the receiver
    const bool handled = deliver();
    const double wall = double(clock.nsecsElapsed()) / 1e6, cpu = threadCpuMs() - cpuBefore;
    --_depth;
    HoldStacks::instance().handling(false);
    if (cpu > _cpuMs) {
      _cpuMs = cpu;
      _mostCpu = QStringLiteral("%1 ms in event %2 to a %3").arg(cpu, 0, 'f', 2).arg(int(event->type())).arg(QLatin1String(receiverClass));
    }
    if (wall > _wallMs) {
      _wallMs = wall;
      _longest = QStringLiteral("%1 ms in event %2 to a %3").arg(wall, 0, 'f', 2).arg(int(event->type())).arg(QLatin1String(receiverClass));
    }
    return handled;
  }

 private:
  bool _armed = false;
  int _depth = 0;
  double _wallMs = 0, _cpuMs = 0;
  QString _longest, _mostCpu;
};

// The app object of the benchmark (QCoreApplication or QApplication): every event it hands out
// passes the handler meter.
template <class App>
class MeteredApplication : public App {
 public:
  using App::App;
  bool notify(QObject *receiver, QEvent *event) override {
    return HandlerMeter::instance().handle(receiver, event, [&] { return App::notify(receiver, event); });
  }
};

// The longest the interface thread was held: the largest lateness of a 1 ms timer, on the clock
// and in this thread's processor time (on a loaded machine a lateness also holds the time the
// thread waited for a processor).
class HoldMeter {
 public:
  HoldMeter() {
    _ticks.setTimerType(Qt::PreciseTimer);
    _ticks.setInterval(1);
    QObject::connect(&_ticks, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    _wallMs = _cpuMs = 0;
    _clock.start();
    _lastWall = 0;
    _lastCpu = threadCpuMs();
    _ticks.start();
    HoldStacks::instance().arm(true);
    HandlerMeter::instance().arm(true);
  }
  void stop() {
    tick();
    _ticks.stop();
    HoldStacks::instance().arm(false);
    HandlerMeter::instance().arm(false);
  }
  double wallMs() const { return _wallMs; }
  double cpuMs() const { return _cpuMs; }
  // The longest single event handled meanwhile (HandlerMeter).
  double handlerMs() const { return HandlerMeter::instance().wallMs(); }
  double handlerCpuMs() const { return HandlerMeter::instance().cpuMs(); }
  // Starts `work` in the loop's first turn, with `clock` started then, and measures the loop until
  // something quits it.
  void measure(QEventLoop &loop, QElapsedTimer &clock, const std::function<QCoro::Task<>()> &work) {
    std::optional<QCoro::Task<>> running;
    QTimer::singleShot(0, &loop, [&] {
      clock.start();
      running.emplace(work());
    });
    start();
    loop.exec();
    stop();
  }
  // The baseline: the same meter over an event loop with nothing to do for `ms`. On a loaded
  // machine (or a virtual one whose thread clock runs on while the processor is taken away) this
  // is the least any hold can read.
  void measureIdle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    start();
    loop.exec();
    stop();
  }

 private:
  void tick() {
    const double wall = double(_clock.nsecsElapsed()) / 1e6, cpu = threadCpuMs();
    _wallMs = std::max(_wallMs, wall - _lastWall - 1);
    _cpuMs = std::max(_cpuMs, cpu - _lastCpu);
    _lastWall = wall;
    _lastCpu = cpu;
    HoldStacks::instance().tick();
  }
  QTimer _ticks;
  QElapsedTimer _clock;
  double _lastWall = 0, _lastCpu = 0, _wallMs = 0, _cpuMs = 0;
};

// What the meter read in each round: the longest late tick and the longest single event handled,
// each on the clock and in thread time, and which event that was in the round where it was longest.
struct Holds {
  std::vector<double> wall, cpu, handler, handlerCpu;
  QString longestHandler, mostCpuHandler;
  void add(const HoldMeter &meter) {
    if (handler.empty() || meter.handlerMs() > *std::max_element(handler.begin(), handler.end()))
      longestHandler = HandlerMeter::instance().longest();
    if (handlerCpu.empty() || meter.handlerCpuMs() > *std::max_element(handlerCpu.begin(), handlerCpu.end()))
      mostCpuHandler = HandlerMeter::instance().mostCpu();
    wall.push_back(meter.wallMs());
    cpu.push_back(meter.cpuMs());
    handler.push_back(meter.handlerMs());
    handlerCpu.push_back(meter.handlerCpuMs());
  }
};

inline double longestOf(const std::vector<double> &values) { return *std::max_element(values.begin(), values.end()); }

// The longest holds (late ticks and single events, wall and thread time) with their percentiles,
// the same of the idle baseline, and the ratios of the longest to a frame and to the idle loop's.
inline void reportHolds(benchmark::State &state, const Holds &rounds, const Holds &idle) {
  reportPercentiles(state, rounds.wall, "hold_");
  reportPercentiles(state, rounds.cpu, "hold_cpu_");
  reportPercentiles(state, rounds.handler, "handler_");
  reportPercentiles(state, rounds.handlerCpu, "handler_cpu_");
  reportPercentiles(state, idle.wall, "idle_");
  reportPercentiles(state, idle.cpu, "idle_cpu_");
  reportPercentiles(state, idle.handler, "idle_handler_");
  reportPercentiles(state, idle.handlerCpu, "idle_handler_cpu_");
  state.counters["hold_max_over_frame"] = longestOf(rounds.wall) / 16.0;
  state.counters["hold_max_over_idle_max"] = longestOf(rounds.wall) / longestOf(idle.wall);
  state.counters["hold_cpu_max_over_idle_cpu_max"] = longestOf(rounds.cpu) / longestOf(idle.cpu);
  state.counters["handler_max_over_frame"] = longestOf(rounds.handler) / 16.0;
  state.counters["handler_cpu_max_over_frame"] = longestOf(rounds.handlerCpu) / 16.0;
  state.counters["handler_cpu_max_over_idle_handler_cpu_max"] = longestOf(rounds.handlerCpu) / longestOf(idle.handlerCpu);
  fprintf(stderr, "%lld blocks: longest event handled %s; most thread time %s\n",
          static_cast<long long>(state.range(0)), qPrintable(rounds.longestHandler), qPrintable(rounds.mostCpuHandler));
}

}  // namespace bench
