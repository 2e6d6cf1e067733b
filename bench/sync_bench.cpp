// Sync speed against the loopback backend: the first fill of an empty store with 10,000 notes
// (with its progress reports), one local save until it is on the backend, debounce included, and
// how long the interface thread is held while a large note is saved and synced. Also an open
// note's save alone, from the session's snapshot of the document until the row is written.
#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/convert/md_note_content.h"
#include "app/data/local/attachment_files.h"
#include "app/data/local/background.h"
#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_store_functions.h"
#include "app/data/notes_repository.h"
#include "app/data/sync_engine.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "app/platform/allocator_tuning.h"
#include "app/platform/key_value_store.h"
#include "app/shell/app_context.h"
#include "app/page/note_document.h"
#include "bench/bench_editor.h"
#include "engine/infra/clock.h"
#include "localbackend/local_backend.h"

namespace {

template <class T>
T await(QCoro::Task<T> &&task) {
  QEventLoop loop;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  auto wrapper = [&]() -> QCoro::Task<void> {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      value = true;
    } else {
      value = co_await std::move(task);
    }
    loop.quit();
  };
  auto running = wrapper();
  if (!value) loop.exec();
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

Json contentOf(int i) {
  const std::string text = "Notitie " + std::to_string(i) + " over de tuin, de rivier en het budget van dit jaar.";
  return {{"document", {{"type", "page"}, {"children", Json::array({{{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text}}})}}}}})}}}};
}

// Where a device finds its backend and as whom it is signed in.
struct ServerAccess {
  QUrl baseUrl;
  QString apiKey;
  QString user;
  Json session;
};

struct World {
  QTemporaryDir dir;
  LocalBackend backend;
  QString user;
  World() {
    backend.listen();
    user = backend.createUser(QStringLiteral("bench@example.nl"), QStringLiteral("bench-secret-1"));
  }
  ServerAccess access() { return {backend.baseUrl(), backend.apiKey(), user, backend.signInAs(user)}; }
};

World &world() {
  static World w;
  return w;
}

// One device of the user: its own client, context, database and engine, on the system clock.
struct Device {
  InMemoryKeyValueStore store;
  AppContext context;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<LocalDb> db;
  std::unique_ptr<LocalDao> dao;
  std::unique_ptr<SyncEngine> engine;

  explicit Device(const QString &path) : Device(path, world().access(), world().dir.path()) {}
  Device(const QString &path, const ServerAccess &server, const QString &attachmentDir) {
    BackendConfig config;
    config.baseUrl = server.baseUrl;
    config.apiKey = server.apiKey;
    client = std::make_unique<BackendClient>(config, Clock::system(), store);
    store.setValue(QString::fromLatin1(AuthClient::sessionKey), QString::fromStdString(server.session.dump()));
    client->auth().restoreSession();
    db = std::make_unique<LocalDb>(path);
    dao = std::make_unique<LocalDao>(*db);
    engine = std::make_unique<SyncEngine>(*dao, *client, context, AttachmentCache(attachmentDir), server.user, [] {});
  }
  ~Device() {
    engine->dispose();
    await(engine->whenIdle());
    engine.reset();
    await(db->close());
  }
};

void BM_FirstFill(benchmark::State &state) {
  World &w = world();
  static bool filled = false;
  if (!filled) {
    for (int start = 0; start < 10'000; start += 1000) {
      Json rows = Json::array();
      for (int i = start; i < start + 1000; ++i)
        rows.push_back(Json{{"title", "Notitie " + std::to_string(i)}, {"content", contentOf(i)}});
      w.backend.insertAs(w.user, QStringLiteral("notes"), rows);
    }
    filled = true;
  }
  int round = 0;
  int64_t reports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto device = std::make_unique<Device>(w.dir.filePath(QStringLiteral("fill-%1.sqlite").arg(round++)));
    int64_t seen = 0;
    QObject::connect(&device->engine->voortgang, &SyncVoortgangNotifier::changed, [&](const SyncVoortgang &v) {
      if (v.fase() == SyncFase::ophalen && v.totaal()) ++seen;
    });
    state.ResumeTiming();
    await(device->engine->syncNow());
    state.PauseTiming();
    reports += seen;
    device.reset();
    state.ResumeTiming();
  }
  state.counters["progress_reports"] = benchmark::Counter(double(reports), benchmark::Counter::kAvgIterations);
}

void BM_SaveToPushed(benchmark::State &state) {
  World &w = world();
  Device device(w.dir.filePath(QStringLiteral("save.sqlite")));
  const QString id = await(device.dao->createNote(QStringLiteral("Bench"))).id;
  await(device.engine->syncNow());
  int round = 0;
  for (auto _ : state) {
    const QString title = QStringLiteral("Versie %1").arg(++round);
    await(device.dao->updateNote(id, contentOf(round), QString(), title));
    device.engine->schedule();
    // Until the save is pushed: the debounced cycle has run and left the row clean.
    QEventLoop loop;
    QObject::connect(&device.engine->voortgang, &SyncVoortgangNotifier::changed, &loop, [&](const SyncVoortgang &v) {
      if (v.isIdle()) loop.quit();
    });
    loop.exec();
  }
  const auto rows = w.backend.requestAs(w.user, "GET", QStringLiteral("notes?select=title&id=eq.") + id).second;
  if (rows.empty() || rows[0]["title"] != ("Versie " + std::to_string(round))) state.SkipWithError("save did not reach the backend");
}

// The loopback backend on a thread of its own, as the hosted backend is another machine: its own
// work on a large body is then not counted as the app's.
class BackendThread : public QThread {
 public:
  BackendThread() {
    start();
    _ready.acquire();
  }
  ~BackendThread() override {
    quit();
    wait();
  }
  ServerAccess access;

 protected:
  void run() override {
    LocalBackend backend;
    backend.listen();
    access.user = backend.createUser(QStringLiteral("hold@example.nl"), QStringLiteral("bench-secret-1"));
    access.session = backend.signInAs(access.user);
    access.baseUrl = backend.baseUrl();
    access.apiKey = backend.apiKey();
    _ready.release();
    exec();
  }

 private:
  QSemaphore _ready;
};

// This thread's own processor time so far, in milliseconds.
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// With MARLOWEN_HOLD_STACKS set, names what holds the interface thread: a watcher thread that
// finds the meter's 1 ms timer late, or one event handler still running, by more than a frame (or
// by the variable's value in milliseconds, when it is a number) takes the interface thread's stack
// (a signal to it, whose handler records backtrace()) every 4 ms while the hold lasts, and the
// stacks seen are printed with their counts when the benchmark ends. Symbols need the bench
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
  void handling(bool on) { _handlerSinceNs.store(on ? nowNs() : 0, std::memory_order_relaxed); }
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
    bool number = false;
    const int thresholdMs = qEnvironmentVariableIntValue("MARLOWEN_HOLD_STACKS", &number);
    if (number && thresholdMs > 0) _thresholdNs = int64_t(thresholdMs) * 1'000'000;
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
      const bool lateTick = now - _lastTickNs.load(std::memory_order_relaxed) >= _thresholdNs;
      const bool longHandler = handlerSince != 0 && now - handlerSince >= _thresholdNs;
      if (!_armed.load() || !(lateTick || longHandler) || now - lastSample < 4'000'000) continue;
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
  pthread_t _target{};
  std::thread _watcher;
  std::atomic<int64_t> _lastTickNs{0}, _handlerSinceNs{0};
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

// The app object of the benchmark: every event it hands out passes the handler meter.
class MeteredApplication : public QCoreApplication {
 public:
  using QCoreApplication::QCoreApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    return HandlerMeter::instance().handle(receiver, event, [&] { return QCoreApplication::notify(receiver, event); });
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

double longestOf(const std::vector<double> &values) { return *std::max_element(values.begin(), values.end()); }

// The longest holds (late ticks and single events, wall and thread time) with their percentiles,
// the same of the idle baseline, and the ratios of the longest to a frame and to the idle loop's.
void reportHolds(benchmark::State &state, const Holds &rounds, const Holds &idle) {
  bench::reportPercentiles(state, rounds.wall, "hold_");
  bench::reportPercentiles(state, rounds.cpu, "hold_cpu_");
  bench::reportPercentiles(state, rounds.handler, "handler_");
  bench::reportPercentiles(state, rounds.handlerCpu, "handler_cpu_");
  bench::reportPercentiles(state, idle.wall, "idle_");
  bench::reportPercentiles(state, idle.cpu, "idle_cpu_");
  bench::reportPercentiles(state, idle.handler, "idle_handler_");
  bench::reportPercentiles(state, idle.handlerCpu, "idle_handler_cpu_");
  state.counters["hold_max_over_frame"] = longestOf(rounds.wall) / 16.0;
  state.counters["hold_max_over_idle_max"] = longestOf(rounds.wall) / longestOf(idle.wall);
  state.counters["hold_cpu_max_over_idle_cpu_max"] = longestOf(rounds.cpu) / longestOf(idle.cpu);
  state.counters["handler_max_over_frame"] = longestOf(rounds.handler) / 16.0;
  state.counters["handler_cpu_max_over_frame"] = longestOf(rounds.handlerCpu) / 16.0;
  state.counters["handler_cpu_max_over_idle_handler_cpu_max"] = longestOf(rounds.handlerCpu) / longestOf(idle.handlerCpu);
  fprintf(stderr, "%lld blocks: longest event handled %s; most thread time %s\n",
          static_cast<long long>(state.range(0)), qPrintable(rounds.longestHandler), qPrintable(rounds.mostCpuHandler));
}

// A note of `blocks` blocks, saved through the app's local-first repository a pause after a
// change as an open note's session saves it, and pushed by the sync engine 1.5 s later, as in the
// app: the longest hold of the interface thread from the save until the push has left the row
// clean (a late tick, and the longest single event handled), the save's time (until the store has
// written it) and the push's (the cycle, from its start to idle).
// Goal: no hold over a frame, 16 ms; no single event over 8 ms of thread time. Baseline in the
// same run: the meter over an idle loop for as long as each round took, after it.
void BM_SaveAndSyncHold(benchmark::State &state) {
  const int blocks = int(state.range(0));
  BackendThread server;
  QTemporaryDir dir;
  Device device(dir.filePath(QStringLiteral("hold.sqlite")), server.access, dir.path());
  SyncEngine *engine = device.engine.get();
  BackendClient *client = device.client.get();
  LocalNotesRepository repo(
      *device.dao, [engine](std::optional<int> delayMs) { engine->schedule(delayMs.value_or(SyncEngine::defaultDelayMs)); },
      std::make_shared<NotesRepository>(*client, device.context.verbinding, noteStoreContentFunctions()),
      AttachmentCache(dir.path()), [client]() -> std::optional<QString> {
        if (std::optional<AuthUser> user = client->auth().currentUser()) return user->id;
        return std::nullopt;
      });
  const QString id = await(device.dao->createNote(QStringLiteral("Bench"))).id;
  const Json base = bench::fixtureNote(blocks).toJson();
  const QString searchText = searchTextOf(base);
  // The first push inserts the note; what is measured is a later save of one changed block.
  await(repo.updateNote(id, base, std::nullopt, searchText, QStringLiteral("Versie 0")));
  await(engine->syncNow());

  std::vector<double> saves, pushes;
  Holds holds, idle;
  HoldMeter meter;
  int round = 0;
  // What the session keeps of its last save, let go on a worker when the next one starts.
  std::shared_ptr<const Json> kept;
  for (auto _ : state) {
    ++round;
    // As an open note's session hands its save over: the changed content and its stored text are
    // made on the save's worker (a tree made on this thread and freed on a worker would also have
    // the two fight over this thread's allocator, which the app does not do).
    NoteContentSave change{nullptr, std::nullopt, searchText};
    std::thread([&] {
      Json content = base;
      content["document"]["children"][blocks / 2]["data"]["delta"] =
          Json::array({{{"insert", "Wijziging " + std::to_string(round)}}});
      change.text = jsonText(content);
      change.content = std::make_shared<const Json>(std::move(content));
    }).join();
    QEventLoop loop;
    QElapsedTimer clock;
    double saved = 0, cycleStart = -1, pushed = 0;
    QObject::connect(&engine->voortgang, &SyncVoortgangNotifier::changed, &loop, [&](const SyncVoortgang &v) {
      if (saved == 0) return;
      if (!v.isIdle() && cycleStart < 0) cycleStart = double(clock.nsecsElapsed()) / 1e6;
      if (v.isIdle() && cycleStart >= 0) {
        pushed = double(clock.nsecsElapsed()) / 1e6 - cycleStart;
        loop.quit();
      }
    });
    auto save = [&]() -> QCoro::Task<> {
      releaseInBackground(std::exchange(kept, change.content));
      auto write = repo.saveNoteContent(id, std::move(change), std::nullopt);
      co_await std::move(write);
      saved = double(clock.nsecsElapsed()) / 1e6;
    };
    meter.measure(loop, clock, save);
    holds.add(meter);
    saves.push_back(saved);
    pushes.push_back(pushed);
    state.SetIterationTime(meter.wallMs() / 1000);
    meter.measureIdle(int(clock.elapsed()));
    idle.add(meter);
  }
  const Json rows = await(client->from(QStringLiteral("notes")).select(QStringLiteral("content")).eq(QStringLiteral("id"), id).rows());
  if (rows.empty() || rows[0]["content"]["document"]["children"][blocks / 2]["data"]["delta"][0]["insert"] !=
                          ("Wijziging " + std::to_string(round)))
    state.SkipWithError("save did not reach the backend");
  state.counters["blocks"] = blocks;
  bench::reportPercentiles(state, saves, "save_");
  bench::reportPercentiles(state, pushes, "push_");
  reportHolds(state, holds, idle);
  HoldStacks::instance().print();
}

// An open note's save through its session and the app's local-first repository, with no sync
// after it: from the flush (the pause after typing is over) until the store has written the row,
// and the longest hold of the interface thread meanwhile (the first save apart as well: its
// snapshot walks every block, later ones only what changed). Baselines in the same run: writing
// the same document's text with the codec alone, the least any save has to do, and the hold meter
// over an idle loop for as long as each save took (the longest of more ticks reads longer).
void BM_SessionSave(benchmark::State &state) {
  const int blocks = int(state.range(0));
  BackendThread server;
  QTemporaryDir dir;
  Device device(dir.filePath(QStringLiteral("session.sqlite")), server.access, dir.path());
  BackendClient *client = device.client.get();
  auto repo = std::make_shared<LocalNotesRepository>(
      *device.dao, [](std::optional<int>) {},
      std::make_shared<NotesRepository>(*client, device.context.verbinding, noteStoreContentFunctions()),
      AttachmentCache(dir.path()), [client]() -> std::optional<QString> {
        if (std::optional<AuthUser> user = client->auth().currentUser()) return user->id;
        return std::nullopt;
      });
  NoteMeta meta = await(device.dao->createNote(QStringLiteral("Bench")));
  // The document as the app opens the stored note: read from its stored text off the window's
  // thread (a note opened on its first screen gets this same document when it is read whole).
  const Json base = bench::fixtureNote(blocks).toJson();
  std::shared_ptr<Document> opened = documentFromStoredText(jsonText(base));
  if (!opened) {
    state.SkipWithError("the stored text was not read as a document");
    return;
  }
  Document &document = *opened;
  await(repo->updateNote(meta.id, base, std::nullopt, searchTextOf(base)));
  NoteSessionCallbacks callbacks;
  callbacks.plainText = [](const Json &map) { return searchTextOf(map); };
  NoteSession session(base, meta, repo, Clock::system(), callbacks);
  // As the editor page hands out its document: a snapshot now, written out by the save's worker.
  // The snapshot's own time on this thread is reported apart.
  std::vector<double> snapshots;
  session.controller().setReadContent(&document, [&document, &snapshots]() -> std::optional<EditorController::ContentSnapshot> {
    QElapsedTimer taking;
    taking.start();
    auto root = std::make_shared<const NodeSnapshot>(document.snapshot());
    snapshots.push_back(double(taking.nsecsElapsed()) / 1e6);
    return PageContentSnapshot{[root] { return Document::toJson(*root); },
                               [root] { return Document::toJsonText(*root); }};
  });
  const NodePtr changed = document.root()->childAtIndexOrNull(blocks / 2 + 1);

  std::vector<double> saves, codec;
  Holds holds, idle;
  HoldMeter meter;
  int round = 0;
  bool everySaveSaved = true;
  for (auto _ : state) {
    ++round;
    changed->updateAttributes(Json{{"delta", Json::array({{{"insert", "Wijziging " + std::to_string(round)}}})}});
    QElapsedTimer writing;
    writing.start();
    benchmark::DoNotOptimize(document.toJsonText());
    codec.push_back(double(writing.nsecsElapsed()) / 1e6);

    session.onEditorChanged();
    QEventLoop loop;
    QElapsedTimer clock;
    double saved = 0;
    auto save = [&]() -> QCoro::Task<> {
      auto flush = session.flushSave();
      co_await std::move(flush);
      saved = double(clock.nsecsElapsed()) / 1e6;
      loop.quit();
    };
    meter.measure(loop, clock, save);
    holds.add(meter);
    saves.push_back(saved);
    state.SetIterationTime(saved / 1000);
    // Read now: the idle loop below outlasts the time "saved" stays shown after a long save.
    everySaveSaved = everySaveSaved && session.status() == SaveStatus::saved;
    meter.measureIdle(int(saved));
    idle.add(meter);
  }
  const Json stored = await(repo->fetchNoteContent(meta.id));
  if (!everySaveSaved || stored != document.toJson()) state.SkipWithError("the save did not reach the store");
  state.counters["blocks"] = blocks;
  bench::reportPercentiles(state, saves, "save_");
  bench::reportPercentiles(state, codec, "codec_write_");
  bench::reportPercentiles(state, snapshots, "snapshot_");
  state.counters["snapshot_first_ms"] = snapshots.front();
  state.counters["hold_first_ms"] = holds.wall.front();
  state.counters["hold_cpu_first_ms"] = holds.cpu.front();
  state.counters["handler_first_ms"] = holds.handler.front();
  std::sort(saves.begin(), saves.end());
  std::sort(codec.begin(), codec.end());
  state.counters["save_over_codec_p50"] = saves[saves.size() / 2] / codec[codec.size() / 2];
  reportHolds(state, holds, idle);
}

}  // namespace

BENCHMARK(BM_SessionSave)->Arg(10'000)->Arg(100'000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAndSyncHold)->Arg(10'000)->Arg(100'000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFill)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToPushed)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // As the app runs: the hold after a save depends on it.
  tuneAllocatorForLargeNotes();
  MeteredApplication app(argc, argv);
  HoldStacks::instance();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
