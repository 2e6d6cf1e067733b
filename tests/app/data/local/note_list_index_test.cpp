#include <QRegularExpression>
#include <functional>
#include <tuple>

#include "app/data/local/local_dao.h"
#include "app/data/local/local_dao_rows.h"
#include "app/data/local/note_tags.h"
#include "app/data/local/sync_store.h"
#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_print.h"

class NoteListIndexTest : public LocalStoreTest {
 protected:
  void SetUp() override {
    _db = std::make_unique<LocalDb>(dbPath());
    _dao = std::make_unique<LocalDao>(*_db, _clock);
  }

  QString add(const QString &title, const QString &text, std::optional<QString> folder) {
    _clock.advance(1000);
    return await(_dao->createNote(title, {.folderId = folder, .searchText = text})).id;
  }

  // A list as the store read it before the index: every column from the note's own row.
  static QString rowsRead(SqliteConnection &c, const QString &where, const SqlParams &params, const QString &order) {
    SqliteStatement st = c.prepare(
        QStringLiteral("SELECT id, folder_id, title, substr(search_text, 1, 141), tags, locked, has_attachments, "
                       "lock_pin_hash, created_at, updated_at, deleted_at FROM notes NOT INDEXED WHERE ") +
        where + QStringLiteral(" ORDER BY ") + order);
    st.bindAll(params);
    QStringList out;
    while (st.step()) {
      QStringList cols;
      for (int i = 0; i < st.columnCount(); ++i) cols << (st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
      out << cols.join(QLatin1Char('|'));
    }
    return out.join(QLatin1Char('\n'));
  }

  // Every folder's list, in every order, holds what the notes' own rows hold; the list table holds
  // exactly every note's listed columns as its row stores them (values and their types) and the
  // start of its search text.
  void expectListsLikeTheRows(const QString &step) {
    const auto drift = await(_db->run<int64_t>([](SqliteConnection &c) {
      const QString fromNotes = QStringLiteral(
          "SELECT rowid, id, folder_id, title, substr(search_text, 1, 141), tags, locked, has_attachments, "
          "lock_pin_hash, created_at, updated_at, deleted_at, is_template FROM notes");
      const QString fromList = QStringLiteral(
          "SELECT note, id, folder_id, title, snippet, tags, locked, has_attachments, lock_pin_hash, created_at, "
          "updated_at, deleted_at, is_template FROM note_list");
      return std::get<int64_t>(
          c.scalar(QStringLiteral("SELECT (SELECT count(*) FROM (%1 EXCEPT %2)) + (SELECT count(*) FROM (%2 EXCEPT %1))")
                       .arg(fromNotes, fromList)));
    }));
    EXPECT_EQ(drift, 0) << step;
    const std::pair<NoteSort::Value, const char *> orders[] = {
        {NoteSort::updatedDesc, "updated_at DESC, rowid"}, {NoteSort::updatedAsc, "updated_at ASC, rowid"},
        {NoteSort::titleAsc, "title ASC, rowid"},          {NoteSort::titleDesc, "title DESC, rowid"},
        {NoteSort::createdDesc, "created_at DESC, rowid"}, {NoteSort::createdAsc, "created_at ASC, rowid"}};
    for (const std::optional<QString> &folder : {std::optional<QString>(), std::optional<QString>(QStringLiteral("f"))})
      for (const auto &[sort, order] : orders) {
        const QList<NoteMeta> listed = await(_dao->notes(folder, sort));
        const QString expected = await(_db->run<QString>([&, order = order](SqliteConnection &c) {
          return rowsRead(c, QStringLiteral("deleted_at IS NULL AND is_template = 0 AND folder_id IS ?"),
                          {folder ? SqlValue(*folder) : SqlValue(nullptr)}, QLatin1String(order));
        }));
        const QStringList ids = expected.isEmpty() ? QStringList() : expected.split(QLatin1Char('\n'));
        QStringList idsListed;
        for (const NoteMeta &m : listed) idsListed << m.id;
        QStringList idsExpected;
        for (const QString &line : ids) idsExpected << line.section(QLatin1Char('|'), 0, 0);
        EXPECT_EQ(idsListed, idsExpected) << step << " / " << NoteSort(sort).name();
      }
    // The notes opened lately (those opened at one moment by their ids), as the rows hold them.
    QStringList recentListed;
    for (const NoteMeta &m : await(_dao->recentNotes())) recentListed << m.id;
    const QString recentRows = await(_db->run<QString>([](SqliteConnection &c) {
      return rowsRead(c, QStringLiteral("deleted_at IS NULL AND last_opened_at IS NOT NULL"), {},
                      QStringLiteral("last_opened_at DESC, id LIMIT 20"));
    }));
    QStringList recentExpected;
    for (const QString &line : recentRows.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      recentExpected << line.section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(recentListed, recentExpected) << step << " / recent";
  }

  FakeClock _clock;
  std::unique_ptr<LocalDb> _db;
  std::unique_ptr<LocalDao> _dao;
};

TEST_F(NoteListIndexTest, EveryWritePathKeepsFolderListsLikeTheNotesRows) {
  const QString f = QStringLiteral("f");
  const QString longText = QString::fromUtf8("é🙂").repeated(100);
  const QString a = add(QStringLiteral("b title"), longText, f);
  const QString b = add(QStringLiteral("a title"), QStringLiteral("short"), f);
  const QString c = add(QStringLiteral("c title"), QString(), std::nullopt);
  const QString gone = add(QStringLiteral("gone"), QStringLiteral("gone text"), f);
  for (int i = 0; i < 4; ++i) await(_dao->createNote(QStringLiteral("same moment"), {.folderId = f}));
  await(_dao->createTemplate(Json::object(), QStringLiteral("template")));
  // Opened at one moment: the recent list breaks the tie.
  for (const QString &id : {a, gone, c}) await(_dao->touchOpened(id));
  for (int i = 0; i < 25; ++i) {
    _clock.advance(1000);
    await(_dao->touchOpened(add(QStringLiteral("opened %1").arg(i), QString(), f)));
  }
  expectListsLikeTheRows(QStringLiteral("created"));

  SyncStore sync(*_db);
  const std::pair<const char *, std::function<void()>> steps[] = {
      {"edit text", [&] { await(_dao->updateNote(a, Json::object(), QStringLiteral("edited"))); }},
      {"rename, tag, lock", [&] {
         await(_dao->renameNote(b, QStringLiteral("z title")));
         await(_dao->setNoteTags(b, {QStringLiteral("t")}));
         await(_dao->setNoteLocked(b, true, QStringLiteral("hash")));
       }},
      {"move", [&] { await(_dao->moveNote(c, f)); }},
      {"soft delete and restore", [&] {
         await(_dao->softDeleteNote(a));
         expectListsLikeTheRows(QStringLiteral("deleted"));
         await(_dao->restoreNote(a));
       }},
      {"purge", [&] { await(_dao->purgeNoteLocal(gone)); }},
      {"sync pull", [&] {
         _clock.advance(1000);
         await(_db->run<void>([](SqliteConnection &c) { c.exec(QStringLiteral("UPDATE notes SET dirty = 0")); }));
         auto rows = await(_db->run<std::vector<NoteRow>>(
             [&](SqliteConnection &conn) { return _db->notes().select(conn, QStringLiteral("id = ?"), {c}); }));
         NoteRow pulled = rows.front();
         pulled.searchText = longText + QStringLiteral(" pulled");
         pulled.updatedAt = _clock.now();
         NoteRow fresh = pulled;
         fresh.id = QStringLiteral("new-from-server");
         await(sync.writePulledNotes({{pulled, false}, {fresh, false}}, {}));
       }},
      {"insert or replace", [&] {
         await(_db->run<void>([&](SqliteConnection &conn) {
           NotesCompanion row;
           row.id = a;
           row.folderId = f;
           row.title = QStringLiteral("replaced whole");
           row.searchText = QStringLiteral("replaced text");
           row.createdAt = _clock.now();
           row.updatedAt = _clock.now();
           _db->notes().insert(conn, row, InsertMode::insertOrReplace);
         }));
       }},
      {"opened again, taken off the recent list", [&] {
         _clock.advance(1000);
         await(_dao->touchOpened(b));
         await(_dao->touchOpened(a));
         await(_dao->clearRecent(c));
       }},
      {"marked pushed", [&] {
         _clock.advance(1000);
         const UtcTime server = _clock.now().addMillis(500);
         await(_dao->renameNote(b, QStringLiteral("pushed title")));
         for (DirtyNote &dirty : await(sync.dirtyNotes()))
           if (dirty.row.id == b) await(sync.markPushed(SyncedTable::notes, std::move(dirty.read), server, _clock.now()));
       }},
      {"many deleted by id", [&] { await(_dao->wisNotities({b})); }},
  };
  for (const auto &[label, step] : steps) {
    step();
    expectListsLikeTheRows(QLatin1String(label));
  }
  // The snippet the tile shows is cut from the note's own text.
  const QList<NoteMeta> listed = await(_dao->notes(f, NoteSort::updatedDesc));
  bool seen = false;
  for (const NoteMeta &m : listed)
    if (m.id == c) {
      seen = true;
      EXPECT_TRUE(m.snippet.startsWith(QString::fromUtf8("é🙂é🙂"))) << m.snippet;
    }
  EXPECT_TRUE(seen);

  await(_db->clearAllData());
  expectListsLikeTheRows(QStringLiteral("cleared"));
}

TEST_F(NoteListIndexTest, AnOlderFileGetsTheListIndexWhenItIsUpgraded) {
  _dao.reset();
  _db.reset();
  const QString path = fileFromScript(QStringLiteral("v10.sql"));
  _db = std::make_unique<LocalDb>(path);
  _dao = std::make_unique<LocalDao>(*_db, _clock);
  expectListsLikeTheRows(QStringLiteral("upgraded"));
  EXPECT_FALSE(await(_dao->notes(std::nullopt, NoteSort::updatedDesc)).isEmpty());
  await(_db->close());
  EXPECT_EQ(rows(path, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE '%by_folder'")),
            QStringList({"note_list_by_folder"}));
}

// The notes opened lately are read at every start: from their index alone, never by a walk over
// the notes' rows (each holds the note's content before the columns a list shows). A file of the
// previous version gets the index when it is opened.
TEST_F(NoteListIndexTest, TheRecentNotesAreReadFromTheirIndexAlone) {
  for (const bool upgraded : {false, true}) {
    if (upgraded) {
      _dao.reset();
      _db.reset();
      _db = std::make_unique<LocalDb>(fileFromSchemaDump(QStringLiteral("schema_v14.txt"), 14));
    }
    const QString plan = await(_db->run<QString>([](SqliteConnection &c) {
      SqliteStatement st = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT ") + local_dao_rows::kNoteMetaColumns +
                                     QStringLiteral(" FROM notes WHERE deleted_at IS NULL AND last_opened_at IS NOT "
                                                    "NULL ORDER BY last_opened_at DESC LIMIT 20"));
      QStringList steps;
      while (st.step()) steps << st.text(3);
      return steps.join(QLatin1Char('\n'));
    }));
    EXPECT_TRUE(plan.startsWith(QStringLiteral("SEARCH notes USING COVERING INDEX notes_recently_opened")))
        << upgraded << plan;
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << upgraded << plan;
  }
}

// A tag's notes are read from its list rows in the tag index's order and a folder's from the list
// table through its index in the order shown, never from the notes' own rows (each holds the
// note's content before the columns a list shows) nor a row looked up per note. A file of the
// previous version gets the tables, filled from the notes it holds, when it is opened.
TEST_F(NoteListIndexTest, TagAndFolderListsReadTheListTableAlone) {
  // 0: a new file; otherwise the version of the file opened.
  for (const int upgraded : {0, 15, 16}) {
    if (upgraded) {
      _dao.reset();
      _db.reset();
      QFile::remove(dbPath("fixture"));
      std::vector<SqlParams> notes;
      for (int i = 0; i < 3; ++i)
        notes.push_back({QStringLiteral("old-%1").arg(i), QStringLiteral("old %1").arg(i),
                         QString::fromUtf8("é🙂").repeated(90), QStringLiteral(R"(["trip","own%1"])").arg(i),
                         int64_t(i == 2), QStringLiteral("2024-01-0%1T00:00:00.000Z").arg(i + 1)});
      const QString path = fileFromSchemaDump(
          QStringLiteral("schema_v%1.txt").arg(upgraded), upgraded,
          QStringLiteral("INSERT INTO notes (id, folder_id, title, search_text, tags, locked, created_at, updated_at) "
                         "VALUES (?, 'f', ?, ?, ?, ?, ?, '2024-02-01T00:00:00.000Z')"),
          notes);
      _db = std::make_unique<LocalDb>(path);
      _dao = std::make_unique<LocalDao>(*_db, _clock);
      expectListsLikeTheRows(QStringLiteral("upgraded"));
      // The locked note is left out; the others tie on their change time and keep their stored order.
      QStringList found;
      for (const NoteMeta &m : await(_dao->notesByTags({QStringLiteral("trip")}))) {
        found << m.id;
        EXPECT_TRUE(m.snippet.startsWith(QString::fromUtf8("é🙂é🙂"))) << m.snippet;
      }
      EXPECT_EQ(found, QStringList({"old-0", "old-1"}));
    }
    // What follows FROM, the step that reads the list's rows, and whether the rows come in the order
    // asked without a sort.
    const std::tuple<QString, const char *, bool> queries[] = {
        {note_tags::listRowsTagged(), "SEARCH tag_list USING PRIMARY KEY (tag=?)", false},
        {QStringLiteral("note_list WHERE deleted_at IS NULL AND is_template = 0 AND folder_id IS ?1 "
                        "ORDER BY updated_at DESC, rowid"),
         "SEARCH note_list USING INDEX note_list_by_folder (folder_id=?)", true},
    };
    for (const auto &[fromWhere, expected, inOrder] : queries) {
      const QString plan = await(_db->run<QString>([fromWhere = fromWhere](SqliteConnection &c) {
        SqliteStatement st = c.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT ") + local_dao_rows::kNoteListColumns +
                                       QStringLiteral(" FROM ") + fromWhere);
        QStringList steps;
        while (st.step()) steps << st.text(3);
        return steps.join(QLatin1Char('\n'));
      }));
      EXPECT_TRUE(plan.contains(QLatin1String(expected))) << upgraded << plan;
      EXPECT_FALSE(plan.contains(QRegularExpression(QStringLiteral("\\bnotes\\b")))) << upgraded << plan;
      // One table read, no second one per row.
      EXPECT_EQ(plan.count(QStringLiteral("SEARCH")) + plan.count(QStringLiteral("SCAN")) -
                    plan.count(QStringLiteral("json_each")),
                1)
          << upgraded << plan;
      if (inOrder) { EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << upgraded << plan; }
    }
  }
}
