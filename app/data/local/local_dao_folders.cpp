// LocalDao: folders, the trash and attachment rows.
#include <QHash>
#include <QSet>
#include <QUuid>

#include "app/data/local/local_dao.h"
#include "app/data/local/local_dao_rows.h"
#include "app/data/local/local_db.h"

using namespace local_dao_rows;

// Runs folder, trash and attachment work as jobs on the database worker and hands each result back
// through an awaited task. Edits to an existing folder pass through patchFolder, which stamps the
// change time and marks the row dirty; a folder from the server is written whole and clean
// instead. Trashing gives a folder, its subtree and their notes one shared time, and restoring
// uses that time to pick what comes back, so the two must keep writing and comparing it alike.
// Both attachment writers share one upsert.
Folder local_dao_rows::folder(const FolderRow &row) {
  Folder f;
  f.id = row.id;
  f.parentId = row.parentId;
  f.name = row.name;
  f.createdAt = row.createdAt;
  f.updatedAt = row.updatedAt;
  f.deletedAt = row.deletedAt;
  // A NULL and an empty stored sort both leave noteSort unset, so parse only sees text.
  if (row.noteSort && !row.noteSort->isEmpty()) f.noteSort = NoteSort::parse(*row.noteSort);
  f.locked = row.locked;
  f.lockPinHash = row.lockPinHash;
  f.agentWorkspace = row.agentWorkspace;
  return f;
}

namespace {

QList<Folder> selectFolders(const LocalDb &db, SqliteConnection &conn, const QString &where, const SqlParams &params,
                            int limit = -1) {
  QList<Folder> out;
  for (const FolderRow &row : db.folders().select(conn, where, params, QStringLiteral("name ASC"), limit))
    out.append(folder(row));
  return out;
}

// `change` is a copy, so a caller can reuse one companion for many ids. The time and dirty mark
// set here override whatever the caller put in them. An unknown id matches no row and changes
// nothing.
void patchFolder(const LocalDb &db, SqliteConnection &conn, const QString &id, FoldersCompanion change, UtcTime at) {
  change.updatedAt = at;
  change.dirty = true;
  db.folders().update(conn, change, QStringLiteral("id = ?"), {id});
}

struct FolderLink {
  QString id;
  std::optional<QString> parentId;
  std::optional<UtcTime> deletedAt;
};

// Trashed folders are included: restoring needs their stamps and has to see whether a parent is in
// the trash.
std::vector<FolderLink> folderLinks(SqliteConnection &conn) {
  SqliteStatement st = conn.prepare(QStringLiteral("SELECT id, parent_id, deleted_at FROM folders"));
  std::vector<FolderLink> out;
  while (st.step()) {
    FolderLink l;
    sql_values::read(st, 0, l.id);
    sql_values::read(st, 1, l.parentId);
    sql_values::read(st, 2, l.deletedAt);
    out.push_back(std::move(l));
  }
  return out;
}

// The folder and, depth first in row order, the folders below it that `follow` admits. Each id is
// visited once, so parent links that form a cycle still end the walk.
template <class Follow>
QStringList subtree(const std::vector<FolderLink> &links, const QString &root, Follow follow) {
  // The map holds pointers into `links`, so that vector must stay alive and unchanged until the
  // walk ends.
  QHash<QString, QList<const FolderLink *>> children;
  for (const FolderLink &l : links)
    if (l.parentId) children[*l.parentId].append(&l);
  QStringList out;
  QSet<QString> seen;
  std::function<void(const QString &)> walk = [&](const QString &id) {
    if (seen.contains(id)) return;
    seen.insert(id);
    // The root is listed without asking `follow`, even when no link has its id. A child that
    // `follow` rejects cuts off everything below it: for A > B > C, rejecting B gives only A,
    // whatever C is.
    out << id;
    for (const FolderLink *child : children.value(id))
      if (follow(*child)) walk(child->id);
  };
  walk(root);
  return out;
}

}  // namespace

QCoro::Task<QList<Folder>> LocalDao::folders() {
  // The job runs later on the worker and uses `_db` through `this`, so the dao must outlive it.
  auto rows = _db.run<QList<Folder>>(
      [this](SqliteConnection &conn) { return selectFolders(_db, conn, QStringLiteral("deleted_at IS NULL"), {}); });
  co_return co_await std::move(rows);
}

QCoro::Task<QList<Folder>> LocalDao::searchFolders(QString query) {
  const QString q = query.trimmed();
  // A blank query finds nothing and never reaches the database.
  if (q.isEmpty()) co_return {};
  const QString folded = foldForSearch(q);
  auto rows = _db.run<QList<Folder>>([this, folded](SqliteConnection &conn) {
    return selectFolders(_db, conn, QStringLiteral("deleted_at IS NULL AND marlowen_contains(name, ?)"), {folded},
                         20);
  });
  co_return co_await std::move(rows);
}

// Both lists are read in one job, so no other statement can move an item between folders and notes
// while the trash is being read.
QCoro::Task<DeletedItems> LocalDao::deleted() {
  auto trash = _db.run<DeletedItems>([this](SqliteConnection &conn) {
    return DeletedItems{selectFolders(_db, conn, QStringLiteral("deleted_at IS NOT NULL"), {}),
                        noteMetas(conn, QStringLiteral("deleted_at IS NOT NULL"), {}, QStringLiteral("title ASC"))};
  });
  co_return co_await std::move(trash);
}

QCoro::Task<Folder> LocalDao::createFolder(QString name, std::optional<QString> parentId) {
  const UtcTime now = _now();
  FoldersCompanion row;
  row.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  row.name = name;
  row.parentId = parentId;
  row.createdAt = now;
  row.updatedAt = now;
  row.dirty = true;
  auto insert = _db.run<void>([this, row](SqliteConnection &conn) { _db.folders().insert(conn, row); });
  co_await std::move(insert);
  // The result is built from the values just written, not read back. A failed insert throws at the
  // await above, so no caller receives a folder that was not stored.
  Folder f;
  f.id = row.id.value();
  f.parentId = parentId;
  f.name = name;
  f.createdAt = now;
  f.updatedAt = now;
  co_return f;
}

// Replaces the row under this id, including a dirty mark still set on it. An empty deletedAt
// therefore also takes the folder out of the trash locally.
QCoro::Task<void> LocalDao::applyServerFolder(Folder f) {
  FoldersCompanion row;
  row.id = f.id;
  row.parentId = f.parentId;
  row.name = f.name;
  row.noteSort = f.noteSort ? std::optional<QString>(f.noteSort->name()) : std::nullopt;
  row.locked = f.locked;
  row.lockPinHash = f.lockPinHash;
  row.agentWorkspace = f.agentWorkspace;
  row.createdAt = f.createdAt;
  row.updatedAt = f.updatedAt;
  row.deletedAt = f.deletedAt;
  row.dirty = false;
  // syncedAt comes from the local clock, whereas serverUpdatedAt keeps the time the folder itself
  // carries; the two are not interchangeable.
  row.syncedAt = std::optional<UtcTime>(_now());
  row.serverUpdatedAt = std::optional<UtcTime>(f.updatedAt);
  auto write = _db.run<void>(
      [this, row](SqliteConnection &conn) { _db.folders().insert(conn, row, InsertMode::insertOrReplace); });
  co_await std::move(write);
}

QCoro::Task<void> LocalDao::_patchFolder(QString id, FoldersCompanion change, UtcTime at) {
  auto write = _db.run<void>([this, id, change, at](SqliteConnection &conn) { patchFolder(_db, conn, id, change, at); });
  co_await std::move(write);
}

QCoro::Task<void> LocalDao::updateFolderSort(QString id, NoteSort sort) {
  FoldersCompanion change;
  // This is a plain function returning the task of _patchFolder, so the change time is taken at
  // the call, not when the worker gets to the write.
  change.noteSort = std::optional<QString>(sort.name());
  return _patchFolder(std::move(id), std::move(change), _now());
}

QCoro::Task<void> LocalDao::setFolderLocked(QString id, bool locked, std::optional<QString> lockPinHash) {
  FoldersCompanion change;
  // Flag and hash are written in one update; passing no hash clears the stored one.
  change.locked = locked;
  change.lockPinHash = lockPinHash;
  return _patchFolder(std::move(id), std::move(change), _now());
}

QCoro::Task<void> LocalDao::moveFolder(QString id, std::optional<QString> parentId) {
  FoldersCompanion change;
  // An empty parentId is still a value to write: it stores NULL, which places the folder at the
  // root.
  change.parentId = parentId;
  return _patchFolder(std::move(id), std::move(change), _now());
}

QCoro::Task<void> LocalDao::renameFolder(QString id, QString name) {
  FoldersCompanion change;
  change.name = name;
  return _patchFolder(std::move(id), std::move(change), _now());
}

QCoro::Task<void> LocalDao::softDeleteFolder(QString id) {
  const UtcTime stamp = _now();
  // The subtree is read inside the same transaction as the writes, so a sync between the two
  // cannot slip a folder past the stamp.
  auto stampSubtree = _db.transaction<void>([this, id, stamp](SqliteConnection &conn) {
    const QStringList ids = subtree(folderLinks(conn), id, [](const FolderLink &) { return true; });
    FoldersCompanion change;
    change.deletedAt = std::optional<UtcTime>(stamp);
    // Notes get the very same stamp as the folders, because restoreFolder finds them by equality
    // with it.
    const SqlValue at = sql_values::toSql(stamp);
    for (const QString &folderId : ids) {
      patchFolder(_db, conn, folderId, change, stamp);
      conn.execute(QStringLiteral("UPDATE notes SET deleted_at = ?, updated_at = ?, dirty = 1 WHERE folder_id = ?"),
                   {at, at, folderId});
    }
  });
  co_await std::move(stampSubtree);
}

QCoro::Task<void> LocalDao::restoreFolder(QString id) {
  const UtcTime now = _now();
  auto restoreSubtree = _db.transaction<void>([this, id, now](SqliteConnection &conn) {
    const std::vector<FolderLink> links = folderLinks(conn);
    const FolderLink *self = nullptr;
    QHash<QString, const FolderLink *> byId;
    for (const FolderLink &l : links) {
      byId.insert(l.id, &l);
      if (l.id == id) self = &l;
    }
    // An unknown folder, or one not in the trash, is left alone, so a second restore does nothing.
    if (!self || !self->deletedAt) return;
    const UtcTime stamp = *self->deletedAt;
    // Only an unbroken chain of folders with the same stamp comes back. If the folder and
    // subfolder X are stamped 10:00 and subfolder Y 11:00, X returns while Y and all below it stay
    // in the trash.
    const QStringList ids = subtree(links, id, [&](const FolderLink &l) { return l.deletedAt == stamp; });
    const FolderLink *parent = self->parentId ? byId.value(*self->parentId, nullptr) : nullptr;
    // A folder whose parent is gone or still trashed would be restored to a place no live list
    // reaches, so it goes to the root. One already at the root needs no move.
    const bool toRoot = self->parentId && (!parent || parent->deletedAt);

    FoldersCompanion restore;
    // A set but empty value writes NULL; leaving the field untouched would keep the old stamp.
    restore.deletedAt = std::optional<UtcTime>();
    for (const QString &folderId : ids) patchFolder(_db, conn, folderId, restore, now);
    if (toRoot) {
      // Only the top folder changes parent; the restored folders below it keep their links.
      FoldersCompanion move;
      move.parentId = std::optional<QString>();
      patchFolder(_db, conn, id, move, now);
    }
    // The old stamp was copied before the folder rows were cleared, so it can still select the
    // notes trashed with them.
    const SqlValue stampValue = sql_values::toSql(stamp), nowValue = sql_values::toSql(now);
    for (const QString &folderId : ids)
      conn.execute(QStringLiteral("UPDATE notes SET deleted_at = NULL, updated_at = ?, dirty = 1 "
                                  "WHERE folder_id = ? AND deleted_at = ?"),
                   {nowValue, folderId, stampValue});
  });
  co_await std::move(restoreSubtree);
}

// Deletes the row outright, leaving no stamp or dirty mark behind. The statement names this one
// folder, not its subfolders or notes.
QCoro::Task<void> LocalDao::purgeFolderLocal(QString id) {
  auto remove = _db.run<void>(
      [id](SqliteConnection &conn) { conn.execute(QStringLiteral("DELETE FROM folders WHERE id = ?"), {id}); });
  co_await std::move(remove);
}

namespace {

// The numbered parameters let the insert and the update branch share one list of values, so their
// order must match the columns. synced_at is NULL while an upload is pending and `now` otherwise.
void upsertAttachmentRow(SqliteConnection &conn, const AttachmentRecord &r, const UtcTime &now) {
  // An upsert, not a replace: columns this call does not own (download_pending, deleted_at) keep their values.
  conn.execute(QStringLiteral(
                   "INSERT INTO attachments (id, note_id, storage_path, file_name, mime, size_bytes, hash, local_path, "
                   "upload_pending, synced_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
                   "ON CONFLICT (id) DO UPDATE SET note_id = ?2, storage_path = ?3, file_name = ?4, mime = ?5, "
                   "size_bytes = ?6, hash = ?7, local_path = ?8, upload_pending = ?9, synced_at = ?10"),
               {r.id, r.noteId, r.storagePath, r.fileName, r.mime, r.sizeBytes, sql_values::toSql(r.hash),
                sql_values::toSql(r.localPath), sql_values::toSql(r.uploadPending),
                r.uploadPending ? SqlValue(nullptr) : sql_values::toSql(now)});
}

}  // namespace

QCoro::Task<void> LocalDao::bewaarBijlageRij(AttachmentRecord r) {
  const UtcTime now = _now();
  auto write = _db.run<void>([r, now](SqliteConnection &conn) { upsertAttachmentRow(conn, r, now); });
  co_await std::move(write);
}

QCoro::Task<void> LocalDao::bewaarBijlageRijen(QList<AttachmentRecord> records) {
  if (records.isEmpty()) co_return;
  const UtcTime now = _now();
  // One transaction stores all records or none, under one shared time. If an id occurs twice, the
  // later record wins.
  auto write = _db.transaction<void>([records, now](SqliteConnection &conn) {
    for (const AttachmentRecord &r : records) upsertAttachmentRow(conn, r, now);
  });
  co_await std::move(write);
}

QCoro::Task<std::optional<AttachmentRow>> LocalDao::bijlageOpPad(QString storagePath) {
  auto row = _db.run<std::optional<AttachmentRow>>(
      [this, storagePath](SqliteConnection &conn) -> std::optional<AttachmentRow> {
        // One row is enough, and no order is asked for, so callers cannot count on which row they
        // get if several share a path.
        auto rows = _db.attachments().select(conn, QStringLiteral("storage_path = ?"), {storagePath}, {}, 1);
        if (rows.empty()) return std::nullopt;
        return rows.front();
      });
  co_return co_await std::move(row);
}

// Touches local_path alone: the upload and sync state stay as they were, and an unknown id changes
// nothing.
QCoro::Task<void> LocalDao::zetLokaalPad(QString id, QString localPath) {
  auto write = _db.run<void>([id, localPath](SqliteConnection &conn) {
    conn.execute(QStringLiteral("UPDATE attachments SET local_path = ? WHERE id = ?"), {localPath, id});
  });
  co_await std::move(write);
}
