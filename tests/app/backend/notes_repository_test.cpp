/*
 * Runs NotesRepository against a local recording server and compares the requests it sends, and
 * the values it returns, with fixed expectations. Each Fixture joins a backend, a connectivity
 * notifier and a repository, and its handler plays the server. A test signs in first when the call
 * needs a user, awaits the repository method and then reads the recorder. The request count is
 * checked nearly everywhere, since paging, splitting of id lists and refusals without a request
 * show up there.
 */
#include <gtest/gtest.h>

#include "app/backend/backend_errors.h"
#include "app/data/notes_repository.h"
#include "app/data/verbinding.h"
#include "tests/support/await_task.h"
#include "tests/app/backend/test_backend.h"

namespace {

// Simple replacements for the real content functions: they search the JSON text for a word, and
// the storage path is built from owner and hash alone. For owner u1 and hash h that is "u1/h.png",
// whatever the other two arguments are.
NotesRepository::ContentFunctions contentFunctions() {
  NotesRepository::ContentFunctions f;
  f.hasOpenTodos = [](const Json &c) { return c.dump().find("todo_list") != std::string::npos; };
  f.hasAttachments = [](const Json &c) { return c.dump().find("attachment") != std::string::npos; };
  f.storagePath = [](const QString &, const QString &hash, const QString &, const QString &owner) -> QString {
    return owner + QLatin1Char('/') + hash + QStringLiteral(".png");
  };
  return f;
}

Json noteRow(int i, const char *updatedAt = "2024-05-01T10:00:00.123456+00:00") {
  return Json{{"id", "n" + std::to_string(i)}, {"title", "t"}, {"created_at", "2024-05-01T10:00:00Z"}, {"updated_at", updatedAt}};
}

// The order of the members matters: repo is built from the client and the notifier, so both must
// exist before it and outlive it.
struct Fixture {
  TestBackend backend;
  VerbindingNotifier verbinding;
  NotesRepository repo{*backend.client, verbinding, contentFunctions()};
  // The default answer is an empty array, which a paged read takes as the end.
  explicit Fixture(HttpRecorder::Handler handler = [](const RecordedRequest &) { return CannedReply::json(Json::array()); })
      : backend(std::move(handler)) {}
  QString decodedQuery(int i) const {
    return QUrl::fromPercentEncoding(backend.recorder.requests().at(i).query);
  }
};

}  // namespace

TEST(NotesRepository, RecordedRequestsMatchTheWireShapes) {
  struct Case {
    const char *name;
    // These lambdas are coroutines, so they capture nothing and get the repository as a parameter.
    // The JSON they build is a local of the coroutine and lives until the awaited call is done.
    std::function<QCoro::Task<>(NotesRepository &)> call;
    QByteArray method;
    QByteArray path;
    QString query;
    std::string body;  // exact JSON text, key order included; empty for none
    QByteArray prefer;
  };
  const Case cases[] = {
      {"fetchNotes by title",
       [](NotesRepository &r) -> QCoro::Task<> { co_await r.fetchNotes(QStringLiteral("f1")); }, "GET",
       "/rest/v1/notes",
       QStringLiteral("select=id,folder_id,title,created_at,updated_at,search_text,tags,locked,lock_pin_hash,ai_touched_at,"
                      "has_attachments&deleted_at=is.null&is_template=eq.false&is_vault=eq.false&folder_id=eq.f1&order=title.asc."
                      "nullslast&offset=0&limit=1000"),
       "", ""},
      {"updateNote with everything",
       [](NotesRepository &r) -> QCoro::Task<> {
         const Json content = Json::parse(R"({"document":{"type":"todo_list"}})");
         co_await r.updateNote(QStringLiteral("n1"), content, QStringLiteral("doc"),
                               QStringLiteral("zoek"), QStringLiteral("Titel"));
       },
       "PATCH", "/rest/v1/notes", QStringLiteral("select=updated_at&id=eq.n1"),
       R"({"title":"Titel","content":{"document":{"type":"todo_list"}},"has_open_todos":true,"has_attachments":false,"search_text":"zoek","format":"doc"})",
       "return=representation"},
      {"moveNote to the root",
       [](NotesRepository &r) -> QCoro::Task<> { co_await r.moveNote(QStringLiteral("n1"), std::nullopt); }, "PATCH",
       "/rest/v1/notes", QStringLiteral("id=eq.n1"), R"({"folder_id":null})", "return=minimal"},
      {"touchOpened upserts on user and note",
       [](NotesRepository &r) -> QCoro::Task<> { co_await r.touchOpened(QStringLiteral("n1")); }, "POST",
       "/rest/v1/note_opens", QStringLiteral("on_conflict=user_id,note_id"),
       R"({"user_id":"u1","note_id":"n1","opened_at":"2023-11-14T22:13:20.000Z"})",
       "return=minimal,resolution=merge-duplicates"},
      {"shareResource",
       [](NotesRepository &r) -> QCoro::Task<> {
         // The blanks around the address are gone in the expected body, the nullopt adds no key,
         // and owner_email is the address of the signed-in user.
         co_await r.shareResource(QStringLiteral("  bob@example.nl "), std::nullopt, QStringLiteral("n1"), QString(),
                                  SharePerm::edit);
       },
       "POST", "/rest/v1/shares", QString(),
       R"({"note_id":"n1","invited_email":"bob@example.nl","permission":"edit","owner_email":"ann@example.nl"})",
       "return=minimal"},
      {"incoming shares match the address literally",
       [](NotesRepository &r) -> QCoro::Task<> { co_await r.fetchIncomingShares(); }, "GET", "/rest/v1/shares",
       QStringLiteral("select=*&invited_email=ilike.ann\\_x\\%@example.nl&order=created_at.desc.nullslast"), "", ""},
      {"snapshotNoteVersion",
       [](NotesRepository &r) -> QCoro::Task<> {
         const Json content = Json::parse(R"({"markdown":"x"})");
         co_await r.snapshotNoteVersion(content, QStringLiteral("n1"), QStringLiteral("T"));
       },
       "POST", "/rest/v1/rpc/force_note_version", QString(),
       R"({"p_note_id":"n1","p_title":"T","p_content":{"markdown":"x"}})", ""},
      {"addAttachmentRecord",
       [](NotesRepository &r) -> QCoro::Task<> {
         // The nullopt is left out of the body altogether, unlike the folder in moveNote, which
         // must be sent as null to clear the column.
         co_await r.addAttachmentRecord(QStringLiteral("a.png"), std::nullopt, QStringLiteral("image/png"),
                                        QStringLiteral("n1"), 12, QStringLiteral("u1/h.png"));
       },
       "POST", "/rest/v1/attachments", QString(),
       R"({"note_id":"n1","storage_path":"u1/h.png","file_name":"a.png","mime":"image/png","size_bytes":12})",
       "return=minimal"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f([](const RecordedRequest &r) {
      // Only a PATCH that asks for a column back gets a row. moveNote sends no select and receives
      // the empty array like the other calls.
      if (r.method == "PATCH" && r.query.contains("select"))
        return CannedReply::json(Json{{"updated_at", "2024-05-01T10:00:00.123456+00:00"}});
      return CannedReply::json(Json::array());
    });
    // The share case needs an address with "_" and "%" to show that both are escaped in the ilike
    // pattern. It is picked by its name, so renaming it in the table means renaming it here. The
    // std::string makes this a comparison of text and not of pointers.
    f.backend.signIn(QStringLiteral("u1"), c.name == std::string("incoming shares match the address literally")
                                                ? QStringLiteral("ann_x%@example.nl")
                                                : QStringLiteral("ann@example.nl"));
    await(c.call(f.repo));
    ASSERT_EQ(f.backend.recorder.requests().size(), 1);
    const RecordedRequest &r = f.backend.recorder.requests().first();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(f.decodedQuery(0), c.query);
    // An empty expectation skips the comparison, so for the GET cases the body is not looked at.
    if (!c.body.empty()) { EXPECT_EQ(r.body.toStdString(), c.body); }
    EXPECT_EQ(r.header("Prefer"), c.prefer);
    EXPECT_EQ(r.header("apikey"), kApiKey.toUtf8());
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer access-1"));
  }
}

TEST(NotesRepository, ReadsInPagesAndRunsOfIds) {
  // Exactly 1000 notes: a second, empty page confirms the end.
  Fixture pages([](const RecordedRequest &r) {
    // Rows come back for offset 0 alone. A full page of 1000 does not tell whether more follow, so
    // the reader has to ask again at offset 1000.
    Json rows = Json::array();
    if (r.param(QStringLiteral("offset")) == QStringLiteral("0"))
      for (int i = 0; i < 1000; ++i) rows.push_back(noteRow(i));
    return CannedReply::json(rows);
  });
  EXPECT_EQ(await(pages.repo.fetchNotes(QStringLiteral("f1"), NoteSort::updatedDesc)).size(), 1000);
  ASSERT_EQ(pages.backend.recorder.requests().size(), 2);
  EXPECT_EQ(pages.backend.recorder.requests()[1].param(QStringLiteral("offset")), QStringLiteral("1000"));
  EXPECT_EQ(pages.backend.recorder.requests()[1].param(QStringLiteral("order")), QStringLiteral("updated_at.desc.nullslast"));

  Fixture runs;
  QStringList ids;
  // 250 ids are split into runs of at most 100, giving requests of 100, 100 and 50.
  for (int i = 0; i < 250; ++i) ids << QStringLiteral("n%1").arg(i);
  await(runs.repo.fetchNotesByIds(ids));
  ASSERT_EQ(runs.backend.recorder.requests().size(), 3);
  const QList<int> sizes = {100, 100, 50};
  // n ids are joined by n-1 commas, so 99 commas mean 100 ids.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(runs.backend.recorder.requests()[i].param(QStringLiteral("id"))->count(QLatin1Char(',')) + 1, sizes[i]);

  // With no ids to look up or no field to change there is nothing to ask: the reads answer an
  // empty list and updateNote answers no time, all without a request.
  Fixture none;
  EXPECT_TRUE(await(none.repo.fetchNotesByIds({})).isEmpty());
  EXPECT_TRUE(await(none.repo.fetchAttachmentsForNotes({})).isEmpty());
  EXPECT_FALSE(await(none.repo.updateNote(QStringLiteral("n1"), std::nullopt)).has_value());
  EXPECT_TRUE(none.backend.recorder.requests().isEmpty());
}

TEST(NotesRepository, PagedReadsLeaveTheCallersValuesIntact) {
  // The caller keeps two handles on each value it passes; after the read both must still share
  // it. A value released once too often inside the read (a compiler fault with lambdas built in
  // a co_await expression) leaves the caller's handle alone on it, then freed under it.
  Fixture f;
  f.backend.signIn();
  // Made with number() and not as a literal, because a literal's data is static and has no
  // reference count to watch.
  QString folder = QString::number(7);
  const QString folderKept = folder;
  await(f.repo.fetchNotes(folder));
  // isDetached() turns true when this handle is the only one counted. With folderKept still alive,
  // that would mean one release too many.
  EXPECT_FALSE(folder.isDetached());
  QString note = QString::number(8);
  const QString noteKept = note;
  await(f.repo.fetchVersions(note));
  EXPECT_FALSE(note.isDetached());
  QStringList notes{QString::number(9)};
  const QStringList notesKept = notes;
  await(f.repo.fetchAttachmentsForNotes(notes));
  EXPECT_FALSE(notes.isDetached());
  // The reads below run with the signed-in user, so the id held by the session is checked the same
  // way, by comparing it with this copy afterwards.
  const QString user = f.backend.client->auth().currentUser()->id;
  await(f.repo.fetchFolders());
  await(f.repo.fetchSharedFolders());
  EXPECT_EQ(f.backend.client->auth().currentUser()->id, user);
  // One request per read: the empty first page ends each of the five.
  EXPECT_EQ(f.backend.recorder.requests().size(), 5);
}

// No signIn() here. Reads answer empty and touchOpened does nothing, while acceptShare and the
// upload throw AuthError, so a caller learns that its change was not made. None of them reaches
// the server.
TEST(NotesRepository, SignedOutReadsAnswerEmptyWithoutRequests) {
  Fixture f;
  EXPECT_TRUE(await(f.repo.fetchSharedFolders()).isEmpty());
  EXPECT_TRUE(await(f.repo.fetchOutgoingShares()).isEmpty());
  await(f.repo.touchOpened(QStringLiteral("n1")));
  EXPECT_THROW(await(f.repo.acceptShare(QStringLiteral("s1"))), AuthError);
  EXPECT_THROW(await(f.repo.uploadAttachmentBytes("x", QStringLiteral("a.png"), QStringLiteral("h"), QStringLiteral("image/png"))), AuthError);
  EXPECT_TRUE(f.backend.recorder.requests().isEmpty());
}

TEST(NotesRepository, ShortcutPositions) {
  struct Case {
    Json existing;  // answer of the position read (descending)
    int64_t expected;
  };
  // The new position is the highest one plus 1: no rows give 0, a highest of 4 gives 5, and a null
  // position counts as 0 and gives 1.
  const Case cases[] = {{Json::array(), 0}, {Json::array({Json{{"position", 4}}}), 5}, {Json::array({Json{{"position", nullptr}}}), 1}};
  for (const Case &c : cases) {
    Fixture f([&](const RecordedRequest &r) { return CannedReply::json(r.method == "GET" ? c.existing : Json::array()); });
    await(f.repo.addShortcut(QStringLiteral("n9")));
    ASSERT_EQ(f.backend.recorder.requests().size(), 2);
    // Descending order with limit=1 fetches just the highest position.
    EXPECT_EQ(f.decodedQuery(0), QStringLiteral("select=position&order=position.desc.nullslast&limit=1"));
    EXPECT_EQ(f.backend.recorder.requests()[1].json(), (Json{{"note_id", "n9"}, {"position", c.expected}}));
  }

  // The server holds a (0), b (1), c (2); the wanted order [c, a] puts b last.
  Fixture reorder([](const RecordedRequest &r) {
    if (r.method == "GET") return CannedReply::json(Json::array({Json{{"id", "c"}}, Json{{"id", "b"}}, Json{{"id", "a"}}}));
    return CannedReply::json(Json::array());
  });
  // The answer c, b, a is in descending order, so the current order is a, b, c. The wanted ids
  // come first and the rest keeps its place behind them: c gets 0, a gets 1 and b gets 2. That
  // makes one read and three updates.
  await(reorder.repo.reorderShortcuts({QStringLiteral("c"), QStringLiteral("a")}));
  const auto &reqs = reorder.backend.recorder.requests();
  ASSERT_EQ(reqs.size(), 4);
  EXPECT_EQ(reorder.decodedQuery(0), QStringLiteral("select=id&order=position.desc.nullslast,created_at.desc.nullslast"));
  const QStringList ids = {"c", "a", "b"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reqs[i + 1].param(QStringLiteral("id")), QStringLiteral("eq.") + ids[i]);
    EXPECT_EQ(reqs[i + 1].json(), (Json{{"position", i}}));
  }
}

TEST(NotesRepository, StorageRequests) {
  Fixture f([](const RecordedRequest &r) {
    // The signed address is relative to /storage/v1, so the client has to put its base URL and
    // that prefix in front, as the check on thumb shows.
    if (r.path.startsWith("/storage/v1/object/sign/"))
      return CannedReply::json(Json{{"signedURL", "/object/sign/attachments/u1/h.png?token=tok"}});
    return CannedReply::json(Json{{"Key", "attachments/u1/h.png"}});
  });
  f.backend.signIn();
  // The path comes from the signed-in user u1 and the hash h; the file name a.png plays no part in
  // it.
  EXPECT_EQ(await(f.repo.uploadAttachmentBytes("bytes", QStringLiteral("a.png"), QStringLiteral("h"), QStringLiteral("image/png"))),
            QStringLiteral("u1/h.png"));
  const QUrl thumb = await(f.repo.signedAttachmentThumbUrl(QStringLiteral("u1/h.png")));
  const auto &reqs = f.backend.recorder.requests();
  ASSERT_EQ(reqs.size(), 2);
  EXPECT_EQ(reqs[0].method, QByteArray("POST"));
  EXPECT_EQ(reqs[0].path, QByteArray("/storage/v1/object/attachments/u1/h.png"));
  EXPECT_EQ(reqs[0].header("x-upsert"), QByteArray("true"));
  EXPECT_EQ(reqs[0].header("cache-control"), QByteArray("max-age=3600"));
  EXPECT_EQ(reqs[0].header("Content-Type"), QByteArray("image/png"));
  EXPECT_EQ(reqs[0].body, QByteArray("bytes"));
  EXPECT_EQ(reqs[1].path, QByteArray("/storage/v1/object/sign/attachments/u1/h.png"));
  EXPECT_EQ(reqs[1].body.toStdString(), R"({"expiresIn":3600,"transform":{"width":320,"height":320,"resize":"contain"}})");
  EXPECT_EQ(thumb, QUrl(f.backend.recorder.baseUrl().toString() + "/storage/v1/object/sign/attachments/u1/h.png?token=tok"));
  // The ".." would lead from the folder of u1 into that of u2, so the path is refused.
  EXPECT_THROW(await(f.repo.downloadAttachment(QStringLiteral("u1/../u2/x.png"))), StorageError);
}

TEST(NotesRepository, BacklinksNewestFirstAndConnectivityReports) {
  Fixture f([](const RecordedRequest &r) {
    if (r.path == "/rest/v1/rpc/note_backlinks")
      return CannedReply::json(Json::array({noteRow(1, "2024-05-01T10:00:00Z"), noteRow(2, "2024-06-01T10:00:00Z")}));
    return CannedReply::json(Json{{"content", {{"document", Json::object()}}}});
  });
  const QList<NoteMeta> links = await(f.repo.fetchBacklinks(QStringLiteral("n0")));
  ASSERT_EQ(links.size(), 2);
  EXPECT_EQ(links[0].id, QStringLiteral("n2"));
  EXPECT_EQ(f.backend.recorder.requests()[0].json(), (Json{{"target", "n0"}}));

  // Set to offline first, so that the online seen below can only come from the successful read.
  f.verbinding.meldOffline();
  EXPECT_EQ(await(f.repo.fetchNoteContent(QStringLiteral("n1"))), (Json{{"document", Json::object()}}));
  EXPECT_EQ(f.verbinding.value(), Verbinding::online);

  // Nobody listens on the port any more: a network failure reports offline and passes on.
  BackendConfig dead;
  {
    // Borrows a free port from the system. The number must be read while the probe is listening;
    // the end of the block closes it, and connections to that port are then refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    dead.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
  }
  dead.apiKey = kApiKey;
  InMemoryKeyValueStore store;
  BackendClient client(dead, f.backend.clock, store);
  // Reports to the same notifier, which stood at online until now, so the change to offline is the
  // work of this failed call.
  NotesRepository offline(client, f.verbinding, contentFunctions());
  EXPECT_THROW(await(offline.fetchNoteContent(QStringLiteral("n1"))), NetworkError);
  EXPECT_EQ(f.verbinding.value(), Verbinding::offline);
}
