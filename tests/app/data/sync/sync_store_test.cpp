/*
 * Checks when the sync store may overwrite, delete or mark as sent a local note row, against a
 * real SQLite file in a temporary directory. A test creates notes through the dao, which leaves
 * them dirty, and sets columns such as dirty with plain SQL where it needs another state. It then
 * calls the store and judges both the returned value and what the table holds. Writes after a push
 * carry the read value from dirtyNotes, which tells the store which state of the row was sent.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/data/local/local_dao.h"
#include "app/data/local/local_db.h"
#include "app/data/local/sync_store.h"
#include "app/data/sync_rows.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_clock.h"

class SyncStoreTest : public ::testing::Test {
 protected:
  // Members are built in declaration order: the directory must exist before the database file in
  // it, and the database and clock before the dao and store that use them.
  SyncStoreTest() : db(dir.filePath(QStringLiteral("store.sqlite"))), dao(db, clock), store(db) {}
  // The body runs before the members are destroyed, so the database is closed while its directory
  // still exists.
  ~SyncStoreTest() override { await(db.close()); }

  // Returns the single value of a query as text: a string as it is, an integer in decimal, and
  // anything else, an SQL null included, as the word NULL.
  QString text(const QString &sql) {
    auto task = db.run<QString>([sql](SqliteConnection &conn) {
      const SqlValue v = conn.scalar(sql);
      if (const QString *t = std::get_if<QString>(&v)) return *t;
      if (const int64_t *i = std::get_if<int64_t>(&v)) return QString::number(*i);
      return QStringLiteral("NULL");
    });
    return await(std::move(task));
  }

  // A server copy of the note with another title.
  NoteRow serverCopy(const QString &id, const QString &title) {
    return sync_rows::serverNoteRow(Json{{"id", toStd(id)}, {"title", toStd(title)}, {"updated_at", "2030-01-01T00:00:00Z"}},
                                    clock.now());
  }

  FakeClock clock;
  QTemporaryDir dir;
  LocalDb db;
  LocalDao dao;
  SyncStore store;
};

TEST_F(SyncStoreTest, pullNeverOverwritesADirtyRowButAdvancesTheCursor) {
  const NoteMeta note = await(dao.createNote(QStringLiteral("lokaal")));  // dirty
  // The cursor is stored although the row is skipped: one row in, a count of 0 out, and c1 in
  // sync_meta. Otherwise one unsent note would hold back the progress of the pull.
  const int written = await(store.writePulledNotes({PulledNote{serverCopy(note.id, QStringLiteral("server"))}},
                                                   {{QStringLiteral("notes_cursor"), QStringLiteral("c1")}}));
  EXPECT_EQ(written, 0);
  EXPECT_EQ(text(QStringLiteral("SELECT title FROM notes")), QStringLiteral("lokaal"));
  EXPECT_EQ(text(QStringLiteral("SELECT value FROM sync_meta WHERE name = 'notes_cursor'")), QStringLiteral("c1"));
}

TEST_F(SyncStoreTest, pullWritesCleanRowsKeepingTheLastOpenedTime) {
  const NoteMeta note = await(dao.createNote(QStringLiteral("oud")));
  await(db.run<void>([&](SqliteConnection &conn) {
    // The server copy has no open time, so the one found after the pull can only come from here.
    conn.execute(QStringLiteral("UPDATE notes SET dirty = 0, last_opened_at = '2024-01-01T00:00:00.000Z'"));
  }));
  EXPECT_EQ(await(store.writePulledNotes({PulledNote{serverCopy(note.id, QStringLiteral("nieuw"))}}, {})), 1);
  EXPECT_EQ(text(QStringLiteral("SELECT title || '|' || last_opened_at || '|' || dirty FROM notes")),
            QStringLiteral("nieuw|2024-01-01T00:00:00.000Z|0"));
  // A vault row removes the local note.
  EXPECT_EQ(await(store.writePulledNotes({PulledNote{serverCopy(note.id, QString()), true}}, {})), 0);
  // The removal is not counted as a written row, so the call returns 0 and the empty table is the
  // proof.
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM notes")), QStringLiteral("0"));
}

// A server row meets the local one in a pull, or outside one (a version that the open editor
// took from the note's live channel), which takes nothing but a newer version over a clean row.
TEST_F(SyncStoreTest, aServerRowGoesOverACleanRowOnlyWhenItIsAnotherVersion) {
  // serverCopy's rows carry this server time.
  const QString received = UtcTime::parseIso(QStringLiteral("2030-01-01T00:00:00Z"))->toIso();
  const QString older = UtcTime::fromMillis(1'800'000'000'000).toIso();
  const QString newer = UtcTime::fromMillis(1'950'000'000'000).toIso();
  struct Case {
    const char *name;
    bool dirty;
    std::optional<QString> storedServerTime;
    bool pulled;  // written by a pull
    bool taken;   // written from the live channel
  };
  // A pull asks whether the version differs, not whether it is later: a clean row stored with the
  // 2031 time still gives way to the 2030 copy. The live channel needs an earlier stored time, so
  // it refuses that row and also one without a server time.
  const Case cases[] = {
      {"clean, already that version (just pushed)", false, received, false, false},
      {"clean, an older version", false, older, true, true},
      {"clean, a newer version", false, newer, true, false},
      {"clean, never seen on the server", false, std::nullopt, true, false},
      {"dirty, same version", true, received, false, false},
      {"dirty, older version", true, older, false, false},
  };
  for (const Case &c : cases) {
    for (const bool live : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (live ? ", live" : ", pulled"));
      const NoteMeta note = await(dao.createNote(QStringLiteral("lokaal")));
      await(db.run<void>([&](SqliteConnection &conn) {
        conn.execute(QStringLiteral("UPDATE notes SET dirty = ?, server_updated_at = ? WHERE id = ?"),
                     {int64_t(c.dirty), c.storedServerTime ? SqlValue(*c.storedServerTime) : SqlValue(nullptr), note.id});
      }));
      const NoteRow server = serverCopy(note.id, QStringLiteral("server"));
      // One call returns a bool, the other a count; the comparison with 1 applies to the pull
      // branch alone.
      const bool written = live ? await(store.takeNewerNote(server)) : await(store.writePulledNotes({PulledNote{server}}, {})) == 1;
      const bool expected = live ? c.taken : c.pulled;
      EXPECT_EQ(written, expected);
      const QString where = QStringLiteral(" FROM notes WHERE id = '") + note.id + QStringLiteral("'");
      // In SQL, joining text with null gives null, so without ifnull a row with no server time
      // would lose its title and dirty flag here too. With it, the untouched row reads lokaal|0|
      // and then nothing.
      EXPECT_EQ(text(QStringLiteral("SELECT title || '|' || dirty || '|' || ifnull(server_updated_at, '')") + where),
                expected ? QStringLiteral("server|0|") + received
                         : QStringLiteral("lokaal|%1|%2").arg(int(c.dirty)).arg(c.storedServerTime.value_or(QString())));
    }
  }
  // A row this device does not have yet is stored by a pull, but not from the live channel (a
  // note shared with this account is open there without being held here).
  const QString absent = QStringLiteral("11111111-1111-4111-8111-111111111111");
  EXPECT_FALSE(await(store.takeNewerNote(serverCopy(absent, QStringLiteral("nieuw")))));
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM notes WHERE title = 'nieuw'")), QStringLiteral("0"));
  EXPECT_EQ(await(store.writePulledNotes({PulledNote{serverCopy(absent, QStringLiteral("nieuw"))}}, {})), 1);
}

TEST_F(SyncStoreTest, writesAfterAPushOnlyTouchTheRowAsItWasRead) {
  // A save during the push, later or within the same tick of the clock (same update time).
  for (const int64_t gapMs : {int64_t(1000), int64_t(0)}) {
    SCOPED_TRACE(gapMs);
    const NoteMeta note = await(dao.createNote(QStringLiteral("v1")));
    const QString where = QStringLiteral(" FROM notes WHERE id = '") + note.id + QStringLiteral("'");
    const std::vector<DirtyNote> dirty = await(store.dirtyNotes());
    ASSERT_EQ(dirty.size(), 1u);
    // With a gap of 0 the update time is equal before and after the save, so a check on that time
    // alone would take v2 for the v1 that was read and clear its dirty flag.
    clock.advance(gapMs);
    await(dao.updateNote(note.id, std::nullopt, std::nullopt, QStringLiteral("v2")));

    const UtcTime serverTime = UtcTime::fromMillis(1'800'000'000'000 + gapMs);
    // The four calls below get the value read at v1 while the row holds v2, so none may replace,
    // delete or clean it.
    EXPECT_FALSE(await(store.isUnchanged(SyncedTable::notes, dirty[0].read)));
    EXPECT_EQ(await(store.markPushed(SyncedTable::notes, dirty[0].read, serverTime, clock.now())), PushMark::changed);
    EXPECT_FALSE(await(store.replaceNoteIfUnchanged(serverCopy(note.id, QStringLiteral("server")), dirty[0].read)));
    EXPECT_FALSE(await(store.deleteNoteIfUnchanged(dirty[0].read)));
    EXPECT_EQ(text(QStringLiteral("SELECT title || '|' || dirty") + where), QStringLiteral("v2|1"));
    // The server time is recorded all the same, so the next push is checked against it.
    EXPECT_EQ(text(QStringLiteral("SELECT server_updated_at") + where), serverTime.toIso());

    // Reading again gives a value that matches v2, and with it markPushed succeeds. The row then
    // takes the server's time as its own updated_at.
    const std::vector<DirtyNote> again = await(store.dirtyNotes());
    EXPECT_TRUE(await(store.isUnchanged(SyncedTable::notes, again[0].read)));
    EXPECT_EQ(await(store.markPushed(SyncedTable::notes, again[0].read, serverTime, clock.now())), PushMark::clean);
    EXPECT_EQ(text(QStringLiteral("SELECT dirty || '|' || updated_at") + where), QStringLiteral("0|") + serverTime.toIso());
  }
}

TEST_F(SyncStoreTest, aRowDeletedForGoodDuringAPushStaysDeleted) {
  const NoteMeta note = await(dao.createNote(QStringLiteral("weg")));
  const std::vector<DirtyNote> dirty = await(store.dirtyNotes());
  ASSERT_EQ(dirty.size(), 1u);
  await(dao.purgeNoteLocal(note.id));

  // A missing row counts as changed here; markPushed tells the two apart with gone.
  EXPECT_FALSE(await(store.isUnchanged(SyncedTable::notes, dirty[0].read)));
  EXPECT_EQ(await(store.markPushed(SyncedTable::notes, dirty[0].read,
                                   UtcTime::fromMillis(1'800'000'000'000), clock.now())),
            PushMark::gone);
  // A conflict settled after the purge does not bring the server copy in.
  EXPECT_FALSE(await(store.replaceNoteIfUnchanged(serverCopy(note.id, QStringLiteral("server")), dirty[0].read)));
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM notes")), QStringLiteral("0"));
}

TEST_F(SyncStoreTest, ghostPurgeAndOwnerWipeSpareUnsentRows) {
  const NoteMeta kept = await(dao.createNote(QStringLiteral("onverstuurd")));
  const NoteMeta clean = await(dao.createNote(QStringLiteral("schoon")));
  await(db.run<void>([&](SqliteConnection &conn) {
    conn.execute(QStringLiteral("UPDATE notes SET dirty = 0 WHERE id = ?"), {clean.id});
  }));
  // The wipe is all or nothing: one dirty row makes it return false, and the clean row stays as
  // well.
  EXPECT_FALSE(await(store.wipeUnlessUnsent()));
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM notes")), QStringLiteral("2"));

  // With an empty list no id is spared by name, so each clean note goes. The dirty one stays, as
  // it may not have reached the server yet.
  EXPECT_EQ(await(store.purgeCleanNotesNotIn({})), 1);
  EXPECT_EQ(text(QStringLiteral("SELECT id FROM notes")), kept.id);

  await(db.run<void>([](SqliteConnection &conn) { conn.execute(QStringLiteral("UPDATE notes SET dirty = 0")); }));
  EXPECT_TRUE(await(store.wipeUnlessUnsent()));
  EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM notes")), QStringLiteral("0"));
}

TEST_F(SyncStoreTest, opensTakeTheLaterTime) {
  const NoteMeta note = await(dao.createNote(QStringLiteral("n")));
  await(db.run<void>([](SqliteConnection &conn) {
    conn.execute(QStringLiteral("UPDATE notes SET dirty = 0, last_opened_at = '2024-01-01T11:00:00.000Z'"));
  }));
  const auto at = [](const char *iso) { return *UtcTime::parseIso(QString::fromLatin1(iso)); };
  // 10:00 is earlier than the stored 11:00, and elders is later but has no local row, so neither
  // counts.
  EXPECT_EQ(await(store.mergeOpens({{note.id, at("2024-01-01T10:00:00Z")}, {QStringLiteral("elders"), at("2024-01-01T12:00:00Z")}})), 0);
  EXPECT_EQ(await(store.mergeOpens({{note.id, at("2024-01-01T12:00:00Z")}})), 1);
  // dirty stays 0: taking over an open time does not queue the note for a push.
  EXPECT_EQ(text(QStringLiteral("SELECT last_opened_at || '|' || dirty FROM notes")), QStringLiteral("2024-01-01T12:00:00.000Z|0"));
}
