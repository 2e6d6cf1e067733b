#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <QThread>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <memory>

#include "app/backend/realtime_channel.h"
#include "app/data/apply_remote_document.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_session.h"
#include "app/note_session/note_tear_down.h"
#include "tests/support/await_task.h"
#include "tests/app/shell/fake_notes_repo.h"
#include "tests/app/note_session/note_session_world.h"
#include "tests/app/shell/app_world.h"
#include "tests/support/fake_clock.h"

namespace note_session_test {

using namespace note_session_world;

struct SessionCase {
  const char *name;
  std::function<void(SessionWorld &)> run;
};

TEST(NoteSession, EdgeCases) {
  const std::vector<SessionCase> cases = {
      {"a change equal to the saved content leaves state and timers alone",
       [](SessionWorld &w) {
         w.session->onEditorChanged(doc("start"));
         EXPECT_EQ(w.session->status(), SaveStatus::idle);
         EXPECT_EQ(w.clock.activeTimers(), 0);
         w.session->onEditorChanged(doc("one"));
         w.session->onEditorChanged(doc("one"));
         EXPECT_EQ(w.session->status(), SaveStatus::saving);
         EXPECT_EQ(w.clock.activeTimers(), 1);
       }},
      {"ten changes a second apart give one save 1500 ms after the last",
       [](SessionWorld &w) {
         for (int i = 0; i < 10; ++i) {
           w.session->onEditorChanged(doc(std::to_string(i).c_str()));
           w.clock.advance(1000);
         }
         EXPECT_TRUE(w.repo->saves.isEmpty());
         w.clock.advance(499);
         EXPECT_TRUE(w.repo->saves.isEmpty());
         w.clock.advance(1);
         ASSERT_EQ(w.repo->saves.size(), 1);
         EXPECT_EQ(w.repo->saves[0].content, doc("9"));
         EXPECT_EQ(w.session->status(), SaveStatus::saved);
       }},
      {"the echo of the session's own save only advances the known update time",
       [](SessionWorld &w) {
         w.attachEditor();
         w.session->onEditorChanged(doc("mine"));
         w.clock.advance(1500);
         w.remote(w.row(doc("mine"), w.later(9000)));
         EXPECT_TRUE(w.applied.isEmpty());
         EXPECT_EQ(w.session->lastKnownUpdate(), kOpened.addMillis(9000));
       }},
      {"a remote version while a change is pending waits, then the save reports one conflict",
       [](SessionWorld &w) {
         w.attachEditor();
         w.session->onEditorChanged(doc("local"));
         w.remote(w.row(doc("other device"), w.later(100)));
         EXPECT_TRUE(w.applied.isEmpty());
         EXPECT_EQ(w.session->deferredRemoteAt(), kOpened.addMillis(100));
         w.clock.advance(1500);
         EXPECT_EQ(w.conflicts, 1);
         EXPECT_FALSE(w.session->deferredRemoteAt().has_value());
         // What the notice says happened: the other version is kept, this one saved over it.
         ASSERT_EQ(w.repo->snapshots.size(), 1);
         EXPECT_EQ(w.repo->snapshots[0].first, doc("other device"));
         ASSERT_EQ(w.repo->saves.size(), 1);
         EXPECT_EQ(w.repo->saves[0].over, kOpened.addMillis(100));
       }},
      {"an update that is not newer touches nothing but still renames",
       [](SessionWorld &w) {
         w.attachEditor();
         Json row = w.row(doc("old"), kOpened.toIsoMicros());
         row["title"] = "Renamed";
         w.remote(row);
         EXPECT_TRUE(w.applied.isEmpty());
         EXPECT_EQ(w.session->meta().title, QStringLiteral("Renamed"));
       }},
      {"a newer remote version goes into the attached editor",
       [](SessionWorld &w) {
         w.attachEditor();
         w.remote(w.row(doc("remote"), w.later(5)));
         ASSERT_EQ(w.applied.size(), 1);
         EXPECT_EQ(w.applied[0], doc("remote"));
         EXPECT_EQ(w.session->content(), doc("remote"));
       }},
      {"a time without a zone is read as UTC; one with a zone as written",
       [](SessionWorld &) {
         EXPECT_EQ(NoteSession::parseServerTs(Json("2024-05-01T10:20:30.123456")),
                   UtcTime::parseIso(QStringLiteral("2024-05-01T10:20:30.123456Z")));
         EXPECT_EQ(NoteSession::parseServerTs(Json("2024-05-01T12:20:30+02:00")),
                   UtcTime::parseIso(QStringLiteral("2024-05-01T10:20:30Z")));
         EXPECT_FALSE(NoteSession::parseServerTs(Json("")).has_value());
         EXPECT_FALSE(NoteSession::parseServerTs(Json()).has_value());
       }},
      {"a deletion elsewhere calls onDeleted and nothing else",
       [](SessionWorld &w) {
         w.attachEditor();
         Json row = w.row(doc("gone"), w.later(10));
         row["deleted_at"] = w.later(10).toStdString();
         row["title"] = "Other";
         w.remote(row);
         EXPECT_EQ(w.deleted, 1);
         EXPECT_TRUE(w.applied.isEmpty());
         EXPECT_EQ(w.session->meta().title, QStringLiteral("Title"));
       }},
      {"a move into the vault elsewhere leaves like a deletion: no version kept, nothing saved over it",
       [](SessionWorld &w) {
         w.attachEditor();
         w.session->onEditorChanged(doc("local"));
         Json row = w.row(Json::object(), w.later(100));
         row["is_vault"] = true;
         row["title"] = "sealed";
         w.remote(row);
         EXPECT_EQ(w.deleted, 1);
         EXPECT_EQ(w.session->meta().title, QStringLiteral("Title"));
         w.clock.advance(1500);
         EXPECT_TRUE(w.repo->snapshots.isEmpty());
         for (const auto &save : w.repo->saves) EXPECT_FALSE(save.over.has_value());
       }},
      {"without an editor attaching within 16 ms the shell is asked to rebuild",
       [](SessionWorld &w) {
         bool done = false;
         // The lambda outlives its coroutine.
         auto body = [&]() -> QCoro::Task<> {
           co_await w.session->onRemoteUpdate(w.row(doc("remote"), w.later(10)));
           done = true;
         };
         auto task = body();
         // The version is told from an echo on a worker first.
         QThreadPool::globalInstance()->waitForDone();
         QCoreApplication::processEvents();
         EXPECT_EQ(w.rebuilds, 0);
         w.clock.advance(16);
         EXPECT_TRUE(done);
         EXPECT_EQ(w.rebuilds, 1);
       }},
      {"viewers: two presences give two names; an empty state keeps one viewer",
       [](SessionWorld &w) {
         PresenceEntry a{QStringLiteral("a"), {Json{{"name", "Ann"}}}};
         PresenceEntry b{QStringLiteral("b"), {Json{{"name", "Bob"}}}};
         w.session->updatePresence({a, b});
         EXPECT_EQ(w.session->viewerCount(), 2);
         EXPECT_EQ(w.session->viewerNames(), (QStringList{QStringLiteral("Ann"), QStringLiteral("Bob")}));
         w.session->updatePresence({});
         EXPECT_EQ(w.session->viewerCount(), 1);
       }},
      {"three failed saves show error; the fourth, 5 s later, succeeds; idle 5 s after",
       [](SessionWorld &w) {
         w.repo->failNextSaves = 3;
         w.session->onEditorChanged(doc("x"));
         w.clock.advance(1500);
         EXPECT_EQ(w.session->status(), SaveStatus::error);
         EXPECT_EQ(w.session->pendingContent(), doc("x"));
         w.clock.advance(5000);
         w.clock.advance(5000);
         EXPECT_EQ(w.repo->saves.size(), 3);
         EXPECT_EQ(w.session->status(), SaveStatus::error);
         w.clock.advance(5000);
         EXPECT_EQ(w.repo->saves.size(), 4);
         EXPECT_EQ(w.session->status(), SaveStatus::saved);
         w.clock.advance(5000);
         EXPECT_EQ(w.session->status(), SaveStatus::idle);
       }},
      {"the thirteenth save drops the oldest remembered save",
       [](SessionWorld &w) {
         for (int i = 0; i < 13; ++i) {
           w.session->onEditorChanged(doc(("v" + std::to_string(i)).c_str()));
           await(w.session->flushSave());
         }
         EXPECT_EQ(w.session->recentSaves().size(), 12);
         EXPECT_FALSE(w.session->recentSaves().contains(remote_document::_canonical(doc("v0"))));
         EXPECT_TRUE(w.session->recentSaves().contains(remote_document::_canonical(doc("v1"))));
       }},
      {"flushSave waits for a save started by the timer and then saves the newer change",
       [](SessionWorld &w) {
         w.repo->holdSaves = true;
         w.session->onEditorChanged(doc("first"));
         w.clock.advance(1500);
         ASSERT_EQ(w.repo->heldSaves(), 1);
         w.session->onEditorChanged(doc("second"));
         bool flushed = false;
         auto body = [&]() -> QCoro::Task<> {
           co_await w.session->flushSave();
           flushed = true;
         };
         auto task = body();
         EXPECT_FALSE(flushed);
         w.repo->releaseSave();
         EXPECT_TRUE(QTest::qWaitFor([&] { return w.repo->heldSaves() == 1; }, 1000));
         EXPECT_FALSE(flushed);
         w.repo->releaseSave();
         EXPECT_TRUE(QTest::qWaitFor([&] { return flushed; }, 1000));
         ASSERT_EQ(w.repo->saves.size(), 2);
         EXPECT_EQ(w.repo->saves[0].content, doc("first"));
         EXPECT_EQ(w.repo->saves[1].content, doc("second"));
       }},
      {"a save that fails after dispose is written by the tear-down writer, not put back",
       [](SessionWorld &w) {
         w.repo->holdSaves = true;
         w.repo->failNextSaves = 1;
         w.session->onEditorChanged(doc("late"));
         w.clock.advance(1500);
         w.session->dispose();
         EXPECT_FALSE(w.session->pendingContent().has_value());
         w.repo->holdSaves = false;
         w.repo->releaseSave();
         EXPECT_TRUE(QTest::qWaitFor([&] { return w.repo->saves.size() == 2; }, 1000));
         EXPECT_EQ(w.repo->saves[1].content, doc("late"));
         EXPECT_FALSE(w.session->pendingContent().has_value());
         await(w.tearDown.whenIdle());
         EXPECT_TRUE(w.tearDown.recoveries().isEmpty());
       }},
      {"dispose with a pending change writes it through the tear-down writer",
       [](SessionWorld &w) {
         w.session->onEditorChanged(doc("pending"));
         w.session->dispose();
         await(w.tearDown.whenIdle());
         ASSERT_EQ(w.repo->saves.size(), 1);
         EXPECT_EQ(w.repo->saves[0].content, doc("pending"));
       }},
  };
  for (const SessionCase &c : cases) {
    SCOPED_TRACE(c.name);
    SessionWorld world;
    c.run(world);
  }
}

TEST(NoteTearDown, LastEditsThatCannotBeWrittenAreKeptOwnerOnlyAndOfferedAgain) {
  SessionWorld w;
  w.repo->alwaysFail = true;
  QStringList kept;
  QObject::connect(&w.tearDown, &NoteTearDown::recoveryKept, [&](const QString &id) { kept.append(id); });
  w.session->onEditorChanged(doc("precious"));
  w.session->dispose();
  EXPECT_EQ(w.repo->saves.size(), 1);
  w.clock.advance(1000);
  EXPECT_EQ(w.repo->saves.size(), 2);
  w.clock.advance(1000);
  EXPECT_EQ(w.repo->saves.size(), 3);
  await(w.tearDown.whenIdle());
  EXPECT_EQ(kept, QStringList{QStringLiteral("n1")});

  // A later run finds them.
  NoteTearDown nextRun(w.clock, w.tearDown.recoveryDir());
  const QList<RecoveredNote> found = nextRun.recoveries();
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(found[0].content, doc("precious"));
  EXPECT_EQ(QFile(found[0].filePath).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
  w.repo->alwaysFail = false;
  EXPECT_TRUE(await(nextRun.restore(w.repo, found[0])));
  EXPECT_EQ(w.repo->saves.last().content, doc("precious"));
  EXPECT_TRUE(nextRun.recoveries().isEmpty());
}

// While it lives, files of this process can hold no more than `bytes` (as on a full disk, a write
// past it fails, with EFBIG instead of ENOSPC); the signal such a write raises is ignored.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &_before);
    _handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = _before;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &_before);
    std::signal(SIGXFSZ, _handler);
  }

 private:
  rlimit _before{};
  void (*_handler)(int) = nullptr;
};

// With the disk full the recovery file cannot be written either: nothing says the edits were kept,
// no empty or partial file is left for a later run, and the log says they are lost.
TEST(NoteTearDown, ARecoveryFileThatCannotBeWrittenIsNeitherReportedNorLeftBehind) {
  SessionWorld w;
  w.repo->alwaysFail = true;
  QStringList kept;
  QObject::connect(&w.tearDown, &NoteTearDown::recoveryKept, [&](const QString &id) { kept.append(id); });
  LogCapture log;
  w.session->onEditorChanged(doc("precious"));
  w.session->dispose();
  {
    FileSizeLimit full(16);
    w.clock.advance(NoteTearDown::retryDelayMs);
    w.clock.advance(NoteTearDown::retryDelayMs);
    await(w.tearDown.whenIdle());
  }
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(QDir(w.tearDown.recoveryDir())
                  .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                  .isEmpty());
  EXPECT_TRUE(log.contains(QStringLiteral("herstelbestand van n1 niet geschreven")));
  EXPECT_TRUE(NoteTearDown(w.clock, w.tearDown.recoveryDir()).recoveries().isEmpty());
}

TEST(NoteSession, ReconcileAppliesOnlyANewerRecordThatIsNotAnEcho) {
  SessionWorld w;
  w.attachEditor();
  NoteMeta fresh = w.session->meta();
  fresh.updatedAt = kOpened;
  w.repo->storedContent = doc("server");
  await(w.session->reconcileWithMeta(fresh));
  EXPECT_TRUE(w.applied.isEmpty());

  fresh.updatedAt = kOpened.addMillis(50);
  fresh.title = QStringLiteral("New title");
  await(w.session->reconcileWithMeta(fresh));
  ASSERT_EQ(w.applied.size(), 1);
  EXPECT_EQ(w.applied[0], doc("server"));
  EXPECT_EQ(w.session->meta().title, QStringLiteral("New title"));

  w.session->onEditorChanged(doc("local"));
  fresh.updatedAt = kOpened.addMillis(90);
  w.repo->storedContent = doc("server 2");
  await(w.session->reconcileWithMeta(fresh));
  EXPECT_EQ(w.applied.size(), 1);
  EXPECT_EQ(w.session->deferredRemoteAt(), kOpened.addMillis(90));
}

// A newer version in the store is written out on a worker before it is compared: what is typed
// meanwhile stays the editor's and is saved, and that version is left to the sync.
TEST(NoteSession, WhatIsTypedWhileAReconciledVersionIsReadIsKept) {
  SessionWorld w;
  w.attachEditor();
  NoteMeta fresh = w.session->meta();
  fresh.updatedAt = kOpened.addMillis(50);
  w.repo->storedContent = doc("server");
  // The workers are kept busy until the key is typed, so the version is still being read then.
  // A holder that a busy pool starts only after this test has ended still finds its semaphore
  // and its permit: a local one would be gone, and that thread would wait on freed memory.
  QThreadPool *pool = QThreadPool::globalInstance();
  auto release = std::make_shared<QSemaphore>();
  for (int i = 0; i < pool->maxThreadCount(); ++i) pool->start([release] { release->acquire(); });
  QCoro::Task<> reconciling = w.session->reconcileWithMeta(fresh);
  w.session->onEditorChanged(doc("typed"));
  release->release(pool->maxThreadCount());
  await(std::move(reconciling));
  EXPECT_TRUE(w.applied.isEmpty());
  EXPECT_EQ(w.session->deferredRemoteAt(), fresh.updatedAt);
  w.clock.advance(NoteSession::saveDelayMs);
  ASSERT_EQ(w.repo->saves.size(), 1);
  EXPECT_EQ(w.repo->saves[0].content, doc("typed"));
}

// A sync that met another device's version puts it in place of a save made here; the server's
// time of that version may be earlier than this device's clock was at the save.
TEST(NoteSession, AServerVersionTheSyncPutInPlaceOfASaveIsShownEvenWithAnEarlierTime) {
  SessionWorld w;
  w.attachEditor();
  w.repo->nextUpdatedAt = kOpened.addMillis(2000);
  w.session->onEditorChanged(doc("mine"));
  await(w.session->flushSave());
  NoteMeta replaced = w.session->meta();
  replaced.updatedAt = kOpened.addMillis(1500);
  w.repo->storedContent = doc("theirs");
  await(w.session->reconcileWithMeta(replaced));
  ASSERT_EQ(w.applied.size(), 1);
  EXPECT_EQ(w.applied[0], doc("theirs"));
  EXPECT_EQ(w.session->content(), doc("theirs"));
}

// A page of paragraphs, one per line.
Json lines(std::initializer_list<const char *> texts) {
  Json blocks = Json::array();
  for (const char *text : texts)
    blocks.push_back({{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text}}})}}}});
  return Json{{"document", {{"type", "page"}, {"children", blocks}}}};
}

// A session opened on a note the store holds as the server's version of the opening time.
struct OpenedOnServerVersion : SessionWorld {
  OpenedOnServerVersion() {
    session = nullptr;
    NoteMeta meta;
    meta.id = QStringLiteral("n1");
    meta.title = QStringLiteral("Title");
    meta.updatedAt = kOpened;
    NoteSessionCallbacks callbacks;
    callbacks.plainText = [](const Json &content) { return QString::fromStdString(content.dump()); };
    callbacks.onConflict = [this] { ++conflicts; };
    repo->synced = SyncedContent{lines({"Plan"}), kOpened};
    session = std::make_unique<NoteSession>(lines({"Plan"}), meta, repo, clock, callbacks, nullptr, &tearDown);
    session->subscribe();
    attachEditor();
  }
};

TEST(NoteSession, AnotherDevicesChangeOfOtherBlocksIsMergedAndSavedOverItsVersion) {
  const struct {
    const char *name;
    bool savedFirst;  // this device's change is saved (not yet sent) before the other arrives
  } cases[] = {{"change still waiting for its save", false}, {"change saved, not yet sent", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OpenedOnServerVersion w;
    w.session->onEditorChanged(lines({"Plan", "mine"}));
    if (c.savedFirst) await(w.session->flushSave());
    w.remote(w.row(lines({"Plan", "theirs"}), w.later(100)));
    ASSERT_EQ(w.applied.size(), 1);
    EXPECT_EQ(w.applied[0], lines({"Plan", "theirs", "mine"}));
    EXPECT_FALSE(w.session->deferredRemoteAt().has_value());
    w.clock.advance(NoteSession::saveDelayMs);
    ASSERT_FALSE(w.repo->saves.isEmpty());
    EXPECT_EQ(w.repo->saves.last().content, lines({"Plan", "theirs", "mine"}));
    EXPECT_EQ(w.repo->saves.last().over, kOpened.addMillis(100));
    EXPECT_EQ(w.conflicts, 0);
    EXPECT_TRUE(w.repo->snapshots.isEmpty());
  }
}

// Both devices rewrote the same words: one of the two versions can only be kept aside.
TEST(NoteSession, ABlockChangedOnBothDevicesKeepsTheOtherVersionBeforeTheNoticeSaysSo) {
  for (const bool snapshotFails : {false, true}) {
    SCOPED_TRACE(snapshotFails ? "the other version cannot be kept" : "the other version is kept");
    OpenedOnServerVersion w;
    w.repo->failSnapshots = snapshotFails;
    w.session->onEditorChanged(lines({"Mine"}));
    w.remote(w.row(lines({"Theirs"}), w.later(100)));
    EXPECT_TRUE(w.applied.isEmpty());
    w.clock.advance(NoteSession::saveDelayMs);
    ASSERT_EQ(w.repo->saves.size(), 1);
    EXPECT_EQ(w.repo->saves[0].content, lines({"Mine"}));
    if (snapshotFails) {
      // Nothing claims a saved pair: the sync settles the two versions and reports it.
      EXPECT_FALSE(w.repo->saves[0].over.has_value());
      EXPECT_EQ(w.conflicts, 0);
    } else {
      ASSERT_EQ(w.repo->snapshots.size(), 1);
      EXPECT_EQ(w.repo->snapshots[0].first, lines({"Theirs"}));
      EXPECT_EQ(w.repo->saves[0].over, kOpened.addMillis(100));
      EXPECT_EQ(w.conflicts, 1);
    }
  }
}

// The store answers the read of the note's synced copy only when the test says so.
class HeldSyncedRepo : public FakeNotesRepo {
 public:
  HeldSyncedRepo() { _answered.start(); }
  void answer() {
    if (!_answered.future().isFinished()) _answered.finish();
  }
  QCoro::Task<std::optional<SyncedContent>> syncedContent(QString) override {
    QFuture<void> answered = _answered.future();
    co_await answered;
    co_return synced;
  }

 private:
  QPromise<void> _answered;
};

// A session opened on the server's version of the opening time, whose learning of that version as
// its base waits for the store's answer until `answer`.
struct LearningItsBase : SessionWorld {
  std::shared_ptr<HeldSyncedRepo> held = std::make_shared<HeldSyncedRepo>();
  LearningItsBase() {
    repo = held;
    repo->synced = SyncedContent{lines({"Plan"}), kOpened};
    const NoteMeta meta = session->meta();
    session = std::make_unique<NoteSession>(lines({"Plan"}), meta, repo, clock, callbacks, nullptr, &tearDown);
    attachEditor();
    session->subscribe();
  }
  // The store answers and the learning goes on until it compares the two versions on a worker.
  void answerAndCompare() {
    held->answer();
    QCoreApplication::processEvents();
  }
};

TEST(NoteSession, AnotherDevicesChangeIsMergedOverTheBaseBeforeWhileAndAfterTheBaseIsLearned) {
  enum class Arrives { whileTheStoreIsRead, whileTheVersionsAreCompared, afterTheBaseIsKnown };
  const struct {
    const char *name;
    Arrives arrives;
  } cases[] = {{"before the store answered", Arrives::whileTheStoreIsRead},
               {"while the two versions are compared on a worker", Arrives::whileTheVersionsAreCompared},
               {"after the base is known", Arrives::afterTheBaseIsKnown}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    LearningItsBase w;
    if (c.arrives != Arrives::whileTheStoreIsRead) w.answerAndCompare();
    // A flush with nothing to save returns once the base is learned.
    if (c.arrives == Arrives::afterTheBaseIsKnown) await(w.session->flushSave());
    w.session->onEditorChanged(lines({"Plan", "mine"}));
    QCoro::Task<> arriving = w.session->onRemoteUpdate(w.row(lines({"Plan", "theirs"}), w.later(100)));
    w.held->answer();
    await(std::move(arriving));
    ASSERT_EQ(w.applied.size(), 1);
    EXPECT_EQ(w.applied[0], lines({"Plan", "theirs", "mine"}));
    EXPECT_FALSE(w.session->deferredRemoteAt().has_value());
    w.clock.advance(NoteSession::saveDelayMs);
    ASSERT_EQ(w.repo->saves.size(), 1);
    EXPECT_EQ(w.repo->saves[0].content, lines({"Plan", "theirs", "mine"}));
    EXPECT_EQ(w.repo->saves[0].over, kOpened.addMillis(100));
    EXPECT_EQ(w.conflicts, 0);
  }
}

// Learning the base only reads: a session that ends meanwhile writes nothing and nothing runs on
// into it.
TEST(NoteSession, ASessionThatEndsWhileItLearnsItsBaseWritesNothing) {
  for (const bool destroyed : {false, true}) {
    for (const bool answeredFirst : {false, true}) {
      SCOPED_TRACE(std::string(destroyed ? "destroyed" : "disposed") +
                   (answeredFirst ? ", the versions being compared" : ", the store not answered yet"));
      LearningItsBase w;
      if (answeredFirst) w.answerAndCompare();
      w.session->dispose();
      if (destroyed) w.session.reset();
      w.held->answer();
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      w.clock.advance(NoteSession::saveDelayMs);
      EXPECT_TRUE(w.repo->saves.isEmpty());
      EXPECT_TRUE(QDir(w.dir.filePath(QStringLiteral("herstel"))).entryList(QDir::Files).isEmpty());
    }
  }
}

// An editor page behind the session's controller: it reports changes without their content and
// hands out snapshots of what it shows, which the first one written out on a worker holds there
// until `release` (a merge in progress).
struct PageOnServerVersion : OpenedOnServerVersion {
  Json shown = lines({"Plan"});
  std::atomic<bool> holding{true};
  std::atomic<bool> heldOnWorker{false};
  QSemaphore released;
  PageOnServerVersion() {
    session->controller().setApplyRemote(this, [this](Json content) -> QCoro::Task<> {
      applied.append(content);
      shown = std::move(content);
      co_return;
    });
    session->controller().setReadContent(this, [this]() -> std::optional<EditorController::ContentSnapshot> {
      return PageContentSnapshot{[this, taken = shown] {
                                   if (QThread::currentThread() != qApp->thread() && holding.exchange(false)) {
                                     heldOnWorker = true;
                                     released.acquire();
                                   }
                                   return taken;
                                 },
                                 {}};
    });
  }
  ~PageOnServerVersion() {
    // A worker may have taken the hold without having reached its wait yet: it is let go all the
    // same, and this fixture (its semaphore) outlives it.
    if (!holding.exchange(false)) {
      released.release();
      QThreadPool::globalInstance()->waitForDone();
    }
  }
  void type(const Json &content) {
    shown = content;
    session->onEditorChanged();
  }
  void release() {
    if (heldOnWorker.exchange(false)) released.release();
  }
};

TEST(NoteSession, WhatHappensWhileAChangeFromElsewhereIsMergedOnAWorkerIsKept) {
  enum class Meanwhile { secondChangeArrives, keysAreTyped, sessionIsDisposed, sessionIsDestroyed };
  const struct {
    const char *name;
    Meanwhile meanwhile;
  } cases[] = {{"a second change from elsewhere arrives", Meanwhile::secondChangeArrives},
               {"keys are typed", Meanwhile::keysAreTyped},
               {"the session is disposed", Meanwhile::sessionIsDisposed},
               {"the session is destroyed", Meanwhile::sessionIsDestroyed}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    PageOnServerVersion w;
    w.type(lines({"Plan", "mine"}));
    std::optional<QCoro::Task<>> first(w.session->onRemoteUpdate(w.row(lines({"Plan", "theirs"}), w.later(100))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.heldOnWorker.load(); }, 5000));
    std::optional<QCoro::Task<>> second;
    switch (c.meanwhile) {
      case Meanwhile::secondChangeArrives:
        second.emplace(w.session->onRemoteUpdate(w.row(lines({"Plan", "theirs", "more"}), w.later(200))));
        break;
      case Meanwhile::keysAreTyped: w.type(lines({"Plan", "mine", "typed meanwhile"})); break;
      case Meanwhile::sessionIsDisposed: w.session->dispose(); break;
      case Meanwhile::sessionIsDestroyed: w.session.reset(); break;
    }
    w.release();
    await(std::move(*first));
    if (second) await(std::move(*second));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    w.clock.advance(NoteSession::saveDelayMs);
    switch (c.meanwhile) {
      case Meanwhile::secondChangeArrives:
        // Handled after the first, over the version the first merge went over.
        EXPECT_EQ(w.shown, lines({"Plan", "theirs", "more", "mine"}));
        ASSERT_EQ(w.repo->saves.size(), 1);
        EXPECT_EQ(w.repo->saves[0].content, w.shown);
        EXPECT_EQ(w.repo->saves[0].over, kOpened.addMillis(200));
        break;
      case Meanwhile::keysAreTyped:
        EXPECT_EQ(w.shown, lines({"Plan", "theirs", "mine", "typed meanwhile"}));
        ASSERT_EQ(w.repo->saves.size(), 1);
        EXPECT_EQ(w.repo->saves[0].content, w.shown);
        EXPECT_EQ(w.repo->saves[0].over, kOpened.addMillis(100));
        break;
      case Meanwhile::sessionIsDisposed:
      case Meanwhile::sessionIsDestroyed:
        // The merge is not taken in, and what was typed is written as the session ends.
        EXPECT_TRUE(w.applied.isEmpty());
        ASSERT_EQ(w.repo->saves.size(), 1);
        EXPECT_EQ(w.repo->saves[0].content, lines({"Plan", "mine"}));
        EXPECT_FALSE(w.repo->saves[0].over.has_value());
        break;
    }
    EXPECT_EQ(w.conflicts, 0);
  }
}


// The pool's threads kept busy, so that the session's next piece of work on a worker waits in its
// queue; `step` lets exactly the one queued first run.
struct HeldWorkers {
  QThreadPool *pool = QThreadPool::globalInstance();
  QSemaphore released;
  std::atomic<int> started{0};
  int made = 0;
  int held = 0;
  HeldWorkers() {
    for (int i = 0; i < pool->maxThreadCount(); ++i) hold();
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.load() == made; }, 5000));
  }
  ~HeldWorkers() {
    releaseAll();
    pool->waitForDone();
  }
  void hold() {
    ++made;
    ++held;
    pool->start([this] {
      ++started;
      released.acquire();
    });
  }
  void releaseAll() { released.release(std::exchange(held, 0)); }
  // A held thread is let go and takes the work queued first; a new hold queued behind that work
  // catches the thread again once it is done, and the session goes on with its result.
  void step() {
    hold();
    released.release();
    --held;
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.load() == made; }, 5000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
};

// Whether the editor's content has changes of its own beyond the server version it grew from is
// found on a worker; a key typed before the answer comes is one, and the two are merged.
TEST(NoteSession, AKeyTypedWhileTheContentIsComparedWithItsBaseIsMergedWithTheOtherVersion) {
  for (const bool fromTheSync : {false, true}) {
    SCOPED_TRACE(fromTheSync ? "a version the sync's push lost to" : "a row on the note's channel");
    PageOnServerVersion w;
    w.holding = false;
    // The base is learned before the workers are held.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    std::optional<bool> merged;
    {
      HeldWorkers workers;
      const Json theirs = lines({"Plan", "theirs"});
      std::optional<QCoro::Task<>> arriving;
      if (fromTheSync) {
        arriving.emplace([](NoteSession *session, Json content, std::optional<bool> *out) -> QCoro::Task<> {
          auto merging = session->mergeServerVersion(std::make_shared<const Json>(std::move(content)), kOpened.addMillis(100));
          *out = co_await std::move(merging);
        }(w.session.get(), theirs, &merged));
      } else {
        arriving.emplace(w.session->onRemoteUpdate(w.row(theirs, w.later(100))));
      }
      // The version's canonical form is written; the comparison with the base waits for a worker.
      workers.step();
      EXPECT_TRUE(w.applied.isEmpty());
      w.type(lines({"Plan", "mine"}));
      workers.releaseAll();
      await(std::move(*arriving));
    }
    EXPECT_EQ(w.shown, lines({"Plan", "theirs", "mine"}));
    w.clock.advance(NoteSession::saveDelayMs);
    ASSERT_FALSE(w.repo->saves.isEmpty());
    EXPECT_EQ(w.repo->saves.last().content, lines({"Plan", "theirs", "mine"}));
    EXPECT_EQ(w.repo->saves.last().over, kOpened.addMillis(100));
    EXPECT_EQ(w.conflicts, 0);
    EXPECT_TRUE(w.repo->snapshots.isEmpty());
    if (fromTheSync) { EXPECT_EQ(merged, std::optional<bool>(true)); }
  }
}

// A newer version is taken as it is by an editor with nothing of its own, merged with what it has,
// and known as the echo when it is what this editor saved: nothing is saved for the first and the
// last, and nothing set aside for any.
TEST(NoteSession, AVersionFromElsewhereIsTakenMergedOrKnownAsTheEchoOfAnOwnSave) {
  enum class Own { nothing, aSavedChange, theSameSave };
  const struct {
    const char *name;
    Own own;
    Json version;
    std::optional<Json> shown;  // what the editor takes, none when it takes nothing
    std::optional<Json> savedOver;  // what is saved over the version, none when nothing is
  } cases[] = {
      {"nothing of its own", Own::nothing, lines({"Plan", "theirs"}), lines({"Plan", "theirs"}), std::nullopt},
      {"a change of its own, saved", Own::aSavedChange, lines({"Plan", "theirs"}), lines({"Plan", "theirs", "mine"}),
       lines({"Plan", "theirs", "mine"})},
      {"the echo of its own save", Own::theSameSave, lines({"Plan", "mine"}), std::nullopt, std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    OpenedOnServerVersion w;
    if (c.own != Own::nothing) {
      w.session->onEditorChanged(lines({"Plan", "mine"}));
      await(w.session->flushSave());
    }
    const int savesBefore = int(w.repo->saves.size());
    w.remote(w.row(c.version, w.later(100)));
    w.clock.advance(NoteSession::saveDelayMs);
    if (c.shown) {
      ASSERT_EQ(w.applied.size(), 1);
      EXPECT_EQ(w.applied[0], *c.shown);
    } else {
      EXPECT_TRUE(w.applied.isEmpty());
    }
    EXPECT_EQ(w.session->lastKnownUpdate(), kOpened.addMillis(100));
    if (c.savedOver) {
      ASSERT_EQ(w.repo->saves.size(), savesBefore + 1);
      EXPECT_EQ(w.repo->saves.last().content, *c.savedOver);
      EXPECT_EQ(w.repo->saves.last().over, kOpened.addMillis(100));
    } else {
      EXPECT_EQ(w.repo->saves.size(), savesBefore);
    }
    EXPECT_FALSE(w.session->deferredRemoteAt().has_value());
    EXPECT_EQ(w.conflicts, 0);
    EXPECT_TRUE(w.repo->snapshots.isEmpty());
  }
}

}  // namespace note_session_test
