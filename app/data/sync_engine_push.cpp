// The push steps of a cycle: dirty folders and notes go out with a conditional update on the
// update time this device last saw; a row that lost the race is settled (the server copy wins, a
// differing local note text is first kept on the server as a version); queued attachments upload.
#include <QPromise>

#include "app/app_context.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/data/local/sync_store.h"
#include "app/data/notes_repository.h"
#include "app/data/sync_engine.h"
#include "app/data/sync_deadline.h"
#include "app/data/sync_engine_log.h"
#include "app/data/sync_rows.h"
#include "engine/infra/clock.h"

namespace {

UtcTime returnedTime(const Json &row) {
  const QString text = row.is_object() ? jsonString(row, "updated_at") : QString();
  const std::optional<UtcTime> time = UtcTime::parseIso(text);
  if (!time) throw std::runtime_error("de server gaf geen geldige updated_at terug");
  return *time;
}

QString what(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("onbekende fout");
}

// A refusal that no retry will change: a 4xx answer other than 401 (token), 408 (time-out) and 429
// (rate limit), or a storage path that cannot be formed. Everything else may pass later.
bool definitiveRefusal(const std::exception_ptr &error) {
  auto refusal = [](int status) { return status >= 400 && status < 500 && status != 401 && status != 408 && status != 429; };
  try {
    std::rethrow_exception(error);
  } catch (const DataApiError &e) {
    return refusal(e.status());
  } catch (const StorageError &e) {
    return refusal(e.status());
  } catch (const UnsafeAttachmentPath &) {
    return true;
  } catch (...) {
  }
  return false;
}

}  // namespace

// ---- Inserts shared by folders and notes ------------------------------------------------------

// A row without a server time (never pushed, or gone from the server) is only ever inserted,
// never written over a row that exists: that row may hold another device's change, and it comes
// back as no row, to be settled as a conflict.
QCoro::Task<SyncEngine::Insert> SyncEngine::_insertIfAbsent(SyncedTable table, RowAsRead read, Json body) {
  const QString name = QLatin1String(syncedTableName(table));
  const QString id = read.id;
  const QString subject = (table == SyncedTable::notes ? QStringLiteral("notitie ") : QStringLiteral("map ")) + id;
  // Deleted for good (or edited) here since the push read it: sending it would bring back what
  // the user just removed, or send a text that is no longer the one to send.
  auto check = _store->isUnchanged(table, read);
  if (!co_await std::move(check)) {
    _log(QStringLiteral("SyncEngine: ") + subject + QStringLiteral(" intussen lokaal gewijzigd of verwijderd, niet aangemaakt"));
    co_return Insert::skipped;
  }
  auto insert = _rows(_client.from(name).insertIfAbsent(body).select(QStringLiteral("updated_at")));
  const Json inserted = co_await std::move(insert);
  if (!inserted.is_array() || inserted.empty()) co_return Insert::taken;
  const UtcTime serverTime = returnedTime(inserted.front());
  auto mark = _store->markPushed(table, read, serverTime, _clock.now());
  if (co_await std::move(mark) == PushMark::gone) {
    // Deleted for good here while the insert was on its way (the server's delete may have come
    // first): take the row out again, unless someone changed it since.
    _log(QStringLiteral("SyncEngine: ") + subject + QStringLiteral(" tijdens het versturen definitief verwijderd, weer weggehaald"));
    auto undo = _rows(_client.from(name)
                          .remove()
                          .eq(QStringLiteral("id"), id)
                          .eq(QStringLiteral("updated_at"), sync_rows::serverTime(serverTime)));
    co_await std::move(undo);
  }
  co_return Insert::inserted;
}

// ---- Folders ----------------------------------------------------------------------------------

QCoro::Task<int> SyncEngine::_pushFolders() {
  auto read = _store->dirtyFolders();
  const std::vector<DirtyFolder> rows = co_await std::move(read);
  int count = 0;
  for (const DirtyFolder &dirty : rows) {
    _requireUser();
    if (!dirty.row.serverUpdatedAt) {
      auto insert = _upsertFolder(dirty);
      if (co_await std::move(insert) == Insert::taken) {
        auto conflict = _verwerkMapConflict(dirty);
        count += co_await std::move(conflict);
      }
      continue;
    }
    auto update = _rows(_client.from(QStringLiteral("folders"))
                            .update(sync_rows::mapVelden(dirty.row))
                            .eq(QStringLiteral("id"), dirty.row.id)
                            .eq(QStringLiteral("updated_at"), sync_rows::serverTime(*dirty.row.serverUpdatedAt))
                            .select(QStringLiteral("updated_at")));
    const Json returned = co_await std::move(update);
    if (!returned.is_array() || returned.empty()) {
      auto conflict = _verwerkMapConflict(dirty);
      count += co_await std::move(conflict);
      continue;
    }
    auto mark = _markeerMapGepusht(dirty, returnedTime(returned.front()));
    co_await std::move(mark);
  }
  co_return count;
}

QCoro::Task<SyncEngine::Insert> SyncEngine::_upsertFolder(const DirtyFolder &dirty) {
  auto insert = _insertIfAbsent(SyncedTable::folders, dirty.read, sync_rows::folderUpsertBody(dirty.row));
  co_return co_await std::move(insert);
}

QCoro::Task<> SyncEngine::_markeerMapGepusht(const DirtyFolder &dirty, UtcTime serverTime) {
  auto mark = _store->markPushed(SyncedTable::folders, dirty.read, serverTime, _clock.now());
  co_await std::move(mark);
}

QCoro::Task<int> SyncEngine::_verwerkMapConflict(const DirtyFolder &dirty) {
  Json server;
  for (int attempt = 0; attempt < 2 && !server.is_object(); ++attempt) {
    auto read = _row(_client.from(QStringLiteral("folders"))
                         .select(sync_rows::folderColumns)
                         .eq(QStringLiteral("id"), dirty.row.id)
                         .maybeSingle());
    server = co_await std::move(read);
    if (server.is_object()) break;
    // Gone from the server: made again, unless another device made it again first.
    auto insert = _upsertFolder(dirty);
    if (co_await std::move(insert) != Insert::taken) co_return 0;
  }
  if (!server.is_object()) co_return 0;  // deleted and made again meanwhile: the next cycle settles it
  const bool lost = sync_rows::folderDiffers(dirty.row, server);
  auto write = _store->replaceFolderIfUnchanged(sync_rows::serverFolderRow(server, _clock.now()), dirty.read);
  if (!co_await std::move(write)) {
    _log(QStringLiteral("SyncEngine: map ") + dirty.row.id + QStringLiteral(" intussen gewijzigd, conflict volgende ronde"));
    co_return 0;
  }
  if (lost && !_disposed) mapConflicten.append(dirty.row.name);
  co_return 1;
}

// ---- Notes ------------------------------------------------------------------------------------

QCoro::Task<int> SyncEngine::_pushNotes() {
  auto read = _store->dirtyNotes();
  const std::vector<DirtyNote> rows = co_await std::move(read);
  int count = 0;
  for (const DirtyNote &dirty : rows) {
    _requireUser();
    Json fields;
    try {
      fields = sync_rows::noteVelden(dirty.row);
    } catch (const sync_rows::UndecodableContent &e) {
      // One broken row must not stop every other note from syncing: it stays dirty and local.
      _log(QStringLiteral("SyncEngine: notitie ") + dirty.row.id + QStringLiteral(" overgeslagen, inhoud is geen JSON: ") +
           QString::fromUtf8(e.what()));
      continue;
    }
    if (!dirty.row.serverUpdatedAt) {
      auto insert = _upsertNote(dirty);
      if (co_await std::move(insert) == Insert::taken) {
        auto conflict = _verwerkConflict(dirty);
        count += co_await std::move(conflict);
      }
      continue;
    }
    auto update = _rows(_client.from(QStringLiteral("notes"))
                            .update(fields)
                            .eq(QStringLiteral("id"), dirty.row.id)
                            .eq(QStringLiteral("updated_at"), sync_rows::serverTime(*dirty.row.serverUpdatedAt))
                            .select(QStringLiteral("updated_at")));
    const Json returned = co_await std::move(update);
    if (!returned.is_array() || returned.empty()) {
      auto conflict = _verwerkConflict(dirty);
      count += co_await std::move(conflict);
      continue;
    }
    auto mark = _markeerGepusht(dirty, returnedTime(returned.front()));
    co_await std::move(mark);
  }
  co_return count;
}

QCoro::Task<SyncEngine::Insert> SyncEngine::_upsertNote(const DirtyNote &dirty) {
  auto insert = _insertIfAbsent(SyncedTable::notes, dirty.read, sync_rows::noteUpsertBody(dirty.row));
  co_return co_await std::move(insert);
}

QCoro::Task<> SyncEngine::_markeerGepusht(const DirtyNote &dirty, UtcTime serverTime) {
  auto mark = _store->markPushed(SyncedTable::notes, dirty.read, serverTime, _clock.now());
  co_await std::move(mark);
}

QCoro::Task<int> SyncEngine::_verwerkConflict(const DirtyNote &dirty) {
  Json server;
  for (int attempt = 0; attempt < 2 && !server.is_object(); ++attempt) {
    auto read = _row(_client.from(QStringLiteral("notes"))
                         .select(sync_rows::noteColumns)
                         .eq(QStringLiteral("id"), dirty.row.id)
                         .maybeSingle());
    server = co_await std::move(read);
    if (server.is_object()) break;
    // Gone from the server (deleted for good elsewhere): made again with this device's change,
    // unless another device made it again first; then that one is the server copy to settle with.
    auto insert = _upsertNote(dirty);
    if (co_await std::move(insert) != Insert::taken) co_return 0;
  }
  if (!server.is_object()) co_return 0;  // deleted and made again meanwhile: the next cycle settles it
  const Json localContent = sync_rows::decodeContent(dirty.row.content);
  const bool lost = !dirty.row.deletedAt && sync_rows::noteDiffers(dirty.row.title, localContent, server);
  if (lost) {
    Json params = Json::object();
    params["p_note_id"] = toStd(dirty.row.id);
    params["p_title"] = toStd(dirty.row.title);
    params["p_content"] = localContent;
    std::exception_ptr failure;
    try {
      auto abort = std::make_shared<RequestAbort>();
      auto keep = within(_clock, requestTimeoutMs, _client.rpc(QStringLiteral("force_note_version"), params, abort), abort);
      co_await std::move(keep);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      _log(QStringLiteral("SyncEngine: conflict op ") + dirty.row.id + QStringLiteral(", lokale versie niet bewaard: ") +
           what(failure));
      co_return 0;
    }
  }
  // Only over the row as it was read for the push: a save made during these requests stays, dirty,
  // and meets the conflict again in the next cycle (its text then becomes a version in turn).
  bool replaced = false;
  if (server.value("is_vault", Json(false)) == Json(true)) {
    auto remove = _store->deleteNoteIfUnchanged(dirty.read);
    replaced = co_await std::move(remove);
  } else {
    auto write = _store->replaceNoteIfUnchanged(sync_rows::serverNoteRow(server, _clock.now()), dirty.read);
    replaced = co_await std::move(write);
  }
  if (!replaced) {
    _log(QStringLiteral("SyncEngine: notitie ") + dirty.row.id + QStringLiteral(" intussen gewijzigd, conflict volgende ronde"));
    co_return 0;
  }
  if (lost && !_disposed) conflicten.append(dirty.row.title);
  co_return 1;
}

// ---- Attachments ------------------------------------------------------------------------------

QCoro::Task<> SyncEngine::_pushBijlagen() {
  auto read = _dao.wachtendeUploads();
  const std::vector<AttachmentRow> queue = co_await std::move(read);
  for (const AttachmentRow &row : queue) {
    _requireUser();
    if (!row.localPath) {
      auto forget = _dao.vergeetBijlage(row.id);
      co_await std::move(forget);
      continue;
    }
    std::exception_ptr failure;
    try {
      auto readFile = _attachments.leesBijlage(*row.localPath);
      const std::optional<QByteArray> bytes = co_await std::move(readFile);
      if (!bytes) {
        auto forget = _dao.vergeetBijlage(row.id);
        co_await std::move(forget);
        continue;
      }
      const QString hash = row.hash.value_or(bijlageHash(*bytes));
      auto upload = within(_clock, uploadTimeoutMs, _online().uploadAttachmentBytes(*bytes, row.fileName, hash, row.mime));
      co_await std::move(upload);
      auto record = within(_clock, requestTimeoutMs, _online().addAttachmentRecord(row.fileName, hash, row.mime, row.noteId, row.sizeBytes, row.storagePath));
      co_await std::move(record);
      auto done = _dao.bijlageGeupload(row.id);
      co_await std::move(done);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) continue;
    if (lijktVerbindingsfout(failure)) {
      _log(QStringLiteral("SyncEngine: bijlage wacht nog (") + row.fileName + QStringLiteral("): ") + what(failure));
      std::rethrow_exception(failure);
    }
    if (!definitiveRefusal(failure)) {
      // Expired token, rate limit, server trouble: the upload is tried again in a later cycle.
      _log(QStringLiteral("SyncEngine: bijlage wacht nog (") + row.fileName + QStringLiteral("): ") + what(failure));
      continue;
    }
    _log(QStringLiteral("SyncEngine: bijlage geweigerd (") + row.fileName + QStringLiteral("): ") + what(failure));
    // The row goes, the file stays: it may be the only copy of what the user attached.
    auto forget = _dao.vergeetBijlage(row.id);
    co_await std::move(forget);
    if (!_disposed) geweigerdeBijlagen.append(row.fileName);
  }
}
