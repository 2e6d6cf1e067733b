#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <QFile>
#include <QSemaphore>

#include "app/data/humanize_error.h"
#include "engine/core/document/document.h"
#include "engine/infra/json_list_cut.h"
#include "app/data/local/attachment_files.h"
#include "tests/app/data/repository_world.h"

namespace {

const Json kDoc = Json::parse(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"hi"}]}}]}})");

QStringList titles(const QList<NoteMeta> &notes) {
  QStringList out;
  for (const NoteMeta &n : notes) out << n.title;
  return out;
}

template <class F>
bool throws(F &&f) {
  try {
    f();
  } catch (const std::exception &) {
    return true;
  }
  return false;
}

}  // namespace

TEST(LocalNotesRepository, SavesRouteByPresenceAndOnlyLocalWritesAskForASync) {
  RepositoryWorld w;
  const NoteMeta local = await(w.repo->createNote(std::nullopt, QStringLiteral("Local")));
  const QString shared = w.serverNote("Remote");
  w.scheduled.clear();

  const std::optional<UtcTime> localTime =
      await(w.repo->updateNote(local.id, kDoc, QStringLiteral("md"), QStringLiteral("hi"), std::nullopt));
  EXPECT_EQ(localTime, w.clock.now());
  EXPECT_EQ(w.scheduled, (std::vector<std::optional<int>>{1500}));
  EXPECT_EQ(await(w.repo->fetchNoteContent(local.id)), kDoc);

  const std::optional<UtcTime> serverTime =
      await(w.repo->updateNote(shared, kDoc, QStringLiteral("md"), QStringLiteral("hi"), QStringLiteral("Renamed")));
  ASSERT_TRUE(serverTime.has_value());
  EXPECT_EQ(w.scheduled.size(), 1u);
  const Json row = w.serverRow(shared);
  EXPECT_EQ(row["title"], "Renamed");
  EXPECT_EQ(row["format"], "md");
  EXPECT_EQ(row["content"], kDoc);
  EXPECT_EQ(await(w.repo->fetchNoteContent(shared)), kDoc);
  EXPECT_FALSE(await(w.repo->dao().noteExists(shared)));

  // Nothing to write locally: no time, but the request for a sync is still made.
  EXPECT_EQ(await(w.repo->updateNote(local.id, std::nullopt)), std::nullopt);
  EXPECT_EQ(w.scheduled.size(), 2u);
}

// A window closed (or the app quit) while a note's content is being read takes its repository
// along: the read still answers, and the database object lives until it has.
TEST(LocalNotesRepository, AContentReadOutlivesItsRepository) {
  RepositoryWorld w;
  const NoteMeta note = await(w.repo->createNote(std::nullopt, QStringLiteral("Local")));
  await(w.repo->updateNote(note.id, kDoc, std::nullopt, QStringLiteral("hi"), std::nullopt));
  // The store's one worker is held until the read waits for its existence check.
  QSemaphore gate;
  auto held = w.db->run<bool>([&gate](SqliteConnection &) {
    gate.acquire();
    return true;
  });
  auto read = w.repo->fetchNoteContent(note.id);
  gate.release();
  const std::weak_ptr<LocalDb> database = w.db;
  w.db.reset();
  w.repo.reset();
  EXPECT_FALSE(database.expired());
  EXPECT_EQ(await(std::move(read)), kDoc);
  EXPECT_TRUE(database.expired());
  EXPECT_TRUE(await(std::move(held)));
}

// A note read to be opened: when its document is built from the stored text, it answers with the
// document while the content map is still read, and the map that arrives is fetchNoteContent's;
// otherwise it answers with the map, or fails as fetchNoteContent fails.
TEST(LocalNotesRepository, ANoteOpenedFromItsDocumentGetsTheSameContentMapAfterIt) {
  struct Case {
    const char *name;
    const char *stored;
    bool document;
  };
  const Case cases[] = {
      {"blocks", R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"hi"}]}}]}})", true},
      {"a note the document is not built from", R"({"format":"markdown","markdown":"# hi"})", false},
      {"a text no reader takes", R"({"document":{"type":"page","children":[)", false},
  };
  RepositoryWorld w;
  // The builder refuses Markdown, as the app's does; a text the reader refuses throws.
  const DocumentFromText build = [](std::string_view text) -> std::shared_ptr<Document> {
    if (text.find("markdown") != std::string_view::npos) return nullptr;
    return std::make_shared<Document>(Document::fromJsonText(std::string(text)));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const NoteMeta note = w.noteStoredAs(QString::fromUtf8(c.stored));
    std::optional<Json> expected;
    try {
      expected = await(w.repo->fetchNoteContent(note.id));
    } catch (const std::exception &) {
    }
    std::optional<OpenedNoteContent> opened;
    try {
      opened = await(w.repo->fetchNoteForOpening(note.id, build));
    } catch (const std::exception &) {
    }
    ASSERT_EQ(opened.has_value(), expected.has_value());
    if (!opened) continue;
    EXPECT_EQ(opened->document != nullptr, c.document);
    ASSERT_EQ(opened->arriving.has_value(), c.document);
    if (!c.document) {
      EXPECT_EQ(opened->content, *expected);
      continue;
    }
    opened->arriving->waitForFinished();
    const ArrivingContent arrived = opened->arriving->result();
    EXPECT_FALSE(arrived.failure);
    ASSERT_NE(arrived.content, nullptr);
    EXPECT_EQ(*arrived.content, *expected);
    EXPECT_EQ(opened->document->toJson(), *expected);
  }
}

// A long note read to be opened answers with its first screen; the rest of its document and then
// its content map (fetchNoteContent's) arrive after it. A note no longer than the first screen is
// read as before, whole.
TEST(LocalNotesRepository, ALongNoteOpensFromItsFirstScreenAndItsWholeDocumentFollows) {
  struct Case {
    const char *name;
    const char *stored;
    // The first screen's blocks; 0: read whole, as without a first screen.
    int firstScreen;
    // Whether the whole document and the map can be read.
    bool whole;
  };
  const Case cases[] = {
      {"one block", R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}}]}})", 0,
       true},
      {"three blocks",
       R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}},{"type":"heading","data":{"level":1}},{"type":"paragraph","data":{"delta":[{"insert":"c"}]}}]}})",
       1, true},
      {"a rest no reader takes",
       R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":"a"}]}},{"type":"x",,}]}})", 1,
       false},
  };
  RepositoryWorld w;
  const DocumentFromText build = [](std::string_view text) {
    return std::make_shared<Document>(Document::fromJsonText(std::string(text)));
  };
  const DocumentFromText head = [](std::string_view text) -> std::shared_ptr<Document> {
    static constexpr std::string_view path[] = {"document", "children"};
    const std::optional<std::string_view> blocks = headOfJsonList(text, path, 1);
    if (!blocks) return nullptr;
    return std::make_shared<Document>(Document::fromJsonText(R"({"document":{"type":"page","children":[)" +
                                                             std::string(*blocks) + "]}}"));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const NoteMeta note = w.noteStoredAs(QString::fromUtf8(c.stored));
    OpenedNoteContent opened = await(w.repo->fetchNoteForOpening(note.id, build, head));
    ASSERT_NE(opened.document, nullptr);
    ASSERT_TRUE(opened.arriving.has_value());
    opened.arriving->waitForFinished();
    const ArrivingContent arrived = opened.arriving->result();
    if (c.firstScreen == 0) {
      EXPECT_FALSE(opened.restOfNote.has_value());
      EXPECT_EQ(opened.document->toJson(), await(w.repo->fetchNoteContent(note.id)));
      continue;
    }
    ASSERT_TRUE(opened.restOfNote.has_value());
    EXPECT_EQ(opened.document->root()->childCount(), c.firstScreen);
    // The map is read after the whole document.
    EXPECT_TRUE(opened.restOfNote->isFinished());
    const std::shared_ptr<Document> whole = opened.restOfNote->result();
    if (!c.whole) {
      EXPECT_EQ(whole, nullptr);
      EXPECT_TRUE(arrived.failure);
      EXPECT_THROW(await(w.repo->fetchNoteContent(note.id)), std::exception);
      continue;
    }
    const Json expected = await(w.repo->fetchNoteContent(note.id));
    ASSERT_NE(whole, nullptr);
    // The rest holds the blocks after the first screen: together they are the note.
    Json joined = opened.document->toJson();
    const Json rest = whole->toJson();
    for (const Json &block : rest.at("document").at("children"))
      joined["document"]["children"].push_back(block);
    EXPECT_EQ(joined, expected);
    ASSERT_NE(arrived.content, nullptr);
    EXPECT_EQ(*arrived.content, expected);
  }
}


// The open's mark can finish after the window (and its server client) went: it is written
// locally and sent nowhere.
TEST(LocalNotesRepository, AnOpenMarkedAfterTheRepositoryWentIsWrittenWithoutTheServer) {
  RepositoryWorld w;
  const NoteMeta note = await(w.repo->createNote(std::nullopt, QStringLiteral("Local")));
  QSemaphore gate;
  auto held = w.db->run<bool>([&gate](SqliteConnection &) {
    gate.acquire();
    return true;
  });
  auto mark = w.repo->touchOpened(note.id);
  w.repo.reset();
  gate.release();
  EXPECT_TRUE(await(std::move(held)));
  await(std::move(mark));
  EXPECT_EQ(titles(await(LocalDao(*w.db, w.clock).recentNotes())), QStringList{QStringLiteral("Local")});
  // A request sent after it reaches the server after any it would have sent.
  const QString later = QUuid::createUuid().toString(QUuid::WithoutBraces);
  await(w.online->touchOpened(later));
  QStringList marked;
  for (const LoggedRequest &request : w.backend.requestLog())
    if (request.path.contains(QStringLiteral("note_opens"))) marked << QString::fromUtf8(request.body);
  ASSERT_EQ(marked.size(), 1) << marked.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(marked[0].contains(later));
}

// A note's content is read in one query: work queued on the store after the read was asked for
// (here the note's removal) runs after it, so the read answers the note as it was when asked
// instead of an empty page.
TEST(LocalNotesRepository, AContentReadIsNotSplitByWorkQueuedAfterIt) {
  RepositoryWorld w;
  const NoteMeta note = await(w.repo->createNote(std::nullopt, QStringLiteral("Local")));
  await(w.repo->updateNote(note.id, kDoc, std::nullopt, QStringLiteral("hi"), std::nullopt));
  QSemaphore gate;
  auto held = w.db->run<bool>([&gate](SqliteConnection &) {
    gate.acquire();
    return true;
  });
  auto read = w.repo->fetchNoteContent(note.id);
  auto removal = w.db->run<bool>([id = note.id](SqliteConnection &conn) {
    conn.execute(QStringLiteral("DELETE FROM notes WHERE id = ?"), {id});
    return true;
  });
  gate.release();
  EXPECT_EQ(await(std::move(read)), kDoc);
  EXPECT_TRUE(await(std::move(removal)));
  EXPECT_TRUE(await(std::move(held)));
  EXPECT_FALSE(await(w.repo->dao().noteExists(note.id)));
}

// The same for the repository's other work that waits on the store: each still finishes on the
// database it started on, and a write still asks for its sync.
TEST(LocalNotesRepository, WorkStartedOnTheStoreOutlivesItsRepository) {
  struct Case {
    const char *name;
    // Starts the work; answers what it answered, as Json (null when it answers nothing).
    QCoro::Task<Json> (*start)(LocalNotesRepository &repo, QString noteId);
    Json answer;
    QStringList titlesAfter;
    Json contentAfter;
    bool asksForSync;
  };
  const Json markdown = Json{{"markdown", "# Plan"}};
  const Case cases[] = {
      {"rename",
       [](LocalNotesRepository &repo, QString id) -> QCoro::Task<Json> {
         auto work = repo.renameNote(id, QStringLiteral("Renamed"));
         co_await std::move(work);
         co_return Json();
       },
       Json(), {QStringLiteral("Renamed")}, kDoc, true},
      {"update",
       [](LocalNotesRepository &repo, QString id) -> QCoro::Task<Json> {
         auto work = repo.updateNote(id, Json{{"markdown", "# Plan"}});
         co_await std::move(work);
         co_return Json();
       },
       Json(), {QStringLiteral("Local")}, markdown, true},
      {"duplicate",
       [](LocalNotesRepository &repo, QString id) -> QCoro::Task<Json> {
         auto work = repo.duplicateNote(id, QStringLiteral(" copy"));
         const NoteMeta copy = co_await std::move(work);
         co_return Json(toStd(copy.title));
       },
       Json("Local copy"), {QStringLiteral("Local"), QStringLiteral("Local copy")}, kDoc, true},
      {"convert to markdown",
       [](LocalNotesRepository &repo, QString id) -> QCoro::Task<Json> {
         auto work = repo.convertNoteToMarkdown(id, std::nullopt, QStringLiteral("# Plan"), QStringLiteral("Plan"));
         co_await std::move(work);
         co_return Json();
       },
       Json(), {QStringLiteral("Local")}, markdown, true},
      {"soft delete",
       [](LocalNotesRepository &repo, QString id) -> QCoro::Task<Json> {
         auto work = repo.softDeleteNote(id);
         co_await std::move(work);
         co_return Json();
       },
       Json(), {}, kDoc, true},
      {"contents of a folder",
       [](LocalNotesRepository &repo, QString) -> QCoro::Task<Json> {
         auto work = repo.fetchNotesContent(std::nullopt);
         const std::vector<std::pair<QString, Json>> contents = co_await std::move(work);
         Json out = Json::array();
         for (const auto &entry : contents) out.push_back(entry.second);
         co_return out;
       },
       Json::array({kDoc}), {QStringLiteral("Local")}, kDoc, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RepositoryWorld w;
    const NoteMeta note = await(w.repo->createNote(std::nullopt, QStringLiteral("Local")));
    await(w.repo->updateNote(note.id, kDoc, std::nullopt, QStringLiteral("hi"), std::nullopt));
    w.scheduled.clear();
    // The store's one worker is held until the work waits for its first answer.
    QSemaphore gate;
    auto held = w.db->run<bool>([&gate](SqliteConnection &) {
      gate.acquire();
      return true;
    });
    auto work = c.start(*w.repo, note.id);
    gate.release();
    const std::weak_ptr<LocalDb> database = w.db;
    w.db.reset();
    w.repo.reset();
    EXPECT_FALSE(database.expired());
    EXPECT_EQ(await(std::move(work)), c.answer);
    EXPECT_TRUE(database.expired());
    EXPECT_TRUE(await(std::move(held)));
    EXPECT_EQ(!w.scheduled.empty(), c.asksForSync);

    LocalDb reopened(w.dir.filePath(QStringLiteral("store.sqlite")));
    LocalDao dao(reopened, w.clock);
    EXPECT_EQ(titles(await(dao.notes(std::nullopt, NoteSort::titleAsc))), c.titlesAfter);
    EXPECT_EQ(await(dao.noteContent(note.id)), c.contentAfter);
    await(reopened.close());
  }
}

TEST(LocalNotesRepository, OfflineReadsFallBackAndServerWritesFail) {
  RepositoryWorld w;
  const NoteMeta note = await(w.repo->createNote(std::nullopt, QStringLiteral("Boodschappen")));
  await(w.repo->updateNote(note.id, kDoc, std::nullopt, QStringLiteral("melk brood"), std::nullopt));
  const QString remoteOnly = w.serverNote("Remote");
  w.backend.setRefuseConnections(true);

  EXPECT_EQ(await(w.repo->fetchNoteContent(remoteOnly)), Json::object());
  EXPECT_EQ(titles(await(w.repo->fetchNotes(std::nullopt))), QStringList{QStringLiteral("Boodschappen")});
  EXPECT_EQ(titles(await(w.repo->searchNotes(QStringLiteral("brood")))), QStringList{QStringLiteral("Boodschappen")});
  EXPECT_TRUE(await(w.repo->fetchFolders()).isEmpty());
  EXPECT_TRUE(await(w.repo->fetchShortcuts()).isEmpty());
  EXPECT_TRUE(await(w.repo->fetchVersions(note.id)).isEmpty());
  EXPECT_TRUE(await(w.repo->fetchBacklinks(note.id)).isEmpty());
  EXPECT_TRUE(await(w.repo->fetchSharedFolders()).isEmpty());
  EXPECT_TRUE(await(w.repo->fetchAttachmentsForNotes({note.id})).isEmpty());

  EXPECT_TRUE(throws([&] { await(w.repo->addShortcut(note.id)); }));
  EXPECT_TRUE(throws([&] {
    await(w.repo->shareResource(QStringLiteral("bob@example.nl"), std::nullopt, note.id, std::nullopt, SharePerm::read));
  }));
  EXPECT_TRUE(throws([&] { await(w.repo->fetchVersionContent(QStringLiteral("v1"))); }));

  // Opening offline still moves the note to the top of the recent notes.
  await(w.repo->touchOpened(note.id));
  EXPECT_EQ(titles(await(w.repo->dao().recentNotes())), QStringList{QStringLiteral("Boodschappen")});

  // The trash works locally; emptying it needs the backend first.
  await(w.repo->softDeleteNote(note.id));
  EXPECT_TRUE(throws([&] { await(w.repo->deleteNote(note.id)); }));
  EXPECT_EQ(titles(await(w.repo->fetchDeleted()).notes), QStringList{QStringLiteral("Boodschappen")});
}

TEST(LocalNotesRepository, ConvertingToMarkdownKeepsTheTitleAndStoresTheText) {
  RepositoryWorld w;
  const NoteMeta note = await(w.repo->createNote(std::nullopt, QStringLiteral("Plan")));
  const Folder folder = await(w.repo->createFolder(QStringLiteral("Werk"), std::nullopt));
  await(w.repo->convertNoteToMarkdown(note.id, folder.id, QStringLiteral("# Plan"), QStringLiteral("Plan")));
  EXPECT_EQ(await(w.repo->fetchNoteContent(note.id)), Json({{"markdown", "# Plan"}}));
  EXPECT_EQ(titles(await(w.repo->fetchNotes(folder.id))), QStringList{QStringLiteral("Plan")});
}

TEST(LocalNotesRepository, OfflineAttachmentIsCachedQueuedAndServedFromTheCache) {
  RepositoryWorld w;
  const NoteMeta note = await(w.repo->createNote(std::nullopt, QStringLiteral("Foto")));
  const QByteArray bytes("png bytes");
  const QString digest = bijlageHash(bytes);
  w.backend.setRefuseConnections(true);

  // The hash given by the caller does not steer the path; the bytes do.
  const QString path =
      await(w.repo->uploadAttachmentBytes(bytes, QStringLiteral("Photo.PNG"), QStringLiteral("../../etc"), QStringLiteral("image/png")));
  EXPECT_EQ(path, w.userId + QLatin1Char('/') + digest + QStringLiteral(".png"));
  QFile cached(w.attachmentDir() + QLatin1Char('/') + digest + QStringLiteral(".png"));
  ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
  EXPECT_EQ(cached.readAll(), bytes);

  await(w.repo->addAttachmentRecord(QStringLiteral("Photo.PNG"), digest, QStringLiteral("image/png"), note.id,
                                    bytes.size(), path));
  const std::optional<AttachmentRow> row = await(w.repo->dao().bijlageOpPad(path));
  ASSERT_TRUE(row.has_value());
  EXPECT_TRUE(row->uploadPending);
  EXPECT_FALSE(row->syncedAt.has_value());
  EXPECT_EQ(row->localPath, QFileInfo(cached).absoluteFilePath());

  EXPECT_EQ(await(w.repo->downloadAttachment(path)), bytes);
  EXPECT_TRUE(throws([&] { await(w.repo->downloadAttachment(w.userId + QStringLiteral("/never.png"))); }));
}

TEST(LocalNotesRepository, OnlineAttachmentFailuresThatAreNotTheNetworkReachTheCaller) {
  RepositoryWorld w;
  // The backend only accepts records for notes it holds: the shell syncs a new note before this.
  const QString noteId = w.serverNote("Doc");
  const QByteArray bytes("%PDF-1.4");
  const QString first = await(w.repo->uploadAttachmentBytes(bytes, QStringLiteral("a.pdf"), QString(), QStringLiteral("application/pdf")));
  const QString second = await(w.repo->uploadAttachmentBytes(bytes, QStringLiteral("a.pdf"), QString(), QStringLiteral("application/pdf")));
  EXPECT_EQ(first, second);

  w.backend.failRoute("POST", QStringLiteral("/rest/v1/attachments*"), 403, Json{{"message", "refused"}});
  EXPECT_TRUE(throws([&] {
    await(w.repo->addAttachmentRecord(QStringLiteral("a.pdf"), std::nullopt, QStringLiteral("application/pdf"), noteId,
                                      bytes.size(), first));
  }));
  EXPECT_FALSE(await(w.repo->dao().bijlageOpPad(first)).has_value());

  w.backend.clearFaults();
  w.backend.failRoute("POST", QStringLiteral("/storage/v1/*"), 400, Json{{"message", "too large"}});
  EXPECT_TRUE(throws([&] {
    await(w.repo->uploadAttachmentBytes(QByteArray("other"), QStringLiteral("b.pdf"), QString(), QStringLiteral("application/pdf")));
  }));
  // Nothing was queued: a record for that path goes to the backend, which has it now.
  w.backend.clearFaults();
  const QString path = w.userId + QLatin1Char('/') + bijlageHash("other") + QStringLiteral(".pdf");
  await(w.repo->addAttachmentRecord(QStringLiteral("b.pdf"), std::nullopt, QStringLiteral("application/pdf"), noteId, 5, path));
  const std::optional<AttachmentRow> row = await(w.repo->dao().bijlageOpPad(path));
  ASSERT_TRUE(row.has_value());
  EXPECT_FALSE(row->uploadPending);
}

TEST(LocalNotesRepository, DownloadsAreCachedAndRecordedOnTheirRow) {
  RepositoryWorld w;
  const QString noteId = w.serverNote("Doc");
  const QByteArray bytes("image");
  const QString path = await(w.repo->uploadAttachmentBytes(bytes, QStringLiteral("x.gif"), QString(), QStringLiteral("image/gif")));
  await(w.repo->addAttachmentRecord(QStringLiteral("x.gif"), std::nullopt, QStringLiteral("image/gif"), noteId, 5, path));
  // The cached copy vanishes: the download falls back to the backend and caches again.
  QDir(w.attachmentDir()).removeRecursively();
  EXPECT_EQ(await(w.repo->downloadAttachment(path)), bytes);
  const std::optional<AttachmentRow> row = await(w.repo->dao().bijlageOpPad(path));
  ASSERT_TRUE(row && row->localPath);
  EXPECT_TRUE(QFile::exists(*row->localPath));
  w.backend.setRefuseConnections(true);
  EXPECT_EQ(await(w.repo->downloadAttachment(path)), bytes);
}

TEST(LocalNotesRepository, ImportedNotesOfABatchAreWrittenTogetherOrNotAtAll) {
  RepositoryWorld w;
  QList<ImportedNoteDraft> batch;
  for (const char *title : {"One", "Two", "Three"}) {
    ImportedNoteOptions options;
    options.searchText = QStringLiteral("hi");
    options.tags = {QStringLiteral("trip")};
    batch.append({QStringLiteral("id-") + QLatin1String(title), kDoc, std::nullopt, QLatin1String(title), options});
  }
  w.scheduled.clear();
  const QList<NoteMeta> made = await(w.repo->createImportedNotes(batch));
  ASSERT_EQ(made.size(), 3);
  EXPECT_EQ(made[1].id, QStringLiteral("id-Two")) << "the notes keep the identifiers they were given";
  EXPECT_EQ(titles(await(w.repo->fetchNotes(std::nullopt))), QStringList({"One", "Three", "Two"}));
  EXPECT_EQ(await(w.repo->fetchNoteContent(QStringLiteral("id-Three"))), kDoc);
  EXPECT_EQ(w.scheduled.size(), 1u) << "one sync request for the whole batch";
  const int dirty = await(w.db->run<int>([](SqliteConnection &c) {
    SqliteStatement st = c.prepare(QStringLiteral("SELECT COUNT(*) FROM notes WHERE dirty = 1 AND id LIKE 'id-%'"));
    return st.step() ? int(st.integer(0)) : -1;
  }));
  EXPECT_EQ(dirty, 3) << "every note of the batch waits for the sync";

  // A batch one of whose notes cannot be written leaves nothing of itself behind.
  QList<ImportedNoteDraft> clash = {{QStringLiteral("id-new"), kDoc, std::nullopt, QStringLiteral("New"), {}},
                                    {QStringLiteral("id-One"), kDoc, std::nullopt, QStringLiteral("Again"), {}}};
  EXPECT_TRUE(throws([&] { await(w.repo->createImportedNotes(clash)); }));
  EXPECT_FALSE(await(w.repo->dao().noteExists(QStringLiteral("id-new"))));
  EXPECT_EQ(await(w.repo->fetchNotes(std::nullopt)).size(), 3);
}

namespace {

// One record: the note it belongs to (an index into the world's notes, -1: a note the server does
// not have) and whether its bytes could not be uploaded (the connection was down).
struct RecordPlan {
  int note = 0;
  bool uploadFailed = false;
};

struct RecordsCase {
  const char *name;
  std::vector<RecordPlan> records;
  bool connectionLost = false;  // while the records are sent
};

// What a run leaves: each record's answer and both stores' rows, with the world's ids as names.
QStringList recordsOutcome(const RecordsCase &c, bool together) {
  RepositoryWorld w;
  QStringList noteIds;
  for (int i = 0; i < 3; ++i) noteIds << w.serverNote("Doc");
  const QString unknownNote = QUuid::createUuid().toString(QUuid::WithoutBraces);
  std::vector<NewAttachmentRecord> records;
  for (size_t i = 0; i < c.records.size(); ++i) {
    const RecordPlan &plan = c.records[i];
    const QByteArray bytes = QByteArray("bytes ") + QByteArray::number(qulonglong(i));
    const QString name = QStringLiteral("p%1.png").arg(i);
    w.backend.setRefuseConnections(plan.uploadFailed);
    const QString path = await(w.repo->uploadAttachmentBytes(bytes, name, QString(), QStringLiteral("image/png")));
    w.backend.setRefuseConnections(false);
    records.push_back({name, bijlageHash(bytes), QStringLiteral("image/png"), plan.note < 0 ? unknownNote : noteIds[plan.note],
                       bytes.size(), path});
  }
  w.backend.setRefuseConnections(c.connectionLost);
  QStringList out;
  if (together) {
    const std::vector<std::exception_ptr> answers = await(w.repo->addAttachmentRecords(records));
    for (const std::exception_ptr &answer : answers) out << (answer ? humanizeError(answer) : QStringLiteral("ok"));
  } else {
    for (const NewAttachmentRecord &r : records) {
      try {
        await(w.repo->addAttachmentRecord(r.fileName, r.hash, r.mime, r.noteId, r.sizeBytes, r.storagePath));
        out << QStringLiteral("ok");
      } catch (...) {
        out << humanizeError(std::current_exception());
      }
    }
  }
  w.backend.setRefuseConnections(false);
  for (const NewAttachmentRecord &r : records) {
    const std::optional<AttachmentRow> row = await(w.repo->dao().bijlageOpPad(r.storagePath));
    if (!row) {
      out << QStringLiteral("no local row");
      continue;
    }
    out << QStringList{row->fileName, row->hash.value_or(QString()), row->mime, row->noteId, QString::number(row->sizeBytes),
                       row->storagePath, row->uploadPending ? QStringLiteral("pending") : QStringLiteral("sent"),
                       row->syncedAt ? QStringLiteral("synced") : QString(),
                       row->localPath ? QFileInfo(*row->localPath).fileName() : QString()}
               .join(QLatin1Char('|'));
  }
  const Json server =
      w.backend.requestAs(w.userId, "GET", QStringLiteral("attachments?select=note_id,storage_path,file_name,mime,size_bytes,hash&order=storage_path")).second;
  out << fromStd(server.dump());
  for (QString &line : out) {
    for (int i = 0; i < noteIds.size(); ++i) line.replace(noteIds[i], QStringLiteral("note%1").arg(i));
    line.replace(unknownNote, QStringLiteral("unknown note"));
    line.replace(w.userId, QStringLiteral("user"));
  }
  return out;
}

}  // namespace

// Recording a batch together answers and stores exactly what recording its records one by one does.
TEST(LocalNotesRepository, AttachmentRecordsMadeTogetherEqualThoseMadeOneByOne) {
  std::vector<RecordPlan> many;
  for (int i = 0; i < 105; ++i) many.push_back({i % 3});
  const std::vector<RecordsCase> cases = {
      {"several notes", {{0}, {0}, {1}, {2}, {1}}},
      {"more than one request's rows", many},
      {"a record the server refuses", {{0}, {-1}, {1}, {2}}},
      {"an upload that waits for the connection", {{0}, {1, true}, {2}}},
      {"the connection lost while recording", {{0}, {1, true}, {2}}, true},
  };
  for (const RecordsCase &c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList together = recordsOutcome(c, true);
    EXPECT_EQ(together, recordsOutcome(c, false));
    EXPECT_EQ(together.size(), qsizetype(2 * c.records.size() + 1));
  }
}

// The rows go to the server in one request per hundred, not one each.
TEST(LocalNotesRepository, AttachmentRecordsGoOutInOneRequestPerHundred) {
  RepositoryWorld w;
  const QString noteId = w.serverNote("Doc");
  std::vector<NewAttachmentRecord> records;
  for (int i = 0; i < 150; ++i)
    records.push_back({QStringLiteral("a%1.png").arg(i), std::nullopt, QStringLiteral("image/png"), noteId, 1,
                       w.userId + QStringLiteral("/a%1.png").arg(i)});
  w.backend.clearRequestLog();
  const std::vector<std::exception_ptr> answers = await(w.repo->addAttachmentRecords(records));
  EXPECT_EQ(std::count(answers.begin(), answers.end(), nullptr), 150);
  int posts = 0;
  for (const LoggedRequest &request : w.backend.requestLog())
    if (request.method == "POST" && request.path.endsWith(QStringLiteral("/attachments"))) ++posts;
  EXPECT_EQ(posts, 2);
}

// The window can close (or the user sign out) while a note's open is being written: its server
// client goes while the repository lives on in the write. The write stands and nothing is sent
// through the client that went.
TEST(LocalNotesRepository, AMarkWrittenAfterTheServerClientWentStaysLocal) {
  struct MarkCase {
    const char *name;
    std::function<QCoro::Task<>(LocalNotesRepository &, QString)> mark;
    QStringList recentAfter;
  };
  const std::vector<MarkCase> cases = {
      {"opened", [](LocalNotesRepository &r, QString id) { return r.touchOpened(id); }, {QStringLiteral("Local")}},
      {"taken off the recent list", [](LocalNotesRepository &r, QString id) { return r.clearRecent(id); }, {}},
  };
  for (const MarkCase &c : cases) {
    SCOPED_TRACE(c.name);
    RepositoryWorld w;
    const NoteMeta note = await(w.repo->createNote(std::nullopt, QStringLiteral("Local")));
    await(w.repo->touchOpened(note.id));
    w.backend.clearRequestLog();
    QSemaphore gate;
    auto held = w.db->run<bool>([&gate](SqliteConnection &) {
      gate.acquire();
      return true;
    });
    auto mark = c.mark(*w.repo, note.id);
    w.client.reset();
    gate.release();
    EXPECT_TRUE(await(std::move(held)));
    await(std::move(mark));
    EXPECT_EQ(titles(await(LocalDao(*w.db, w.clock).recentNotes())), c.recentAfter);
    EXPECT_TRUE(w.backend.requestLog().isEmpty());
  }
}
