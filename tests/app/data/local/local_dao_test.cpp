/*
 * Runs LocalDao against a real database file and checks both what it answers and what it leaves in
 * the tables. A test changes data through the dao, then reads it back through the dao or straight
 * from the rows, where the dirty flag and the time stamps can be seen. Direct SQL puts rows in
 * states that a pull, a push or another client would cause. Time comes from a fake clock that
 * stands still until a test moves it, so stamps can be compared exactly.
 */
#include "app/data/local/local_dao.h"
#include "engine/core/document/document.h"
#include "engine/core/document/node.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

namespace {

// Json::array keeps the delta a list of operations, here with one insert: "hi" gives
// [{"insert":"hi"}].
Json paragraph(const char *text) {
  return {{"type", "paragraph"}, {"data", {{"delta", Json::array({{{"insert", text}}})}}}};
}
Json pageDoc(Json children) { return {{"document", {{"type", "page"}, {"children", children}}}}; }

}  // namespace

// Gives each test its own database object, dao and clock. The helpers read and write through _db
// next to the dao, so they see rows as they are stored.
class LocalDaoTest : public LocalStoreTest {
 protected:
  void SetUp() override {
    _db = std::make_unique<LocalDb>(dbPath());
    _dao = std::make_unique<LocalDao>(*_db, _clock);
  }

  // Goes past the dao to the stored row. If the id is not found the test fails, but a default row
  // comes back so that the remaining checks can still run. The lambda may capture id by reference
  // because await returns only when the query is done.
  NoteRow row(const QString &id) {
    auto rows = await(_db->run<std::vector<NoteRow>>(
        [&](SqliteConnection &c) { return _db->notes().select(c, QStringLiteral("id = ?"), {id}); }));
    EXPECT_EQ(rows.size(), 1u) << id.toStdString();
    return rows.empty() ? NoteRow{} : rows[0];
  }
  FolderRow folderRow(const QString &id) {
    auto rows = await(_db->run<std::vector<FolderRow>>(
        [&](SqliteConnection &c) { return _db->folders().select(c, QStringLiteral("id = ?"), {id}); }));
    EXPECT_EQ(rows.size(), 1u) << id.toStdString();
    return rows.empty() ? FolderRow{} : rows[0];
  }
  // Marks every row clean, as a push would.
  void markPushed() {
    // Leaves updated_at alone, so a dirty flag seen afterwards comes from a change made after this
    // call.
    await(_db->run<void>([](SqliteConnection &c) { c.exec(QStringLiteral("UPDATE notes SET dirty = 0; UPDATE folders SET dirty = 0")); }));
  }
  // The folder id need not belong to a stored folder: several tests file notes under "f" without
  // creating it. Titles are read as Latin-1, so tests with other characters call createNote
  // themselves.
  QString note(const char *title, std::optional<QString> folder = std::nullopt) {
    return await(_dao->createNote(QLatin1String(title), {.folderId = folder})).id;
  }
  static QStringList titles(const QList<NoteMeta> &list) {
    QStringList out;
    for (const auto &m : list) out << m.title;
    return out;
  }

  // The dao works on the database and the clock. Members are destroyed in reverse order, so it
  // goes first and must stay declared last.
  FakeClock _clock;
  std::unique_ptr<LocalDb> _db;
  std::unique_ptr<LocalDao> _dao;
};

TEST_F(LocalDaoTest, DirtyRule) {
  const QString id = note("First");
  const NoteRow created = row(id);
  EXPECT_TRUE(created.dirty);
  EXPECT_EQ(created.createdAt, _clock.now());
  markPushed();

  // Every change marks dirty with its own time; opening does neither.
  const std::pair<const char *, std::function<void()>> changes[] = {
      {"rename", [&] { await(_dao->renameNote(id, QStringLiteral("Renamed"))); }},
      {"move", [&] { await(_dao->moveNote(id, QStringLiteral("f"))); }},
      {"tags", [&] { await(_dao->setNoteTags(id, {QStringLiteral("a"), QStringLiteral("b")})); }},
      {"lock", [&] { await(_dao->setNoteLocked(id, true, QStringLiteral("hash"))); }},
      {"delete", [&] { await(_dao->softDeleteNote(id)); }},
      {"restore", [&] { await(_dao->restoreNote(id)); }},
      {"update", [&] { await(_dao->updateNote(id, pageDoc(Json::array()), std::nullopt)); }},
  };
  // The clock moves before each change and the row is made clean after it. A missing stamp or flag
  // therefore shows up at the very step that forgot it, and is not hidden by the step before.
  for (const auto &[what, change] : changes) {
    _clock.advance(1000);
    change();
    const NoteRow r = row(id);
    EXPECT_TRUE(r.dirty) << what;
    EXPECT_EQ(r.updatedAt, _clock.now()) << what;
    markPushed();
  }
  // The last update passed content alone and came after the restore, so the title, tags and PIN
  // hash set earlier must have survived both.
  const NoteRow r = row(id);
  EXPECT_EQ(r.title, "Renamed");
  // Tags are kept in one text column as compact JSON, so the order and the absence of spaces count
  // here.
  EXPECT_EQ(r.tags, R"(["a","b"])");
  EXPECT_EQ(r.lockPinHash, QStringLiteral("hash"));
  EXPECT_FALSE(r.deletedAt);

  _clock.advance(1000);
  await(_dao->touchOpened(id));
  // clearRecent falls under the same rule as opening. The second touchOpened then sets
  // lastOpenedAt again, which is the value compared below.
  await(_dao->clearRecent(id));
  await(_dao->touchOpened(id));
  EXPECT_FALSE(row(id).dirty);
  EXPECT_EQ(row(id).updatedAt, r.updatedAt);
  EXPECT_EQ(row(id).lastOpenedAt, _clock.now());

  // A search text alone changes nothing.
  EXPECT_FALSE(await(_dao->updateNote(id, std::nullopt, QStringLiteral("x"))));
  EXPECT_FALSE(row(id).dirty);
  // Writes to a missing row raise nothing; updateNote still answers its time.
  EXPECT_EQ(await(_dao->updateNote(QStringLiteral("missing"), std::nullopt, std::nullopt, QStringLiteral("t"))),
            _clock.now());
  // Nothing is compared here: an exception out of await would fail the test.
  await(_dao->renameNote(QStringLiteral("missing"), QStringLiteral("t")));
}

TEST_F(LocalDaoTest, UpdateNoteRecomputesFlags) {
  const QString id = note("n");
  await(_dao->updateNote(id, pageDoc({paragraph("hi")}), QStringLiteral("hi")));
  const Json todo = pageDoc({{{"type", "todo_list"}, {"data", {{"checked", false}}}}, {{"type", "image"}}});
  await(_dao->updateNote(id, todo, std::nullopt));
  const NoteRow r = row(id);
  EXPECT_EQ(r.searchText, "hi");
  EXPECT_TRUE(r.hasOpenTodos);
  EXPECT_TRUE(r.hasAttachments);
  // The column holds exactly what dump() writes.
  EXPECT_EQ(r.content, QString::fromStdString(todo.dump()));
  EXPECT_EQ(await(_dao->noteContent(id)), todo);
  // A missing note reads as an empty object, not as an error.
  EXPECT_EQ(await(_dao->noteContent(QStringLiteral("missing"))), Json::object());
}

// An edit boundary inside a surrogate pair leaves a lone half in a text (another device may store
// one too): the stored note keeps it as an escape and opens with the same text.
TEST_F(LocalDaoTest, NoteWithALoneSurrogateHalfIsKeptAndOpens) {
  const QString id = note("n");
  // In UTF-16 this text has three units: a, D83D and DE00. left(2) cuts between the last two and
  // keeps a with the lone high half D83D.
  const QString text = QStringLiteral("a\U0001F600").left(2);
  const Json content = pageDoc({{{"type", "paragraph"}, {"data", {{"delta", Delta().insert(text).toJson()}}}}});
  await(_dao->updateNote(id, content, std::nullopt));
  const QString stored = row(id).content.value_or(QString());
  EXPECT_TRUE(stored.contains(QLatin1String(R"({"insert":"a\ud83d"})"))) << stored;
  EXPECT_EQ(await(_dao->noteContent(id)), content);
  EXPECT_EQ(Document::fromJson(await(_dao->noteContent(id))).root()->children().at(0)->delta()->toPlainText(), text);

  // JSON allows hex digits of either case in an escape, so a client that writes capitals must give
  // the same content when read.
  QString otherClient = stored;
  otherClient.replace(QLatin1String("\\ud83d"), QLatin1String("\\uD83D"));
  await(_db->run<void>([&](SqliteConnection &c) {
    c.execute(QStringLiteral("UPDATE notes SET content = ? WHERE id = ?"), {otherClient, id});
  }));
  EXPECT_EQ(await(_dao->noteContent(id)), content);
}

TEST_F(LocalDaoTest, StoredNoteTextIsWhatTheTextColumnReadsAs) {
  const QString id = note("n");
  // Stored forms written by hand: hex of the bytes, cast as SQL casts them.
  const char *stored[] = {
      "CAST(X'7B7D' AS TEXT)",                                  // {}
      "CAST(X'7B2261223A22C3A9F09F9880227D' AS TEXT)",          // {"a":"é😀"}
      "CAST(X'EFBBBF7B7D' AS TEXT)",                            // a byte order mark first
      "CAST(X'7B2261223A22FF227D' AS TEXT)",                    // a byte that is no UTF-8
      "CAST(X'7B2261223A22EDA080227D' AS TEXT)",                // a surrogate half in UTF-8
      "CAST(X'7B2261223A22C0AF227D' AS TEXT)",                  // an overlong form
      "X'7B7D'",                                                // bytes
      "''", "42", "4.5", "NULL",
  };
  // Each value is stored, read back once as an ordinary column, and then read through
  // storedNoteText; the two must agree byte for byte, also where the bytes are no valid UTF-8.
  for (const char *value : stored) {
    SCOPED_TRACE(value);
    std::string expected;
    await(_db->run<void>([&](SqliteConnection &c) {
      // The value is an SQL expression such as CAST(...), so it has to be part of the statement;
      // as a bound parameter it would be stored as plain text.
      c.exec(QStringLiteral("UPDATE notes SET content = %1 WHERE id = '%2'").arg(QLatin1String(value), id));
      const SqlValue column = c.scalar(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {id});
      // A column that does not come back as text, such as NULL, leaves expected empty. The answer
      // must then be an empty string and not a null pointer.
      if (const QString *text = std::get_if<QString>(&column)) expected = toStd(*text);
    }));
    const std::shared_ptr<const std::string> read = await(_dao->storedNoteText(id));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, expected);
  }
  // A null pointer means that there is no such note.
  EXPECT_FALSE(await(_dao->storedNoteText(QStringLiteral("missing"))));
}

TEST_F(LocalDaoTest, ListsAndSortOrders) {
  const char *names[] = {"b", "Zebra", "apple"};
  // The steps of one second give the three notes distinct times, so the orders by date have one
  // right answer.
  for (const char *n : names) {
    note(n);
    _clock.advance(1000);
  }
  note("in folder", QStringLiteral("f"));
  await(_dao->createTemplate(pageDoc(Json::array()), QStringLiteral("template")));
  const QString trashed = note("trashed");
  await(_dao->softDeleteNote(trashed));

  // Titles sort by character code, so the capital Z comes before the small a. With no folder
  // given, the list holds root notes alone: the filed note, the template and the trashed note are
  // absent from each case.
  const std::pair<NoteSort::Value, QStringList> cases[] = {
      {NoteSort::titleAsc, {"Zebra", "apple", "b"}},   {NoteSort::titleDesc, {"b", "apple", "Zebra"}},
      {NoteSort::createdAsc, {"b", "Zebra", "apple"}}, {NoteSort::createdDesc, {"apple", "Zebra", "b"}},
      {NoteSort::updatedAsc, {"b", "Zebra", "apple"}}, {NoteSort::updatedDesc, {"apple", "Zebra", "b"}},
  };
  for (const auto &[sort, want] : cases)
    EXPECT_EQ(titles(await(_dao->notes(std::nullopt, sort))), want) << NoteSort(sort).name().toStdString();
  EXPECT_EQ(titles(await(_dao->notes(QStringLiteral("f"), NoteSort::titleAsc))), QStringList({"in folder"}));
  EXPECT_EQ(titles(await(_dao->templates())), QStringList({"template"}));
  EXPECT_EQ(titles(await(_dao->deleted()).notes), QStringList({"trashed"}));
  // A note in the trash still exists as a row.
  EXPECT_TRUE(await(_dao->noteExists(trashed)));
  // Six notes were made: three in the root, one in a folder, one template and one in the trash.
  // One of the six is not counted.
  EXPECT_EQ(await(_dao->actieveNotitieIds()).size(), 5);
  EXPECT_TRUE(await(_dao->notesByIds({})).isEmpty());
}

TEST_F(LocalDaoTest, SearchMatchesLiterally) {
  // "abc" is here to be found wrongly: it would match "a_c" and "a%c" if _ and % worked as
  // wildcards. The locked note also contains "abc" and must stay out of the results.
  const struct { const char *title; const char *search; bool locked; } notes[] = {
      {"abc", "", false}, {"100% done", "", false}, {"a_c", "", false}, {"Straße", "Hidden Word", false},
      {"secret abc", "", true},
  };
  for (const auto &n : notes) {
    const QString id = await(_dao->createNote(QString::fromUtf8(n.title), {.searchText = QString::fromUtf8(n.search)})).id;
    if (n.locked) await(_dao->setNoteLocked(id, true, std::nullopt));
    _clock.advance(1000);
  }
  // "hidden word" occurs only in the search text, yet the note is listed by its title. A query of
  // spaces finds nothing instead of everything.
  const std::pair<const char *, QStringList> cases[] = {
      {"a_c", {"a_c"}},           {"%", {"100% done"}},    {"ABC", {"abc"}}, {"  ", {}},
      {"hidden word", {QString::fromUtf8("Straße")}},      {"a%c", {}},
  };
  for (const auto &[query, want] : cases)
    EXPECT_EQ(titles(await(_dao->search(QString::fromUtf8(query)))), want) << query;
  EXPECT_EQ(containsPattern(QStringLiteral("5%_\\")), QStringLiteral("%5\\%\\_\\\\%"));
}

// LIKE in SQLite folds case for ASCII letters alone, so these matches need folding done elsewhere.
// Accents still count: "ete" does not find "Été".
TEST_F(LocalDaoTest, SearchFoldsCaseBeyondAsciiInTitlesTextAndFolderNames) {
  await(_dao->createNote(QString::fromUtf8("Été à Paris"), {.searchText = QString::fromUtf8("ΣΟΦΙΑ and Ørsted")}));
  await(_dao->createFolder(QString::fromUtf8("CRÈME brûlée"), std::nullopt));
  const std::pair<const char *, int> noteCases[] = {
      {"été", 1}, {"ÉTÉ À", 1}, {"σοφια", 1}, {"ørsted", 1}, {"ete", 0},
  };
  for (const auto &[query, found] : noteCases)
    EXPECT_EQ(await(_dao->search(QString::fromUtf8(query))).size(), found) << query;
  EXPECT_EQ(await(_dao->searchFolders(QString::fromUtf8("crème BRÛLÉE"))).size(), 1);
}

TEST_F(LocalDaoTest, SnippetsAndTags) {
  // 140 characters is the longest snippet shown whole: "exact" has just that many and stays as it
  // is, while "long" has 141 and is cut to 140 plus an ellipsis.
  const QString s140(140, QLatin1Char('x'));
  await(_dao->createNote(QStringLiteral("long"), {.searchText = s140 + "y", .tags = {"x", "y"}}));
  await(_dao->createNote(QStringLiteral("exact"), {.searchText = s140, .tags = {"X", "x"}}));
  const QString locked = await(_dao->createNote(QStringLiteral("locked"), {.tags = {"y"}})).id;
  await(_dao->setNoteLocked(locked, true, std::nullopt));
  QHash<QString, QString> snippets;
  for (const NoteMeta &m : await(_dao->notes(std::nullopt, NoteSort::titleAsc))) snippets[m.title] = m.snippet;
  EXPECT_EQ(snippets["long"], s140 + QChar(0x2026));
  EXPECT_EQ(snippets["exact"], s140);
  // One matching tag is enough: "exact" has x but not y and is still found. The locked note has y
  // and is left out.
  EXPECT_EQ(titles(await(_dao->notesByTags({QStringLiteral("x"), QStringLiteral("y")}))).size(), 2);
  // Tags are case-sensitive: X and x are two different tags.
  EXPECT_EQ(titles(await(_dao->notesByTags({QStringLiteral("X")}))), QStringList({"exact"}));
  const auto counts = await(_dao->allTags());
  // The highest count comes first, and x comes before y at an equal count. The locked note is
  // counted here, since y reaches 2 only with it.
  const std::vector<std::pair<QString, int>> want = {{"x", 2}, {"y", 2}, {"X", 1}};
  EXPECT_EQ(counts, want);
}

TEST_F(LocalDaoTest, TemplatesAndDuplicates) {
  const Json content = pageDoc({paragraph("Meeting {{date}} {{time}}")});
  const NoteMeta tpl = await(_dao->createTemplate(content, QStringLiteral("Notes {{date}}")));
  const NoteMeta made = await(_dao->createFromTemplate(tpl.id, QStringLiteral("f")));
  // The date is filled in as local time. Around midnight it can differ from the UTC date of the
  // clock, so the expected text is converted the same way.
  const QString localDate = _clock.now().toDateTime().toLocalTime().toString(QStringLiteral("dd-MM-yyyy"));
  EXPECT_EQ(made.title, QStringLiteral("Notes ") + localDate);
  EXPECT_EQ(made.folderId, QStringLiteral("f"));
  // The result is an ordinary note, and its placeholders are filled in both the title and the
  // content.
  EXPECT_FALSE(row(made.id).isTemplate);
  EXPECT_TRUE(QString::fromStdString(await(_dao->noteContent(made.id)).dump()).contains(localDate));

  const NoteMeta copy = await(_dao->duplicateNote(made.id, QStringLiteral(" (copy)")));
  EXPECT_EQ(copy.title, made.title + " (copy)");
  EXPECT_EQ(copy.folderId, QStringLiteral("f"));
  // Duplicating a missing note still makes a new one, with the suffix as its whole title, no
  // folder and an empty object as content.
  const NoteMeta orphan = await(_dao->duplicateNote(QStringLiteral("missing"), QStringLiteral(" (copy)")));
  EXPECT_EQ(orphan.title, " (copy)");
  EXPECT_FALSE(orphan.folderId);
  EXPECT_EQ(await(_dao->noteContent(orphan.id)), Json::object());
}

TEST_F(LocalDaoTest, FolderSubtreeDeleteAndRestore) {
  // The tree is top > mid > low, with a second branch top > pulled > below pulled. Notes sit at
  // several depths, so the walk has to go further than direct children.
  const QString top = await(_dao->createFolder(QStringLiteral("top"), std::nullopt)).id;
  const QString mid = await(_dao->createFolder(QStringLiteral("mid"), top)).id;
  const QString low = await(_dao->createFolder(QStringLiteral("low"), mid)).id;
  const QString other = await(_dao->createFolder(QStringLiteral("pulled"), top)).id;
  const QString below = await(_dao->createFolder(QStringLiteral("below pulled"), other)).id;
  const QString inTop = note("in top", top), inLow = note("in low", low), early = note("trashed early", mid);
  const QString inBelow = note("below pulled", below);
  _clock.advance(1000);
  // This note goes to the trash on its own, one second before the folder above it does.
  await(_dao->softDeleteNote(early));
  // A pull brought "pulled" and its subtree into the trash with another stamp.
  const UtcTime pulledStamp = _clock.now().addMillis(-500);
  await(_db->run<void>([&](SqliteConnection &c) {
    c.execute(QStringLiteral("UPDATE folders SET deleted_at = ? WHERE id IN (?, ?)"), {pulledStamp.toIso(), other, below});
    c.execute(QStringLiteral("UPDATE notes SET deleted_at = ? WHERE id = ?"), {pulledStamp.toIso(), inBelow});
  }));
  markPushed();

  _clock.advance(1000);
  const UtcTime stamp = _clock.now();
  // Deleting a folder gives its whole subtree one shared stamp, including rows that were already
  // in the trash. Restoring relies on that stamp to know what belongs together.
  await(_dao->softDeleteFolder(top));
  for (const QString &id : {top, mid, low, other, below}) {
    EXPECT_EQ(folderRow(id).deletedAt, stamp);
    EXPECT_EQ(folderRow(id).updatedAt, stamp);
    EXPECT_TRUE(folderRow(id).dirty);
  }
  // "early" loses its own earlier stamp here, which is why restoring top brings it back as well.
  for (const QString &id : {inTop, inLow, early, inBelow}) EXPECT_EQ(row(id).deletedAt, stamp);
  // Subfolders are listed in the trash too, not just the folder that was deleted.
  EXPECT_EQ(await(_dao->deleted()).folders.size(), 5);

  // Give "pulled" another stamp again, as a later pull could: it must stay in the trash.
  await(_db->run<void>([&](SqliteConnection &c) {
    c.execute(QStringLiteral("UPDATE folders SET deleted_at = ? WHERE id IN (?, ?)"), {pulledStamp.toIso(), other, below});
    c.execute(QStringLiteral("UPDATE notes SET deleted_at = ? WHERE id = ?"), {pulledStamp.toIso(), inBelow});
  }));
  _clock.advance(1000);
  // Only rows with the same stamp as top come back. "pulled" and what lies under it now carry
  // pulledStamp and stay behind.
  await(_dao->restoreFolder(top));
  for (const QString &id : {top, mid, low}) EXPECT_FALSE(folderRow(id).deletedAt);
  for (const QString &id : {inTop, inLow, early}) EXPECT_FALSE(row(id).deletedAt);
  for (const QString &id : {other, below}) EXPECT_EQ(folderRow(id).deletedAt, pulledStamp);
  EXPECT_EQ(row(inBelow).deletedAt, pulledStamp);
  // A restore counts as a change, so it sets a new time that a later sync can compare.
  EXPECT_EQ(row(inTop).updatedAt, _clock.now());

  // Restoring a subfolder whose parent is in the trash brings it to the root, with its notes.
  _clock.advance(1000);
  // This puts the whole tree back in the trash, so that low is restored while its parent mid stays
  // deleted.
  await(_dao->softDeleteFolder(top));
  await(_dao->restoreFolder(low));
  EXPECT_FALSE(folderRow(low).deletedAt);
  // Without clearing the parent, low would be live but hang under a folder in the trash.
  EXPECT_FALSE(folderRow(low).parentId);
  EXPECT_FALSE(row(inLow).deletedAt);
  EXPECT_TRUE(folderRow(mid).deletedAt);

  // Restoring a live folder changes nothing.
  markPushed();
  await(_dao->restoreFolder(low));
  EXPECT_FALSE(folderRow(low).dirty);
}

TEST_F(LocalDaoTest, FolderCycleEnds) {
  const QString a = await(_dao->createFolder(QStringLiteral("a"), std::nullopt)).id;
  const QString b = await(_dao->createFolder(QStringLiteral("b"), a)).id;
  // Now a lies in b and b lies in a; the move is not refused. A walk down the subtree must
  // therefore remember where it has been, or it would never end.
  await(_dao->moveFolder(a, b));
  await(_dao->softDeleteFolder(a));
  EXPECT_TRUE(folderRow(a).deletedAt);
  // Both folders get the same stamp, so restoring a reaches b through the cycle too.
  EXPECT_EQ(folderRow(b).deletedAt, folderRow(a).deletedAt);
  await(_dao->restoreFolder(a));
  EXPECT_FALSE(folderRow(b).deletedAt);
}

TEST_F(LocalDaoTest, FolderSearchAndServerCopy) {
  // Numbers are padded to two digits, Project 00 to Project 24.
  for (int i = 0; i < 25; ++i) await(_dao->createFolder(QStringLiteral("Project %1").arg(i, 2, 10, QLatin1Char('0')), std::nullopt));
  const QString gone = await(_dao->createFolder(QStringLiteral("Project gone"), std::nullopt)).id;
  await(_dao->softDeleteFolder(gone));
  // All 25 live folders match, but a search answers 20 at most.
  EXPECT_EQ(await(_dao->searchFolders(QStringLiteral("project"))).size(), 20);
  EXPECT_TRUE(await(_dao->searchFolders(QStringLiteral("gone"))).isEmpty());
  // As with notes, _ is an ordinary character and not a wildcard.
  EXPECT_TRUE(await(_dao->searchFolders(QStringLiteral("_"))).isEmpty());

  Folder server = Folder::fromJson(Json{{"id", "srv"}, {"name", "Server"}, {"note_sort", "titleDesc"},
                                        {"created_at", "2024-01-01T00:00:00Z"}, {"updated_at", "2024-01-02T00:00:00.123456Z"}});
  // A copy from the server is stored clean, because there is nothing to send back. It keeps two
  // times: the server's own change time and the moment on the local clock when it was stored.
  await(_dao->applyServerFolder(server));
  const FolderRow r = folderRow(QStringLiteral("srv"));
  EXPECT_FALSE(r.dirty);
  EXPECT_EQ(r.serverUpdatedAt, server.updatedAt);
  EXPECT_EQ(r.syncedAt, _clock.now());
  EXPECT_EQ(r.noteSort, QStringLiteral("titleDesc"));
  // A local change on a pulled folder makes it dirty like any other, and the new order replaces
  // the one from the server.
  await(_dao->updateFolderSort(QStringLiteral("srv"), NoteSort::createdAsc));
  EXPECT_TRUE(folderRow(QStringLiteral("srv")).dirty);
  Folder listed;
  for (const Folder &f : await(_dao->folders()))
    if (f.id == QLatin1String("srv")) listed = f;
  EXPECT_EQ(NoteSort::Value(*listed.noteSort), NoteSort::createdAsc);
  EXPECT_FALSE(listed.ownerId);
}

TEST_F(LocalDaoTest, AttachmentRows) {
  // The fields are filled by position, so changing their order in AttachmentRecord changes what
  // this row means. "a1" is the id used by the later calls, and "u/abc.png" is the path it is
  // looked up by.
  AttachmentRecord rec{QStringLiteral("a.png"), QStringLiteral("abc"), QStringLiteral("a1"), std::nullopt,
                       QStringLiteral("image/png"), QStringLiteral("n1"), 10, QStringLiteral("u/abc.png"), true};
  await(_dao->bewaarBijlageRij(rec));
  // This variable hides the fixture's row() for the rest of the test.
  auto row = await(_dao->bijlageOpPad(QStringLiteral("u/abc.png")));
  ASSERT_TRUE(row);
  EXPECT_FALSE(row->syncedAt);
  EXPECT_EQ(await(_dao->wachtendeUploads()).size(), 1u);
  // Setting the local path and marking the upload are separate writes: the second sets syncedAt
  // and ends the waiting, and must leave the path in place.
  await(_dao->zetLokaalPad(QStringLiteral("a1"), QStringLiteral("/tmp/abc.png")));
  await(_dao->bijlageGeupload(QStringLiteral("a1")));
  row = await(_dao->bijlageOpPad(QStringLiteral("u/abc.png")));
  EXPECT_EQ(row->syncedAt, _clock.now());
  EXPECT_EQ(row->localPath, QStringLiteral("/tmp/abc.png"));
  EXPECT_TRUE(await(_dao->wachtendeUploads()).empty());
  await(_dao->vergeetBijlage(QStringLiteral("a1")));
  EXPECT_FALSE(await(_dao->bijlageOpPad(QStringLiteral("u/abc.png"))));
}

TEST_F(LocalDaoTest, SyncSupport) {
  const QString a = note("a"), b = note("b");
  const QString f = await(_dao->createFolder(QStringLiteral("f"), std::nullopt)).id;
  markPushed();
  // After the push all rows are clean; the rename makes b dirty again, so it drops out of the list
  // of clean ids.
  await(_dao->renameNote(b, QStringLiteral("b2")));
  EXPECT_EQ(await(_dao->schoneNotitieIds()), QStringList({a}));
  EXPECT_EQ(await(_dao->schoneMapIds()), QStringList({f}));
  EXPECT_EQ(await(_dao->wisNotities({})), 0);
  // The answer is the number of rows removed, so the unknown id adds nothing. b goes although it
  // is dirty: the call does not protect unsent changes, so a caller has to choose the ids with
  // care.
  EXPECT_EQ(await(_dao->wisNotities({a, b, QStringLiteral("none")})), 2);
  EXPECT_EQ(await(_dao->wisMappen({f})), 1);
  EXPECT_TRUE(await(_dao->actieveNotitieIds()).isEmpty());
}
