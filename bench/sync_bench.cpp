// Sync speed against the loopback backend: the first fill of an empty store with 10,000 notes
// (with its progress reports), one local save until it is on the backend, debounce included, and
// how long the interface thread is held while a large open note is saved, synced and its echo
// heard over the realtime socket. Also an open
// note's save alone, from the session's snapshot of the document until the row is written.
#include <benchmark/benchmark.h>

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
#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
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
#include "app/platform/key_value_store.h"
#include "app/shell/app_context.h"
#include "app/page/note_document.h"
#include "bench/bench_editor.h"
#include "bench/event_holds.h"
#include "engine/infra/clock.h"
#include "localbackend/local_backend.h"

namespace {

using bench::HoldMeter;
using bench::Holds;
using bench::HoldStacks;
using bench::reportHolds;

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

// A note of `blocks` blocks open in the app's note session, subscribed to its realtime channel as
// in the app: one changed block saved through the app's local-first repository, pushed by the sync
// engine 1.5 s later, and the backend's echo of the whole row over the realtime socket handled by
// the session (it now knows the pushed version's time). Reported: the longest hold of the
// interface thread from the save until the echo is handled (a late tick, and the longest single
// event handled, wall and thread time), the save's time (until the store has written it) and the
// push's (the cycle, from its start to idle).
// Goal: no single event over a frame, 16 ms. Baseline in the same run: the meter over an idle loop
// for as long as each round took, after it.
void BM_SaveAndSyncHold(benchmark::State &state) {
  const int blocks = int(state.range(0));
  BackendThread server;
  QTemporaryDir dir;
  Device device(dir.filePath(QStringLiteral("hold.sqlite")), server.access, dir.path());
  SyncEngine *engine = device.engine.get();
  BackendClient *client = device.client.get();
  auto repo = std::make_shared<LocalNotesRepository>(
      *device.dao, [engine](std::optional<int> delayMs) { engine->schedule(delayMs.value_or(SyncEngine::defaultDelayMs)); },
      std::make_shared<NotesRepository>(*client, device.context.verbinding, noteStoreContentFunctions()),
      AttachmentCache(dir.path()), [client]() -> std::optional<QString> {
        if (std::optional<AuthUser> user = client->auth().currentUser()) return user->id;
        return std::nullopt;
      });
  NoteMeta meta = await(device.dao->createNote(QStringLiteral("Bench")));
  const Json base = bench::fixtureNote(blocks).toJson();
  // The first push inserts the note; what is measured is a later save of one changed block.
  await(repo->updateNote(meta.id, base, std::nullopt, searchTextOf(base), QStringLiteral("Versie 0")));
  await(engine->syncNow());
  if (const QList<NoteMeta> now = await(device.dao->notesByIds({meta.id})); !now.isEmpty()) meta = now.front();

  std::shared_ptr<Document> opened = documentFromStoredText(jsonText(base));
  if (!opened) {
    state.SkipWithError("the stored text was not read as a document");
    return;
  }
  Document &document = *opened;
  NoteSessionCallbacks callbacks;
  callbacks.plainText = [](const Json &map) { return searchTextOf(map); };
  NoteSession session(base, meta, repo, Clock::system(), callbacks, &client->realtime());
  session.controller().setReadContent(&document, [&document]() -> std::optional<EditorController::ContentSnapshot> {
    auto root = std::make_shared<const NodeSnapshot>(document.snapshot());
    return PageContentSnapshot{[root] { return Document::toJson(*root); },
                               [root] { return Document::toJsonText(*root); }};
  });
  session.subscribe();
  RealtimeChannel *channel = client->realtime().channel(QStringLiteral("note:") + meta.id);
  if (channel->state() != RealtimeChannel::State::joined) {
    QEventLoop joined;
    QObject::connect(channel, &RealtimeChannel::subscribed, &joined, &QEventLoop::quit);
    QTimer::singleShot(10'000, &joined, &QEventLoop::quit);
    joined.exec();
  }
  if (channel->state() != RealtimeChannel::State::joined) {
    state.SkipWithError("the note's realtime channel did not join");
    return;
  }
  const NodePtr changed = document.root()->childAtIndexOrNull(blocks / 2 + 1);
  // A lost connection loses the echo sent meanwhile.
  int connectionsLost = 0;
  QObject::connect(&client->realtime(), &RealtimeClient::connectionChanged, [&](bool connected) { connectionsLost += !connected; });

  std::vector<double> saves, pushes, echoes;
  Holds holds, idle;
  HoldMeter meter;
  int round = 0;
  bool everyEchoHandled = true;
  for (auto _ : state) {
    ++round;
    changed->updateAttributes(Json{{"delta", Json::array({{{"insert", "Wijziging " + std::to_string(round)}}})}});
    session.onEditorChanged();
    QEventLoop loop;
    QElapsedTimer clock;
    double saved = 0, cycleStart = -1, pushed = 0, echoed = 0;
    UtcTime savedAt;
    // The echo is handled when the session knows a version newer than its own save: the pushed one.
    auto echoHandled = [&] { return pushed > 0 && session.lastKnownUpdate() > savedAt; };
    QObject::connect(&engine->voortgang, &SyncVoortgangNotifier::changed, &loop, [&](const SyncVoortgang &v) {
      if (saved == 0) return;
      if (!v.isIdle() && cycleStart < 0) cycleStart = double(clock.nsecsElapsed()) / 1e6;
      if (v.isIdle() && cycleStart >= 0 && pushed == 0) pushed = double(clock.nsecsElapsed()) / 1e6 - cycleStart;
    });
    // Looked at on every turn of the loop (the meter's ticks keep it turning).
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
      if (!echoHandled()) return;
      echoed = double(clock.nsecsElapsed()) / 1e6;
      loop.quit();
    });
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    auto save = [&]() -> QCoro::Task<> {
      watch.start();
      auto flush = session.flushSave();
      co_await std::move(flush);
      savedAt = session.lastKnownUpdate();
      saved = double(clock.nsecsElapsed()) / 1e6;
    };
    meter.measure(loop, clock, save);
    watch.stop();
    everyEchoHandled = everyEchoHandled && echoed > 0;
    if (echoed == 0)
      fprintf(stderr, "round %d: no echo handled within a minute (saved after %.0f ms, pushed in %.0f ms)\n", round, saved, pushed);
    holds.add(meter);
    saves.push_back(saved);
    pushes.push_back(pushed);
    echoes.push_back(echoed);
    state.SetIterationTime(meter.wallMs() / 1000);
    meter.measureIdle(int(clock.elapsed()));
    idle.add(meter);
  }
  const Json rows = await(client->from(QStringLiteral("notes")).select(QStringLiteral("content")).eq(QStringLiteral("id"), meta.id).rows());
  if (rows.empty() || rows[0]["content"] != document.toJson())
    state.SkipWithError("save did not reach the backend");
  else if (!everyEchoHandled)
    state.SkipWithError("the session did not hear the echo of every save");
  state.counters["blocks"] = blocks;
  state.counters["realtime_connections_lost"] = connectionsLost;
  bench::reportPercentiles(state, saves, "save_");
  bench::reportPercentiles(state, pushes, "push_");
  bench::reportPercentiles(state, echoes, "echo_handled_");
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
  bench::MeteredApplication<QCoreApplication> app(argc, argv);
  HoldStacks::instance();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
