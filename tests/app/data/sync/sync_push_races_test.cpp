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
      {"edited here only", false, false, true},
      {"edited here only, app restarted", true, false, true},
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
      // Its own row: no version, nothing reported, the edit made here since goes over it, and the
      // device is in step with the server.
      EXPECT_EQ(server[0]["title"], Json(c.localEdits ? "Plan van A" : "Plan"));
      EXPECT_EQ(server[0]["content"], pushRaceDoc(c.localEdits ? "van-a" : "eerste"));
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
  enum class When {
    pushingAnEarlierRow,    // deleted for good while the row before it is being pushed
    insertOnItsWay,         // gone from the backend, made again, purged while that insert travels
    insertOnItsWayUndoFails,  // the same, and taking it out again fails the first time
    insertAnswerLost,       // the same, but the insert's answer never comes
    insertAnswerLostTakenElsewhere,  // the same, and another device pulls the row made again
  };
  struct Case {
    const Kind *kind;
    When when;
    const char *name;
  };
  const Case cases[] = {
      {&notes, When::pushingAnEarlierRow, "notes, while an earlier row is pushed"},
      {&notes, When::insertOnItsWay, "notes, while made again"},
      {&notes, When::insertOnItsWayUndoFails, "notes, while made again, first undo fails"},
      {&notes, When::insertAnswerLost, "notes, after the answer to making it again was lost"},
      {&notes, When::insertAnswerLostTakenElsewhere, "notes, answer lost, pulled by another device meanwhile"},
      {&folders, When::pushingAnEarlierRow, "folders, while an earlier row is pushed"},
      {&folders, When::insertOnItsWay, "folders, while made again"},
      {&folders, When::insertOnItsWayUndoFails, "folders, while made again, first undo fails"},
      {&folders, When::insertAnswerLost, "folders, after the answer to making it again was lost"},
      {&folders, When::insertAnswerLostTakenElsewhere, "folders, answer lost, pulled by another device meanwhile"},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString table = QLatin1String(c.kind->table);
    const QString name = QString::number(++index);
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
    if (c.when == When::pushingAnEarlierRow) {
      // The cycle has read both dirty rows; the first one's answer is held back meanwhile.
      backend->delayRoute("PATCH", path, 1000, 1);
      BackgroundTask cycle(a->engine->syncNow());
      waitUntil([&] { return countLogged(*backend, "PATCH", path) == 1; });
      c.kind->deleteForever(*a, second);
      clock.advance(1000);
      waitUntil([&] { return cycle.isDone(); });
    } else {
      // The backend's row is already gone (the first half of deleting it for good), so the push
      // makes it again; the local row is purged (the second half) while that insert travels.
      backend->deleteAs(ann, table, QStringLiteral("id=eq.") + second);
      const bool answerLost = c.when == When::insertAnswerLost || c.when == When::insertAnswerLostTakenElsewhere;
      backend->delayRoute("POST", path, answerLost ? 100'000'000 : 1000, 1);
      BackgroundTask cycle(a->engine->syncNow());
      waitUntil([&] { return countLogged(*backend, "POST", path) == 1; });
      c.kind->purge(*a, second);
      if (c.when == When::insertOnItsWayUndoFails) backend->failRoute("DELETE", path, 503, Json(), 1);
      clock.advance(answerLost ? SyncEngine::requestTimeoutMs : 1000);
      waitUntil([&] { return cycle.isDone(); });
      backend->clearFaults();
      if (c.when == When::insertAnswerLostTakenElsewhere) {
        // Until this device takes it out again, the row is on the server for others to pull.
        b->sync();
        ASSERT_EQ(b->one(QStringLiteral("SELECT deleted_at IS NOT NULL FROM ") + table + QStringLiteral(" WHERE id = '") +
                         second + QStringLiteral("'")),
                  QStringLiteral("1"));
      }
    }
    a->sync();
    // The other device drops it at its next completeness check.
    clock.advance(SyncEngine::completenessIntervalMs + 1000);
    b->sync();

    EXPECT_TRUE(serverRows(ann, table + QStringLiteral("?select=id&id=eq.") + second).empty());
    EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE id = '") + second +
                     QStringLiteral("'")),
              QStringLiteral("0"));
    EXPECT_EQ(b->one(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE id = '") + second +
                     QStringLiteral("'")),
              QStringLiteral("0"));
    EXPECT_EQ(serverRows(ann, table + QStringLiteral("?select=id&id=eq.") + first).size(), 1u);
    EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM sync_meta WHERE name LIKE 'unsure_insert:%'")),
              QStringLiteral("0"));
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

TEST_F(SyncTest, newNotesGoOutInOneRequestAndAnIdTakenOnTheServerIsSettledAsAConflict) {
  auto a = device(QStringLiteral("a"), ann);
  auto b = device(QStringLiteral("b"), ann);
  const QString taken = QStringLiteral("00000000-0000-4000-8000-000000000003");
  NewNoteOptions theirs;
  theirs.id = taken;
  theirs.content = pushRaceDoc("van-b");
  await(b->dao->createNote(QStringLiteral("Plan van B"), theirs));
  b->sync();
  clock.advance(1000);
  QStringList ids;
  for (int i = 0; i < 5; ++i) {
    NewNoteOptions mine;
    if (i == 2) mine.id = taken;
    mine.content = pushRaceDoc("van-a");
    ids << await(a->dao->createNote(QStringLiteral("Notitie %1").arg(i), mine)).id;
    clock.advance(1);
  }

  backend->clearRequestLog();
  a->sync();

  EXPECT_EQ(countLogged(*backend, "POST", QStringLiteral("/rest/v1/notes")), 1);
  EXPECT_EQ(serverRows(ann, QStringLiteral("notes?select=id")).size(), 5u);
  // The other device's row stays; this device's text is kept as a version and reported.
  EXPECT_EQ(serverRows(ann, QStringLiteral("notes?select=title&id=eq.") + taken)[0]["title"], "Plan van B");
  const Json versions = serverRows(ann, QStringLiteral("note_versions?select=title&note_id=eq.") + taken);
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["title"], "Notitie 2");
  EXPECT_EQ(a->engine->conflicten.value(), QStringList{QStringLiteral("Notitie 2")});
  EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM notes WHERE dirty = 0 AND server_updated_at IS NOT NULL")),
            QStringLiteral("5"));
  EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM sync_meta WHERE name LIKE 'unsure_insert:%'")), QStringLiteral("0"));
}

TEST_F(SyncTest, aBatchOfNewNotesTheServerRefusesWholeGoesOutRowByRow) {
  auto a = device(QStringLiteral("a"), ann);
  for (int i = 0; i < 3; ++i) {
    await(a->dao->createNote(QStringLiteral("Notitie %1").arg(i)));
    clock.advance(1);
  }
  // Too large as one request: each row on its own is taken.
  backend->failRoute("POST", QStringLiteral("/rest/v1/notes"), 413, Json(), 1);
  backend->clearRequestLog();
  a->sync();

  EXPECT_EQ(countLogged(*backend, "POST", QStringLiteral("/rest/v1/notes")), 4);
  EXPECT_EQ(serverRows(ann, QStringLiteral("notes?select=id")).size(), 3u);
  EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM notes WHERE dirty = 0")), QStringLiteral("3"));
  EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM sync_meta WHERE name LIKE 'unsure_insert:%'")), QStringLiteral("0"));
}
