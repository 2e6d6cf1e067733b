/*
 * Follows the local store through its life: which database file is opened, when store and engine
 * are shared or replaced, how engine reports reach the context, and how exit and cache clearing
 * take it down. Each test builds its own FactoryWorld, with a temporary directory and a fake
 * clock, so time moves only when a test advances it. Database work still needs the real event
 * loop, which is why tests await results or poll for them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/shell/app_context.h"
#include "app/backend/backend_client.h"
#include "app/data/local/local_db.h"
#include "app/data/local_notes_repository.h"
#include "app/data/repository_factory.h"
#include "app/data/sync_engine.h"
#include "app/platform/environment.h"
#include "app/platform/file_locks.h"
#include "app/platform/key_value_store.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/fake_clock.h"

namespace {

// Nobody is signed in and nothing listens at the backend's address: engines never get to run a
// cycle, so each test sees only what the factory itself does.
struct FactoryWorld {
  // Members are destroyed in reverse order, so this directory goes last, after the objects that
  // may hold files open in it.
  QTemporaryDir dir;
  FakeClock clock;
  InMemoryKeyValueStore store;
  std::unique_ptr<BackendClient> client;
  AppContext context;
  std::unique_ptr<RepositoryFactory> factory;

  explicit FactoryWorld(std::optional<QString> profileVariable = std::nullopt) {
    BackendConfig config;
    config.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
    client = std::make_unique<BackendClient>(config, clock, store);
    MapEnvironment env;
    if (profileVariable) env = MapEnvironment({{QStringLiteral("MARLOWEN_PROFILE"), *profileVariable}});
    SystemFileLocks locks;
    // Must precede the use of the factory, which shares this context: a variable of "2" shows up
    // as "p2" in the database name.
    context.instanceProfile.initInstanceProfile(env, locks, dir.filePath(QStringLiteral("support")), store);
    factory = std::make_unique<RepositoryFactory>(
        context, *client,
        RepositoryFactory::Directories{dir.filePath(QStringLiteral("documents")), dir.filePath(QStringLiteral("support"))});
  }
  ~FactoryWorld() {
    // The store is closed first and awaited, so that no database work is pending when the factory
    // goes.
    await(factory->closeLocalStoreForExit());
    factory.reset();
    // Retired engines are deleted on the event loop; that must happen while their clock lives.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  QString documents(const QString &name) const { return dir.filePath(QStringLiteral("documents/")) + name; }
};

// Drives a task while the fake clock moves; answers whether it finished.
struct Running {
  bool done = false;
  // The coroutine reads this and work through the closure, not from its own frame, so the closure
  // has to be kept for as long as the task may resume. It is declared before task because task's
  // initialiser calls it. As this is captured, a Running must stay where it was built.
  std::function<QCoro::Task<>()> body;
  QCoro::Task<> task;
  explicit Running(std::function<QCoro::Task<>()> work)
      : body([this, work = std::move(work)]() -> QCoro::Task<> {
          auto t = work();
          co_await std::move(t);
          done = true;
        }),
        task(body()) {}
};

}  // namespace

TEST(RepositoryFactory, DatabaseFilesAreNamedAfterProfileAndUser) {
  struct Case {
    std::optional<QString> profile;
    std::optional<QString> user;
    const char *file;
  };
  // A profile adds "p2-" before the user, a missing user becomes "anon", and a slash is
  // percent-encoded to keep the name a single path component.
  const Case cases[] = {
      {std::nullopt, QStringLiteral("u1"), "velantro-u1.sqlite"},
      {std::nullopt, std::nullopt, "velantro-anon.sqlite"},
      {QStringLiteral("2"), QStringLiteral("u1"), "velantro-p2-u1.sqlite"},
      // An identifier can never name another directory.
      {std::nullopt, QStringLiteral("../x/y"), "velantro-..%2Fx%2Fy.sqlite"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    FactoryWorld w(c.profile);
    std::unique_ptr<LocalNotesRepository> repo = w.factory->buildNotesRepo(c.user);
    await(repo->createNote(std::nullopt, QStringLiteral("n")));
    EXPECT_EQ(w.factory->database()->path(), w.documents(QString::fromUtf8(c.file)));
    EXPECT_TRUE(QFile::exists(w.documents(QString::fromUtf8(c.file))));
  }
}

TEST(RepositoryFactory, SameUserSharesOneStoreAndEngineAndAnotherUserGetsItsOwn) {
  FactoryWorld w;
  auto first = w.factory->buildNotesRepo(QStringLiteral("ann"));
  LocalDb *annDb = w.factory->database();
  // A QPointer turns null once the engine is deleted, so the test can tell a disposed engine from
  // a deleted one.
  QPointer<SyncEngine> annEngine = w.factory->engine();
  const int timersAfterFirst = w.clock.activeTimers();  // first sync and heartbeat
  auto second = w.factory->buildNotesRepo(QStringLiteral("ann"));
  EXPECT_EQ(w.factory->database(), annDb);
  EXPECT_EQ(w.factory->engine(), annEngine.data());
  // An unchanged timer count shows that the second repository did not start another sync or
  // heartbeat.
  EXPECT_EQ(w.clock.activeTimers(), timersAfterFirst);
  EXPECT_EQ(annEngine->userId(), QStringLiteral("ann"));

  // Ann's unsynced note stays in her own file when Bob signs in.
  const NoteMeta unsynced = await(first->createNote(std::nullopt, QStringLiteral("Niet gesynct")));
  auto bob = w.factory->buildNotesRepo(QStringLiteral("bob"));
  // Switching user disposes the old engine but leaves its deletion to the event loop; the next
  // check dereferences it, hence the assertion.
  ASSERT_TRUE(annEngine);
  EXPECT_TRUE(annEngine->isDisposed());
  EXPECT_NE(w.factory->engine(), annEngine.data());
  EXPECT_EQ(w.factory->engine()->userId(), QStringLiteral("bob"));
  EXPECT_TRUE(w.context.syncVoortgang.value().isIdle());
  EXPECT_TRUE(await(bob->fetchNotes(std::nullopt)).isEmpty());
  EXPECT_EQ(w.factory->database()->path(), w.documents(QStringLiteral("velantro-bob.sqlite")));

  // Ann's repositories are released before her file is opened a second time, outside the factory,
  // to prove the note is really stored there.
  first.reset();
  second.reset();
  LocalDb reopened(w.documents(QStringLiteral("velantro-ann.sqlite")));
  FakeClock clock;
  LocalDao dao(reopened, clock);
  EXPECT_TRUE(await(dao.noteExists(unsynced.id)));
  await(reopened.close());
}

TEST(RepositoryFactory, EngineReportsAreMirroredAndEachEntryDeliveredOnce) {
  FactoryWorld w;
  auto repo = w.factory->buildNotesRepo(QStringLiteral("ann"));
  SyncEngine *engine = w.factory->engine();
  // An earlier entry is put in first to show that conflicts are appended, not replaced. The
  // engine's own list is emptied on delivery, so "Plan" cannot arrive twice.
  w.context.syncConflicten.setValue({QStringLiteral("Oud")});
  engine->conflicten.setValue({QStringLiteral("Plan")});
  EXPECT_EQ(w.context.syncConflicten.value(), (QStringList{QStringLiteral("Oud"), QStringLiteral("Plan")}));
  EXPECT_TRUE(engine->conflicten.value().isEmpty());
  engine->mapConflicten.setValue({QStringLiteral("Werk")});
  engine->geweigerdeBijlagen.setValue({QStringLiteral("groot.pdf")});
  EXPECT_EQ(w.context.syncMapConflicten.value(), QStringList{QStringLiteral("Werk")});
  EXPECT_EQ(w.context.geweigerdeBijlagen.value(), QStringList{QStringLiteral("groot.pdf")});

  const SyncVoortgang report = SyncVoortgang::report(SyncFase::ophalen, 5, 10);
  engine->voortgang.setValue(report);
  EXPECT_EQ(w.context.syncVoortgang.value(), report);

  // A retired engine reaches nobody.
  auto other = w.factory->buildNotesRepo(QStringLiteral("bob"));
  engine->conflicten.setValue({QStringLiteral("Laat")});
  // Still "Oud" and "Plan"; a third entry would mean the old engine was still connected.
  EXPECT_EQ(w.context.syncConflicten.value().size(), 2);
}

TEST(RepositoryFactory, ExitHooksRunInOrderEachForAtMostThreeSeconds) {
  FactoryWorld w;
  auto repo = w.factory->buildNotesRepo(QStringLiteral("ann"));
  QStringList ran;
  // Sleeps on the fake clock for longer than a hook is given, so the exit has to move on without
  // it.
  w.context.beforeExit.append([&]() -> QCoro::Task<> {
    co_await w.clock.sleep(10'000);
    ran << QStringLiteral("slow finished");
  });
  w.context.beforeExit.append([&]() -> QCoro::Task<> {
    ran << QStringLiteral("failing");
    // The failure must not keep the next hook from running. The co_return after it makes this
    // lambda a coroutine, so the exception travels through the task instead of leaving the call
    // itself.
    throw std::runtime_error("hook failed");
    co_return;
  });
  w.context.beforeExit.append([&]() -> QCoro::Task<> {
    ran << QStringLiteral("last");
    co_return;
  });

  // A QCoro task starts at once, so the first hook is already asleep before the clock moves.
  Running exit([&] { return w.factory->closeLocalStoreForExit(); });
  w.clock.advance(2999);
  // At 2999 ms the exit is still waiting for the slow hook and the later ones have not begun; one
  // more millisecond reaches the limit of 3000.
  EXPECT_FALSE(exit.done);
  EXPECT_TRUE(ran.isEmpty());
  w.clock.advance(1);
  // The rest of the exit runs on the event loop in real time; 30 seconds is merely an upper bound.
  ASSERT_TRUE(QTest::qWaitFor([&] { return exit.done; }, 30000));
  EXPECT_EQ(ran, (QStringList{QStringLiteral("failing"), QStringLiteral("last")}));
  EXPECT_EQ(w.factory->database(), nullptr);
  EXPECT_EQ(w.factory->engine(), nullptr);
  // The slow hook was left behind, not cancelled.
  w.clock.advance(7000);
  // 2999 + 1 + 7000 adds up to the hook's sleep of 10,000 ms, so it wakes and finishes after the
  // exit is done.
  EXPECT_EQ(ran.last(), QStringLiteral("slow finished"));
  // The destructor of w closes the store once more, at a point where ran no longer exists, so
  // hooks that refer to ran must be gone by then.
  w.context.beforeExit.clear();
}

TEST(RepositoryFactory, ClearingTheCacheAfterAccountDeletionRemovesTheStoreFromDisk) {
  FactoryWorld w;
  // Without an open store only the revision moves.
  await(w.factory->clearLocalCache());
  EXPECT_EQ(w.context.syncRevision.value(), 1);

  auto repo = w.factory->buildNotesRepo(QStringLiteral("ann"));
  await(repo->createNote(std::nullopt, QStringLiteral("Geheim")));
  // Attachment copies sit in a folder per user outside the database, so a file is planted there to
  // see that clearing reaches it too.
  const QString cacheDir = w.dir.filePath(QStringLiteral("support/bijlagen/ann"));
  QDir().mkpath(cacheDir);
  QFile copy(cacheDir + QStringLiteral("/a.png"));
  copy.open(QIODevice::WriteOnly);
  copy.write("x");
  copy.close();
  // The repository is let go before the store beneath it is removed.
  repo.reset();

  await(w.factory->clearLocalCache());
  EXPECT_EQ(w.context.syncRevision.value(), 2);
  EXPECT_FALSE(QFile::exists(w.documents(QStringLiteral("velantro-ann.sqlite"))));
  EXPECT_FALSE(QDir(cacheDir).exists());
  EXPECT_EQ(w.factory->database(), nullptr);

  // Asking again opens a fresh, empty store.
  auto again = w.factory->buildNotesRepo(QStringLiteral("ann"));
  // The earlier note must not return, even though the same user and thus the same file name are
  // used.
  EXPECT_TRUE(await(again->fetchNotes(std::nullopt)).isEmpty());
}
