/*
 * Drives LocalDb against real SQLite files in a temporary directory: creating, upgrading,
 * refusing, clearing and closing them, and the permissions they end up with. A test usually opens
 * a file through LocalDb, awaits some work, and then looks at the same file through a separate
 * direct connection, so what is checked is what reached the disk. Old files come from SQL scripts,
 * and a freshly created store serves as the reference schema for upgraded ones. The LocalDb is
 * closed or goes out of scope before such a direct look, which keeps the two connections from
 * overlapping.
 */
#include <QFile>
#include <sys/stat.h>

#include "tests/app/data/local/local_store_fixture.h"
#include "tests/support/qt_print.h"

namespace {

// The table name is spliced into the SQL text because SQLite cannot bind an identifier, so pass
// only literal names. Errors from opening or upgrading the file also surface here, through await,
// which is what the refusal tests below catch.
int64_t countRows(LocalDb &db, const char *table) {
  return await(db.run<int64_t>([table](SqliteConnection &c) {
    return std::get<int64_t>(c.scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table))));
  }));
}

// The connection is a temporary that is gone when the expression ends, so it holds nothing open on
// the file afterwards.
int userVersion(const QString &path) { return SqliteConnection(path).userVersion(); }

int modeOf(const QString &path) {
  // The mask drops the file type bits and leaves the permissions. A file that cannot be examined
  // gives -1, which equals no real mode, so a missing file fails a comparison instead of passing
  // it.
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Files are made as a desktop session would make them: readable by others unless asked otherwise.
struct UsualUmask {
  // The umask belongs to the whole process, so the destructor must put it back, even when an
  // ASSERT leaves the test early. With 022 a file asked for as 0666 comes out as 0644.
  UsualUmask() : previous(::umask(022)) {}
  ~UsualUmask() { ::umask(previous); }
  mode_t previous;
};

}  // namespace

TEST_F(LocalStoreTest, NewFileMatchesGoldenSchema) {
  LocalDb db(dbPath());
  for (const char *t : {"folders", "notes", "attachments", "sync_meta"}) EXPECT_EQ(countRows(db, t), 0) << t;
  await(db.close());
  EXPECT_EQ(userVersion(dbPath()), LocalDb::schemaVersion);
  const QString dump = schemaDump(dbPath());
  QFile out(testOutputPath(QStringLiteral("local_db_schema.txt")));
  // Written before the comparison so that a mismatch leaves the actual dump on disk to compare
  // with the golden file. Failing to open the output does not stop the test.
  if (out.open(QIODevice::WriteOnly)) out.write(dump.toUtf8());
  EXPECT_EQ(dump, QString::fromUtf8(readFixture(QStringLiteral("local_db/schema_v17.txt"))));
}

// A companion that lacks a required value must be refused without leaving a row; one with only the
// required values gets the defaults checked below.
TEST_F(LocalStoreTest, InsertChecksAndDefaults) {
  LocalDb db(dbPath());
  const UtcTime t = UtcTime::fromMicros(1700000000123456);
  NotesCompanion noCreated;
  noCreated.id = QStringLiteral("n");
  noCreated.updatedAt = t;
  EXPECT_THROW(await(db.run<void>([&](SqliteConnection &c) { db.notes().insert(c, noCreated); })), InvalidDataError);
  SyncMetaCompanion noName;
  noName.value = QStringLiteral("v");
  EXPECT_THROW(await(db.run<void>([&](SqliteConnection &c) { db.syncMeta().insert(c, noName); })), InvalidDataError);
  EXPECT_EQ(countRows(db, "notes"), 0);
  EXPECT_EQ(countRows(db, "sync_meta"), 0);

  NotesCompanion minimal;
  minimal.id = QStringLiteral("n");
  minimal.createdAt = t;
  // Taking 456 off leaves whole milliseconds (…123000), so this time is stored with three decimals
  // while createdAt, with its microseconds, is stored with six.
  minimal.updatedAt = t.addMicros(-456);
  const auto stored = await(db.run<std::vector<NoteRow>>([&](SqliteConnection &c) {
    db.notes().insert(c, minimal);
    return db.notes().select(c);
  }));
  ASSERT_EQ(stored.size(), 1u);
  const NoteRow &r = stored[0];
  EXPECT_EQ(r.title, "");
  EXPECT_EQ(r.searchText, "");
  EXPECT_EQ(r.tags, "[]");
  EXPECT_FALSE(r.content);
  EXPECT_FALSE(r.locked || r.isTemplate || r.hasOpenTodos || r.hasAttachments || r.dirty);
  EXPECT_EQ(r.createdAt, t);
  EXPECT_EQ(rows(dbPath(), QStringLiteral("SELECT created_at, updated_at FROM notes")),
            QStringList({"2023-11-14T22:13:20.123456Z|2023-11-14T22:13:20.123Z"}));
  // JSON carries milliseconds: 1700000000123456 microseconds become 1700000000123, the rest
  // dropped.
  EXPECT_EQ(r.toJson()["createdAt"], 1700000000123);
  EXPECT_TRUE(r.toString().startsWith(QStringLiteral("NoteRow(id: n, folderId: null, title: , ")));
  EXPECT_EQ(qHash(r), qHash(NoteRow(r)));
}

TEST_F(LocalStoreTest, StoredFormsReadBack) {
  LocalDb db(dbPath());
  // Each text names an instant near 22:13:20 UTC. Without a zone it is read as UTC; otherwise the
  // offset is subtracted, so 20:13:20.000001-02 is 22:13:20.000001 UTC. Offsets may have a colon
  // or not, follow a space, or give hours alone.
  const struct { const char *created; int64_t micros; } cases[] = {
      {"2023-11-14T22:13:20.000Z", 1700000000000000},
      {"2023-11-14T22:13:20", 1700000000000000},
      {"2023-11-14T23:13:20.5+01:00", 1700000000500000},
      {"2023-11-14T23:13:20 +0100", 1700000000000000},
      {"2023-11-14T20:13:20.000001-02", 1700000000000001},
  };
  for (const auto &c : cases) {
    const auto got = await(db.run<std::vector<FolderRow>>([&](SqliteConnection &conn) {
      // The cases share the id 'f', so the previous row has to go first.
      conn.execute(QStringLiteral("DELETE FROM folders"));
      // Raw SQL puts the text in the column exactly as given, bypassing the form LocalDb itself
      // would write.
      conn.execute(QStringLiteral("INSERT INTO folders (id, created_at, updated_at, locked) VALUES ('f', ?, ?, 1)"),
                   {QString::fromLatin1(c.created), QString::fromLatin1(c.created)});
      // The check allows only 0 and 1; a value of 2 from elsewhere still reads as true.
      conn.exec(QStringLiteral("PRAGMA ignore_check_constraints = 1; UPDATE folders SET dirty = 2; "
                               "PRAGMA ignore_check_constraints = 0;"));
      return db.folders().select(conn);
    }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].createdAt.micros(), c.micros) << c.created;
    EXPECT_TRUE(got[0].dirty);
    EXPECT_TRUE(got[0].locked);
  }
}

TEST_F(LocalStoreTest, ClearAllDataKeepsTables) {
  LocalDb db(dbPath());
  // Clearing a store that holds nothing yet must work too.
  await(db.clearAllData());
  await(db.run<void>([&](SqliteConnection &c) {
    c.exec(QStringLiteral("INSERT INTO sync_meta VALUES ('owner_user_id', 'u1');"
                          "INSERT INTO folders (id, created_at, updated_at) VALUES ('f', 'x', 'x');"
                          "INSERT INTO notes (id, created_at, updated_at) VALUES ('n', 'x', 'x');"
                          "INSERT INTO attachments (id, note_id, storage_path) VALUES ('a', 'n', 'p');"));
  }));
  await(db.clearAllData());
  // Counting in a dropped table would throw, so zero shows both that the table is still there and
  // that it is empty.
  for (const char *t : {"folders", "notes", "attachments", "sync_meta"}) EXPECT_EQ(countRows(db, t), 0) << t;
}

TEST_F(LocalStoreTest, UpgradeFromVersion7) {
  const QString path = fileFromScript(QStringLiteral("v7.sql"));
  {
    LocalDb db(path);
    EXPECT_EQ(countRows(db, "notes"), 2);
    await(db.close());
  }
  EXPECT_EQ(userVersion(path), LocalDb::schemaVersion);
  LocalDb fresh(dbPath());
  await(fresh.close());
  // Only columns are compared, since a table rebuilt by an upgrade may carry a different creation
  // text from one made new.
  EXPECT_EQ(schemaDump(path, false), schemaDump(dbPath(), false));
  // A clean row takes its updated_at as server_updated_at; a dirty one gets NULL, as its change
  // time is not one the server has.
  EXPECT_EQ(rows(path, QStringLiteral("SELECT id, created_at, updated_at, deleted_at, agent_workspace, "
                                      "server_updated_at FROM folders ORDER BY id")),
            QStringList({"f-clean|2023-11-14T22:13:20.000Z|2023-11-14T22:13:20.000Z|NULL|0|2023-11-14T22:13:20.000Z",
                         "f-dirty|2023-11-14T22:13:20.000Z|2023-11-14T22:14:20.000Z|2023-11-14T22:15:20.000Z|0|NULL"}));
  EXPECT_EQ(rows(path, QStringLiteral("SELECT id, last_opened_at, updated_at, server_updated_at FROM notes ORDER BY id")),
            QStringList({"n-clean|NULL|2023-11-14T22:13:20.000Z|2023-11-14T22:13:20.000Z",
                         "n-dirty|2023-11-14T22:13:22.000Z|2023-11-14T22:13:21.000Z|NULL"}));
  EXPECT_EQ(rows(path, QStringLiteral("SELECT id, synced_at FROM attachments")),
            QStringList({"a1|2023-11-14T22:13:20.000Z"}));
  // The script starts with five rows here, as FailedUpgradeKeepsOldVersion counts; only the owner
  // outlives this upgrade.
  EXPECT_EQ(rows(path, QStringLiteral("SELECT name, value FROM sync_meta")), QStringList({"owner_user_id|u1"}));
  EXPECT_TRUE(rows(path, QStringLiteral("SELECT name FROM sqlite_master WHERE name LIKE 'tmp_for_copy_%'")).isEmpty());
}

TEST_F(LocalStoreTest, UpgradeFromLaterVersions) {
  const struct { const char *script; const char *notesServer; const char *foldersServer; } cases[] = {
      // Version 8 gains server_updated_at in both tables, filled for clean rows.
      {"v8.sql", "2023-11-14T22:13:20.000Z|NULL", "2023-11-14T22:13:20.000Z|NULL"},
      // Version 9 runs only the folders step: the notes column keeps what it held.
      {"v9.sql", "kept|NULL", "2023-11-14T22:13:20.000Z|NULL"},
  };
  LocalDb fresh(dbPath());
  await(fresh.close());
  for (const auto &c : cases) {
    // fileFromScript uses the same path each time, so without this the second script would run
    // against the file the first case left.
    QFile::remove(dbPath("fixture"));
    const QString path = fileFromScript(QString::fromLatin1(c.script));
    {
      LocalDb db(path);
      await(db.close());
      // A second opening finds the file already at the current version and must leave it working.
      // The temporary LocalDb lives until the await in this statement is done.
      await(LocalDb(path).run<void>([](SqliteConnection &) {}));
    }
    EXPECT_EQ(userVersion(path), LocalDb::schemaVersion) << c.script;
    EXPECT_EQ(schemaDump(path, false), schemaDump(dbPath(), false)) << c.script;
    // The rows are joined into one string in id order: the clean row's value, then the dirty row's
    // NULL.
    EXPECT_EQ(rows(path, QStringLiteral("SELECT server_updated_at FROM notes ORDER BY id")).join(QLatin1Char('|')),
              QLatin1String(c.notesServer))
        << c.script;
    EXPECT_EQ(rows(path, QStringLiteral("SELECT server_updated_at FROM folders ORDER BY id")).join(QLatin1Char('|')),
              QLatin1String(c.foldersServer))
        << c.script;
    EXPECT_EQ(rows(path, QStringLiteral("SELECT name FROM sync_meta ORDER BY name")),
              QStringList({"notes_cursor", "owner_user_id"}))
        << c.script;
  }
}

// A file this old is not carried over: its tables come out empty.
TEST_F(LocalStoreTest, VersionOneIsRebuiltEmpty) {
  const QString path = fileFromScript(QStringLiteral("v1.sql"));
  {
    LocalDb db(path);
    for (const char *t : {"folders", "notes", "attachments", "sync_meta"}) EXPECT_EQ(countRows(db, t), 0) << t;
  }
  EXPECT_EQ(userVersion(path), LocalDb::schemaVersion);
  LocalDb fresh(dbPath());
  await(fresh.close());
  // Here the creation texts must match as well, unlike in the other upgrade tests, because the
  // objects are made anew.
  EXPECT_EQ(schemaDump(path), schemaDump(dbPath()));
}

TEST_F(LocalStoreTest, NewerFileIsRefusedAndLeftUntouched) {
  const QString path = fileFromScript(QStringLiteral("newer_version.sql"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  {
    LocalDb db(path);
    EXPECT_THROW(countRows(db, "notes"), LocalDbVersionError);
    // The refusal must hold on a repeated call; the first failure must not leave the database
    // usable.
    EXPECT_THROW(countRows(db, "notes"), LocalDbVersionError);
  }
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Comparing whole bytes also catches a changed header, which a look at rows or version could
  // miss.
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(userVersion(path), 1000);
}

TEST_F(LocalStoreTest, FailedUpgradeKeepsOldVersion) {
  const QString path = fileFromScript(QStringLiteral("v7.sql"));
  // A stray column that the upgrade is about to add makes the step fail.
  SqliteConnection(path).exec(QStringLiteral("ALTER TABLE folders ADD COLUMN agent_workspace INTEGER"));
  {
    LocalDb db(path);
    // SQLite rejects the duplicate column, and the error reaches whoever asked for work, not the
    // constructor.
    EXPECT_THROW(countRows(db, "notes"), SqliteError);
  }
  EXPECT_EQ(userVersion(path), 7);
  // A finished upgrade leaves one row here, so five shows that no deletion from the failed attempt
  // stuck.
  EXPECT_EQ(rows(path, QStringLiteral("SELECT count(*) FROM sync_meta")), QStringList({"5"}));
}

TEST_F(LocalStoreTest, ClosedDatabaseRefusesWork) {
  LocalDb db(dbPath());
  await(db.close());
  EXPECT_TRUE(db.isClosed());
  // Work after close fails rather than quietly opening the file again.
  EXPECT_THROW(countRows(db, "notes"), SqliteError);
}

TEST(StoredTime, WrittenFormMatchesIsoReader) {
  // The samples cover the epoch, whole milliseconds, single microseconds, a leap day, the day
  // after one, and the last microsecond of 2099.
  const int64_t samples[] = {0, 1700000000123000, 1700000000123456, 951782400000000 /* 2000-02-29 */,
                             4102444799999999, 1583020800000001 /* 2020-03-01 */};
  for (int64_t micros : samples) {
    const UtcTime t = UtcTime::fromMicros(micros);
    EXPECT_EQ(sql_values::parseStoredTime(t.toIso()), t) << micros;
    EXPECT_EQ(sql_values::parseStoredTime(t.toIsoMicros()), t) << micros;
    // The millisecond form loses the last three digits, so the expected value is cut the same way:
    // …123456 reads back as …123000.
    EXPECT_EQ(sql_values::parseStoredTime(t.toIsoMillis()), UtcTime::fromMillis(t.millis())) << micros;
  }
  EXPECT_THROW(sql_values::parseStoredTime(QStringLiteral("2023-13-14T22:13:20.000Z x")), InvalidDataError);
}

TEST_F(LocalStoreTest, TheFileAndItsJournalAreTheOwnersAlone) {
  // Must stand before any file is made, since the umask acts only at creation.
  UsualUmask umask;
  {
    LocalDb db(dbPath());
    // The journal exists while a write is under way.
    const int journalMode = await(db.run<int>([&](SqliteConnection &c) {
      c.exec(QStringLiteral("BEGIN; INSERT INTO sync_meta VALUES ('k', 'v');"));
      // Measured inside the open transaction: the insert brings the journal into being, and the
      // rollback may remove it, which would give -1.
      const int mode = modeOf(dbPath() + QStringLiteral("-journal"));
      c.exec(QStringLiteral("ROLLBACK"));
      return mode;
    }));
    EXPECT_EQ(journalMode, 0600);
    await(db.close());
  }
  EXPECT_EQ(modeOf(dbPath()), 0600);

  // A file (and a leftover journal) an earlier version made readable by others.
  const QString older = fileFromScript(QStringLiteral("v7.sql"));
  QFile leftover(older + QStringLiteral("-wal"));
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  // Checks the starting point; if the files were already private, the final expectation would
  // prove nothing.
  ASSERT_EQ(modeOf(older), 0644);
  ASSERT_EQ(modeOf(older + QStringLiteral("-wal")), 0644);
  LocalDb db(older);
  // The work is empty on purpose: opening the file is enough to tighten its mode and the
  // leftover's.
  await(db.run<void>([](SqliteConnection &) {}));
  // Checked while db is still open, as closing could remove the -wal file and make its mode read
  // -1.
  for (const QString &path : QStringList{older, older + QStringLiteral("-wal")}) EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
}
