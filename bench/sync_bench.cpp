// Sync speed against the loopback backend: the first fill of an empty store with 10,000 notes
// (with its progress reports), and one local save until it is on the backend, debounce included.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include "app/shell/app_context.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/local/attachment_files.h"
#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/sync_engine.h"
#include "app/platform/key_value_store.h"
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

struct World {
  QTemporaryDir dir;
  LocalBackend backend;
  QString user;
  World() {
    backend.listen();
    user = backend.createUser(QStringLiteral("bench@example.nl"), QStringLiteral("bench-secret-1"));
  }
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

  explicit Device(const QString &path) {
    World &w = world();
    BackendConfig config;
    config.baseUrl = w.backend.baseUrl();
    config.apiKey = w.backend.apiKey();
    client = std::make_unique<BackendClient>(config, Clock::system(), store);
    store.setValue(QString::fromLatin1(AuthClient::sessionKey), QString::fromStdString(w.backend.signInAs(w.user).dump()));
    client->auth().restoreSession();
    db = std::make_unique<LocalDb>(path);
    dao = std::make_unique<LocalDao>(*db);
    engine = std::make_unique<SyncEngine>(*dao, *client, context, AttachmentCache(w.dir.path()), w.user, [] {});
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

}  // namespace

BENCHMARK(BM_FirstFill)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToPushed)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
