// The pull steps of a cycle: folders and notes changed since the stored keyset cursors, page by
// page, written unless the local row has unsent changes; the last-opened times; and the
// completeness check that compares identifiers with the server at most every 15 minutes.
#include <QPromise>
#include <QSet>

#include "app/backend/backend_client.h"
#include "app/backend/data_query.h"
#include "app/backend/keyset_page.h"
#include "app/data/data_context.h"
#include "app/data/humanize_error.h"
#include "app/data/local/background.h"
#include "app/data/local/sync_store.h"
#include "app/data/notes_repository.h"
#include "app/data/sync_deadline.h"
#include "app/data/sync_engine.h"
#include "app/data/sync_engine_log.h"
#include "app/data/sync_rows.h"
#include "engine/infra/clock.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace {

const QString kNotesCursor = QStringLiteral("notes_cursor");
const QString kNotesCursorId = QStringLiteral("notes_cursor_id");
const QString kFoldersCursor = QStringLiteral("folders_cursor");
const QString kFoldersCursorId = QStringLiteral("folders_cursor_id");

struct ServerIds {
  QStringList all;
  QStringList live;
};

// A page of a pull asked for whole, as read on a worker: its rows as local rows, and the cursor
// after them.
template <class Pulled>
struct WholePage {
  std::vector<Pulled> rows;
  KeysetCursor cursor;
  int received = 0;
};

}  // namespace

QCoro::Task<KeysetCursor> SyncEngine::_keysetCursor(QString timeName, QString idName) {
  KeysetCursor cursor;
  auto readTime = _cursor(timeName);
  cursor.time = co_await std::move(readTime);
  auto readId = _cursorOr(idName);
  cursor.id = co_await std::move(readId);
  co_return cursor;
}

// The pages of one table since `cursor`, oldest change first; each page is written together with
// the cursor after it, so a cycle cut off anywhere resumes where it stopped. `received` hears the
// number of rows received so far after every page. Answers the rows written.
//
// A page is asked for as identifiers and server times first, and only the rows this store does not
// already hold at that time are fetched in full: after a push the pull would otherwise download
// the note it has just sent. The cursor moves over the first answer: a row changed between the two
// requests comes with its newer time, and appears again after the cursor, where it is then held.
template <class Pulled>
QCoro::Task<int> SyncEngine::_pullPages(PullTable<Pulled> table, QString user, KeysetCursor cursor,
                                        std::function<void(int)> received) {
  int receivedRows = 0, written = 0;
  // After a full page of rows all new here (a first fill), the next pages are asked for whole:
  // their identifiers first would only add a request per page.
  bool whole = false;
  for (int page = 0; page < maxPagesPerPull; ++page) {
    _requireUser();
    std::vector<Pulled> rows;
    int pageRows = 0;
    if (whole) {
      auto fetch = _rowsUnread(keysetPageQuery(_client, table.name, table.columns, user, cursor, pageSize));
      QByteArray answer = co_await std::move(fetch);
      // Disposed while the page was on its way: the clock and the context may be gone by now.
      const UtcTime now = _now();
      auto toLocal = table.toLocal;
      auto reading = runInBackground<WholePage<Pulled>>([answer = std::move(answer), toLocal, now, cursor]() mutable {
        WholePage<Pulled> read;
        const Json answered = DataQuery::rowsFrom(answer);
        for (const Json &row : answered) {
          cursor.advance(row);
          read.rows.push_back(toLocal(row, now));
        }
        read.cursor = cursor;
        read.received = int(answered.size());
        return read;
      });
      WholePage<Pulled> read = co_await std::move(reading);
      rows = std::move(read.rows);
      cursor = read.cursor;
      pageRows = read.received;
    } else {
      auto fetchKeys =
          _rowsUnread(keysetPageQuery(_client, table.name, QStringLiteral("id,updated_at"), user, cursor, pageSize));
      const Json keys = DataQuery::rowsFrom(co_await std::move(fetchKeys));
      _requireUser();
      std::vector<std::pair<QString, std::optional<UtcTime>>> times;
      for (const Json &row : keys) {
        cursor.advance(row);
        times.emplace_back(jsonString(row, "id"), sync_rows::serverUpdateTime(row));
      }
      auto select = _store->rowsToFetch(table.synced, std::move(times));
      const QStringList ids = co_await std::move(select);
      for (qsizetype start = 0; start < ids.size(); start += NotesRepository::idRunSize) {
        _requireUser();
        DataQuery query = _client.from(table.name);
        query.select(table.columns)
            .eq(QStringLiteral("owner_id"), user)
            .in(QStringLiteral("id"), ids.mid(start, NotesRepository::idRunSize));
        auto fetch = _rowsUnread(std::move(query));
        QByteArray answer = co_await std::move(fetch);
        // Disposed while the rows were on their way: the clock and the context may be gone by now.
        const UtcTime now = _now();
        // Read on a worker, which also frees the answer: large notes take many frames to read and to
        // write out again.
        auto toLocal = table.toLocal;
        auto reading = runInBackground<std::vector<Pulled>>([answer = std::move(answer), toLocal, now]() mutable {
          std::vector<Pulled> read;
          for (const Json &row : DataQuery::rowsFrom(answer)) read.push_back(toLocal(row, now));
          return read;
        });
        std::vector<Pulled> read = co_await std::move(reading);
        std::move(read.begin(), read.end(), std::back_inserter(rows));
      }
      pageRows = int(keys.size());
      whole = pageRows == pageSize && ids.size() == qsizetype(keys.size());
    }
    _requireUser();
    auto write =
        (_store.get()->*table.write)(std::move(rows), {{table.timeName, cursor.time}, {table.idName, cursor.id}});
    written += co_await std::move(write);
    _requireUser();
    receivedRows += pageRows;
    if (received) received(receivedRows);
    if (pageRows < pageSize) break;
  }
  co_return written;
}

namespace detail_sync_engine_pull {
PulledNote pulledNote(const Json &row, const UtcTime &now) {
  return PulledNote{sync_rows::serverNoteRow(row, now), row.value("is_vault", Json(false)) == Json(true)};
}
}  // namespace detail_sync_engine_pull

QCoro::Task<int> SyncEngine::_pullFolders() {
  const std::optional<QString> user = _sessionUser();
  if (!user) co_return 0;
  auto readCursor = _keysetCursor(kFoldersCursor, kFoldersCursorId);
  const KeysetCursor cursor = co_await std::move(readCursor);
  const PullTable<FolderRow> folders{
      QStringLiteral("folders"), SyncedTable::folders,        sync_rows::folderColumns,      kFoldersCursor,
      kFoldersCursorId,          &sync_rows::serverFolderRow, &SyncStore::writePulledFolders};
  auto pull = _pullPages(folders, *user, cursor, {});
  co_return co_await std::move(pull);
}

QCoro::Task<int> SyncEngine::_pullNotes() {
  const std::optional<QString> user = _sessionUser();
  if (!user) co_return 0;
  auto readCursor = _keysetCursor(kNotesCursor, kNotesCursorId);
  const KeysetCursor cursor = co_await std::move(readCursor);
  _requireUser();

  std::optional<int> totaal;
  try {
    auto abort = std::make_shared<RequestAbort>();
    auto count =
        within(_clock, requestTimeoutMs,
               keysetCountQuery(_client, QStringLiteral("notes"), *user, cursor).abortWith(abort).execute(), abort);
    const DataResult result = co_await std::move(count);
    if (result.count) totaal = int(*result.count);
  } catch (...) {
    _warn(QStringLiteral("SyncEngine: tellen mislukt (voortgang zonder totaal): ") +
          errorText(std::current_exception()));
  }
  _meld(SyncFase::ophalen, 0, totaal);

  const PullTable<PulledNote> notes{QStringLiteral("notes"),
                                    SyncedTable::notes,
                                    sync_rows::noteColumns,
                                    kNotesCursor,
                                    kNotesCursorId,
                                    &detail_sync_engine_pull::pulledNote,
                                    &SyncStore::writePulledNotes};
  auto pull =
      _pullPages(notes, *user, cursor, [this, totaal](int received) { _meld(SyncFase::ophalen, received, totaal); });
  co_return co_await std::move(pull);
}

QCoro::Task<int> SyncEngine::_pullOpens() {
  std::vector<std::pair<QString, UtcTime>> opens;
  try {
    auto fetch = within(_clock, requestTimeoutMs, _online().fetchOwnOpens());
    opens = co_await std::move(fetch);
  } catch (...) {
    _warn(QStringLiteral("SyncEngine: laatst geopend niet opgehaald: ") + errorText(std::current_exception()));
    co_return 0;
  }
  auto merge = _store->mergeOpens(std::move(opens));
  co_return co_await std::move(merge);
}

namespace {

// Identifier pages of 1000 ordered by id until a short page.
QCoro::Task<Json> idPages(BackendClient &client, Clock &clock, QString table, QString columns, QString user,
                          bool notes) {
  Json all = Json::array();
  for (int offset = 0;; offset += SyncEngine::idPageSize) {
    DataQuery query = client.from(table);
    query.select(columns).eq(QStringLiteral("owner_id"), user);
    if (notes) query.eq(QStringLiteral("is_vault"), false);
    query.order(QStringLiteral("id"), Order::asc).range(offset, offset + SyncEngine::idPageSize - 1);
    auto abort = std::make_shared<RequestAbort>();
    auto fetch = within(clock, SyncEngine::requestTimeoutMs, query.abortWith(abort).rows(), abort);
    const Json rows = co_await std::move(fetch);
    for (const Json &row : rows) all.push_back(row);
    if (int(rows.size()) < SyncEngine::idPageSize) break;
  }
  co_return Json(all);
}

}  // namespace

QCoro::Task<bool> SyncEngine::_volledigheidscheck(QString user) {
  const int64_t began = _clock.monotonicMs();
  if (_lastCheckMs && began - *_lastCheckMs < completenessIntervalMs) co_return false;
  try {
    auto noteIds = idPages(_client, _clock, QStringLiteral("notes"), QStringLiteral("id,deleted_at"), user, true);
    const Json noteRows = co_await std::move(noteIds);
    ServerIds server;
    for (const Json &row : noteRows) {
      const QString id = jsonString(row, "id");
      server.all << id;
      auto deleted = row.find("deleted_at");
      if (deleted == row.end() || deleted->is_null()) server.live << id;
    }
    _lastCheckMs = began;

    auto purgeNotes = _store->purgeCleanNotesNotIn(server.all);
    const int ghostNotes = co_await std::move(purgeNotes);
    if (ghostNotes > 0) _log(QStringLiteral("SyncEngine: %1 spooknotities opgeruimd").arg(ghostNotes));
    _requireUser();
    auto folderIds = idPages(_client, _clock, QStringLiteral("folders"), QStringLiteral("id"), user, false);
    const Json folderRows = co_await std::move(folderIds);
    QStringList folders;
    for (const Json &row : folderRows) folders << jsonString(row, "id");
    auto purgeFolders = _store->purgeCleanFoldersNotIn(folders);
    const int ghostFolders = co_await std::move(purgeFolders);
    if (ghostFolders > 0) _log(QStringLiteral("SyncEngine: %1 spookmappen opgeruimd").arg(ghostFolders));

    auto localLive = _dao.actieveNotitieIds();
    const QStringList local = co_await std::move(localLive);
    const QSet<QString> localSet(local.begin(), local.end());
    QStringList missing;
    for (const QString &id : server.live)
      if (!localSet.contains(id)) missing << id;
    if (missing.isEmpty()) co_return false;

    if (_lastMissing && _lastMissing->size() == missing.size()) {
      const QSet<QString> before(_lastMissing->begin(), _lastMissing->end());
      if (std::all_of(missing.begin(), missing.end(), [&](const QString &id) { return before.contains(id); })) {
        _log(QStringLiteral("SyncEngine: dezelfde %1 notities ontbreken nog steeds — alles opnieuw ophalen hielp niet, "
                            "dus niet weer")
                 .arg(missing.size()));
        co_return false;
      }
    }
    _lastMissing = missing;
    _log(QStringLiteral("SyncEngine: %1 notities ontbreken in de cache (%2 lokaal, %3 op de server) — cursors terug en "
                        "alles opnieuw ophalen")
             .arg(missing.size())
             .arg(local.size())
             .arg(server.live.size()));
    const std::vector<std::pair<QString, QString>> rewind{{kNotesCursor, QString::fromLatin1(sync_rows::epoch)},
                                                          {kFoldersCursor, QString::fromLatin1(sync_rows::epoch)},
                                                          {kNotesCursorId, QString::fromLatin1(sync_rows::nilId)},
                                                          {kFoldersCursorId, QString::fromLatin1(sync_rows::nilId)}};
    for (const auto &[name, value] : rewind) {
      auto set = _setCursor(name, value);
      co_await std::move(set);
    }
    co_return true;
  } catch (const Stopped &) {
    throw;
  } catch (...) {
    _warn(QStringLiteral("SyncEngine: volledigheidscheck overgeslagen: ") + errorText(std::current_exception()));
  }
  co_return false;
}
