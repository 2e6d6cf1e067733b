/*
 * Keeps local notes and folders in step with a server while editing goes on. Dirty rows are read
 * together with a RowAsRead, the values they held at that moment; steps after a push compare
 * against it, so a row edited in between no longer matches. Pulled rows go through an upsert that
 * passes over dirty rows and rows already held at the same server time, in one transaction with
 * the sync markers that record the pull's progress.
 */
#include "app/data/local/sync_store.h"

#include <QStringList>
#include <sqlite3.h>

#include "app/data/local/local_db.h"

namespace {

// Row::fields must visit the values in the order of spec.columns, by which upsertSql lays out its
// marks.
template <class Row>
SqlParams valuesOf(const Row &row) {
  SqlParams out;
  Row::fields(row, [&](const char *, const auto &v) { out.push_back(sql_values::toSql(v)); });
  return out;
}

// INSERT ... ON CONFLICT(key) DO UPDATE SET every column but the key and `keep` ... WHERE `condition`.
QString upsertSql(const TableSpec &spec, const QStringList &keep, const QString &condition) {
  QStringList names, marks, sets;
  for (const ColumnSpec &c : spec.columns) {
    names << QLatin1Char('"') + c.name + QLatin1Char('"');
    marks << QStringLiteral("?");
    // Key and kept columns are still inserted with a new row; only an existing row holds on to its
    // own.
    if (c.name != spec.primaryKey && !keep.contains(c.name))
      sets << QStringLiteral("\"%1\" = excluded.\"%1\"").arg(c.name);
  }
  return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) ON CONFLICT(\"%4\") DO UPDATE SET %5 WHERE %6")
      .arg(spec.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), spec.primaryKey,
           sets.join(QStringLiteral(", ")), condition);
}

// When a pulled row is written over the local one: never over unsent changes, and not when the
// local row already is the server's version (the server moves updated_at on every write), as
// with a row this device has just pushed: rewriting it would only cost a large note's write and
// its search index again, and tell the window of a change that did not happen. A row without a
// server time is never taken for the server's version.
QString pulledRowWritesOver(const QString &table) {
  // IS NOT treats NULL as a value. The test asks for another time, not a later one: with 500 held,
  // 500 is passed over, while both 501 and 400 are written.
  return QStringLiteral("%1.dirty = 0 AND (%1.server_updated_at IS NULL OR %1.server_updated_at IS NOT "
                        "excluded.server_updated_at)")
      .arg(table);
}

const QStringList kKeepOnNotes{QStringLiteral("last_opened_at")};

// Columns that no local change writes: the sync's own bookkeeping and the last-opened time.
bool isLocalChangeColumn(const QString &name) {
  // These stay out of the comparison: the id is matched on its own, markAllPushed sets
  // server_updated_at before it compares, and a note merely opened during a push must not count as
  // edited.
  static const QStringList bookkeeping{QStringLiteral("id"), QStringLiteral("dirty"), QStringLiteral("synced_at"),
                                       QStringLiteral("server_updated_at"), QStringLiteral("last_opened_at")};
  return !bookkeeping.contains(name);
}

// "id = ? AND "updated_at" IS ? AND ..." over the row as read, with its values.
std::pair<QString, SqlParams> asReadCondition(const TableSpec &spec, const RowAsRead &read) {
  QString sql = QStringLiteral("id = ?");
  SqlParams params{read.id};
  // Counts compared columns only, the order in which rowAsRead stored them: with columns id, a,
  // dirty, b, index 0 is a and 1 is b. at() throws when the read holds too few.
  size_t i = 0;
  for (const ColumnSpec &c : spec.columns) {
    if (!isLocalChangeColumn(c.name)) continue;
    // IS rather than =, because a column that was NULL and still is must match.
    sql += QStringLiteral(" AND \"%1\" IS ?").arg(c.name);
    params.push_back(read.columns.at(i++));
  }
  return {sql, params};
}

// Cells are found by position, so the statement must select the columns of spec() in their order,
// starting at column 0.
template <class Table>
RowAsRead rowAsRead(const Table &table, const SqliteStatement &st) {
  RowAsRead read;
  int col = 0;
  for (const ColumnSpec &c : table.spec().columns) {
    if (c.name == table.spec().primaryKey) read.id = st.text(col);
    else if (isLocalChangeColumn(c.name)) read.columns.push_back(st.value(col));
    ++col;
  }
  return read;
}

// " AND id IN (?, ...)" with its values, or nothing without a list.
std::pair<QString, SqlParams> idsAmong(const std::optional<QStringList> &only) {
  // No list means no restriction, but an empty one must match nothing, hence AND 0. Two ids give "
  // AND id IN (?, ?)" and two values in that order.
  if (!only) return {};
  if (only->isEmpty()) return {QStringLiteral(" AND 0"), {}};
  SqlParams ids;
  QStringList marks;
  for (const QString &id : *only) {
    ids.push_back(id);
    marks << QStringLiteral("?");
  }
  return {QStringLiteral(" AND id IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'), ids};
}

// scalar answers NULL when there is no row, so the query must select something that cannot be
// NULL, such as 1.
bool exists(SqliteConnection &conn, const QString &sql, const SqlParams &params = {}) {
  return !std::holds_alternative<std::nullptr_t>(conn.scalar(sql, params));
}

// Opens no transaction of its own; callers with several markers, or markers and rows, wrap it in
// theirs.
void writeMarkers(SqliteConnection &conn, const SyncStore::Markers &markers) {
  for (const auto &[name, value] : markers)
    conn.execute(QStringLiteral("INSERT INTO sync_meta (name, value) VALUES (?, ?) "
                                "ON CONFLICT(name) DO UPDATE SET value = excluded.value"),
                 {name, value});
}

// The ids go into a temporary table because SQLite limits the bound parameters of one statement.
// Dirty rows survive even when the server does not list them; an empty list removes each clean
// row.
int purgeCleanNotIn(SqliteConnection &conn, const char *table, const QStringList &serverIds) {
  conn.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS sync_server_ids (id TEXT PRIMARY KEY)"));
  // The table lives as long as the connection; ids left from an earlier call would protect rows
  // from this delete.
  conn.exec(QStringLiteral("DELETE FROM sync_server_ids"));
  SqliteStatement insert = conn.prepare(QStringLiteral("INSERT OR IGNORE INTO sync_server_ids (id) VALUES (?)"));
  for (const QString &id : serverIds) {
    insert.reset();
    insert.bindAll({id});
    insert.step();
  }
  const int64_t deleted = conn.execute(
      QStringLiteral("DELETE FROM \"%1\" WHERE dirty = 0 AND id NOT IN (SELECT id FROM sync_server_ids)")
          .arg(QLatin1String(table)));
  conn.exec(QStringLiteral("DELETE FROM sync_server_ids"));
  return int(deleted);
}

}  // namespace

QCoro::Task<int> SyncStore::purgeCleanNotesNotIn(QStringList serverIds) {
  auto task = _db.transaction<int>([serverIds](SqliteConnection &conn) { return purgeCleanNotIn(conn, "notes", serverIds); });
  co_return co_await std::move(task);
}

QCoro::Task<int> SyncStore::purgeCleanFoldersNotIn(QStringList serverIds) {
  auto task =
      _db.transaction<int>([serverIds](SqliteConnection &conn) { return purgeCleanNotIn(conn, "folders", serverIds); });
  co_return co_await std::move(task);
}

// A name that is not stored and one stored with NULL both come back as nullopt.
QCoro::Task<std::optional<QString>> SyncStore::meta(QString name) {
  auto task = _db.run<std::optional<QString>>([name](SqliteConnection &conn) -> std::optional<QString> {
    const SqlValue v = conn.scalar(QStringLiteral("SELECT value FROM sync_meta WHERE name = ?"), {name});
    if (const QString *text = std::get_if<QString>(&v)) return *text;
    return std::nullopt;
  });
  co_return co_await std::move(task);
}

QCoro::Task<> SyncStore::setMeta(QString name, QString value) {
  auto task = _db.run<void>([name, value](SqliteConnection &conn) { writeMarkers(conn, {{name, value}}); });
  co_await std::move(task);
}

QCoro::Task<> SyncStore::removeMeta(QString name) {
  auto task = _db.run<void>([name](SqliteConnection &conn) {
    conn.execute(QStringLiteral("DELETE FROM sync_meta WHERE name = ?"), {name});
  });
  co_await std::move(task);
}

QCoro::Task<> SyncStore::setMetas(Markers markers) {
  auto task = _db.transaction<void>([markers = std::move(markers)](SqliteConnection &conn) { writeMarkers(conn, markers); });
  co_await std::move(task);
}

QCoro::Task<> SyncStore::removeMetas(QStringList names) {
  auto task = _db.transaction<void>([names = std::move(names)](SqliteConnection &conn) {
    for (const QString &name : names) conn.execute(QStringLiteral("DELETE FROM sync_meta WHERE name = ?"), {name});
  });
  co_await std::move(task);
}

QCoro::Task<std::vector<std::pair<QString, QString>>> SyncStore::metaWithPrefix(QString prefix) {
  auto task = _db.run<std::vector<std::pair<QString, QString>>>([prefix](SqliteConnection &conn) {
    // substr is used instead of LIKE, where % and _ are wildcards and ASCII case is ignored. With
    // the prefix "ab", "abc" is cut to its first 2 characters and matches.
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT name, ifnull(value, '') FROM sync_meta "
                                                     "WHERE substr(name, 1, length(?1)) = ?1 ORDER BY name"));
    st.bindAll({prefix});
    std::vector<std::pair<QString, QString>> out;
    while (st.step()) out.emplace_back(st.text(0), st.text(1));
    return out;
  });
  co_return co_await std::move(task);
}

QCoro::Task<bool> SyncStore::hasNotes() {
  auto task = _db.run<bool>([](SqliteConnection &conn) { return exists(conn, QStringLiteral("SELECT 1 FROM notes LIMIT 1")); });
  co_return co_await std::move(task);
}

// Checks and deletes share one transaction, so no edit falls between them. A dirty note or folder,
// an attachment still to upload or a marker under keptForVaultPrefix answers false with nothing
// deleted.
QCoro::Task<bool> SyncStore::wipeUnlessUnsent() {
  auto task = _db.transaction<bool>([](SqliteConnection &conn) {
    if (exists(conn, QStringLiteral("SELECT 1 FROM notes WHERE dirty = 1 LIMIT 1")) ||
        exists(conn, QStringLiteral("SELECT 1 FROM folders WHERE dirty = 1 LIMIT 1")) ||
        exists(conn, QStringLiteral("SELECT 1 FROM attachments WHERE upload_pending = 1 LIMIT 1")) ||
        exists(conn, QStringLiteral("SELECT 1 FROM sync_meta WHERE substr(name, 1, length(?1)) = ?1 LIMIT 1"),
               {QString::fromLatin1(keptForVaultPrefix)}))
      return false;
    // sync_meta goes too: a pull cursor left behind would speak for rows no longer here.
    for (const char *table : {"notes", "folders", "attachments", "sync_meta"})
      conn.execute(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table)));
    return true;
  });
  co_return co_await std::move(task);
}

// Pairs each note with its values from the same read, which later steps compare against. The
// oldest change comes first, with the id settling ties; without `only`, all dirty notes come.
QCoro::Task<std::vector<DirtyNote>> SyncStore::dirtyNotes(std::optional<QStringList> only) {
  auto task = _db.run<std::vector<DirtyNote>>([this, only = std::move(only)](SqliteConnection &conn) {
    const NotesTable &table = _db.notes();
    const auto [among, ids] = idsAmong(only);
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT ") + table.spec().columnList() +
                                      QStringLiteral(" FROM notes WHERE dirty = 1") + among +
                                      QStringLiteral(" ORDER BY updated_at, id"));
    st.bindAll(ids);
    std::vector<DirtyNote> rows;
    while (st.step()) rows.push_back(DirtyNote{table.read(st), rowAsRead(table, st)});
    return rows;
  });
  co_return co_await std::move(task);
}

// Sorts by creation, not by change as dirtyNotes does, since a parent edited last would otherwise
// follow its children.
QCoro::Task<std::vector<DirtyFolder>> SyncStore::dirtyFolders(std::optional<QStringList> only) {
  auto task = _db.run<std::vector<DirtyFolder>>([this, only = std::move(only)](SqliteConnection &conn) {
    const FoldersTable &table = _db.folders();
    const auto [among, ids] = idsAmong(only);
    // Parents before children where times allow, so that a new subtree arrives top-down.
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT ") + table.spec().columnList() +
                                      QStringLiteral(" FROM folders WHERE dirty = 1") + among +
                                      QStringLiteral(" ORDER BY created_at, id"));
    st.bindAll(ids);
    std::vector<DirtyFolder> rows;
    while (st.step()) rows.push_back(DirtyFolder{table.read(st), rowAsRead(table, st)});
    return rows;
  });
  co_return co_await std::move(task);
}

const char *syncedTableName(SyncedTable table) { return table == SyncedTable::notes ? "notes" : "folders"; }

const TableSpec &SyncStore::spec(SyncedTable table) const {
  return table == SyncedTable::notes ? _db.notes().spec() : _db.folders().spec();
}

QCoro::Task<PushMark> SyncStore::markPushed(SyncedTable table, RowAsRead read, UtcTime serverTime, UtcTime now) {
  auto task = markAllPushed(table, {{std::move(read), serverTime}}, now);
  co_return (co_await std::move(task)).front();
}

// Settles rows after their push. Say a row was read with updated_at 100 and the server answers
// 250. Still matching, it takes 250 as updated_at, loses its dirty flag and is clean. Edited to
// 180 meanwhile, it keeps 180 and its dirty flag, takes 250 only as server_updated_at, and is
// changed. A deleted row is gone.
QCoro::Task<std::vector<PushMark>> SyncStore::markAllPushed(SyncedTable table,
                                                            std::vector<std::pair<RowAsRead, UtcTime>> rows, UtcTime now) {
  auto task = _db.transaction<std::vector<PushMark>>([this, table, rows = std::move(rows), now](SqliteConnection &conn) {
    const QString name = QLatin1String(syncedTableName(table));
    std::vector<PushMark> marks;
    for (const auto &[read, serverTime] : rows) {
      const SqlValue server = sql_values::toSql(serverTime);
      // Stored even if the row was edited since, because the server's version now carries this
      // time. Zero changed rows means the row no longer exists.
      if (conn.execute(QStringLiteral("UPDATE \"%1\" SET server_updated_at = ? WHERE id = ?").arg(name), {server, read.id}) == 0) {
        marks.push_back(PushMark::gone);
        continue;
      }
      auto [condition, params] = asReadCondition(spec(table), read);
      // Marks bind from left to right and SET stands before the condition, so its two values go
      // ahead of the others.
      params.insert(params.begin(), {server, sql_values::toSql(now)});
      const bool clean =
          conn.execute(QStringLiteral("UPDATE \"%1\" SET updated_at = ?, dirty = 0, synced_at = ? WHERE ").arg(name) + condition,
                       params) > 0;
      marks.push_back(clean ? PushMark::clean : PushMark::changed);
    }
    return marks;
  });
  co_return co_await std::move(task);
}

// Takes a note out of its folder, or a folder out of its parent, and marks it dirty so the move is
// pushed. False means the row was edited, is gone, or already lies at the top.
QCoro::Task<bool> SyncStore::moveToTopIfUnchanged(SyncedTable table, RowAsRead read, UtcTime now) {
  auto task = _db.run<bool>([this, table, read = std::move(read), now](SqliteConnection &conn) {
    const QString place = table == SyncedTable::notes ? QStringLiteral("folder_id") : QStringLiteral("parent_id");
    auto [condition, params] = asReadCondition(spec(table), read);
    params.insert(params.begin(), sql_values::toSql(now));
    return conn.execute(QStringLiteral("UPDATE \"%1\" SET \"%2\" = NULL, updated_at = ?, dirty = 1 WHERE \"%2\" IS NOT NULL AND ")
                                .arg(QLatin1String(syncedTableName(table)), place) +
                            condition,
                        params) > 0;
  });
  co_return co_await std::move(task);
}

QCoro::Task<QSet<QString>> SyncStore::notesNeverPushed() {
  auto task = _db.run<QSet<QString>>([](SqliteConnection &conn) {
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT id FROM notes WHERE server_updated_at IS NULL"));
    QSet<QString> ids;
    while (st.step()) ids.insert(st.text(0));
    return ids;
  });
  co_return co_await std::move(task);
}

QCoro::Task<bool> SyncStore::rowExists(SyncedTable table, QString id) {
  auto task = _db.run<bool>([table, id](SqliteConnection &conn) {
    return exists(conn, QStringLiteral("SELECT 1 FROM \"%1\" WHERE id = ?").arg(QLatin1String(syncedTableName(table))), {id});
  });
  co_return co_await std::move(task);
}

// Fills the server time only where none is held, so a time stored since stays. dirty and
// updated_at are untouched: a waiting edit is still pushed.
QCoro::Task<bool> SyncStore::takeInsertedTime(SyncedTable table, QString id, UtcTime serverTime) {
  auto task = _db.run<bool>([table, id, serverTime](SqliteConnection &conn) {
    return conn.execute(QStringLiteral("UPDATE \"%1\" SET server_updated_at = ? WHERE id = ? AND server_updated_at IS NULL")
                            .arg(QLatin1String(syncedTableName(table))),
                        {sql_values::toSql(serverTime), id}) > 0;
  });
  co_return co_await std::move(task);
}

QCoro::Task<bool> SyncStore::isUnchanged(SyncedTable table, RowAsRead read) {
  auto task = areUnchanged(table, {std::move(read)});
  co_return (co_await std::move(task)).front();
}

// Answers follow the order of `rows`; a row deleted since the read counts as changed.
QCoro::Task<std::vector<bool>> SyncStore::areUnchanged(SyncedTable table, std::vector<RowAsRead> rows) {
  auto task = _db.run<std::vector<bool>>([this, table, rows = std::move(rows)](SqliteConnection &conn) {
    std::vector<bool> unchanged;
    for (const RowAsRead &read : rows) {
      const auto [condition, params] = asReadCondition(spec(table), read);
      unchanged.push_back(exists(
          conn, QStringLiteral("SELECT 1 FROM \"%1\" WHERE ").arg(QLatin1String(syncedTableName(table))) + condition, params));
    }
    return unchanged;
  });
  co_return co_await std::move(task);
}

// Leaves out a row only when the local copy is clean and holds the very server time listed. With
// 500 held, 500 is skipped and 501 fetched; missing or dirty rows and those listed without a time
// are fetched too.
QCoro::Task<QStringList> SyncStore::rowsToFetch(SyncedTable table,
                                                std::vector<std::pair<QString, std::optional<UtcTime>>> rows) {
  auto task = _db.run<QStringList>([table, rows = std::move(rows)](SqliteConnection &conn) {
    // The negation of pulledRowWritesOver for a row that is there.
    SqliteStatement held = conn.prepare(QStringLiteral("SELECT 1 FROM \"%1\" WHERE id = ? AND dirty = 0 AND "
                                                       "server_updated_at IS NOT NULL AND server_updated_at IS ?")
                                            .arg(QLatin1String(syncedTableName(table))));
    QStringList fetch;
    for (const auto &[id, time] : rows) {
      if (time) {
        held.reset();
        held.bindAll({id, sql_values::toSql(*time)});
        if (held.step()) continue;
      }
      fetch << id;
    }
    return fetch;
  });
  co_return co_await std::move(task);
}

QCoro::Task<int> SyncStore::writePulledNotes(std::vector<PulledNote> rows, Markers cursor) {
  auto task = _db.transaction<int>([this, rows = std::move(rows), cursor = std::move(cursor)](SqliteConnection &conn) {
    // The cursor commits together with the rows. Stored without them, it would let the next pull
    // start after rows that never arrived.
    writeMarkers(conn, cursor);
    const QString sql = upsertSql(_db.notes().spec(), kKeepOnNotes, pulledRowWritesOver(QStringLiteral("notes")));
    SqliteStatement write = conn.prepare(sql);
    SqliteStatement remove = conn.prepare(QStringLiteral("DELETE FROM notes WHERE id = ?"));
    int written = 0;
    for (const PulledNote &pulled : rows) {
      // A vault row is not stored: the local note of that id is deleted, and the removal is not
      // counted.
      if (pulled.vault) {
        remove.reset();
        remove.bindAll({pulled.row.id});
        remove.step();
        continue;
      }
      write.reset();
      write.bindAll(valuesOf(pulled.row));
      write.step();
      // Adds 1 for a row inserted or updated and 0 for one the upsert's condition turned away;
      // what triggers change is not included.
      written += int(sqlite3_changes64(conn.handle()));
    }
    return written;
  });
  co_return co_await std::move(task);
}

QCoro::Task<int> SyncStore::writePulledFolders(std::vector<FolderRow> rows, Markers cursor) {
  auto task = _db.transaction<int>([this, rows = std::move(rows), cursor = std::move(cursor)](SqliteConnection &conn) {
    writeMarkers(conn, cursor);
    SqliteStatement write = conn.prepare(upsertSql(_db.folders().spec(), {}, pulledRowWritesOver(QStringLiteral("folders"))));
    int written = 0;
    for (const FolderRow &row : rows) {
      write.reset();
      write.bindAll(valuesOf(row));
      write.step();
      written += int(sqlite3_changes64(conn.handle()));
    }
    return written;
  });
  co_return co_await std::move(task);
}

namespace {
// The server row over the local one, only while the local row is still the one read for the push.
bool replaceIfUnchanged(SqliteConnection &conn, const TableSpec &spec, const QStringList &keep, const SqlParams &row,
                        const RowAsRead &read) {
  // Test and write are two statements, so the caller must hold a transaction.
  const auto [condition, params] = asReadCondition(spec, read);
  if (!exists(conn, QStringLiteral("SELECT 1 FROM \"%1\" WHERE ").arg(spec.name) + condition, params)) return false;
  // The condition is 1 because the row may be dirty, which pulledRowWritesOver would refuse; the
  // test above has already ruled out an edit since the read.
  conn.execute(upsertSql(spec, keep, QStringLiteral("1")), row);
  return true;
}
}  // namespace

// A note deleted since the read is not brought back; one that is replaced keeps its
// last_opened_at.
QCoro::Task<bool> SyncStore::replaceNoteIfUnchanged(NoteRow server, RowAsRead read) {
  auto task = _db.transaction<bool>([this, server = std::move(server), read = std::move(read)](SqliteConnection &conn) {
    return replaceIfUnchanged(conn, _db.notes().spec(), kKeepOnNotes, valuesOf(server), read);
  });
  co_return co_await std::move(task);
}

// The comparison is part of the DELETE itself, so no edit can fall between test and removal.
QCoro::Task<bool> SyncStore::deleteNoteIfUnchanged(RowAsRead read) {
  auto task = _db.run<bool>([this, read = std::move(read)](SqliteConnection &conn) {
    const auto [condition, params] = asReadCondition(_db.notes().spec(), read);
    return conn.execute(QStringLiteral("DELETE FROM notes WHERE ") + condition, params) > 0;
  });
  co_return co_await std::move(task);
}

// Delete and marker share one transaction: if writing the marker failed alone, the note would be
// gone with nothing kept for it.
QCoro::Task<bool> SyncStore::keepForVaultIfUnchanged(RowAsRead read, QString name, QString value) {
  auto task = _db.transaction<bool>([this, read = std::move(read), name, value](SqliteConnection &conn) {
    const auto [condition, params] = asReadCondition(_db.notes().spec(), read);
    if (conn.execute(QStringLiteral("DELETE FROM notes WHERE ") + condition, params) == 0) return false;
    writeMarkers(conn, {{name, value}});
    return true;
  });
  co_return co_await std::move(task);
}

QCoro::Task<bool> SyncStore::replaceFolderIfUnchanged(FolderRow server, RowAsRead read) {
  auto task = _db.transaction<bool>([this, server = std::move(server), read = std::move(read)](SqliteConnection &conn) {
    return replaceIfUnchanged(conn, _db.folders().spec(), {}, valuesOf(server), read);
  });
  co_return co_await std::move(task);
}

// Stricter than a pull, which accepts any other time: the note must exist, be clean and hold an
// earlier server time. With 500 held, 501 is written, while 500 and 400 answer false.
QCoro::Task<bool> SyncStore::takeNewerNote(NoteRow server) {
  auto task = _db.transaction<bool>([this, server = std::move(server)](SqliteConnection &conn) {
    if (!server.serverUpdatedAt) return false;
    SqliteStatement read = conn.prepare(QStringLiteral("SELECT server_updated_at FROM notes WHERE id = ? AND dirty = 0"));
    read.bindAll({server.id});
    if (!read.step()) return false;
    std::optional<UtcTime> held;
    sql_values::read(read, 0, held);
    if (!held || !(*held < *server.serverUpdatedAt)) return false;
    conn.execute(upsertSql(_db.notes().spec(), kKeepOnNotes, pulledRowWritesOver(QStringLiteral("notes"))),
                 valuesOf(server));
    return true;
  });
  co_return co_await std::move(task);
}

QCoro::Task<int> SyncStore::mergeOpens(std::vector<std::pair<QString, UtcTime>> opens) {
  auto task = _db.transaction<int>([opens = std::move(opens)](SqliteConnection &conn) {
    SqliteStatement read = conn.prepare(QStringLiteral("SELECT last_opened_at FROM notes WHERE id = ?"));
    int changed = 0;
    for (const auto &[id, serverTime] : opens) {
      read.reset();
      read.bindAll({id});
      if (!read.step()) continue;
      std::optional<UtcTime> local;
      sql_values::read(read, 0, local);
      // Keeps the later time: with 300 held, 300 and 200 are passed over and 400 is taken. An id
      // listed twice ends with its latest time, because the second read sees the first write.
      if (local && *local >= serverTime) continue;
      // Only the opened time: an open is not a change of the note.
      conn.execute(QStringLiteral("UPDATE notes SET last_opened_at = ? WHERE id = ?"),
                   {sql_values::toSql(serverTime), id});
      ++changed;
    }
    return changed;
  });
  co_return co_await std::move(task);
}
