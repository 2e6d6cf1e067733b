#include "app/data/local/sync_store.h"

#include <QStringList>
#include <sqlite3.h>

#include "app/data/local/local_db.h"

namespace {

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
    if (c.name != spec.primaryKey && !keep.contains(c.name))
      sets << QStringLiteral("\"%1\" = excluded.\"%1\"").arg(c.name);
  }
  return QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3) ON CONFLICT(\"%4\") DO UPDATE SET %5 WHERE %6")
      .arg(spec.name, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")), spec.primaryKey,
           sets.join(QStringLiteral(", ")), condition);
}

const QStringList kKeepOnNotes{QStringLiteral("last_opened_at")};

bool exists(SqliteConnection &conn, const QString &sql) {
  return !std::holds_alternative<std::nullptr_t>(conn.scalar(sql));
}

void writeMarkers(SqliteConnection &conn, const SyncStore::Markers &markers) {
  for (const auto &[name, value] : markers)
    conn.execute(QStringLiteral("INSERT INTO sync_meta (name, value) VALUES (?, ?) "
                                "ON CONFLICT(name) DO UPDATE SET value = excluded.value"),
                 {name, value});
}

int purgeCleanNotIn(SqliteConnection &conn, const char *table, const QStringList &serverIds) {
  conn.exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS sync_server_ids (id TEXT PRIMARY KEY)"));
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

QCoro::Task<bool> SyncStore::hasNotes() {
  auto task = _db.run<bool>([](SqliteConnection &conn) { return exists(conn, QStringLiteral("SELECT 1 FROM notes LIMIT 1")); });
  co_return co_await std::move(task);
}

QCoro::Task<bool> SyncStore::wipeUnlessUnsent() {
  auto task = _db.transaction<bool>([](SqliteConnection &conn) {
    if (exists(conn, QStringLiteral("SELECT 1 FROM notes WHERE dirty = 1 LIMIT 1")) ||
        exists(conn, QStringLiteral("SELECT 1 FROM folders WHERE dirty = 1 LIMIT 1")) ||
        exists(conn, QStringLiteral("SELECT 1 FROM attachments WHERE upload_pending = 1 LIMIT 1")))
      return false;
    for (const char *table : {"notes", "folders", "attachments", "sync_meta"})
      conn.execute(QStringLiteral("DELETE FROM \"%1\"").arg(QLatin1String(table)));
    return true;
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::vector<DirtyNote>> SyncStore::dirtyNotes() {
  auto task = _db.run<std::vector<DirtyNote>>([this](SqliteConnection &conn) {
    const NotesTable &table = _db.notes();
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT ") + table.spec().columnList() +
                                      QStringLiteral(", updated_at FROM notes WHERE dirty = 1 ORDER BY updated_at, id"));
    const int raw = int(table.spec().columns.size());
    std::vector<DirtyNote> rows;
    while (st.step()) rows.push_back(DirtyNote{table.read(st), st.text(raw)});
    return rows;
  });
  co_return co_await std::move(task);
}

QCoro::Task<std::vector<DirtyFolder>> SyncStore::dirtyFolders() {
  auto task = _db.run<std::vector<DirtyFolder>>([this](SqliteConnection &conn) {
    const FoldersTable &table = _db.folders();
    // Parents before children where times allow, so that a new subtree arrives top-down.
    SqliteStatement st = conn.prepare(QStringLiteral("SELECT ") + table.spec().columnList() +
                                      QStringLiteral(", updated_at FROM folders WHERE dirty = 1 ORDER BY created_at, id"));
    const int raw = int(table.spec().columns.size());
    std::vector<DirtyFolder> rows;
    while (st.step()) rows.push_back(DirtyFolder{table.read(st), st.text(raw)});
    return rows;
  });
  co_return co_await std::move(task);
}

namespace {
QCoro::Task<bool> markPushed(LocalDb &db, const char *table, QString id, QString stored, UtcTime serverTime,
                             UtcTime now) {
  const QString name = QLatin1String(table);
  auto task = db.transaction<bool>([name, id, stored, serverTime, now](SqliteConnection &conn) {
    const SqlValue server = sql_values::toSql(serverTime);
    conn.execute(QStringLiteral("UPDATE \"%1\" SET server_updated_at = ? WHERE id = ?").arg(name), {server, id});
    return conn.execute(QStringLiteral("UPDATE \"%1\" SET updated_at = ?, dirty = 0, synced_at = ? "
                                       "WHERE id = ? AND updated_at = ?")
                            .arg(name),
                        {server, sql_values::toSql(now), id, stored}) > 0;
  });
  co_return co_await std::move(task);
}
}  // namespace

QCoro::Task<bool> SyncStore::markNotePushed(QString id, QString stored, UtcTime serverTime, UtcTime now) {
  auto task = markPushed(_db, "notes", id, stored, serverTime, now);
  co_return co_await std::move(task);
}

QCoro::Task<bool> SyncStore::markFolderPushed(QString id, QString stored, UtcTime serverTime, UtcTime now) {
  auto task = markPushed(_db, "folders", id, stored, serverTime, now);
  co_return co_await std::move(task);
}

QCoro::Task<int> SyncStore::writePulledNotes(std::vector<PulledNote> rows, Markers cursor) {
  auto task = _db.transaction<int>([this, rows = std::move(rows), cursor = std::move(cursor)](SqliteConnection &conn) {
    writeMarkers(conn, cursor);
    const QString sql = upsertSql(_db.notes().spec(), kKeepOnNotes, QStringLiteral("notes.dirty = 0"));
    SqliteStatement write = conn.prepare(sql);
    SqliteStatement remove = conn.prepare(QStringLiteral("DELETE FROM notes WHERE id = ?"));
    int written = 0;
    for (const PulledNote &pulled : rows) {
      if (pulled.vault) {
        remove.reset();
        remove.bindAll({pulled.row.id});
        remove.step();
        continue;
      }
      write.reset();
      write.bindAll(valuesOf(pulled.row));
      write.step();
      written += int(sqlite3_changes64(conn.handle()));
    }
    return written;
  });
  co_return co_await std::move(task);
}

QCoro::Task<int> SyncStore::writePulledFolders(std::vector<FolderRow> rows, Markers cursor) {
  auto task = _db.transaction<int>([this, rows = std::move(rows), cursor = std::move(cursor)](SqliteConnection &conn) {
    writeMarkers(conn, cursor);
    SqliteStatement write = conn.prepare(upsertSql(_db.folders().spec(), {}, QStringLiteral("folders.dirty = 0")));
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

QCoro::Task<bool> SyncStore::replaceNoteIfUnchanged(NoteRow server, QString stored) {
  auto task = _db.run<bool>([this, server = std::move(server), stored](SqliteConnection &conn) {
    SqlParams params = valuesOf(server);
    params.push_back(stored);
    return conn.execute(upsertSql(_db.notes().spec(), kKeepOnNotes, QStringLiteral("notes.updated_at = ?")), params) > 0;
  });
  co_return co_await std::move(task);
}

QCoro::Task<bool> SyncStore::deleteNoteIfUnchanged(QString id, QString stored) {
  auto task = _db.run<bool>([id, stored](SqliteConnection &conn) {
    return conn.execute(QStringLiteral("DELETE FROM notes WHERE id = ? AND updated_at = ?"), {id, stored}) > 0;
  });
  co_return co_await std::move(task);
}

QCoro::Task<bool> SyncStore::replaceFolderIfUnchanged(FolderRow server, QString stored) {
  auto task = _db.run<bool>([this, server = std::move(server), stored](SqliteConnection &conn) {
    SqlParams params = valuesOf(server);
    params.push_back(stored);
    return conn.execute(upsertSql(_db.folders().spec(), {}, QStringLiteral("folders.updated_at = ?")), params) > 0;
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
