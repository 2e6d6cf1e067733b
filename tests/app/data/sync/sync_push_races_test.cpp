// Pushes that meet another device's change, a deletion for good or a silent server: each case
// runs two or three devices against the in-process backend on the shared fake clock.
#include <gtest/gtest.h>

#include "tests/app/data/sync/sync_fixture.h"

namespace {

Json pushRaceDoc(const char *word) { return Json{{"v", word}}; }

int countLogged(LocalBackend &backend, const QByteArray &method, const QString &path, const QString &queryPart = {}) {
  const QList<LoggedRequest> log = backend.requestLog();
  return int(std::count_if(log.begin(), log.end(), [&](const LoggedRequest &r) {
    return r.method == method && r.path == path && r.query.contains(queryPart);
  }));
}

}  // namespace

TEST_F(SyncTest, aFirstPushWhoseAnswerWasLostNeverOverwritesTheServerRow) {
  struct Case {
    const char *name;
    bool restart;       // the device restarts after the lost answer
    bool otherEdits;    // another device edits the note meanwhile
    bool localEdits;    // this device edits it again before it syncs again
  } cases[] = {
      {"edited on both devices", false, true, true},
      {"edited on both devices, app restarted", true, true, true},
      {"nobody changed it", false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto a = device(QStringLiteral("a-") + QLatin1String(c.name), ann);
    auto b = device(QStringLiteral("b-") + QLatin1String(c.name), ann);
    a->sync();
    NewNoteOptions options;
    options.content = pushRaceDoc("eerste");
    const NoteMeta note = await(a->dao->createNote(QStringLiteral("Plan"), options));
    const QString ofNote = QStringLiteral(" FROM notes WHERE id = '") + note.id + QStringLiteral("'");

    // The backend stores the insert, but its answer never reaches the device.
    backend->clearRequestLog();
    backend->delayRoute("POST", QStringLiteral("/rest/v1/notes"), 100'000'000, 1);
    BackgroundTask cycle(a->engine->syncNow());
    waitUntil([&] { return countLogged(*backend, "POST", QStringLiteral("/rest/v1/notes")) == 1; });
    clock.advance(SyncEngine::requestTimeoutMs);
    waitUntil([&] { return cycle.isDone(); });
    backend->clearFaults();
    ASSERT_EQ(a->one(QStringLiteral("SELECT dirty, server_updated_at") + ofNote), QStringLiteral("1|NULL"));
    if (c.restart) {
      a->shutDown();
      a->open();
    }

    if (c.otherEdits) {
      b->sync();
      clock.advance(1000);
      await(b->dao->updateNote(note.id, pushRaceDoc("van-b"), QString(), QStringLiteral("Plan van B")));
      b->sync();
    }
    if (c.localEdits) {
      clock.advance(1000);
      await(a->dao->updateNote(note.id, pushRaceDoc("van-a"), QString(), QStringLiteral("Plan van A")));
    }
    a->sync();

    const Json server = serverRows(ann, QStringLiteral("notes?select=title,content&id=eq.") + note.id);
    ASSERT_EQ(server.size(), 1u);
    const Json versions = serverRows(ann, QStringLiteral("note_versions?select=title,content&note_id=eq.") + note.id);
    if (c.otherEdits) {
      // The other device's edit stays; this device's text is kept as a version and reported.
      EXPECT_EQ(server[0]["title"], "Plan van B");
      ASSERT_EQ(versions.size(), 1u);
      EXPECT_EQ(versions[0]["title"], "Plan van A");
      EXPECT_EQ(versions[0]["content"], pushRaceDoc("van-a"));
      EXPECT_EQ(a->engine->conflicten.value(), QStringList{QStringLiteral("Plan van A")});
      EXPECT_EQ(a->one(QStringLiteral("SELECT title, dirty") + ofNote), QStringLiteral("Plan van B|0"));
    } else {
      // Its own row: no version, nothing reported, and the device is in step with the server.
      EXPECT_EQ(server[0]["content"], pushRaceDoc("eerste"));
      EXPECT_TRUE(versions.empty());
      EXPECT_TRUE(a->engine->conflicten.value().isEmpty());
      EXPECT_EQ(a->one(QStringLiteral("SELECT dirty, server_updated_at IS NOT NULL") + ofNote), QStringLiteral("0|1"));
    }
  }
}

TEST_F(SyncTest, twoDevicesRecreatingANoteDeletedForGoodKeepBothTexts) {
  auto a = device(QStringLiteral("a"), ann);
  auto b = device(QStringLiteral("b"), ann);
  auto c = device(QStringLiteral("c"), ann);
  const NoteMeta note = await(a->dao->createNote(QStringLiteral("Plan")));
  for (Device *d : {a.get(), b.get(), c.get()}) d->sync();
  clock.advance(1000);
  await(b->dao->updateNote(note.id, pushRaceDoc("van-b"), QString(), QStringLiteral("Plan van B")));
  await(c->dao->updateNote(note.id, pushRaceDoc("van-c"), QString(), QStringLiteral("Plan van C")));
  await(a->deleteNoteForever(note.id));

  // Both devices find the row gone before either makes it again.
  backend->clearRequestLog();
  backend->delayRoute("GET", QStringLiteral("/rest/v1/notes"), 1000, 2);
  BackgroundTask syncB(b->engine->syncNow());
  BackgroundTask syncC(c->engine->syncNow());
  waitUntil([&] { return countLogged(*backend, "GET", QStringLiteral("/rest/v1/notes"), QStringLiteral("id=eq.")) == 2; });
  clock.advance(1000);
  waitUntil([&] { return syncB.isDone() && syncC.isDone(); });
  for (Device *d : {a.get(), b.get(), c.get()}) d->sync();

  const Json server = serverRows(ann, QStringLiteral("notes?select=title&id=eq.") + note.id);
  ASSERT_EQ(server.size(), 1u);
  const Json versions = serverRows(ann, QStringLiteral("note_versions?select=title&note_id=eq.") + note.id);
  ASSERT_EQ(versions.size(), 1u);
  QStringList titles{fromStd(server[0]["title"].get<std::string>()), fromStd(versions[0]["title"].get<std::string>())};
  titles.sort();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Plan van B"), QStringLiteral("Plan van C")}));
  // All three converge on the server copy.
  for (Device *d : {a.get(), b.get(), c.get()})
    EXPECT_EQ(d->one(QStringLiteral("SELECT title, dirty FROM notes")),
              fromStd(server[0]["title"].get<std::string>()) + QStringLiteral("|0"));
}

TEST_F(SyncTest, aRowDeletedForGoodWhileItsOwnDeviceSyncsStaysDeleted) {
  struct Kind {
    const char *table;
    // Makes two rows, the first of which is pushed first; answers their ids.
    std::function<std::pair<QString, QString>(Device &)> make;
    std::function<void(Device &, const QString &)> edit, trash, purge, deleteForever;
  };
  const Kind notes{
      "notes",
      [](Device &d) {
        const NoteMeta first = await(d.dao->createNote(QStringLiteral("eerste")));
        d.clock.advance(1);
        const NoteMeta second = await(d.dao->createNote(QStringLiteral("tweede")));
        return std::make_pair(first.id, second.id);
      },
      [](Device &d, const QString &id) { await(d.dao->renameNote(id, QStringLiteral("bewerkt"))); },
      [](Device &d, const QString &id) { await(d.dao->softDeleteNote(id)); },
      [](Device &d, const QString &id) { await(d.dao->purgeNoteLocal(id)); },
      [](Device &d, const QString &id) { await(d.deleteNoteForever(id)); },
  };
  const Kind folders{
      "folders",
      [](Device &d) {
        const Folder first = await(d.dao->createFolder(QStringLiteral("eerste"), std::nullopt));
        d.clock.advance(1);
        const Folder second = await(d.dao->createFolder(QStringLiteral("tweede"), std::nullopt));
        return std::make_pair(first.id, second.id);
      },
      [](Device &d, const QString &id) { await(d.dao->renameFolder(id, QStringLiteral("bewerkt"))); },
      [](Device &d, const QString &id) { await(d.dao->softDeleteFolder(id)); },
      [](Device &d, const QString &id) { await(d.dao->purgeFolderLocal(id)); },
      [](Device &d, const QString &id) { await(d.deleteFolderForever(id)); },
  };
  struct Case {
    const Kind *kind;
    bool purgedDuringRecreation;  // else: deleted for good while an earlier row was being pushed
  };
  for (const Case &c : {Case{&notes, false}, Case{&notes, true}, Case{&folders, false}, Case{&folders, true}}) {
    const QString table = QLatin1String(c.kind->table);
    SCOPED_TRACE(table + (c.purgedDuringRecreation ? QStringLiteral(", purged while made again") : QStringLiteral("")));
    const QString name = table + QString::number(c.purgedDuringRecreation);
    auto a = device(QStringLiteral("a-") + name, ann);
    auto b = device(QStringLiteral("b-") + name, ann);
    const auto [first, second] = c.kind->make(*a);
    a->sync();
    b->sync();
    clock.advance(1000);
    c.kind->edit(*a, first);
    clock.advance(1);
    c.kind->trash(*a, second);

    backend->clearRequestLog();
    const QString path = QStringLiteral("/rest/v1/") + table;
    // Either the cycle has read both dirty rows and the second is deleted for good while the
    // first one's answer is on its way; or the backend's row is already gone, the push makes it
    // again, and the local row is purged while that insert is on its way.
    const QByteArray held = c.purgedDuringRecreation ? "POST" : "PATCH";
    if (c.purgedDuringRecreation) backend->deleteAs(ann, table, QStringLiteral("id=eq.") + second);
    backend->delayRoute(held, path, 1000, 1);
    BackgroundTask cycle(a->engine->syncNow());
    waitUntil([&] { return countLogged(*backend, held, path) == 1; });
    if (c.purgedDuringRecreation) c.kind->purge(*a, second);
    else c.kind->deleteForever(*a, second);
    clock.advance(1000);
    waitUntil([&] { return cycle.isDone(); });
    a->sync();
    b->sync();

    EXPECT_TRUE(serverRows(ann, table + QStringLiteral("?select=id&id=eq.") + second).empty());
    EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE id = '") + second +
                     QStringLiteral("'")),
              QStringLiteral("0"));
    EXPECT_EQ(serverRows(ann, table + QStringLiteral("?select=id&id=eq.") + first).size(), 1u);
  }
}

TEST_F(SyncTest, requestsAbandonedAtTheirDeadlineDoNotStopLaterSyncs) {
  auto a = device(QStringLiteral("a"), ann);
  a->engine->setProbe([]() -> QCoro::Task<bool> { co_return true; });
  a->sync();
  // More cycles than the host has connections, each cut off by a request that never gets an answer.
  backend->hangRoute(QByteArray(), QStringLiteral("/rest/v1/*"), 8);
  for (int i = 0; i < 8; ++i) {
    const int idleTimers = clock.activeTimers();  // the session's own refresh timer
    BackgroundTask cycle(a->engine->syncNow());
    // Waiting on a request: its deadline is running.
    waitUntil([&] { return cycle.isDone() || clock.activeTimers() > idleTimers; });
    clock.advance(SyncEngine::requestTimeoutMs);
    waitUntil([&] { return cycle.isDone(); });
  }
  backend->clearFaults();
  EXPECT_EQ(a->context.verbinding.value(), Verbinding::offline);

  // The device recovers by itself: the next cycle goes through without any time passing.
  const NoteMeta note = await(a->dao->createNote(QStringLiteral("daarna")));
  BackgroundTask cycle(a->engine->syncNow());
  const bool finished = QTest::qWaitFor([&] { return cycle.isDone(); }, 20000);
  EXPECT_TRUE(finished) << "the cycle still waits for a connection";
  if (!finished) {
    clock.advance(SyncEngine::requestTimeoutMs);
    waitUntil([&] { return cycle.isDone(); });
  }
  EXPECT_EQ(a->context.verbinding.value(), Verbinding::online);
  EXPECT_EQ(serverRows(ann, QStringLiteral("notes?select=title&id=eq.") + note.id).size(), 1u);
}
