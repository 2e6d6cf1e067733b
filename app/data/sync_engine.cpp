/*
 * Drives the timing and the passes of one user's sync and holds the helpers its steps share. Both
 * timers and direct callers enter through syncNow(), which starts _runCycle() or flags the cycle
 * under way for another pass. A pass probes the backend if needed, settles whose store this is,
 * pushes, pulls and then checks completeness. It catches what its steps throw, so the cycle still
 * reaches _finishCycle(), which releases the waiters. Disposal can happen during a co_await, hence
 * the `_disposed` tests after them and the helpers that throw Stopped.
 */
#include "app/data/sync_engine.h"

#include <QPromise>

#include "app/data/data_context.h"
#include "app/backend/auth_client.h"
#include "app/backend/backend_client.h"
#include "app/data/local/local_db.h"
#include "app/data/local/note_content.h"
#include "app/data/humanize_error.h"
#include "app/data/local/sync_store.h"
#include "app/data/notes_repository.h"
#include "app/data/sync_deadline.h"
#include "app/data/sync_engine_log.h"
#include "app/data/sync_rows.h"
#include "engine/infra/clock.h"

// Debug lines of this category are off by default; a logging rule has to enable them before _log()
// prints anything.
Q_LOGGING_CATEGORY(lcSyncEngine, "SyncEngine", QtWarningMsg)

SyncEngine::SyncEngine(LocalDao dao, BackendClient &client, DataContext &context, AttachmentCache attachments,
                       std::optional<QString> userId, std::function<void()> onChange, QObject *parent)
    : QObject(parent),
      _dao(dao),
      _store(std::make_unique<SyncStore>(dao.db())),
      _client(client),
      _context(context),
      _clock(client.clock()),
      _attachments(std::move(attachments)),
      _userId(std::move(userId)),
      _onChange(std::move(onChange)) {
  // The client's config is read at each probe, not once here.
  _probe = [this]() { return healthBereikbaar(_client.config(), _clock); };
}

SyncEngine::~SyncEngine() {
  // Whoever still awaits the cycle is released; the cycle itself must have ended (deleteWhenIdle).
  if (_running) _running->finish();
}

void SyncEngine::setProbe(std::function<QCoro::Task<bool>()> probe) { _probe = std::move(probe); }

// ---- Scheduling -------------------------------------------------------------------------------

QCoro::Task<> SyncEngine::syncNow() {
  QFuture<void> done;
  if (_running) {
    _rerun = true;
    done = _running->future();
  } else {
    _running = std::make_shared<QPromise<void>>();
    _running->start();
    // The future is taken before the cycle starts: a pass that ends without suspending, such as
    // one with nobody signed in, reaches _finishCycle() inside that call and leaves `_running`
    // empty.
    done = _running->future();
    auto cycle = _runCycle();  // runs on by itself; its end is signalled through the promise
  }
  co_await done;
}

void SyncEngine::schedule(int delayMs) {
  if (_disposed) return;
  if (!_debounce) {
    _debounce = _clock.createTimer();
    _debounce->setSingleShot(true);
    connect(_debounce.get(), &ClockTimer::timeout, this, [this] { auto cycle = syncNow(); });
  }
  // Restarting moves the deadline: requests at 0 ms and 1000 ms, both with a delay of 1500, give
  // one cycle at 2500 ms.
  _debounce->start(delayMs);
}

void SyncEngine::startHeartbeat() {
  if (_disposed) return;
  if (!_heartbeat) {
    _heartbeat = _clock.createTimer();
    _heartbeat->setSingleShot(false);
    connect(_heartbeat.get(), &ClockTimer::timeout, this, [this] { auto cycle = syncNow(); });
  }
  _heartbeat->start(heartbeatMs);
}

void SyncEngine::dispose() {
  _disposed = true;
  if (_debounce) _debounce->stop();
  if (_heartbeat) _heartbeat->stop();
  // Cuts the connections at their source, so the idle report that _finishCycle() still sets after
  // disposal reaches nobody.
  for (QObject *notifier : std::initializer_list<QObject *>{&voortgang, &geweigerdeBijlagen, &conflicten, &mapConflicten,
                                                           &naarHomeVerplaatst, &alleenLokaal, &voorKluisBewaard})
    QObject::disconnect(notifier, nullptr, nullptr, nullptr);
}

QCoro::Task<> SyncEngine::whenIdle() {
  if (!_running) co_return;
  QFuture<void> done = _running->future();
  co_await done;
}

void SyncEngine::deleteWhenIdle() {
  if (_running) _deleteWhenIdle = true;
  else deleteLater();
}

// ---- One cycle --------------------------------------------------------------------------------

QCoro::Task<> SyncEngine::_runCycle() {
  do {
    // Cleared before the pass, not after it, or a request made meanwhile would be lost. Three
    // requests during one pass share the flag and get one further pass.
    _rerun = false;
    auto pass = _runPass();
    co_await std::move(pass);
  } while (_rerun && !_disposed);
  _finishCycle();
}

void SyncEngine::_finishCycle() {
  _eersteVulling = false;
  voortgang.setValue(SyncVoortgang::idle());
  // The member is emptied before the promise finishes, so a waiter that calls syncNow() again
  // finds the engine idle and starts a new cycle, instead of flagging a rerun that no loop would
  // pick up. deleteLater() then leaves the deletion to the event loop, after the calling coroutine
  // has returned.
  auto running = std::move(_running);
  running->finish();
  if (_deleteWhenIdle) deleteLater();
}

QCoro::Task<> SyncEngine::_runPass() {
  // Once disposed, the client and the context may be gone: nothing of them is reached again.
  if (_disposed) co_return;
  // Bound to its user: while another user (or nobody) is signed in, the engine does nothing.
  const std::optional<QString> signedIn = _sessionUser();
  if (!signedIn || !_userId || *signedIn != *_userId) co_return;
  const QString user = *signedIn;
  try {
    // The probe costs a request only before the first success or while the state is offline; other
    // passes go straight to work.
    if (!_context.syncOoitGeslaagd || _context.verbinding.value() == Verbinding::offline) {
      auto probe = _probe();
      const bool reachable = co_await std::move(probe);
      if (_disposed) co_return;
      if (!reachable) {
        _context.verbinding.meldOffline();
        co_return;
      }
    }

    auto ownerTask = _cursor(QStringLiteral("owner_user_id"));
    const QString owner = co_await std::move(ownerTask);
    if (_disposed) co_return;
    // An absent marker reads as the epoch text, which here means that no owner has been recorded
    // yet.
    if (owner != QLatin1String(sync_rows::epoch) && owner != user) {
      auto wipe = _store->wipeUnlessUnsent();
      if (!co_await std::move(wipe)) {
        _warn(QStringLiteral("SyncEngine: lokale opslag hoort bij een andere gebruiker en heeft onverstuurde "
                            "wijzigingen — niet gewist, niet gesynchroniseerd"));
        co_return;
      }
      // Both describe the store that was just emptied.
      _lastCheckMs.reset();
      _lastMissing.reset();
      if (!_disposed && _onChange) _onChange();
    }
    // Recorded before any row is pushed or pulled, so a pass cut off midway still leaves the store
    // marked as this user's.
    auto setOwner = _setCursor(QStringLiteral("owner_user_id"), user);
    co_await std::move(setOwner);
    if (_disposed) co_return;

    auto doneMark = _store->meta(QStringLiteral("eerste_vulling_af"));
    const std::optional<QString> firstFillDone = co_await std::move(doneMark);
    if (_disposed) co_return;
    // Without this user's marker, only a store that holds no notes counts as a first fill. The
    // flag goes out with each progress report of _meld().
    if (firstFillDone == user) {
      _eersteVulling = false;
    } else {
      auto hasNotes = _store->hasNotes();
      _eersteVulling = !co_await std::move(hasNotes);
    }

    _meld(SyncFase::versturen);
    auto settleInserts = _settleUnsureInserts();
    co_await std::move(settleInserts);
    if (_disposed) co_return;
    auto pushFolders = _pushFolders();
    int changes = co_await std::move(pushFolders);
    if (_disposed) co_return;
    auto pushNotes = _pushNotes();
    changes += co_await std::move(pushNotes);
    if (_disposed) co_return;
    // Comes after the notes, since an attachment waits for a note never pushed. It adds nothing to
    // `changes`, so sent attachments alone do not trigger the change callback.
    auto pushAttachments = _pushBijlagen();
    co_await std::move(pushAttachments);
    if (_disposed) co_return;

    _meld(SyncFase::ophalen);
    auto pullFolders = _pullFolders();
    changes += co_await std::move(pullFolders);
    if (_disposed) co_return;
    auto pullNotes = _pullNotes();
    changes += co_await std::move(pullNotes);
    if (_disposed) co_return;
    auto pullOpens = _pullOpens();
    changes += co_await std::move(pullOpens);
    if (_disposed) co_return;

    auto check = _volledigheidscheck(user);
    const bool incomplete = co_await std::move(check);
    if (_disposed) co_return;
    // The second pull is not checked again, so a store that stays incomplete cannot keep one pass
    // going forever.
    if (incomplete) {
      auto againFolders = _pullFolders();
      changes += co_await std::move(againFolders);
      if (_disposed) co_return;
      auto againNotes = _pullNotes();
      changes += co_await std::move(againNotes);
      if (_disposed) co_return;
    }
    // One call covers the whole pass: 1 row replaced by a push and 3 pulled make 4 changes and a
    // single callback.
    if (changes >= 1 && !_disposed && _onChange) _onChange();

    _context.verbinding.meldOnline();
    _context.syncOoitGeslaagd = true;
    // Written last, so a pass that fails or is stopped earlier does not set the marker.
    auto markDone = _setCursor(QStringLiteral("eerste_vulling_af"), user);
    co_await std::move(markDone);
    if (_disposed) co_return;
  } catch (const Stopped &) {
    // Disposed during the pass: it ends here, like a failed one, without a word to anyone.
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    _warn(QStringLiteral("SyncEngine: cyclus afgebroken: ") + errorText(error));
    // Other failures leave the connectivity state alone. Once offline, the next pass has to get
    // through the probe first.
    if (!_disposed && lijktVerbindingsfout(error)) _context.verbinding.meldOffline();
  }
}

// ---- Shared operations ------------------------------------------------------------------------

void SyncEngine::_meld(SyncFase fase, int gedaan, std::optional<int> totaal) {
  voortgang.setValue(SyncVoortgang::report(fase, gedaan, totaal, _eersteVulling));
}

QCoro::Task<QString> SyncEngine::_cursor(QString name) {
  auto task = _store->meta(name);
  const std::optional<QString> value = co_await std::move(task);
  co_return value.value_or(QString::fromLatin1(sync_rows::epoch));
}

// Differs from _cursor() only in its fallback, the nil id instead of the epoch text.
QCoro::Task<QString> SyncEngine::_cursorOr(QString name) {
  auto task = _store->meta(name);
  const std::optional<QString> value = co_await std::move(task);
  co_return value.value_or(QString::fromLatin1(sync_rows::nilId));
}

QCoro::Task<> SyncEngine::_setCursor(QString name, QString value) {
  auto task = _store->setMeta(name, value);
  co_await std::move(task);
}

QCoro::Task<Json> SyncEngine::_rows(DataQuery query) {
  auto abort = std::make_shared<RequestAbort>();
  // The query and the deadline share one abort handle, so running out of time also ends the
  // request itself. An answer after 12 s is simply returned; at 30 s without one, the caller gets
  // a time-out error.
  auto answer = within(_clock, requestTimeoutMs, query.abortWith(abort).rows(), abort);
  co_return co_await std::move(answer);
}

QCoro::Task<QByteArray> SyncEngine::_rowsUnread(DataQuery query) {
  auto abort = std::make_shared<RequestAbort>();
  auto answer = within(_clock, requestTimeoutMs, query.abortWith(abort).rowsUnread(), abort);
  co_return co_await std::move(answer);
}

QCoro::Task<Json> SyncEngine::_row(DataQuery query) {
  auto abort = std::make_shared<RequestAbort>();
  auto answer = within(_clock, requestTimeoutMs, query.abortWith(abort).row(), abort);
  co_return co_await std::move(answer);
}

BackendClient &SyncEngine::_server() {
  if (_disposed) throw Stopped();
  return _client;
}

UtcTime SyncEngine::_now() const {
  if (_disposed) throw Stopped();
  return _clock.now();
}

// Built on first use and kept for later calls. The disposal test comes before the cached object is
// returned, because that object holds on to the client as well.
NotesRepository &SyncEngine::_online() {
  // It reaches the client too.
  if (_disposed) throw Stopped();
  if (!_onlineRepo) {
    NotesRepository::ContentFunctions functions;
    functions.hasOpenTodos = [](const Json &content) { return hasOpenTodos(content); };
    functions.hasAttachments = [](const Json &content) { return hasAttachments(content); };
    functions.storagePath = [](const QString &fileName, const QString &hash, const QString &mime, const QString &owner) {
      return bijlageOpslagPad(fileName, hash, mime, owner);
    };
    _onlineRepo = std::make_unique<NotesRepository>(_client, _context.verbinding, std::move(functions));
  }
  return *_onlineRepo;
}

std::optional<QString> SyncEngine::_sessionUser() const {
  const std::optional<AuthUser> user = _client.auth().currentUser();
  // An empty id counts as signed out, so it can never match an engine's user.
  if (!user || user->id.isEmpty()) return std::nullopt;
  return user->id;
}

void SyncEngine::_requireUser() const {
  if (_disposed) throw Stopped();
  // Signing out counts as a switch too: an engine for "a" throws when the session is "b" or empty.
  // _runPass() catches the error, logs it and ends the pass.
  if (_sessionUser() != _userId)
    throw std::runtime_error("de aangemelde gebruiker is gewisseld; niets verstuurd voor een andere gebruiker");
}

// noquote() keeps Qt from wrapping the line in quotes and escaping its characters.
void SyncEngine::_log(const QString &line) const { qCDebug(lcSyncEngine).noquote() << line; }

void SyncEngine::_warn(const QString &line) const { qCWarning(lcSyncEngine).noquote() << line; }
