// The push steps of a cycle: dirty folders and notes go out with a conditional update on the
// update time this device last saw; a row that lost the race is settled (the server copy wins, a
// differing local note text is first kept on the server as a version); queued attachments upload.
#include <QHash>
#include <QPromise>
#include <QUuid>
#include <tuple>

#include "app/data/data_context.h"
#include "app/data/definitive_refusal.h"
#include "app/backend/backend_client.h"
#include "app/backend/backend_errors.h"
#include "app/data/humanize_error.h"
#include "app/data/kept_for_vault.h"
#include "app/data/local/background.h"
#include "app/data/local/sync_store.h"
#include "app/data/notes_repository.h"
#include "app/data/sync_engine.h"
#include "app/data/sync_deadline.h"
#include "app/data/sync_engine_log.h"
#include "app/data/sync_rows.h"
#include "engine/infra/clock.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace {

UtcTime returnedTime(const Json &row) {
  const QString text = row.is_object() ? jsonString(row, "updated_at") : QString();
  const std::optional<UtcTime> time = UtcTime::parseIso(text);
  if (!time) throw std::runtime_error("de server gaf geen geldige updated_at terug");
  return *time;
}

// What a row adds to an insert request, roughly: its text in UTF-16 code units.
qsizetype requestSize(const DirtyNote &dirty) {
  return dirty.row.title.size() + dirty.row.searchText.size() + (dirty.row.content ? dirty.row.content->size() : 0);
}
qsizetype requestSize(const DirtyFolder &dirty) { return dirty.row.name.size(); }

// What a batch of inserts sends: the request's body (the rows' bodies as one JSON list) and, per
// row, the value of its unsure-insert marker.
struct InsertTexts {
  QByteArray request;
  std::vector<QString> markerValues;
};

InsertTexts insertTexts(const std::vector<QByteArray> &bodies) {
  InsertTexts texts;
  texts.request = "[";
  for (const QByteArray &body : bodies) {
    if (texts.request.size() > 1) texts.request += ',';
    texts.request += body;
    texts.markerValues.push_back(QStringLiteral("{\"body\":") + QString::fromUtf8(body) + QLatin1Char('}'));
  }
  texts.request += ']';
  return texts;
}

// What an unsure-insert marker holds: the server's time of the insert when it was answered, and
// whether it holds the body that was sent.
struct NotedInsert {
  QString updatedAt;
  bool hasBody = false;
};

NotedInsert notedInsert(const QString &marker) {
  const Json noted = Json::parse(toStd(marker), nullptr, false);
  if (!noted.is_object()) return {};
  return {jsonString(noted, "updated_at"), noted.contains("body")};
}

// The server time of the row in `answer` (a data query's rows) when that row is still the one
// the marker's body inserted (not moved into the vault, the same fields), else empty.
QString insertedRowTime(const QString &marker, const QByteArray &answer) {
  const Json rows = DataQuery::rowsFrom(answer);
  if (!rows.is_array() || rows.empty()) return {};
  const Json &server = rows.front();
  const Json noted = Json::parse(toStd(marker), nullptr, false);
  if (!server.is_object() || !noted.is_object() || !noted.contains("body") ||
      server.value("is_vault", Json(false)) == Json(true) || sync_rows::bodyDiffers(noted["body"], server))
    return {};
  return jsonString(server, "updated_at");
}

// Where a pushed row lives (none: the top level) and what the user calls it.
const std::optional<QString> &placeOf(const NoteRow &row) { return row.folderId; }
const std::optional<QString> &placeOf(const FolderRow &row) { return row.parentId; }
const QString &labelOf(const NoteRow &row) { return row.title; }
const QString &labelOf(const FolderRow &row) { return row.name; }
QString subjectOf(const DirtyNote &dirty) { return QStringLiteral("notitie ") + dirty.read.id; }
QString subjectOf(const DirtyFolder &dirty) { return QStringLiteral("map ") + dirty.read.id; }

}  // namespace

// ---- Folders and notes ------------------------------------------------------------------------

QString SyncEngine::PushItem::subject() const {
  return (table == SyncedTable::notes ? QStringLiteral("notitie ") : QStringLiteral("map ")) + read.id;
}

QString SyncEngine::PushItem::unsureInsertMarker() const {
  return QLatin1String(unsureInsertPrefix) + QLatin1String(syncedTableName(table)) + QLatin1Char(':') + read.id;
}

QCoro::Task<std::optional<SyncEngine::PushItem>> SyncEngine::_pushItem(const DirtyFolder &dirty) {
  sync_rows::PushBodies bodies = sync_rows::folderPushBodies(dirty.row);
  co_return PushItem{SyncedTable::folders, dirty.read, dirty.row.serverUpdatedAt, std::move(bodies.fields),
                     std::move(bodies.insertBody)};
}

QCoro::Task<std::optional<SyncEngine::PushItem>> SyncEngine::_pushItem(const DirtyNote &dirty) {
  const NoteRow row = dirty.row;
  auto making = runInBackground<sync_rows::PushBodies>([row] { return sync_rows::notePushBodies(row); });
  std::optional<sync_rows::PushBodies> bodies;
  std::string undecodable;
  try {
    bodies = co_await std::move(making);
  } catch (const sync_rows::UndecodableContent &e) {
    undecodable = e.what();
  }
  if (!bodies) {
    // One broken row must not stop every other note from syncing: it stays dirty and local.
    _warn(QStringLiteral("SyncEngine: notitie ") + dirty.row.id + QStringLiteral(" overgeslagen, inhoud is geen JSON: ") +
          QString::fromStdString(undecodable));
    co_return std::nullopt;
  }
  co_return PushItem{SyncedTable::notes, dirty.read, dirty.row.serverUpdatedAt, std::move(bodies->fields),
                     std::move(bodies->insertBody)};
}

template <class Dirty>
QCoro::Task<SyncEngine::PushOutcome> SyncEngine::_pushAll(const std::vector<Dirty> &rows,
                                                          QCoro::Task<int> (SyncEngine::*settle)(const Dirty &)) {
  PushOutcome outcome;
  // A lost race whose row is gone from the server and whose insert the server then refuses for
  // good is a refused row like any other.
  auto settleRace = [&](size_t i) -> QCoro::Task<> {
    std::exception_ptr refusal;
    try {
      auto conflict = (this->*settle)(rows[i]);
      outcome.replaced += co_await std::move(conflict);
      co_return;
    } catch (...) {
      refusal = std::current_exception();
      if (!definitiveRefusal(refusal)) throw;
    }
    _warn(QStringLiteral("SyncEngine: ") + subjectOf(rows[i]) + QStringLiteral(" geweigerd: ") + errorText(refusal));
    outcome.refused.push_back(i);
  };
  // Consecutive rows that were never pushed go out in one request; any other row waits until
  // they are in, so the rows still reach the server in the order they were read.
  std::vector<size_t> fresh;
  std::vector<PushItem> freshItems;
  qsizetype freshSize = 0;
  auto insertFresh = [&]() -> QCoro::Task<> {
    if (fresh.empty()) co_return;
    const std::vector<size_t> sent = std::exchange(fresh, {});
    freshSize = 0;
    auto insert = _insertAllIfAbsent(std::exchange(freshItems, {}));
    const std::vector<Insert> inserted = co_await std::move(insert);
    for (size_t k = 0; k < sent.size(); ++k) {
      if (inserted[k] == Insert::refused) outcome.refused.push_back(sent[k]);
      if (inserted[k] != Insert::taken) continue;
      auto conflict = settleRace(sent[k]);
      co_await std::move(conflict);
    }
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Dirty &dirty = rows[i];
    _requireUser();
    auto making = _pushItem(dirty);
    std::optional<PushItem> item = co_await std::move(making);
    if (!item) continue;
    if (!item->serverUpdatedAt) {
      if (!fresh.empty() && (int(fresh.size()) >= insertBatchRows || freshSize + requestSize(dirty) > insertBatchBytes)) {
        auto flush = insertFresh();
        co_await std::move(flush);
      }
      fresh.push_back(i);
      freshItems.push_back(std::move(*item));
      freshSize += requestSize(dirty);
      continue;
    }
    auto flush = insertFresh();
    co_await std::move(flush);
    auto push = _pushRow(*item);
    const Pushed pushed = co_await std::move(push);
    if (pushed == Pushed::refused) outcome.refused.push_back(i);
    if (pushed == Pushed::lostRace) {
      auto conflict = settleRace(i);
      co_await std::move(conflict);
    }
    // The bodies hold the whole note's text, and by now no request holds them any more: freeing
    // them here would hold the interface for as long as the system takes to unmap them.
    releaseInBackground(std::move(*item));
  }
  auto flush = insertFresh();
  co_await std::move(flush);
  co_return outcome;
}

template <class Dirty>
QCoro::Task<int> SyncEngine::_pushTable(SyncedTable table, const std::vector<Dirty> &rows,
                                        QCoro::Task<int> (SyncEngine::*settle)(const Dirty &),
                                        QCoro::Task<std::vector<Dirty>> (SyncStore::*reread)(std::optional<QStringList>)) {
  auto push = _pushAll<Dirty>(rows, settle);
  const PushOutcome first = co_await std::move(push);
  int changes = first.replaced;
  QStringList moved;
  for (size_t i : first.refused) {
    const Dirty &dirty = rows[i];
    if (!placeOf(dirty.row)) {
      _keptHere(dirty.read.id, labelOf(dirty.row));
      continue;
    }
    // Refused where it is: a folder the user may not write in (a note made beside another
    // account's shared note, a folder whose share ended). The top level is always theirs; there
    // it reaches the server, and nothing of it is lost.
    auto move = _store->moveToTopIfUnchanged(table, dirty.read, _now());
    if (!co_await std::move(move)) continue;  // changed meanwhile: the next cycle offers it again
    _log(QStringLiteral("SyncEngine: ") + subjectOf(dirty) + QStringLiteral(" naar het hoogste niveau verplaatst"));
    moved << dirty.read.id;
    if (!_disposed) naarHomeVerplaatst.append(labelOf(dirty.row));
  }
  if (moved.isEmpty()) co_return changes;
  changes += int(moved.size());
  // Sent again at once: its notes (for a folder) and its attachments follow in this pass.
  auto readAgain = (_store.get()->*reread)(moved);
  std::vector<Dirty> again = co_await std::move(readAgain);
  std::exception_ptr failure;
  try {
    auto pushAgain = _pushAll<Dirty>(again, settle);
    const PushOutcome second = co_await std::move(pushAgain);
    changes += second.replaced;
    for (size_t i : second.refused) _keptHere(again[i].read.id, labelOf(again[i].row));
  } catch (...) {
    failure = std::current_exception();
  }
  releaseInBackground(std::move(again));
  if (failure) std::rethrow_exception(failure);
  co_return changes;
}

void SyncEngine::_keptHere(const QString &id, const QString &label) {
  if (_disposed || _toldKeptHere.contains(id)) return;
  _toldKeptHere.insert(id);
  alleenLokaal.append(label);
}

QCoro::Task<int> SyncEngine::_pushFolders() {
  auto read = _store->dirtyFolders();
  const std::vector<DirtyFolder> rows = co_await std::move(read);
  auto push = _pushTable<DirtyFolder>(SyncedTable::folders, rows, &SyncEngine::_verwerkMapConflict, &SyncStore::dirtyFolders);
  co_return co_await std::move(push);
}

QCoro::Task<int> SyncEngine::_pushNotes() {
  auto read = _store->dirtyNotes();
  std::vector<DirtyNote> rows = co_await std::move(read);
  int count = 0;
  std::exception_ptr failure;
  try {
    auto push = _pushTable<DirtyNote>(SyncedTable::notes, rows, &SyncEngine::_verwerkConflict, &SyncStore::dirtyNotes);
    count = co_await std::move(push);
  } catch (...) {
    failure = std::current_exception();
  }
  // The rows hold whole notes' texts: they are let go on a worker, however the push ended.
  releaseInBackground(std::move(rows));
  if (failure) std::rethrow_exception(failure);
  co_return count;
}

// A row the server has seen goes out as a conditional update on the server time this device
// last saw; no row back means the server row changed (or is gone) since.
QCoro::Task<SyncEngine::Pushed> SyncEngine::_pushRow(const PushItem &item) {
  std::exception_ptr refusal;
  try {
    if (!item.serverUpdatedAt) {
      auto insert = _insertIfAbsent(item);
      co_return co_await std::move(insert) == Insert::taken ? Pushed::lostRace : Pushed::done;
    }
    auto update = _rows(_server().from(QLatin1String(syncedTableName(item.table)))
                            .updateText(item.fields)
                            .eq(QStringLiteral("id"), item.read.id)
                            .eq(QStringLiteral("updated_at"), sync_rows::serverTime(*item.serverUpdatedAt))
                            .select(QStringLiteral("updated_at")));
    const Json returned = co_await std::move(update);
    if (!returned.is_array() || returned.empty()) co_return Pushed::lostRace;
    auto mark = _markeerGepusht(item, returnedTime(returned.front()));
    co_await std::move(mark);
    co_return Pushed::done;
  } catch (...) {
    refusal = std::current_exception();
    if (!definitiveRefusal(refusal)) throw;
  }
  _warn(QStringLiteral("SyncEngine: ") + item.subject() + QStringLiteral(" geweigerd: ") + errorText(refusal));
  co_return Pushed::refused;
}

// A row without a server time (never pushed, or gone from the server) is only ever inserted,
// never written over a row that exists: that row may hold another device's change, and it comes
// back as no row, to be settled as a conflict.
//
// The user may delete the row for good while its insert is on its way. The insert is therefore
// noted first (a marker in sync_meta) and the note is dropped only once its outcome is known and
// settled: a row purged meanwhile is taken out of the server again, now or, when this pass ends
// before that is done, by the next push (_settleUnsureInserts).
QCoro::Task<SyncEngine::Insert> SyncEngine::_insertIfAbsent(const PushItem &item) {
  auto insert = _insertBatch({item});
  co_return (co_await std::move(insert)).front();
}

QCoro::Task<std::vector<SyncEngine::Insert>> SyncEngine::_insertAllIfAbsent(std::vector<PushItem> items) {
  std::exception_ptr refusal;
  try {
    auto insert = _insertBatch(items);
    std::vector<Insert> outcome = co_await std::move(insert);
    releaseInBackground(std::move(items));
    co_return outcome;
  } catch (...) {
    refusal = std::current_exception();
    if (!definitiveRefusal(refusal)) throw;
  }
  std::vector<Insert> outcome;
  if (items.size() == 1) {
    _warn(QStringLiteral("SyncEngine: ") + items.front().subject() + QStringLiteral(" geweigerd: ") + errorText(refusal));
    outcome.push_back(Insert::refused);
    releaseInBackground(std::move(items));
    co_return outcome;
  }
  _warn(QStringLiteral("SyncEngine: ") + QString::number(items.size()) +
        QStringLiteral(" rijen samen geweigerd, nu een voor een: ") + errorText(refusal));
  for (const PushItem &item : items) {
    std::exception_ptr rowRefusal;
    try {
      auto insert = _insertBatch({item});
      outcome.push_back((co_await std::move(insert)).front());
      continue;
    } catch (...) {
      rowRefusal = std::current_exception();
      if (!definitiveRefusal(rowRefusal)) throw;
    }
    _warn(QStringLiteral("SyncEngine: ") + item.subject() + QStringLiteral(" geweigerd: ") + errorText(rowRefusal));
    outcome.push_back(Insert::refused);
  }
  releaseInBackground(std::move(items));
  co_return outcome;
}

QCoro::Task<std::vector<SyncEngine::Insert>> SyncEngine::_insertBatch(std::vector<PushItem> items) {
  const SyncedTable table = items.front().table;
  const QString tableName = QLatin1String(syncedTableName(table));
  std::vector<Insert> outcome(items.size(), Insert::skipped);
  // Deleted for good (or edited) here since the push read it: sending it would bring back what
  // the user just removed, or send a text that is no longer the one to send.
  std::vector<RowAsRead> reads;
  for (const PushItem &item : items) reads.push_back(item.read);
  auto check = _store->areUnchanged(table, std::move(reads));
  const std::vector<bool> unchanged = co_await std::move(check);
  std::vector<size_t> sent;
  std::vector<QByteArray> bodies;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!unchanged[i]) {
      _log(QStringLiteral("SyncEngine: ") + items[i].subject() + QStringLiteral(" intussen lokaal gewijzigd of verwijderd, niet aangemaakt"));
      continue;
    }
    sent.push_back(i);
    bodies.push_back(items[i].insertBody);
  }
  if (sent.empty()) co_return outcome;
  // Made on a worker: large notes' bodies are many frames of text to copy and convert.
  auto writing = runInBackground<InsertTexts>([bodies] { return insertTexts(bodies); });
  InsertTexts texts = co_await std::move(writing);
  SyncStore::Markers markers;
  for (size_t k = 0; k < sent.size(); ++k)
    markers.emplace_back(items[sent[k]].unsureInsertMarker(), std::move(texts.markerValues[k]));
  auto note = _store->setMetas(markers);
  co_await std::move(note);
  auto insert = _rows(_server().from(tableName).insertIfAbsentText(texts.request).select(QStringLiteral("id,updated_at")));
  const Json inserted = co_await std::move(insert);
  // The answer holds the rows inserted; a row whose id was taken is not in it.
  QHash<QString, UtcTime> serverTimes;
  if (inserted.is_array())
    for (const Json &row : inserted) serverTimes.insert(jsonString(row, "id"), returnedTime(row));
  std::vector<size_t> pushed;
  std::vector<std::pair<RowAsRead, UtcTime>> marks;
  for (size_t i : sent) {
    auto time = serverTimes.constFind(items[i].read.id);
    if (time == serverTimes.cend()) {
      outcome[i] = Insert::taken;
      continue;
    }
    outcome[i] = Insert::inserted;
    pushed.push_back(i);
    marks.emplace_back(items[i].read, *time);
  }
  if (!marks.empty()) {
    auto mark = _store->markAllPushed(table, std::move(marks), _now());
    const std::vector<PushMark> results = co_await std::move(mark);
    for (size_t k = 0; k < pushed.size(); ++k) {
      if (results[k] != PushMark::gone) continue;
      // Deleted for good here while the insert was on its way (the server's delete may have come
      // first): take the row out again, unless someone changed it since.
      const PushItem &item = items[pushed[k]];
      _log(QStringLiteral("SyncEngine: ") + item.subject() + QStringLiteral(" tijdens het versturen definitief verwijderd, weer weggehaald"));
      const QString updatedAt = sync_rows::serverTime(serverTimes.value(item.read.id));
      auto noteTime = _store->setMeta(item.unsureInsertMarker(), fromStd(Json{{"updated_at", toStd(updatedAt)}}.dump()));
      co_await std::move(noteTime);
      auto undo = _removeServerRow(table, item.read.id, updatedAt);
      co_await std::move(undo);
    }
  }
  QStringList settled;
  for (const auto &[name, body] : markers) settled << name;
  auto forget = _store->removeMetas(settled);
  co_await std::move(forget);
  // The request's text and the markers hold every row's whole text.
  releaseInBackground(std::make_tuple(std::move(items), std::move(bodies), std::move(texts), std::move(markers)));
  co_return outcome;
}

QCoro::Task<> SyncEngine::_removeServerRow(SyncedTable table, QString id, QString updatedAt) {
  auto remove = _rows(_server().from(QLatin1String(syncedTableName(table)))
                          .remove()
                          .eq(QStringLiteral("id"), id)
                          .eq(QStringLiteral("updated_at"), updatedAt));
  co_await std::move(remove);
}

// Inserts whose answer never came, or whose row was deleted for good before they were undone. The
// server's row is still the one this device inserted when it holds what was sent (the time the
// server answered, or else the same fields as sent). A row that is still here takes that version
// as the one it grew from: its next push then goes over it, instead of meeting this device's own
// insert as another device's change and giving way to that older text. One that is gone is taken
// out of the server. A row that another device changed since stays: that device made it again.
QCoro::Task<> SyncEngine::_settleUnsureInserts() {
  auto read = _store->metaWithPrefix(QString::fromLatin1(unsureInsertPrefix));
  const std::vector<std::pair<QString, QString>> markers = co_await std::move(read);
  for (const auto &[marker, value] : markers) {
    _requireUser();
    const QStringList parts = marker.mid(int(qstrlen(unsureInsertPrefix))).split(QLatin1Char(':'));
    if (parts.size() == 2 && (parts[0] == QLatin1String("notes") || parts[0] == QLatin1String("folders"))) {
      const SyncedTable table = parts[0] == QLatin1String("notes") ? SyncedTable::notes : SyncedTable::folders;
      const QString id = parts[1];
      auto exists = _store->rowExists(table, id);
      const bool here = co_await std::move(exists);
      auto finding = _insertedServerTime(table, id, value);
      const QString updatedAt = co_await std::move(finding);
      if (here) {
        if (const std::optional<UtcTime> time = UtcTime::parseIso(updatedAt)) {
          auto take = _store->takeInsertedTime(table, id, *time);
          if (co_await std::move(take))
            _log(QStringLiteral("SyncEngine: ") + parts[0] + QStringLiteral(" ") + id +
                 QStringLiteral(" stond al op de server, het antwoord ontbrak; volgende push gaat eroverheen"));
        }
      } else if (!updatedAt.isEmpty()) {
        _log(QStringLiteral("SyncEngine: ") + parts[0] + QStringLiteral(" ") + id +
             QStringLiteral(" definitief verwijderd terwijl het werd aangemaakt, weer weggehaald"));
        auto undo = _removeServerRow(table, id, updatedAt);
        co_await std::move(undo);
      }
    }
    auto forget = _store->removeMeta(marker);
    co_await std::move(forget);
  }
}

QCoro::Task<QString> SyncEngine::_insertedServerTime(SyncedTable table, QString id, QString noted) {
  // The marker holds the whole body that was sent: read on a worker, as is the server's row.
  auto readNote = runInBackground<NotedInsert>([noted] { return notedInsert(noted); });
  const NotedInsert inserted = co_await std::move(readNote);
  if (!inserted.updatedAt.isEmpty() || !inserted.hasBody) co_return inserted.updatedAt;
  auto fetch = _rowsUnread(_server()
                               .from(QLatin1String(syncedTableName(table)))
                               .select(table == SyncedTable::notes ? sync_rows::noteColumns : sync_rows::folderColumns)
                               .eq(QStringLiteral("id"), id));
  QByteArray answer = co_await std::move(fetch);
  auto comparing = runInBackground<QString>([noted, answer = std::move(answer)] { return insertedRowTime(noted, answer); });
  co_return co_await std::move(comparing);
}

QCoro::Task<> SyncEngine::_markeerGepusht(const PushItem &item, UtcTime serverTime) {
  auto mark = _store->markPushed(item.table, item.read, serverTime, _now());
  co_await std::move(mark);
}

// The server row to settle a lost race with. A row gone from the server (deleted for good
// elsewhere) is made again from this device's change and there is nothing to settle (none),
// unless another device made it again first: then that row is the one to settle with.
template <class Settlement>
QCoro::Task<std::optional<Settlement>> SyncEngine::_serverCopy(const PushItem &item,
                                                               std::function<Settlement(const Json &server)> read) {
  const bool notes = item.table == SyncedTable::notes;
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto fetch = _rowsUnread(_server().from(QLatin1String(syncedTableName(item.table)))
                                 .select(notes ? sync_rows::noteColumns : sync_rows::folderColumns)
                                 .eq(QStringLiteral("id"), item.read.id));
    QByteArray answer = co_await std::move(fetch);
    // Handed to the worker, which also frees it.
    auto reading = runInBackground<std::optional<Settlement>>([answer = std::move(answer), read]() -> std::optional<Settlement> {
      const Json rows = DataQuery::rowsFrom(answer);
      if (!rows.is_array() || rows.empty() || !rows.front().is_object()) return std::nullopt;
      return read(rows.front());
    });
    std::optional<Settlement> settlement = co_await std::move(reading);
    if (settlement) co_return settlement;
    auto insert = _insertIfAbsent(item);
    if (co_await std::move(insert) != Insert::taken) co_return std::nullopt;
  }
  co_return std::nullopt;  // deleted and made again meanwhile: the next cycle settles it
}

namespace {
// A lost race of a folder: the server's row, and whether the local change differed from it.
struct FolderSettlement {
  FolderRow server;
  bool lost = false;
};

// A lost race of a note: the server's row, whether it was moved into the vault, whether the
// local change differed from it and, when it did, the parameters that keep the local text as a
// version or, for a vault note, the change as it is kept here.
struct NoteSettlement {
  NoteRow server;
  bool vault = false;
  bool lost = false;
  QByteArray versionParams;
  // For a vault note: the change as it is kept here, its marker and the marker's value (written
  // out on the worker, since a large note's text takes frames to write).
  std::optional<std::pair<QString, QString>> keptForVault;
  // The server's content, when only the text differs and an open note may merge it.
  std::shared_ptr<const Json> contentToMerge;
};
}  // namespace

QCoro::Task<int> SyncEngine::_verwerkMapConflict(const DirtyFolder &dirty) {
  auto making = _pushItem(dirty);
  const std::optional<PushItem> item = co_await std::move(making);
  const FolderRow local = dirty.row;
  const UtcTime now = _now();
  auto copy = _serverCopy<FolderSettlement>(*item, [local, now](const Json &server) {
    return FolderSettlement{sync_rows::serverFolderRow(server, now), sync_rows::folderDiffers(local, server)};
  });
  std::optional<FolderSettlement> settled = co_await std::move(copy);
  if (!settled) co_return 0;
  auto write = _store->replaceFolderIfUnchanged(std::move(settled->server), dirty.read);
  if (!co_await std::move(write)) {
    _log(QStringLiteral("SyncEngine: map ") + dirty.row.id + QStringLiteral(" intussen gewijzigd, conflict volgende ronde"));
    co_return 0;
  }
  if (settled->lost && !_disposed) mapConflicten.append(dirty.row.name);
  co_return 1;
}

QCoro::Task<int> SyncEngine::_verwerkConflict(const DirtyNote &dirty) {
  auto making = _pushItem(dirty);
  const std::optional<PushItem> item = co_await std::move(making);
  if (!item) co_return 0;
  const NoteRow local = dirty.row;
  const UtcTime now = _now();
  const bool openNotesMerge = static_cast<bool>(_context.mergeIntoOpenNote);
  auto copy = _serverCopy<NoteSettlement>(*item, [local, now, openNotesMerge](const Json &server) {
    NoteSettlement settlement;
    // Moved into the vault elsewhere: the text never goes to the server in the clear, not even
    // as a version of the note, and the sealed row needs the vault's key. The change is kept here
    // until the vault takes it.
    settlement.vault = server.value("is_vault", Json(false)) == Json(true);
    Json localContent = sync_rows::decodeContent(local.content);
    settlement.lost = !local.deletedAt && sync_rows::noteDiffers(local.title, localContent, server);
    if (settlement.lost && settlement.vault) {
      const ChangeKeptForVault kept{QUuid::createUuid().toString(QUuid::WithoutBraces), local.id, local.title,
                                    std::move(localContent), now};
      settlement.keptForVault = std::make_pair(kept.marker(), kept.value());
    } else if (settlement.lost) {
      settlement.versionParams = sync_rows::noteVersionParams(local);
    }
    settlement.server = sync_rows::serverNoteRow(server, now);
    auto content = server.find("content");
    if (openNotesMerge && settlement.lost && !settlement.vault && settlement.server.title == local.title &&
        content != server.end() && content->is_object())
      settlement.contentToMerge = std::make_shared<const Json>(*content);
    return settlement;
  });
  std::optional<NoteSettlement> settled = co_await std::move(copy);
  if (!settled) co_return 0;
  if (settled->contentToMerge && settled->server.serverUpdatedAt && _context.mergeIntoOpenNote) {
    // Open in an editor that knows the version its changes grew from, the note may merge the
    // server's text with them: then nothing of this device's text is set aside, and keeping it as
    // a version or saying so would be untrue. The merge is saved over the server's version before
    // the editor answers, so the next push sends it; this row is left to that push.
    bool merged = false;
    try {
      auto asking = _context.mergeIntoOpenNote(dirty.row.id, std::move(settled->contentToMerge), *settled->server.serverUpdatedAt);
      merged = co_await std::move(asking);
    } catch (const std::exception &error) {
      _warn(QStringLiteral("SyncEngine: notitie ") + dirty.row.id + QStringLiteral(" niet samengevoegd in de editor: ") +
            QString::fromUtf8(error.what()));
    }
    if (merged) {
      _log(QStringLiteral("SyncEngine: notitie ") + dirty.row.id +
           QStringLiteral(" samengevoegd met de versie van de server in de open editor"));
      co_return 0;
    }
  }
  if (settled->lost && !settled->vault) {
    std::exception_ptr failure;
    try {
      auto abort = std::make_shared<RequestAbort>();
      auto keep = within(_clock, requestTimeoutMs,
                         _server().rpcText(QStringLiteral("force_note_version"), std::move(settled->versionParams), abort), abort);
      co_await std::move(keep);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      _warn(QStringLiteral("SyncEngine: conflict op ") + dirty.row.id + QStringLiteral(", lokale versie niet bewaard: ") +
           errorText(failure));
      co_return 0;
    }
  }
  // Only over the row as it was read for the push: a save made during these requests stays, dirty,
  // and meets the conflict again in the next cycle (its text then becomes a version in turn).
  bool replaced = false;
  if (settled->keptForVault) {
    auto keep = _store->keepForVaultIfUnchanged(dirty.read, settled->keptForVault->first,
                                                std::move(settled->keptForVault->second));
    replaced = co_await std::move(keep);
  } else if (settled->vault) {
    auto remove = _store->deleteNoteIfUnchanged(dirty.read);
    replaced = co_await std::move(remove);
  } else {
    auto write = _store->replaceNoteIfUnchanged(std::move(settled->server), dirty.read);
    replaced = co_await std::move(write);
  }
  if (!replaced) {
    _log(QStringLiteral("SyncEngine: notitie ") + dirty.row.id + QStringLiteral(" intussen gewijzigd, conflict volgende ronde"));
    co_return 0;
  }
  if (settled->keptForVault) {
    _log(QStringLiteral("SyncEngine: notitie ") + dirty.row.id +
         QStringLiteral(" staat nu in de kluis, lokale wijziging hier bewaard"));
    if (!_disposed) voorKluisBewaard.append(dirty.row.title);
  } else if (settled->lost && !_disposed) {
    conflicten.append(dirty.row.title);
  }
  co_return 1;
}

// ---- Attachments ------------------------------------------------------------------------------

QCoro::Task<> SyncEngine::_pushBijlagen() {
  auto read = _dao.wachtendeUploads();
  const std::vector<AttachmentRow> queue = co_await std::move(read);
  if (queue.empty()) co_return;
  // A note kept here because the server refused it cannot hold an attachment there yet: its
  // attachments wait with it instead of being refused and forgotten.
  auto unsent = _store->notesNeverPushed();
  const QSet<QString> waitingNotes = co_await std::move(unsent);
  for (const AttachmentRow &row : queue) {
    _requireUser();
    if (waitingNotes.contains(row.noteId)) {
      _log(QStringLiteral("SyncEngine: bijlage wacht op zijn notitie (") + row.fileName + QLatin1Char(')'));
      continue;
    }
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
      _requireUser();
      const QString hash = row.hash.value_or(bijlageHash(*bytes));
      auto upload = within(_clock, uploadTimeoutMs, _online().uploadAttachmentBytes(*bytes, row.fileName, hash, row.mime));
      co_await std::move(upload);
      auto record = within(_clock, requestTimeoutMs, _online().addAttachmentRecord(row.fileName, hash, row.mime, row.noteId, row.sizeBytes, row.storagePath));
      co_await std::move(record);
      auto done = _dao.bijlageGeupload(row.id);
      co_await std::move(done);
    } catch (const Stopped &) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) continue;
    if (lijktVerbindingsfout(failure)) {
      _warn(QStringLiteral("SyncEngine: bijlage wacht nog (") + row.fileName + QStringLiteral("): ") + errorText(failure));
      std::rethrow_exception(failure);
    }
    if (!definitiveRefusal(failure)) {
      // Expired token, rate limit, server trouble: the upload is tried again in a later cycle.
      _warn(QStringLiteral("SyncEngine: bijlage wacht nog (") + row.fileName + QStringLiteral("): ") + errorText(failure));
      continue;
    }
    _warn(QStringLiteral("SyncEngine: bijlage geweigerd (") + row.fileName + QStringLiteral("): ") + errorText(failure));
    // The row goes, the file stays: it may be the only copy of what the user attached.
    auto forget = _dao.vergeetBijlage(row.id);
    co_await std::move(forget);
    if (!_disposed) geweigerdeBijlagen.append(row.fileName);
  }
}
