#pragma once
// The one push and pull synchroniser of the process. It keeps one user's local store and the
// backend's tables in step: a cycle pushes dirty folders, notes and queued attachments, pulls what
// changed on the server since the stored cursors, and now and then checks that the local cache is
// complete. One cycle runs at a time; requests during a cycle fold into one re-run.
//
// The engine is bound to the user whose store it was built for: a cycle runs only while that user
// is the signed-in one, so a change of session can never push one user's rows into another
// account or fill one user's store with another's data.
//
// Lifetime: the owner calls dispose() when it lets the engine go; a cycle that is running then
// ends at its next step (the step under way may still touch the database and the backend, and
// the backend client can be gone by the time a later step would start), so the owner deletes the
// engine with deleteWhenIdle() and keeps the database open until whenIdle() has completed.
//
// States (all on the user-interface thread; there are no locks):
//   idle          no cycle: `_running` is empty.
//   running       a cycle's pass is under way: `_running` holds the cycle's completion.
//   rerun asked   running, and `_rerun` is set: one more pass follows the current one.
//   disposed      `_disposed` is set (timers stopped, listeners dropped); may still be running.
//   deleting      disposed and running with `_deleteWhenIdle` set: deletes itself when idle.
// Transitions: syncNow() takes idle to running and running to rerun asked; the end of a pass
// takes rerun asked back to running (the flag is cleared before the next pass begins) and
// running to idle; dispose() leads to disposed from any state, and never back.
// There is no error state: a pass that fails ends, is logged as a warning (and, for a network
// failure, sets the connectivity state offline), and the cycle goes on as if the pass had ended.
//
// Invariants:
//   1. At most one cycle runs: `_running` is set from syncNow() until _finishCycle(), and every
//      timer only calls syncNow().
//   2. Every caller of syncNow() during a cycle waits on the same `_running` completion, which
//      finishes only after the last requested pass; it never fails.
//   3. `_rerun` is set only while running; a request during a pass always gets a whole pass
//      that begins after the request.
//   4. `_eersteVulling` is false whenever the engine is idle.
//   5. A pass reads and writes only for `_userId`, and only while that user is signed in: the
//      check is repeated before every row pushed and every page pulled.
//   6. Once disposed, no timer fires again, no listener is called and the change callback is
//      not called; a running pass ends after the step under way, at the latest before its next
//      row, page or request (like a failed pass: what it did not send stays dirty, an unsure
//      insert stays noted), reports nothing to the context and is followed by no other pass.
//   7. Every write that follows a request acts only on the local row as the push read it
//      (RowAsRead), so a save made meanwhile is never lost or marked sent.
//   8. A row without a server time is only ever inserted where its id is free. Its insert is
//      noted in sync_meta ("unsure_insert:" marker) before it is sent, and the note is removed
//      only once the outcome is known and settled; a pass settles every note left by an earlier
//      one before it pushes anything, so a row deleted for good here while its insert travelled
//      is taken out of the server again.
//   9. A row the server refuses for good (definitiveRefusal) never ends the pass: in a folder it
//      moves to the top level, where the user may always write, and is sent again in the same
//      pass; refused there too, it stays here, dirty, and is named once (alleenLokaal). Nothing
//      of it is dropped, and an attachment of a note never pushed waits for its note.
//  10. A change that lost its race to the note's move into the vault never reaches the server in
//      the clear, and is never dropped: the plain row goes and the change is kept in sync_meta in
//      one transaction (voorKluisBewaard), for the vault to take.
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

#include "app/data/local/attachment_files.h"
#include "app/data/local/local_dao.h"
#include "app/data/local/sync_store.h"
#include "app/data/sync_voortgang.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

struct DataContext;
class BackendClient;
class Clock;
class ClockTimer;
class DataQuery;
struct KeysetCursor;
class NotesRepository;
template <class T>
class QPromise;

class SyncEngine : public QObject {
  Q_OBJECT
 public:
  static constexpr int defaultDelayMs = 1500;
  static constexpr int heartbeatMs = 20'000;
  static constexpr int pageSize = 200;
  static constexpr int maxPagesPerPull = 500;
  static constexpr int idPageSize = 1000;
  static constexpr int64_t completenessIntervalMs = 15 * 60 * 1000;
  // A backend request without an answer by then counts as a network time-out.
  static constexpr int requestTimeoutMs = 30'000;
  static constexpr int uploadTimeoutMs = 120'000;

  // `userId`: the user whose local store `dao` reaches (none for the anonymous store, which is
  // never synced). `onChange` is called when a cycle changed local data. `context` holds the
  // connectivity state and `syncOoitGeslaagd`. Timers come from the client's clock. Starts nothing.
  SyncEngine(LocalDao dao, BackendClient &client, DataContext &context, AttachmentCache attachments,
             std::optional<QString> userId, std::function<void()> onChange, QObject *parent = nullptr);
  ~SyncEngine() override;

  // The reachability probe awaited before a cycle while offline or before the first success;
  // by default the backend's health endpoint.
  void setProbe(std::function<QCoro::Task<bool>()> probe);

  const std::optional<QString> &userId() const { return _userId; }

  // Starts a cycle, or asks the running one for one more pass; completes when that work is done.
  // Never fails: a failing pass is logged.
  QCoro::Task<> syncNow();
  // Runs syncNow after `delayMs`; a new request within the delay replaces the pending one.
  void schedule(int delayMs = defaultDelayMs);
  // A syncNow every 20 s from now on.
  void startHeartbeat();
  // Stops both timers and drops every listener of the four notifiers. A running cycle finishes.
  void dispose();
  bool isDisposed() const { return _disposed; }

  bool isRunning() const { return _running != nullptr; }
  // Completes when no cycle is running.
  QCoro::Task<> whenIdle();
  // Deletes the engine now when idle, else right after the running cycle has ended.
  void deleteWhenIdle();

  SyncVoortgangNotifier voortgang;
  TextListNotifier geweigerdeBijlagen;
  TextListNotifier conflicten;
  TextListNotifier mapConflicten;
  // Notes (titles) and folders (names) that the server refused for good in a folder the user may
  // not write in: moved to the top level here and sent from there.
  TextListNotifier naarHomeVerplaatst;
  // Notes and folders the server refused for good at the top level too: they stay here, dirty,
  // and are offered again every cycle. Each is named once while the engine lives.
  TextListNotifier alleenLokaal;
  // Notes (titles) whose change here lost to their move into the vault on another device: the
  // change is kept in the local store (kept_for_vault.h) until the vault takes it.
  TextListNotifier voorKluisBewaard;

 private:
  struct Pass;
  QCoro::Task<> _runCycle();
  QCoro::Task<> _runPass();
  void _finishCycle();

  // Progress and markers.
  void _meld(SyncFase fase, int gedaan = 0, std::optional<int> totaal = std::nullopt);
  QCoro::Task<QString> _cursor(QString name);
  QCoro::Task<QString> _cursorOr(QString name);
  QCoro::Task<> _setCursor(QString name, QString value);
  NotesRepository &_online();
  std::optional<QString> _sessionUser() const;

  // Throws when the signed-in user is no longer the engine's: nothing may be sent for another user.
  // Throws Stopped once disposed: the client may be gone by then, so the pass ends before it.
  struct Stopped {};
  void _requireUser() const;
  // The client, for a request made after an await; throws Stopped once disposed. A step that
  // awaited the local store may resume after the app closed, when the client is gone.
  BackendClient &_server();
  // The time for a local mark made after an await; throws Stopped once disposed, since the clock
  // belongs to the client. A mark left undone is settled by the next push (the insert markers).
  UtcTime _now() const;
  // The engine's fixed log lines: what it did at debug level, what failed as a warning.
  void _log(const QString &line) const;
  void _warn(const QString &line) const;

  // A data request of the cycle with its deadline: given up on after requestTimeoutMs, and then
  // aborted so that it frees its connection.
  QCoro::Task<Json> _rows(DataQuery query);
  QCoro::Task<Json> _row(DataQuery query);
  // The answer unread, to be read on a worker (DataQuery::rowsFrom).
  QCoro::Task<QByteArray> _rowsUnread(DataQuery query);

  // Push. Folders and notes go through the same steps (PushItem); their conflicts differ.
  struct PushItem {
    SyncedTable table;
    RowAsRead read;
    std::optional<UtcTime> serverUpdatedAt;
    QByteArray fields;      // the conditional update's body, as JSON text
    QByteArray insertBody;  // the insert's: id, the fields, created_at and updated_at
    QString subject() const;  // "notitie <id>" or "map <id>", for the log
    QString unsureInsertMarker() const;
  };
  // The sync_meta marker of an insert whose outcome is not settled: prefix, table, ":" and id.
  static constexpr const char *unsureInsertPrefix = "unsure_insert:";
  enum class Pushed { done, lostRace, refused };
  enum class Insert { inserted, taken, skipped, refused };
  // What pushing a list of rows came to: the rows that lost a race and were replaced, and the
  // rows (by index) that the server refused for good.
  struct PushOutcome {
    int replaced = 0;
    std::vector<size_t> refused;
  };
  QCoro::Task<int> _pushFolders();
  QCoro::Task<int> _pushNotes();
  QCoro::Task<> _pushBijlagen();
  // Pushes the rows of one table; a row the server refuses for good never holds back the rows
  // after it. Such a row in a folder moves to the top level and is sent again in this pass;
  // one refused there stays here (alleenLokaal). Answers the rows replaced or moved.
  template <class Dirty>
  QCoro::Task<int> _pushTable(SyncedTable table, const std::vector<Dirty> &rows,
                              QCoro::Task<int> (SyncEngine::*settle)(const Dirty &),
                              QCoro::Task<std::vector<Dirty>> (SyncStore::*reread)(std::optional<QStringList>));
  void _keptHere(const QString &id, const QString &label);
  QCoro::Task<std::optional<PushItem>> _pushItem(const DirtyFolder &dirty);
  // None for a note whose content cannot be sent as it is (logged; it stays dirty). Its bodies are
  // made on a worker: a large note's text takes longer than a frame to check and copy.
  QCoro::Task<std::optional<PushItem>> _pushItem(const DirtyNote &dirty);
  // Pushes every row and settles each lost race with `settle`; answers the rows replaced.
  // `rows` must outlive the push.
  template <class Dirty>
  QCoro::Task<PushOutcome> _pushAll(const std::vector<Dirty> &rows, QCoro::Task<int> (SyncEngine::*settle)(const Dirty &));
  QCoro::Task<Pushed> _pushRow(const PushItem &item);
  // Inserts the row unless the server has one with its id (taken) or the local row changed since
  // the push read it (skipped); an inserted row is marked pushed. A refusal is thrown.
  QCoro::Task<Insert> _insertIfAbsent(const PushItem &item);
  // The same for rows of one table in one request (the answers in the rows' order). A batch the
  // server refuses for good is sent again row by row, so one bad row holds back only itself: it
  // is answered `refused`.
  QCoro::Task<std::vector<Insert>> _insertAllIfAbsent(std::vector<PushItem> items);
  QCoro::Task<std::vector<Insert>> _insertBatch(std::vector<PushItem> items);
  // Rows never pushed go out together, up to this many or, once past this many bytes of row
  // text, in the next request.
  static constexpr int insertBatchRows = 100;
  static constexpr qsizetype insertBatchBytes = 8 * 1024 * 1024;
  QCoro::Task<> _markeerGepusht(const PushItem &item, UtcTime serverTime);
  QCoro::Task<> _removeServerRow(SyncedTable table, QString id, QString updatedAt);
  QCoro::Task<> _settleUnsureInserts();
  // The server time of the row an unsure insert (`noted`, its marker's value) made, while the
  // server's row is still that insert; else empty.
  QCoro::Task<QString> _insertedServerTime(SyncedTable table, QString id, QString noted);
  // The server row to settle a lost race with, as `read` makes it of the row on a worker (a large
  // note's row takes many frames to read and compare); none when there is nothing to settle.
  template <class Settlement>
  QCoro::Task<std::optional<Settlement>> _serverCopy(const PushItem &item, std::function<Settlement(const Json &server)> read);
  QCoro::Task<int> _verwerkConflict(const DirtyNote &dirty);
  QCoro::Task<int> _verwerkMapConflict(const DirtyFolder &dirty);
  // Pull and the completeness check. Folders and notes are pulled the same way (PullTable).
  template <class Pulled>
  struct PullTable {
    QString name;
    SyncedTable synced;
    QString columns;
    QString timeName;  // the cursor's markers
    QString idName;
    Pulled (*toLocal)(const Json &row, const UtcTime &now);
    QCoro::Task<int> (SyncStore::*write)(std::vector<Pulled> rows, SyncStore::Markers cursor);
  };
  template <class Pulled>
  QCoro::Task<int> _pullPages(PullTable<Pulled> table, QString user, KeysetCursor cursor, std::function<void(int)> received);
  QCoro::Task<KeysetCursor> _keysetCursor(QString timeName, QString idName);
  QCoro::Task<int> _pullFolders();
  QCoro::Task<int> _pullNotes();
  QCoro::Task<int> _pullOpens();
  QCoro::Task<bool> _volledigheidscheck(QString user);

  LocalDao _dao;
  std::unique_ptr<SyncStore> _store;
  BackendClient &_client;
  DataContext &_context;
  Clock &_clock;
  AttachmentCache _attachments;
  std::optional<QString> _userId;
  std::function<void()> _onChange;
  std::function<QCoro::Task<bool>()> _probe;
  std::unique_ptr<NotesRepository> _onlineRepo;

  bool _eersteVulling = false;
  bool _rerun = false;
  bool _disposed = false;
  bool _deleteWhenIdle = false;
  std::shared_ptr<QPromise<void>> _running;
  std::unique_ptr<ClockTimer> _debounce;
  std::unique_ptr<ClockTimer> _heartbeat;
  std::optional<int64_t> _lastCheckMs;  // monotonic time of the last completeness check
  std::optional<QStringList> _lastMissing;
  QSet<QString> _toldKeptHere;  // rows already named in alleenLokaal
};
