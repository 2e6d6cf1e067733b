#pragma once
// Two (or more) simulated devices against one in-process local backend: each device has its own
// backend client, application context, local database file and sync engine; all share one fake
// clock, which the server uses too, so that time only moves when a test says so.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "app/shell/app_context.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/local/attachment_files.h"
#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/sync_engine.h"
#include "app/platform/key_value_store.h"
#include "localbackend/local_backend.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

// A device's own idea of the time: `skewMs` off the shared fake clock, whose timers it uses.
class SkewedClock final : public Clock {
 public:
  SkewedClock(FakeClock &base, int64_t skewMs) : _base(base), _skewMs(skewMs) {}
  UtcTime now() const override {
    if (letGo) ADD_FAILURE() << "the time was read from a clock its owner had let go";
    return _base.now().addMillis(_skewMs);
  }
  int64_t monotonicMs() const override { return _base.monotonicMs(); }
  std::unique_ptr<ClockTimer> createTimer(QObject *parent = nullptr) override { return _base.createTimer(parent); }

  // Set where the owner would delete the clock: any later read of the time is a fault.
  bool letGo = false;

 private:
  FakeClock &_base;
  int64_t _skewMs;
};

// Runs `task` to its end while the test goes on; `done` turns true then, whatever the outcome.
inline QCoro::Task<> runUntilDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
  try {
    co_await std::move(task);
  } catch (...) {
  }
  *done = true;
}

struct BackgroundTask {
  explicit BackgroundTask(QCoro::Task<> task) : runner(runUntilDone(std::move(task), done)) {}
  bool isDone() const { return *done; }
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  QCoro::Task<> runner;
};

struct Device {
  Device(LocalBackend &backend, FakeClock &clock, const QString &dir, const QString &name, const QString &userId,
         int64_t skewMs = 0)
      : backend(backend),
        clock(clock),
        deviceClock(clock, skewMs),
        clientClock(clock, skewMs),
        userId(userId),
        dbPath(dir + QStringLiteral("/") + name + QStringLiteral(".sqlite")) {
    BackendConfig config;
    config.baseUrl = backend.baseUrl();
    config.apiKey = backend.apiKey();
    client = std::make_unique<BackendClient>(config, clientClock, store);
    cacheDir = dir + QStringLiteral("/") + name + QStringLiteral("-support");
    open();
    signIn(userId);
  }
  ~Device() { shutDown(); }

  // A new process on the same files: database, engine (and the client's session) start afresh.
  void open() {
    db = std::make_unique<LocalDb>(dbPath);
    dao = std::make_unique<LocalDao>(*db, deviceClock);
    engine = std::make_unique<SyncEngine>(*dao, *client, context, AttachmentCache(cacheDir), userId, [this] { ++changes; });
  }
  void shutDown() {
    if (engine) {
      engine->dispose();
      await(engine->whenIdle());
      engine.reset();
    }
    if (db) {
      await(db->close());
      db.reset();
    }
    dao.reset();
  }

  void signIn(const QString &id) {
    const Json session = backend.signInAs(id);
    store.setValue(QString::fromLatin1(AuthClient::sessionKey), QString::fromStdString(session.dump()));
    client->auth().restoreSession();
  }

  void sync() { await(engine->syncNow()); }

  // What deleting for good does: the backend's row first, then (after that succeeded) the local one.
  QCoro::Task<> deleteNoteForever(QString id) {
    auto server = client->from(QStringLiteral("notes")).remove().eq(QStringLiteral("id"), id).execute();
    co_await std::move(server);
    auto local = dao->purgeNoteLocal(id);
    co_await std::move(local);
  }
  QCoro::Task<> deleteFolderForever(QString id) {
    auto server = client->from(QStringLiteral("folders")).remove().eq(QStringLiteral("id"), id).execute();
    co_await std::move(server);
    auto local = dao->purgeFolderLocal(id);
    co_await std::move(local);
  }

  // Rows of a query on this device's database as "a|b" lines, through the database worker.
  QStringList rows(const QString &sql) {
    auto task = db->run<QStringList>([sql](SqliteConnection &conn) {
      SqliteStatement st = conn.prepare(sql);
      QStringList out;
      while (st.step()) {
        QStringList cols;
        for (int i = 0; i < st.columnCount(); ++i) cols << (st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
        out << cols.join(QLatin1Char('|'));
      }
      return out;
    });
    return await(std::move(task));
  }
  QString one(const QString &sql) {
    const QStringList r = rows(sql);
    return r.isEmpty() ? QString() : r.front();
  }

  LocalBackend &backend;
  FakeClock &clock;
  SkewedClock deviceClock;
  SkewedClock clientClock;  // the client's own, the same time: it goes with the client
  QString userId;
  QString dbPath;
  QString cacheDir;
  InMemoryKeyValueStore store;
  AppContext context;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<LocalDb> db;
  std::unique_ptr<LocalDao> dao;
  std::unique_ptr<SyncEngine> engine;
  int changes = 0;
};

class SyncTest : public ::testing::Test {
 protected:
  SyncTest() {
    LocalBackendOptions options;
    options.clock = &clock;
    backend = std::make_unique<LocalBackend>(options);
    if (!backend->listen()) throw std::runtime_error("local backend did not start");
    ann = backend->createUser(QStringLiteral("ann@example.nl"), QStringLiteral("secret-ann-1"));
    bob = backend->createUser(QStringLiteral("bob@example.nl"), QStringLiteral("secret-bob-1"));
  }

  std::unique_ptr<Device> device(const QString &name, const QString &user, int64_t skewMs = 0) {
    return std::make_unique<Device>(*backend, clock, dir.path(), name, user, skewMs);
  }

  // Two devices of Ann's (named `name` and "a-"/"b-") that both hold her note "Plan" as the server
  // has it; the clock is a second on.
  struct TwoDevicesOnANote {
    std::unique_ptr<Device> a, b;
    NoteMeta note;
  };
  TwoDevicesOnANote twoDevicesOnANote(const QString &name) {
    TwoDevicesOnANote made{device(QStringLiteral("a-") + name, ann), device(QStringLiteral("b-") + name, ann), {}};
    made.note = await(made.a->dao->createNote(QStringLiteral("Plan")));
    made.a->sync();
    made.b->sync();
    clock.advance(1000);
    return made;
  }

  // Rows the backend holds for `user`, through the data API as that user.
  Json serverRows(const QString &user, const QString &pathAndQuery) {
    return backend->requestAs(user, "GET", pathAndQuery).second;
  }

  // Waits (on the event loop, not on time) until `done` holds.
  static void waitUntil(const std::function<bool()> &done) {
    if (!QTest::qWaitFor(done, 30000)) throw std::runtime_error("condition never held");
  }

  FakeClock clock;
  QTemporaryDir dir;
  std::unique_ptr<LocalBackend> backend;
  QString ann, bob;
};
