/*
 * Checks that finding notes by tag, and counting tags, through the store's index gives what a
 * plain read of every note's tags gives. The fixture writes notes through the DAO, the sync store
 * or raw SQL, then runs one comparison helper that puts the DAO's answers beside note_tags::scan
 * and note_tags::scanCounts, so the expected lists are computed rather than written out. The main
 * test is a chain of steps on one database, compared after each step, and later steps rely on what
 * earlier ones left. The other tests cover damaged tag values, upgrading an older file, a store
 * whose index was dropped, and the two decoders of the stored tags text.
 */
#include <functional>

#include "app/data/local/local_dao.h"
#include "app/data/local/local_dao_rows.h"
#include "app/data/local/note_tags.h"
#include "app/data/local/sync_store.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

namespace {

// Tag queries that cross exact comparison (case, accents, spaces), tags of several notes, tags
// stored as other JSON values, and tags only on locked, deleted or purged notes.
const std::vector<QStringList> kTagQueries = {
    {"x"},     {"X"},      {"x", "y"},  {"y"},     {"trip"},   {"Trip"},    {"é"},      {"e"},
    {"a b"},   {"a"},      {"1"},       {"true"},  {"null"},   {"secret"},  {"trashed"}, {"gone"},
    {""},      {"missing"}, {"x", "missing"}, {"\"x\""}, {"[\"x\"]"},
};

}  // namespace

class NoteTagsTest : public LocalStoreTest {
 protected:
  void SetUp() override { open(dbPath()); }

  // Replaces the database and the DAO together. The DAO is built from a reference to the database,
  // so it is dropped first and made again last; otherwise it would refer to a database already
  // destroyed.
  void open(const QString &path) {
    _dao.reset();
    _db = std::make_unique<LocalDb>(path);
    _dao = std::make_unique<LocalDao>(*_db, _clock);
  }

  // Advances the clock before creating the note, so each note gets a later change time than the
  // one before. With sameMoment the clock stays put and the note ties with the previous one, which
  // leaves its place in a list to the tie-break.
  QString add(const char *title, QStringList tags, bool sameMoment = false) {
    if (!sameMoment) _clock.advance(1000);
    return await(_dao->createNote(QString::fromUtf8(title), {.tags = std::move(tags)})).id;
  }

  static QString idsOf(const QList<NoteMeta> &notes) {
    QStringList ids;
    for (const NoteMeta &m : notes) ids << m.id;
    return ids.join(QLatin1Char(' '));
  }

  // Every query gives, through the store, what reading every note's tags gives.
  void expectIndexMatchesScan(const QString &step) {
    // The store also answers when there is no index, so without this check the comparisons below
    // could pass by setting one scan against another. ASSERT leaves only this helper; the calling
    // test goes on.
    ASSERT_TRUE(await(_db->run<bool>([](SqliteConnection &c) { return note_tags::hasIndex(c); }))) << step;
    for (const QStringList &tags : kTagQueries) {
      // Every field a list shows, in the same order.
      const QList<NoteMeta> scanned =
          await(_db->run<QList<NoteMeta>>([&](SqliteConnection &c) { return note_tags::scan(c, tags); }));
      const QList<NoteMeta> found = await(_dao->notesByTags(tags));
      // The ids are compared first because they print readably; the whole-row comparison after it
      // also catches a right order with an outdated title, folder or other field.
      EXPECT_EQ(idsOf(found), idsOf(scanned)) << step << " / " << tags.join(QLatin1Char(','));
      EXPECT_TRUE(found == scanned) << step << " / " << tags.join(QLatin1Char(','));
      // The newest few, read on their own, are the start of the same list.
      for (int count : {1, 2, 3, 1000}) {
        // A count beyond the number of matches must give the whole list: mid(0, 1000) of a
        // three-note list is those three notes.
        const QList<NoteMeta> newest = await(_dao->newestNotesByTags(tags, count));
        EXPECT_TRUE(newest == found.mid(0, count)) << step << " / " << tags.join(QLatin1Char(',')) << " / " << count
                                                    << ": " << idsOf(newest) << " vs " << idsOf(found);
      }
    }
    // Every tag with its count, in the order a read of every note's tags meets them.
    const auto scannedCounts = await(_db->run<std::vector<std::pair<QString, int>>>(
        [](SqliteConnection &c) { return note_tags::scanCounts(c); }));
    // Two empty results would be equal, so the scan must have found at least one tag for the next
    // comparison to mean anything.
    EXPECT_FALSE(scannedCounts.empty()) << step;
    EXPECT_EQ(await(_dao->allTags()), scannedCounts) << step;
  }

  // Builds on the stored row, so fields not set here keep their values; an id not stored yet
  // starts from a default row. The change time is the clock's present one, so callers that want
  // the copy to be newer advance the clock first.
  NoteRow pulledCopy(const QString &id, const char *title, QStringList tags) {
    auto rows = await(_db->run<std::vector<NoteRow>>(
        [&](SqliteConnection &c) { return _db->notes().select(c, QStringLiteral("id = ?"), {id}); }));
    NoteRow row = rows.empty() ? NoteRow{} : rows.front();
    row.id = id;
    row.title = QString::fromUtf8(title);
    row.tags = local_dao_rows::encodeTags(tags);
    row.createdAt = _clock.now();
    row.updatedAt = _clock.now();
    row.dirty = false;
    return row;
  }

  // Writes the text as given, past encodeTags, so values the DAO would not produce can be stored.
  // Only the tags column is set, which keeps the note's change time and its place in the lists.
  void storeRawTags(const QString &id, const char *tags) {
    await(_db->run<void>([&](SqliteConnection &c) {
      c.execute(QStringLiteral("UPDATE notes SET tags = ? WHERE id = ?"), {QString::fromUtf8(tags), id});
    }));
  }

  // Members are destroyed in reverse order, so the DAO goes before the database and clock it was
  // built with. Keep this order of declaration.
  FakeClock _clock;
  std::unique_ptr<LocalDb> _db;
  std::unique_ptr<LocalDao> _dao;
};

TEST_F(NoteTagsTest, EveryWritePathKeepsTheIndexAndResultsLikeTheScan) {
  const QString plain = add("plain", {"x", "y"});
  // One note with the same tag twice and another that differs only in case: the index must treat
  // both as the scan does.
  const QString upper = add("upper", {"X", "x", "x"});
  const QString accents = add("accents", {QString::fromUtf8("é"), "a b"});
  const QString locked = add("locked", {"secret", "x"});
  const QString trashed = add("trashed", {"trashed", "y"});
  const QString gone = add("gone", {"gone", "x"});
  const QString odd = add("odd values", {});
  // Pairs with the queries "1", "true", "null" and "[\"x\"]": elements that are not strings have
  // to match, or not match, exactly as in the scan.
  storeRawTags(odd, "[1, true, null, \"trip\", [\"x\"]]");
  QStringList sameMoment;
  // The clock has not moved since the "odd values" note, so six notes tagged "trip" now share one
  // change time and a list of that tag has to break the tie as the scan does.
  for (int i = 0; i < 5; ++i) sameMoment << add("same moment", {"trip"}, true);
  _clock.advance(1000);
  const QString template_ = await(_dao->createTemplate(Json::object(), QStringLiteral("template"))).id;
  await(_dao->setNoteTags(template_, {QStringLiteral("x")}));
  expectIndexMatchesScan(QStringLiteral("created"));

  SyncStore sync(*_db);
  // The order matters: "unlock" and "restore" undo earlier steps, and the later ones use the ids
  // and tags left behind by those before.
  const std::pair<const char *, std::function<void()>> steps[] = {
      {"lock", [&] { await(_dao->setNoteLocked(locked, true, std::nullopt)); }},
      {"soft delete", [&] { await(_dao->softDeleteNote(trashed)); }},
      {"purge", [&] { await(_dao->purgeNoteLocal(gone)); }},
      {"retag", [&] { await(_dao->setNoteTags(plain, {QStringLiteral("trip"), QStringLiteral("y")})); }},
      {"untag", [&] { await(_dao->setNoteTags(upper, {})); }},
      {"edits leave the tags alone", [&] {
         await(_dao->renameNote(accents, QStringLiteral("renamed")));
         await(_dao->updateNote(accents, Json::object(), QStringLiteral("text")));
       }},
      {"unlock", [&] { await(_dao->setNoteLocked(locked, false, std::nullopt)); }},
      {"restore", [&] { await(_dao->restoreNote(trashed)); }},
      {"sync pull", [&] {
         _clock.advance(1000);
         // No note counts as changed locally when the pulled copies arrive.
         await(_db->run<void>([](SqliteConnection &c) { c.exec(QStringLiteral("UPDATE notes SET dirty = 0")); }));
         std::vector<PulledNote> pulled{{pulledCopy(plain, "pulled", {"Trip", "x"}), false},
                                        {pulledCopy(QStringLiteral("new-from-server"), "from server", {"trip"}), false},
                                        {pulledCopy(sameMoment.first(), "", {}), true}};
         await(sync.writePulledNotes(std::move(pulled), {}));
       }},
      {"insert or replace", [&] {
         // The accents note trades "é" and "a b" for "y" and "e" in one statement. SQLite fires
         // delete triggers for a row removed by REPLACE only when recursive triggers are on, so
         // old tags could linger here although ordinary deletes work.
         await(_db->run<void>([&](SqliteConnection &c) {
           NotesCompanion row;
           row.id = accents;
           row.title = QStringLiteral("replaced whole");
           row.tags = QStringLiteral("[\"y\",\"e\"]");
           row.createdAt = _clock.now();
           row.updatedAt = _clock.now();
           _db->notes().insert(c, row, InsertMode::insertOrReplace);
         }));
       }},
      {"change times stored in other forms", [&] {
         // Ordered as stored: six fraction digits before three, no fraction, and bytes after any text.
         const std::pair<QString, const char *> times[] = {
             {sameMoment[1], "'2024-01-01T00:00:00.000001Z'"}, {sameMoment[2], "'2024-01-01T00:00:00.000Z'"},
             {plain, "'2024-01-01T00:00:00Z'"},
             {sameMoment[3], "CAST('2023-01-01T00:00:00.000Z' AS BLOB)"},
             {odd, "CAST('2022-01-01T00:00:00.000Z' AS BLOB)"}};
         // The times are SQL expressions, some with a CAST, so they are put into the statement
         // text while the id is bound. As text, "00.000001Z" sorts before "00.000Z" because "0" is
         // less than "Z", and "00Z" sorts after both because "." is less than "Z".
         await(_db->run<void>([&](SqliteConnection &c) {
           for (const auto &[id, time] : times)
             c.execute(QStringLiteral("UPDATE notes SET updated_at = %1 WHERE id = ?").arg(QLatin1String(time)), {id});
         }));
       }},
      {"each column a list shows, written alone", [&] {
         // However a write comes (a pull, a repair, a column a later version adds a writer for),
         // the tag's list shows the note's row as it now is.
         const char *const writes[] = {
             "title = 'alone'", "search_text = 'written alone'", "folder_id = 'elsewhere'", "has_attachments = 1",
             "lock_pin_hash = 'pin'", "created_at = '2020-01-01T00:00:00.000Z'", "id = 'renamed-id'",
             "updated_at = '2019-01-01T00:00:00.000Z'", "locked = 1", "deleted_at = '2021-01-01T00:00:00.000Z'"};
         for (const char *write : writes) {
           await(_db->run<void>([&](SqliteConnection &c) {
             c.execute(QStringLiteral("UPDATE notes SET %1 WHERE id = ?").arg(QLatin1String(write)), {plain});
           }));
           expectIndexMatchesScan(QLatin1String(write));
         }
         await(_db->run<void>([&](SqliteConnection &c) {
           c.execute(QStringLiteral("UPDATE notes SET id = ?, locked = 0, deleted_at = NULL WHERE id = 'renamed-id'"),
                     {plain});
         }));
       }},
      {"many deleted by id", [&] { await(_dao->wisNotities({template_, sameMoment.last()})); }},
  };
  for (const auto &[label, step] : steps) {
    step();
    expectIndexMatchesScan(QLatin1String(label));
  }
  // The number 1 in the stored JSON is found by the text "1", and a fixed id is expected here,
  // independent of the scan.
  EXPECT_EQ(idsOf(await(_dao->notesByTags({QStringLiteral("1")}))), odd);

  await(_db->clearAllData());
  EXPECT_TRUE(await(_dao->notesByTags({QStringLiteral("x")})).isEmpty());
  // Counts the index tables directly, since leftover rows need not show in a search. Counts cannot
  // be negative, so a sum of 0 means both are empty.
  EXPECT_EQ(await(_db->run<int64_t>([](SqliteConnection &c) {
              return std::get<int64_t>(
                  c.scalar(QStringLiteral("SELECT (SELECT count(*) FROM note_tags) + (SELECT count(*) FROM tag_list)")));
            })),
            0);
}

// A damaged tags value is stored as it is and gives the note no tags; it never fails the write.
TEST_F(NoteTagsTest, TagsThatAreNotAListGiveNoTagsAndDoNotFailTheWrite) {
  const QString id = add("note", {"x"});
  // The object and the bare string both contain "x", so taking tags from any JSON value instead of
  // only from a list would show up here.
  for (const char *damaged : {"not json", "{\"x\": \"x\"}", "\"x\"", ""}) {
    storeRawTags(id, damaged);
    EXPECT_TRUE(await(_dao->notesByTags({QStringLiteral("x")})).isEmpty()) << damaged;
    // A good list after each damaged one shows that the note returns to the index, and gives the
    // next damaged value an indexed tag to remove.
    storeRawTags(id, "[\"x\"]");
    EXPECT_EQ(idsOf(await(_dao->notesByTags({QStringLiteral("x")}))), id) << damaged;
  }
}

TEST_F(NoteTagsTest, AnOlderFileIsIndexedWhenItIsUpgraded) {
  _db.reset();
  const QString path = fileFromScript(QStringLiteral("v10.sql"));
  {
    // The older file is edited before LocalDb opens it, so the tags are already there when the
    // upgrade builds the index. The inner scope closes this connection before open() runs.
    SqliteConnection conn(path);
    conn.exec(QStringLiteral("UPDATE notes SET tags = '[\"x\",\"trip\"]' WHERE rowid % 2 = 0;"
                             "UPDATE notes SET tags = '[\"y\", \"x\"]' WHERE rowid % 2 = 1"));
  }
  open(path);
  expectIndexMatchesScan(QStringLiteral("upgraded"));
  // Both updates include "x", so an empty answer would mean the upgrade left the existing notes
  // out.
  EXPECT_FALSE(await(_dao->notesByTags({QStringLiteral("x")})).isEmpty());
}

// Lists read the stored tags from their bytes; whatever the bytes, the tags (or the failure) are
// those the JSON reader gives.
TEST(StoredTags, ReadFromBytesAsTheJsonReaderReadsThem) {
  const char *const stored[] = {
      "[]",          "[\"x\"]",         "[\"x\",\"y\"]",     "[\"\"]",          "[\"a b\",\"\"]",
      "[\"x\", \"y\"]", " [\"x\"]",      "[\"x\"] ",          "[\"é\",\"x\"]",    "[\"\\u00e9\"]",
      "[\"a\\\"b\"]", "[\"a\\\\b\"]",   "[\"tab\\tx\"]",     "[1,\"x\"]",       "[true,null]",
      "[[\"x\"]]",   "[\"x\",]",        "[,\"x\"]",          "[\"x\"\"y\"]",    "[\"x\"",
      "\"x\"]",      "[\"x]",           "[\"a\tb\"]",        "[\"\x7f\"]",      "[\"\xff\"]",
      "{\"x\":1}",   "not json",        "[\"\\ud800\"]",     "[\"x\",\"x\"]",   "[\"~!@#$%^&*()\"]",
  };
  for (const char *raw : stored) {
    const QByteArray bytes(raw);
    // Unset means the decoder threw, which keeps a failure apart from the empty list that "[]"
    // gives. Two failures count as equal.
    std::optional<QStringList> read, fromReader;
    try {
      read = local_dao_rows::decodeTags(QByteArrayView(bytes));
    } catch (const std::exception &) {
    }
    try {
      // The argument type picks the decoder: QString here, a view of the bytes above.
      // QString::fromUtf8 turns an invalid byte such as 0xff into the replacement character, so
      // the byte version has to end with the same result.
      fromReader = local_dao_rows::decodeTags(QString::fromUtf8(bytes));
    } catch (const std::exception &) {
    }
    EXPECT_EQ(read, fromReader) << raw;
  }
  // The loop shows only that the two agree; this fixes one actual value, so both failing alike
  // would not pass.
  EXPECT_EQ(local_dao_rows::decodeTags(QByteArrayView("[\"x\",\"a b\"]")), QStringList({"x", "a b"}));
}

// A store without the tag index (a SQLite library without JSON functions) answers from every note.
TEST_F(NoteTagsTest, WithoutTheIndexTagsAreReadFromEveryNote) {
  const QString first = add("first", {"x", "y"});
  add("second", {"y"});
  const QString third = add("third", {"x"});
  // The index is removed after the notes are written and the same DAO is used afterwards, so it
  // has to answer without an index that was there when the database was opened.
  await(_db->run<void>([](SqliteConnection &c) {
    c.exec(QStringLiteral("DROP TRIGGER note_tags_insert; DROP TRIGGER note_tags_delete; DROP TRIGGER note_tags_update;"
                          "DROP TABLE note_tags"));
  }));
  EXPECT_FALSE(await(_db->run<bool>([](SqliteConnection &c) { return note_tags::hasIndex(c); })));
  EXPECT_EQ(idsOf(await(_dao->notesByTags({QStringLiteral("x")}))), third + QLatin1Char(' ') + first);
  EXPECT_EQ(idsOf(await(_dao->newestNotesByTags({QStringLiteral("x")}, 1))), third);
  // "x" is on the first and third notes and "y" on the first and second, so each counts 2.
  EXPECT_EQ(await(_dao->allTags()), (std::vector<std::pair<QString, int>>{{QStringLiteral("x"), 2}, {QStringLiteral("y"), 2}}));
}
