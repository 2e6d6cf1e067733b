#include "app/data/local/local_db_migration.h"

#include <QSet>
#include <QStringList>

#include "app/data/local/attachment_row.h"
#include "app/data/local/folder_row.h"
#include "app/data/local/local_dao_rows.h"
#include "app/data/local/note_row.h"
#include "app/data/local/note_search.h"
#include "app/data/local/note_tags.h"
#include "app/data/local/sqlite_connection.h"
#include "app/data/local/sync_meta_row.h"

namespace local_db_migration {
namespace {

const TableSpec *const kTables[] = {&foldersTableSpec(), &notesTableSpec(), &attachmentsTableSpec(),
                                    &syncMetaTableSpec()};

QSet<QString> columnsOf(SqliteConnection &conn, const QString &table) {
  // PRAGMA table_info takes no bound parameter; the name is one of our own table names.
  SqliteStatement st = conn.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
  QSet<QString> names;
  while (st.step()) names.insert(st.text(1));
  return names;
}

void addColumn(SqliteConnection &conn, const TableSpec &spec, const char *column) {
  conn.exec(QStringLiteral("ALTER TABLE \"%1\" ADD COLUMN %2")
                .arg(spec.name, spec.column(QLatin1String(column))->definition()));
}

void addColumnIfMissing(SqliteConnection &conn, const TableSpec &spec, const char *column) {
  if (!columnsOf(conn, spec.name).contains(QLatin1String(column))) addColumn(conn, spec, column);
}

void deleteCursors(SqliteConnection &conn, const QStringList &names) {
  for (const QString &name : names) conn.execute(QStringLiteral("DELETE FROM \"sync_meta\" WHERE \"name\" = ?"), {name});
}

// Seconds since the epoch become ISO text in UTC: the table is rebuilt under its current definition.
void dateTimesToText(SqliteConnection &conn, const TableSpec &spec) {
  const QSet<QString> existing = columnsOf(conn, spec.name);
  const TableSpec tmp = spec.aliased(QStringLiteral("tmp_for_copy_") + spec.name);
  QStringList targets, sources;
  for (const ColumnSpec &c : spec.columns) {
    if (!existing.contains(c.name)) continue;  // a column the old table lacks keeps its default
    const QString quoted = QLatin1Char('"') + c.name + QLatin1Char('"');
    targets << quoted;
    sources << (c.kind == ColumnKind::dateTime
                    ? QStringLiteral("strftime('%Y-%m-%dT%H:%M:%S.000Z', ") + quoted + QStringLiteral(", 'unixepoch')")
                    : quoted);
  }
  conn.exec(QStringLiteral("SAVEPOINT rebuild_table"));
  try {
    conn.exec(tmp.createSql());
    conn.exec(QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 FROM \"%4\"")
                  .arg(tmp.name, targets.join(QStringLiteral(", ")), sources.join(QStringLiteral(", ")), spec.name));
    conn.exec(QStringLiteral("DROP TABLE \"%1\"").arg(spec.name));
    conn.exec(QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"").arg(tmp.name, spec.name));
    conn.exec(QStringLiteral("RELEASE rebuild_table"));
  } catch (...) {
    conn.exec(QStringLiteral("ROLLBACK TO rebuild_table"));
    conn.exec(QStringLiteral("RELEASE rebuild_table"));
    throw;
  }
}

// The search reads live notes newest first: it walks an index in its own order and stops early,
// instead of reading and sorting every note.
void createNoteIndexes(SqliteConnection &conn) {
  conn.exec(QStringLiteral(
      "CREATE INDEX IF NOT EXISTS notes_searchable_by_change ON notes (updated_at DESC) "
      "WHERE deleted_at IS NULL AND locked = 0;"));
}

// Folder and tag lists read `note_list`, never the notes' rows: a note's row holds its content
// before the columns a list shows, and reading past it costs the content's pages for every note
// listed. It holds, per note and keyed by its rowid, the columns a list shows (the snippet: the
// start of the search text) and those it is filtered by, as the note's row stores them (no column
// has an affinity); triggers keep it in step with every write. A folder's list walks its index
// (folder, newest change, rowid) in the order it shows.
void createListTable(SqliteConnection &conn) {
  const QString columns = local_dao_rows::kNoteListColumns + QStringLiteral(", is_template");
  const auto valuesOf = [](const QString &row) -> QString {
    return local_dao_rows::listValuesOf(row) + QStringLiteral(", %1.is_template").arg(row);
  };
  conn.exec(QStringLiteral(
                "DROP INDEX IF EXISTS notes_by_folder; DROP INDEX IF EXISTS notes_list_by_folder;"
                "DROP TRIGGER IF EXISTS note_snippets_insert; DROP TRIGGER IF EXISTS note_snippets_update;"
                "DROP TRIGGER IF EXISTS note_snippets_delete; DROP TABLE IF EXISTS note_snippets;"
                "DROP TRIGGER IF EXISTS note_list_insert; DROP TRIGGER IF EXISTS note_list_update;"
                "DROP TRIGGER IF EXISTS note_list_delete; DROP TABLE IF EXISTS note_list;"
                "CREATE TABLE note_list (note INTEGER PRIMARY KEY, %1);"
                "CREATE TRIGGER note_list_insert AFTER INSERT ON notes BEGIN "
                "INSERT OR REPLACE INTO note_list (note, %1) VALUES (new.rowid, %2); END;"
                "CREATE TRIGGER note_list_update AFTER UPDATE OF id, folder_id, title, search_text, tags, locked, "
                "has_attachments, lock_pin_hash, created_at, updated_at, deleted_at, is_template ON notes BEGIN "
                "UPDATE note_list SET (%1) = (%2) WHERE note = new.rowid; END;"
                "CREATE TRIGGER note_list_delete AFTER DELETE ON notes BEGIN "
                "DELETE FROM note_list WHERE note = old.rowid; END;"
                "INSERT INTO note_list (note, %1) SELECT rowid, %3 FROM notes;"
                "CREATE INDEX note_list_by_folder ON note_list (folder_id, updated_at DESC) "
                "WHERE deleted_at IS NULL AND is_template = 0;")
                .arg(columns, valuesOf(QStringLiteral("new")), valuesOf(QStringLiteral("notes"))));
}

// The notes opened lately are read at every start and sidebar refresh: from an index that holds
// the columns a list shows, so that no note's row is read (its content lies before those columns),
// and never by a walk over every note.
void createRecentIndex(SqliteConnection &conn) {
  conn.exec(QStringLiteral(
      "CREATE INDEX IF NOT EXISTS notes_recently_opened ON notes (last_opened_at DESC, id, folder_id, title, tags, "
      "locked, has_attachments, lock_pin_hash, created_at, updated_at, deleted_at) "
      "WHERE deleted_at IS NULL AND last_opened_at IS NOT NULL;"));
}

}  // namespace

void createAll(SqliteConnection &conn) {
  for (const TableSpec *spec : kTables) conn.exec(spec->createSql());
  createNoteIndexes(conn);
  createListTable(conn);
  createRecentIndex(conn);
  note_search::createIndex(conn);
  note_tags::createIndex(conn);
}

void upgrade(SqliteConnection &conn, int from, int to) {
  Q_UNUSED(to);
  const TableSpec &folders = foldersTableSpec();
  const TableSpec &notes = notesTableSpec();
  const QStringList allCursors = {QStringLiteral("notes_cursor"), QStringLiteral("folders_cursor"),
                                  QStringLiteral("notes_cursor_id"), QStringLiteral("folders_cursor_id")};
  if (from < 2) {
    for (const TableSpec *spec : kTables) conn.exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(spec->name));
    createAll(conn);
    return;
  }
  if (from < 3) addColumn(conn, notes, "has_open_todos");
  if (from < 4) {
    addColumn(conn, notes, "lock_pin_hash");
    addColumn(conn, folders, "lock_pin_hash");
  }
  if (from < 5) {
    addColumn(conn, notes, "has_attachments");
    deleteCursors(conn, {QStringLiteral("notes_cursor")});
  }
  if (from < 6) deleteCursors(conn, {QStringLiteral("notes_cursor"), QStringLiteral("folders_cursor")});
  if (from < 7) deleteCursors(conn, allCursors);
  if (from < 8) {
    addColumn(conn, folders, "agent_workspace");
    dateTimesToText(conn, folders);
    dateTimesToText(conn, notes);
    dateTimesToText(conn, attachmentsTableSpec());
    deleteCursors(conn, allCursors);
  }
  if (from < 9) {
    addColumnIfMissing(conn, notes, "server_updated_at");
    conn.execute(QStringLiteral("UPDATE notes SET server_updated_at = updated_at WHERE dirty = 0"));
  }
  if (from < 10) {
    addColumnIfMissing(conn, folders, "server_updated_at");
    conn.execute(QStringLiteral("UPDATE folders SET server_updated_at = updated_at WHERE dirty = 0"));
  }
  if (from < 11) createNoteIndexes(conn);
  // The search indexes are keyed by change time and have a second table for short queries.
  if (from < 12) note_search::createIndex(conn);
  // Phrases of common words are ruled out by a word index beside the trigram one.
  else if (from < 14) note_search::createWordIndex(conn);
  if (from < 15) createRecentIndex(conn);
  // Folder and tag lists read no content.
  if (from < 16) createListTable(conn);
  // The tag index also keeps each tag's place in its note, so tags are counted in the order read, and
  // (17) a list row per tag, filled from the list table, so a tag's list is read without a lookup per note.
  if (from < 17) note_tags::createIndex(conn);
}

}  // namespace local_db_migration
