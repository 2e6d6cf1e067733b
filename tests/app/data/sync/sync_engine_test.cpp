#include <gtest/gtest.h>

#include <QFile>
#include <QUuid>

#include "app/data/kept_for_vault.h"
#include "app/data/local_notes_repository.h"
#include "app/data/note_store_functions.h"
#include "app/data/local/attachment_files.h"
#include "app/data/notes_repository.h"
#include "app/data/sync_rows.h"
#include "tests/app/data/sync/sync_fixture.h"
#include "tests/support/fixtures.h"

namespace {

Json parsedDoc(const char *text) { return Json::parse(text); }


// Counts the cycles (passes that reached the push) from the progress reports.
struct Reports {
  explicit Reports(SyncEngine &engine) {
    QObject::connect(&engine.voortgang, &SyncVoortgangNotifier::changed, [this](const SyncVoortgang &v) { seen.push_back(v); });
  }
  int passes() const {
    return int(std::count_if(seen.begin(), seen.end(), [](const SyncVoortgang &v) { return v.fase() == SyncFase::versturen; }));
  }
  std::vector<SyncVoortgang> seen;
};

}  // namespace

TEST_F(SyncTest, notesMadeOfflineArriveOnTheOtherDeviceOnceOnline) {
  auto a = device(QStringLiteral("a"), ann);
  auto b = device(QStringLiteral("b"), ann);
  backend->setRefuseConnections(true);
  const Folder folder = await(a->dao->createFolder(QStringLiteral("Thuis"), std::nullopt));
  NewNoteOptions options;
  options.content = parsedDoc(R"({"document":{"type":"page","children":[]}})");
  options.folderId = folder.id;
  const NoteMeta note = await(a->dao->createNote(QStringLiteral("Boodschappen"), options));
  a->sync();
  EXPECT_EQ(a->context.verbinding.value(), Verbinding::offline);
  EXPECT_FALSE(a->context.syncOoitGeslaagd);
  EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM notes WHERE dirty = 1")), QStringLiteral("1"));
  EXPECT_TRUE(a->engine->voortgang.value().isIdle());

  backend->setRefuseConnections(false);
  a->sync();
  EXPECT_EQ(a->context.verbinding.value(), Verbinding::online);
  EXPECT_TRUE(a->context.syncOoitGeslaagd);
  // Pushed: clean, and the local update time is the server's.
  EXPECT_EQ(a->one(QStringLiteral("SELECT dirty, updated_at = server_updated_at FROM notes")), QStringLiteral("0|1"));
  EXPECT_EQ(a->one(QStringLiteral("SELECT dirty FROM folders")), QStringLiteral("0"));

  b->sync();
  EXPECT_EQ(b->one(QStringLiteral("SELECT id, title, folder_id, content, dirty FROM notes")),
            note.id + QStringLiteral("|Boodschappen|") + folder.id +
                QStringLiteral(R"(|{"document":{"type":"page","children":[]}}|0)"));
  EXPECT_EQ(b->one(QStringLiteral("SELECT name FROM folders")), QStringLiteral("Thuis"));
  EXPECT_GE(b->changes, 1);
}

TEST_F(SyncTest, editsOnBothDevicesKeepTheLosingTextAsAVersion) {
  struct Case {
    const char *name;
    const char *localTitle;  // device b's edit
    const char *localContent;
    bool trashLocally;
    bool versionKept;
  } cases[] = {
      {"different text", "Plan van Bob", R"({"v":"bob"})", false, true},
      {"same text, other key order", "Plan van Ann", R"({"w":2,"v":"ann"})", false, false},
      {"local note in the trash", "Plan van Bob", R"({"v":"bob"})", true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto [a, b, note] = twoDevicesOnANote(QLatin1String(c.name));
    await(a->dao->updateNote(note.id, parsedDoc(R"({"v":"ann","w":2})"), QString(), QStringLiteral("Plan van Ann")));
    a->sync();
    clock.advance(1000);
    await(b->dao->updateNote(note.id, parsedDoc(c.localContent), QString(), QString::fromUtf8(c.localTitle)));
    if (c.trashLocally) await(b->dao->softDeleteNote(note.id));
    b->sync();

    // The server copy wins on b ...
    EXPECT_EQ(b->one(QStringLiteral("SELECT title, content, dirty, deleted_at FROM notes")),
              QStringLiteral(R"(Plan van Ann|{"v":"ann","w":2}|0|NULL)"));
    // ... and b's text is on the server as a version when it differed.
    const Json versions = serverRows(ann, QStringLiteral("note_versions?select=title,content&note_id=eq.") + note.id);
    if (c.versionKept) {
      ASSERT_EQ(versions.size(), 1u);
      EXPECT_EQ(versions[0]["title"], c.localTitle);
      EXPECT_EQ(versions[0]["content"], parsedDoc(c.localContent));
      EXPECT_EQ(b->engine->conflicten.value(), QStringList{QString::fromUtf8(c.localTitle)});
    } else {
      EXPECT_TRUE(versions.empty());
      EXPECT_TRUE(b->engine->conflicten.value().isEmpty());
    }
    // a keeps its own text.
    a->sync();
    EXPECT_EQ(a->one(QStringLiteral("SELECT title FROM notes")), QStringLiteral("Plan van Ann"));
  }
}

// A change made here to a note that another device moved into the vault meanwhile never goes to
// the server in the clear, not even as a version; it is kept in the local store (through a restart,
// and against a wipe for another account) for the vault to take, and named for the window.
TEST_F(SyncTest, aChangeToANoteMovedIntoTheVaultElsewhereIsKeptHereAndNeverReachesTheServerInTheClear) {
  const struct {
    const char *name;
    bool trashedHere;  // the note was put in the trash here: nothing of it is to be kept
  } cases[] = {{"changed here", false}, {"in the trash here", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto [a, b, note] = twoDevicesOnANote(QLatin1String(c.name));
    await(b->dao->updateNote(note.id, parsedDoc(R"({"v":"bobs woorden"})"), QString(), QStringLiteral("Plan van Bob")));
    if (c.trashedHere) await(b->dao->softDeleteNote(note.id));
    // Meanwhile the note goes into the vault on another device.
    backend->updateAs(ann, QStringLiteral("notes"), QStringLiteral("id=eq.") + note.id,
                      Json{{"is_vault", true}, {"title", "sealed"}, {"content", Json::object()}, {"ciphertext", "c"}});
    backend->clearRequestLog();
    b->sync();

    // Only the conditional update carries the text (it cannot know the row was sealed until it
    // finds no row as b last saw it), and it changes nothing.
    for (const LoggedRequest &request : backend->requestLog()) {
      EXPECT_FALSE(request.path.contains(QLatin1String("note_versions")) ||
                   request.path.contains(QLatin1String("force_note_version")))
          << request.method.toStdString() << " " << request.path.toStdString();
      if (request.body.contains("bobs woorden")) {
        EXPECT_TRUE(request.method == "PATCH" && request.query.contains(QLatin1String("updated_at=eq.")))
            << request.method.toStdString() << " " << request.path.toStdString();
      }
    }
    EXPECT_EQ(serverRows(ann, QStringLiteral("notes?select=*")).dump().find("bobs woorden"), std::string::npos);
    EXPECT_TRUE(serverRows(ann, QStringLiteral("note_versions?select=id&note_id=eq.") + note.id).empty());
    EXPECT_EQ(b->one(QStringLiteral("SELECT count(*) FROM notes")), QStringLiteral("0"));
    EXPECT_TRUE(b->engine->conflicten.value().isEmpty());
    EXPECT_EQ(b->engine->voorKluisBewaard.value(),
              c.trashedHere ? QStringList() : QStringList{QStringLiteral("Plan van Bob")});

    const auto keptNow = [&] {
      QStringList kept;
      for (const ChangeKeptForVault &change : await(changesKeptForVault(*b->db)))
        kept << change.noteId + QLatin1Char('|') + change.title + QLatin1Char('|') + fromStd(jsonText(change.content));
      return kept;
    };
    const QStringList expected =
        c.trashedHere ? QStringList() : QStringList{note.id + QStringLiteral(R"(|Plan van Bob|{"v":"bobs woorden"})")};
    EXPECT_EQ(keptNow(), expected);
    // Kept through a restart and the next cycles, and no wipe for another account takes it.
    b->shutDown();
    b->open();
    b->sync();
    EXPECT_EQ(keptNow(), expected);
    EXPECT_EQ(await(SyncStore(*b->db).wipeUnlessUnsent()), c.trashedHere);
    EXPECT_EQ(keptNow(), expected);
  }
}

// The editor of such a note may still be open here (its channel missed the move): what it saves,
// renames or hands over at its end after the plain row went goes into the kept change, and none of
// it to the sealed row on the server.
TEST_F(SyncTest, writesOfANoteWhoseChangeIsKeptForTheVaultGoIntoTheKeptChange) {
  auto [a, b, note] = twoDevicesOnANote(QStringLiteral("open editor"));
  await(b->dao->updateNote(note.id, parsedDoc(R"({"v":"bob"})"), QString(), QStringLiteral("Plan van Bob")));
  backend->updateAs(ann, QStringLiteral("notes"), QStringLiteral("id=eq.") + note.id,
                    Json{{"is_vault", true}, {"title", "sealed"}, {"content", Json::object()}, {"ciphertext", "c"}});
  b->sync();
  auto online = std::make_shared<NotesRepository>(*b->client, b->context.verbinding, noteStoreContentFunctions());
  LocalNotesRepository repo(*b->dao, {}, online, AttachmentCache(b->cacheDir),
                            [&] { return std::optional<QString>(ann); }, nullptr);
  backend->clearRequestLog();

  const struct {
    const char *name;
    std::function<void()> write;
    const char *kept;  // title|content
  } writes[] = {
      {"a save of the editor",
       [&] {
         NoteContentSave save{std::make_shared<const Json>(parsedDoc(R"({"v":"bob verder"})")), std::nullopt,
                              QStringLiteral("bob verder")};
         await(repo.saveNoteContent(note.id, std::move(save), std::nullopt));
       },
       R"(Plan van Bob|{"v":"bob verder"})"},
      {"a rename", [&] { await(repo.renameNote(note.id, QStringLiteral("Plan van Bob, later"))); },
       R"(Plan van Bob, later|{"v":"bob verder"})"},
      {"the editor's last words at its end",
       [&] { await(repo.updateNote(note.id, parsedDoc(R"({"v":"bob laatst"})"), std::nullopt, QStringLiteral("x"))); },
       R"(Plan van Bob, later|{"v":"bob laatst"})"},
  };
  for (const auto &w : writes) {
    SCOPED_TRACE(w.name);
    w.write();
    QStringList kept;
    for (const ChangeKeptForVault &change : await(changesKeptForVault(*b->db)))
      kept << change.title + QLatin1Char('|') + fromStd(jsonText(change.content));
    EXPECT_EQ(kept, QStringList{QString::fromUtf8(w.kept)});
  }
  for (const LoggedRequest &request : backend->requestLog())
    EXPECT_FALSE(request.body.contains("bob")) << request.method.toStdString() << " " << request.path.toStdString();
  EXPECT_EQ(serverRows(ann, QStringLiteral("notes?select=*")).dump().find("bob"), std::string::npos);
}

TEST_F(SyncTest, aFolderRenamedOnBothDevicesReportsTheLocalName) {
  auto a = device(QStringLiteral("a"), ann);
  auto b = device(QStringLiteral("b"), ann);
  const Folder folder = await(a->dao->createFolder(QStringLiteral("Werk"), std::nullopt));
  a->sync();
  b->sync();
  clock.advance(1000);
  await(a->dao->renameFolder(folder.id, QStringLiteral("Kantoor")));
  a->sync();
  await(b->dao->renameFolder(folder.id, QStringLiteral("Baan")));
  b->sync();
  EXPECT_EQ(b->one(QStringLiteral("SELECT name, dirty FROM folders")), QStringLiteral("Kantoor|0"));
  EXPECT_EQ(b->engine->mapConflicten.value(), QStringList{QStringLiteral("Baan")});
}

TEST_F(SyncTest, firstFillTakesEveryNoteWithTheSameUpdateTime) {
  backend->setServerTime(UtcTime::fromMillis(1'700'000'000'000));
  backend->setStrictlyIncreasingTimes(false);
  Json rows = Json::array();
  for (int i = 0; i < 401; ++i) rows.push_back(Json{{"title", "Notitie " + std::to_string(i)}});
  backend->insertAs(ann, QStringLiteral("notes"), rows);
  backend->setServerTime(std::nullopt);

  auto b = device(QStringLiteral("b"), ann);
  Reports reports(*b->engine);
  b->sync();
  EXPECT_EQ(b->one(QStringLiteral("SELECT count(*), count(DISTINCT title) FROM notes")), QStringLiteral("401|401"));

  // Progress: counted against the announced total, all of it marked as the first fill.
  std::vector<std::pair<int, std::optional<int>>> fetched;
  for (const SyncVoortgang &v : reports.seen) {
    if (v.isIdle()) continue;
    EXPECT_TRUE(v.eersteVulling());
    if (v.fase() == SyncFase::ophalen && v.totaal()) fetched.emplace_back(v.gedaan(), v.totaal());
  }
  using P = std::pair<int, std::optional<int>>;
  EXPECT_EQ(fetched, (std::vector<P>{{0, 401}, {200, 401}, {400, 401}, {401, 401}}));
  EXPECT_TRUE(b->engine->voortgang.value().isIdle());

  // A second cycle is no first fill, even on an empty store.
  await(b->db->run<void>([](SqliteConnection &conn) { conn.execute(QStringLiteral("DELETE FROM notes")); }));
  Reports later(*b->engine);
  b->sync();
  ASSERT_FALSE(later.seen.empty());
  EXPECT_FALSE(later.seen.front().eersteVulling());
}

TEST_F(SyncTest, completenessCheckPurgesGhostsAndFetchesWhatTheCursorMissed) {
  const Json made = backend->insertAs(ann, QStringLiteral("notes"),
                                      Json::array({Json{{"title", "blijft"}}, Json{{"title", "verdwijnt"}}}));
  auto b = device(QStringLiteral("b"), ann);
  b->sync();
  ASSERT_EQ(b->one(QStringLiteral("SELECT count(*) FROM notes")), QStringLiteral("2"));

  // On the server: one note removed for good, and one written with a time behind b's cursor.
  backend->deleteAs(ann, QStringLiteral("notes"), QStringLiteral("id=eq.") + fromStd(made[1]["id"].get<std::string>()));
  backend->setServerTime(UtcTime::fromMillis(1'600'000'000'000));
  backend->setStrictlyIncreasingTimes(false);
  backend->insertAs(ann, QStringLiteral("notes"), Json::array({Json{{"title", "gemist"}}}));
  backend->setStrictlyIncreasingTimes(true);
  backend->setServerTime(std::nullopt);

  clock.advance(60'000);
  b->sync();  // within 15 minutes of the last check: nothing compared
  EXPECT_EQ(b->rows(QStringLiteral("SELECT title FROM notes ORDER BY title")),
            (QStringList{QStringLiteral("blijft"), QStringLiteral("verdwijnt")}));

  clock.advance(SyncEngine::completenessIntervalMs);
  b->changes = 0;
  b->sync();
  EXPECT_EQ(b->rows(QStringLiteral("SELECT title FROM notes ORDER BY title")),
            (QStringList{QStringLiteral("blijft"), QStringLiteral("gemist")}));
  EXPECT_EQ(b->changes, 1);
}

TEST_F(SyncTest, attachmentsWaitOfflineAndAreForgottenOnlyOnADefinitiveRefusal) {
  struct Case {
    const char *name;
    int status;  // 0: no fault; -1: backend unreachable
    bool queued;
    bool refused;
    bool recorded;
  } cases[] = {
      {"uploaded", 0, false, false, true},  {"offline", -1, true, false, false},
      {"refused", 400, false, true, false}, {"token expired", 401, true, false, false},
      {"rate limited", 429, true, false, false}, {"server trouble", 503, true, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto a = device(QStringLiteral("a-") + QLatin1String(c.name), ann);
    const NoteMeta note = await(a->dao->createNote(QStringLiteral("Met foto")));
    a->sync();

    const QByteArray bytes = QByteArray("foto-") + c.name;
    const QString hash = bijlageHash(bytes);
    const QString storagePath = bijlageOpslagPad(QStringLiteral("foto.png"), hash, QStringLiteral("image/png"), ann);
    const QString file = await(AttachmentCache(a->cacheDir).bewaarBijlage(ann, storagePath, bytes));
    AttachmentRecord record;
    record.fileName = QStringLiteral("foto.png");
    record.hash = hash;
    record.id = newId();
    record.localPath = file;
    record.mime = QStringLiteral("image/png");
    record.noteId = note.id;
    record.sizeBytes = bytes.size();
    record.storagePath = storagePath;
    record.uploadPending = true;
    await(a->dao->bewaarBijlageRij(record));

    if (c.status > 0) backend->failRoute(QByteArray(), QStringLiteral("/storage/v1/object/*"), c.status);
    if (c.status < 0) backend->setRefuseConnections(true);
    a->sync();
    backend->clearFaults();
    backend->setRefuseConnections(false);

    EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM attachments WHERE upload_pending = 1")),
              c.queued ? QStringLiteral("1") : QStringLiteral("0"));
    EXPECT_EQ(a->engine->geweigerdeBijlagen.value(), c.refused ? QStringList{QStringLiteral("foto.png")} : QStringList{});
    EXPECT_TRUE(QFile::exists(file)) << "the local copy is never thrown away";
    const Json records = serverRows(ann, QStringLiteral("attachments?select=storage_path&note_id=eq.") + note.id);
    EXPECT_EQ(records.size(), c.recorded ? 1u : 0u);
    if (c.queued) {
      a->sync();  // a later cycle delivers it
      EXPECT_EQ(a->one(QStringLiteral("SELECT upload_pending FROM attachments")), QStringLiteral("0"));
    }
  }
}

TEST_F(SyncTest, aNoteWhoseTextIsNotJsonDoesNotStopTheOthers) {
  auto a = device(QStringLiteral("a"), ann);
  const NoteMeta broken = await(a->dao->createNote(QStringLiteral("kapot")));
  const NoteMeta fine = await(a->dao->createNote(QStringLiteral("heel")));
  await(a->db->run<void>([&](SqliteConnection &conn) {
    conn.execute(QStringLiteral("UPDATE notes SET content = '{kapot' WHERE id = ?"), {broken.id});
  }));
  a->sync();
  EXPECT_TRUE(a->context.syncOoitGeslaagd);
  EXPECT_EQ(a->rows(QStringLiteral("SELECT title, dirty FROM notes ORDER BY title")),
            (QStringList{QStringLiteral("heel|0"), QStringLiteral("kapot|1")}));
  EXPECT_EQ(serverRows(ann, QStringLiteral("notes?select=id")).size(), 1u);
  EXPECT_EQ(a->one(QStringLiteral("SELECT content FROM notes WHERE id = '") + broken.id + QStringLiteral("'")),
            QStringLiteral("{kapot"));
  (void)fine;
}

TEST_F(SyncTest, theEngineSyncsOnlyForItsOwnUser) {
  auto a = device(QStringLiteral("a"), ann);
  await(a->dao->createNote(QStringLiteral("van Ann")));
  // Bob signs in on this client while Ann's engine is still around.
  a->signIn(bob);
  backend->clearRequestLog();
  a->sync();
  EXPECT_TRUE(backend->requestLog().isEmpty());
  EXPECT_EQ(a->one(QStringLiteral("SELECT title, dirty FROM notes")), QStringLiteral("van Ann|1"));
  EXPECT_TRUE(serverRows(bob, QStringLiteral("notes?select=id")).empty());

  // A store that holds another owner's unsent rows is not wiped.
  auto b = device(QStringLiteral("b"), bob);
  await(b->dao->createNote(QStringLiteral("nog niet verstuurd")));
  await(b->db->run<void>([&](SqliteConnection &conn) {
    conn.execute(QStringLiteral("INSERT INTO sync_meta (name, value) VALUES ('owner_user_id', ?)"), {ann});
  }));
  b->sync();
  EXPECT_EQ(b->one(QStringLiteral("SELECT title, dirty FROM notes")), QStringLiteral("nog niet verstuurd|1"));
  EXPECT_TRUE(serverRows(bob, QStringLiteral("notes?select=id")).empty());
}

TEST_F(SyncTest, requestsDuringACycleFoldIntoOneRerun) {
  auto a = device(QStringLiteral("a"), ann);
  Reports reports(*a->engine);
  auto first = a->engine->syncNow();
  std::vector<QCoro::Task<>> more;
  for (int i = 0; i < 10; ++i) more.push_back(a->engine->syncNow());
  await(std::move(first));
  EXPECT_EQ(reports.passes(), 2);
  EXPECT_FALSE(a->engine->isRunning());
  for (auto &t : more) await(std::move(t));  // all complete with it
  EXPECT_EQ(reports.passes(), 2);
}

TEST_F(SyncTest, debounceAndHeartbeatRunOnTheClockAndStopOnDispose) {
  auto a = device(QStringLiteral("a"), ann);
  Reports reports(*a->engine);
  a->engine->schedule();
  clock.advance(1000);
  a->engine->schedule();  // a new write restarts the wait
  clock.advance(1499);
  EXPECT_EQ(reports.passes(), 0);
  clock.advance(1);
  await(a->engine->whenIdle());
  EXPECT_EQ(reports.passes(), 1);

  a->engine->startHeartbeat();
  clock.advance(SyncEngine::heartbeatMs);
  await(a->engine->whenIdle());
  EXPECT_EQ(reports.passes(), 2);

  a->engine->dispose();
  backend->clearRequestLog();
  a->engine->schedule();
  clock.advance(5 * SyncEngine::heartbeatMs);
  await(a->engine->whenIdle());
  EXPECT_TRUE(backend->requestLog().isEmpty());
  EXPECT_EQ(reports.passes(), 2);
}

// The owner may let the client and the context go as soon as it has disposed the engine: the
// request under way then ends the pass, which reaches neither of them again, however it ends.
TEST_F(SyncTest, aPassDisposedDuringARequestReachesNeitherTheBackendNorTheContextAgain) {
  struct Case {
    const char *name;
    const char *method;
    const char *heldQuery;  // the request under way at the dispose
    bool dropped;           // it fails (the connection drops) rather than being answered
    Verbinding before;
  };
  const Case cases[] = {
      {"a pull page that fails", "GET", "limit=200", true, Verbinding::online},
      {"the completeness check, answered", "GET", "limit=1000", false, Verbinding::offline},
      {"a new note's insert, answered", "POST", "", false, Verbinding::online},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto a = device(QStringLiteral("disposed%1").arg(++n), ann);
    const bool inserting = QByteArray(c.method) == "POST";
    if (inserting) {
      a->sync();
      await(a->dao->createNote(QStringLiteral("Sent as the engine stops")));
    }
    backend->clearRequestLog();
    backend->delayRoute(c.method, QStringLiteral("/rest/v1/notes"), 500);
    auto held = [&] {
      const auto log = backend->requestLog();
      return std::any_of(log.begin(), log.end(), [&](const LoggedRequest &r) {
        return r.method == c.method && r.path == QLatin1String("/rest/v1/notes") && r.query.contains(QLatin1String(c.heldQuery));
      });
    };
    auto cycle = a->engine->syncNow();
    for (qsizetype seen = 0; !held();) {
      waitUntil([&] { return backend->requestLog().size() > seen; });
      seen = backend->requestLog().size();
      if (!held()) clock.advance(500);  // answers the notes request on its way, if any
    }
    a->engine->dispose();
    a->clientClock.letGo = true;
    a->context.verbinding.setValue(c.before);
    int reports = 0;
    QObject::connect(&a->context.verbinding, &VerbindingNotifier::changed, [&] { ++reports; });
    backend->clearRequestLog();
    if (c.dropped) backend->setRefuseConnections(true);
    else clock.advance(500);
    await(std::move(cycle));
    EXPECT_FALSE(a->engine->isRunning());
    EXPECT_EQ(backend->requestLog().size(), 0);
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(a->context.verbinding.value(), c.before);
    backend->setRefuseConnections(false);
    backend->clearFaults();
    if (inserting) {
      // What the stopped pass left unrecorded is settled by the next one: the note is on the
      // server once and clean here.
      a->clientClock.letGo = false;
      a->shutDown();
      a->open();
      a->sync();
      EXPECT_EQ(a->one(QStringLiteral("SELECT count(*) FROM notes WHERE dirty = 1")), QStringLiteral("0"));
      const Json server = serverRows(ann, QStringLiteral("notes?select=title"));
      ASSERT_TRUE(server.is_array()) << server.dump();
      EXPECT_EQ(std::count(server.begin(), server.end(), Json{{"title", "Sent as the engine stops"}}), 1);
    }
  }
}

TEST_F(SyncTest, aCycleCutOffByAHangOrADroppedConnectionResumesFromItsCursor) {
  Json rows = Json::array();
  for (int i = 0; i < 450; ++i) rows.push_back(Json{{"title", "N" + std::to_string(i)}});
  backend->insertAs(ann, QStringLiteral("notes"), rows);
  auto b = device(QStringLiteral("b"), ann);
  auto pageRequests = [&] {
    const auto log = backend->requestLog();
    return std::count_if(log.begin(), log.end(), [](const LoggedRequest &r) {
      return r.method == "GET" && r.path == QLatin1String("/rest/v1/notes") && r.query.contains(QLatin1String("limit=200"));
    });
  };
  auto notesRequests = [&] {
    const auto log = backend->requestLog();
    return int(std::count_if(log.begin(), log.end(), [](const LoggedRequest &r) {
      return r.method == "GET" && r.path == QLatin1String("/rest/v1/notes");
    }));
  };

  // A hang: the page request gets no answer and the cycle gives up on it at the deadline.
  backend->clearRequestLog();
  backend->delayRoute("GET", QStringLiteral("/rest/v1/notes"), 1'000'000);
  auto cycle = b->engine->syncNow();
  waitUntil([&] { return pageRequests() == 1; });
  clock.advance(1000);
  EXPECT_TRUE(b->engine->isRunning());
  clock.advance(SyncEngine::requestTimeoutMs);
  await(std::move(cycle));
  EXPECT_EQ(b->context.verbinding.value(), Verbinding::offline);
  backend->clearFaults();

  // The next cycle gets page one (its ids and times, then its rows in runs); the connection drops
  // while page two is on its way.
  backend->clearRequestLog();
  const int pageOneRequests = 1 + SyncEngine::pageSize / NotesRepository::idRunSize;
  backend->delayRoute("GET", QStringLiteral("/rest/v1/notes"), 500, pageOneRequests + 1);
  cycle = b->engine->syncNow();
  for (int request = 1; request <= pageOneRequests; ++request) {
    waitUntil([&] { return notesRequests() == request; });
    clock.advance(500);
  }
  waitUntil([&] { return pageRequests() == 2; });
  backend->setRefuseConnections(true);
  await(std::move(cycle));
  backend->setRefuseConnections(false);
  backend->clearFaults();
  EXPECT_EQ(b->one(QStringLiteral("SELECT count(*) FROM notes")), QStringLiteral("200"));
  EXPECT_NE(b->one(QStringLiteral("SELECT value FROM sync_meta WHERE name = 'notes_cursor'")),
            QString::fromLatin1(sync_rows::epoch));

  // Resumed: the rest arrives, nothing twice, nothing missing.
  backend->clearRequestLog();
  b->sync();
  EXPECT_EQ(b->one(QStringLiteral("SELECT count(*), count(DISTINCT title) FROM notes")), QStringLiteral("450|450"));
  EXPECT_EQ(pageRequests(), 2);  // pages two and three only
  // Page two is asked for as ids first; its rows were all new here, so page three (a first fill)
  // comes whole, without its ids first.
  const auto log = backend->requestLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const LoggedRequest &r) {
                            return r.path == QLatin1String("/rest/v1/notes") &&
                                   r.query.startsWith(QLatin1String("select=id,updated_at&"));
                          }),
            1);
  EXPECT_EQ(b->context.verbinding.value(), Verbinding::online);
}

// A pull asks for the changed rows' ids and times first and downloads in full only the rows this
// device does not hold at that time; whatever happens to a row meanwhile, the device ends with the
// server's row and its cursor past every row, and a second pull downloads nothing.
TEST_F(SyncTest, aPullDownloadsOnlyRowsNotHeldAtTheirServerTime) {
  struct Case {
    const char *name;
    std::function<void(Device &a, Device &b, const QString &id)> before;  // before b's cycle
    std::function<void(const QString &id)> between;                       // between b's two requests
    const char *title;
    bool deleted;
    int downloads;  // requests for full rows
  };
  const std::vector<Case> cases{
      {"edited elsewhere",
       [](Device &a, Device &, const QString &id) {
         await(a.dao->updateNote(id, parsedDoc(R"({"v":2})"), QString(), QStringLiteral("Two")));
         a.sync();
       },
       {},
       "Two",
       false,
       1},
      {"changed between the two requests",
       [](Device &a, Device &, const QString &id) {
         await(a.dao->updateNote(id, parsedDoc(R"({"v":2})"), QString(), QStringLiteral("Two")));
         a.sync();
       },
       [this](const QString &id) {
         clock.advance(10);
         backend->updateAs(ann, QStringLiteral("notes"), QStringLiteral("id=eq.") + id, Json{{"title", "Three"}});
       },
       "Three", false, 1},
      {"deleted elsewhere",
       [](Device &a, Device &, const QString &id) {
         await(a.dao->softDeleteNote(id));
         a.sync();
       },
       {},
       "One",
       true,
       1},
      {"pushed by this device",
       [](Device &, Device &b, const QString &id) {
         await(b.dao->updateNote(id, parsedDoc(R"({"v":3})"), QString(), QStringLiteral("Mine")));
       },
       {},
       "Mine",
       false,
       0},
  };
  auto a = device(QStringLiteral("a"), ann);
  auto b = device(QStringLiteral("b"), ann);
  auto requests = [&](const QString &part) {
    const auto log = backend->requestLog();
    return int(std::count_if(log.begin(), log.end(), [&](const LoggedRequest &r) {
      return r.method == "GET" && r.path == QLatin1String("/rest/v1/notes") && r.query.contains(part);
    }));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const QString id = await(a->dao->createNote(QStringLiteral("One"))).id;
    a->sync();
    b->sync();
    clock.advance(1000);
    c.before(*a, *b, id);
    clock.advance(1000);

    backend->clearRequestLog();
    if (c.between) backend->delayRoute("GET", QStringLiteral("/rest/v1/notes"), 500, 1);
    auto cycle = b->engine->syncNow();
    if (c.between) {
      waitUntil([&] { return requests(QString()) == 1; });
      c.between(id);
      clock.advance(500);
    }
    await(std::move(cycle));
    backend->clearFaults();
    EXPECT_EQ(requests(QStringLiteral("content")), c.downloads);

    const Json server = serverRows(ann, QStringLiteral("notes?select=title,updated_at,deleted_at&id=eq.") + id);
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0]["title"], c.title);
    const QString serverTime =
        sync_rows::serverTime(*UtcTime::parseIso(QString::fromStdString(server[0]["updated_at"].get<std::string>())));
    EXPECT_EQ(b->one(QStringLiteral("SELECT title, deleted_at IS NOT NULL, dirty FROM notes WHERE id = '%1'").arg(id)),
              QStringLiteral("%1|%2|0").arg(QString::fromUtf8(c.title)).arg(int(c.deleted)));
    EXPECT_EQ(sync_rows::serverTime(*UtcTime::parseIso(
                  b->one(QStringLiteral("SELECT server_updated_at FROM notes WHERE id = '%1'").arg(id)))),
              serverTime);

    // The cursor has passed every row: the next pull lists the row again only if it changed, and
    // downloads nothing.
    backend->clearRequestLog();
    b->sync();
    EXPECT_EQ(requests(QStringLiteral("content")), 0);
    EXPECT_EQ(b->one(QStringLiteral("SELECT title FROM notes WHERE id = '%1'").arg(id)), QString::fromUtf8(c.title));
  }
}

namespace detail_sync_engine_test {
QList<std::pair<QtMsgType, QString>> *capturedSyncMessages = nullptr;
void captureSyncMessage(QtMsgType type, const QMessageLogContext &context, const QString &text) {
  if (capturedSyncMessages && QLatin1String(context.category) == QLatin1String("SyncEngine"))
    capturedSyncMessages->append({type, text});
}
}  // namespace detail_sync_engine_test

TEST_F(SyncTest, aFailedCycleIsLoggedAsAWarning) {
  using namespace detail_sync_engine_test;
  auto a = device(QStringLiteral("a"), ann);
  a->sync();
  QList<std::pair<QtMsgType, QString>> messages;
  capturedSyncMessages = &messages;
  const QtMessageHandler previous = qInstallMessageHandler(captureSyncMessage);
  backend->failRoute(QByteArray(), QStringLiteral("/rest/v1/*"), 500, Json(), 1);
  a->sync();
  qInstallMessageHandler(previous);
  capturedSyncMessages = nullptr;
  ASSERT_EQ(messages.size(), 1);
  EXPECT_EQ(messages[0].first, QtWarningMsg);
  EXPECT_TRUE(messages[0].second.startsWith(QStringLiteral("SyncEngine: cyclus afgebroken: "))) << messages[0].second.toStdString();
}
