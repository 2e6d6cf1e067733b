/*
 * Drives the life of the home window: it wires timers and sync notices, runs the start-up, opens
 * notes into tabs and writes pending work when the window closes. An opened note passes through
 * unlocking, saving of what is open, fetching and marking before it gets a session and a tab.
 * Sessions are looked up by note id, the tab list says which is active, and the two are reconciled
 * after a note is opened. State changes go to the views through signals. Coroutines test a weak
 * pointer to the controller after a wait before using it again, because the window can close
 * during it.
 */
#include "app/shell/shell_controller.h"
#include "app/shell/shell_account.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <utility>

#include "app/shell/app_context.h"
#include "app/convert/md_note_content.h"
#include "app/data/humanize_error.h"
#include "app/data/local/note_content.h"
#include "app/data/notes_repo.h"
#include "app/data/verbinding.h"
#include "app/note_session/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/note_session/tabs_controller.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcHomeShell, "HomeShell", QtWarningMsg)

namespace {

// Waits until the open of a note is written or failed to be; a failure is only logged.
QCoro::Task<> markOpened(QCoro::Task<> mark) {
  // The exception is kept in a pointer so that the message is written after the handler has ended;
  // the coroutine itself then ends normally and its caller carries on.
  std::exception_ptr failure;
  try {
    co_await std::move(mark);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) qCWarning(lcHomeShell).noquote() << QStringLiteral("Openen niet vastgelegd:") << errorText(failure);
}

}  // namespace

QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

// Only builds and connects: no timer runs and nothing is loaded until start() or a later action.
// The body must read `_deps`, since `deps` has already been moved from.
ShellController::ShellController(ShellControllerDeps deps, QObject *parent)
    : QObject(parent), _deps(std::move(deps)), _tabs(std::make_unique<TabsController>()) {
  _titleTimer = _deps.clock.createTimer();
  _persistTabsTimer = _deps.clock.createTimer();
  _activityTimer = _deps.clock.createTimer();
  // The activity ping has to repeat for as long as the window lives, so single-shot is switched
  // off for this timer.
  _activityTimer->setSingleShot(false);
  _searchDebounce = _deps.clock.createTimer();
  _notesLoadTimer = _deps.clock.createTimer();
  _notesSlowTimer = _deps.clock.createTimer();

  connect(_titleTimer.get(), &ClockTimer::timeout, this, [this] {
    // Both halves are needed, and both are emptied before the rename starts, so one typed title is
    // not sent twice from here. The note kept with the title is renamed, even if another tab has
    // become active since.
    if (!_pendingTitle || !_pendingTitleNote) return;
    const QString title = *std::exchange(_pendingTitle, std::nullopt);
    const NoteMeta note = *std::exchange(_pendingTitleNote, std::nullopt);
    startTitleRename(note.id, title);
  });
  connect(_persistTabsTimer.get(), &ClockTimer::timeout, this, [this] {
    if (_disposed) return;
    _deps.settings.setOpenTabs(tabsToPersist(), _tabs->activeNoteId());
  });
  connect(_activityTimer.get(), &ClockTimer::timeout, this, [this] {
    if (!_disposed) touchActivityDetached();
  });
  // The text is read when the timer fires, not when it was started, so the search runs on the last
  // value stored.
  connect(_searchDebounce.get(), &ClockTimer::timeout, this,
          [this] { runDetached(search(_debouncedSearchText), lcHomeShell(), QStringLiteral("search")); });
  // The two timers form a chain. This one shows the loading state and starts the slow one, so
  // `notesSlow` follows 4000 ms after the loading flag, not 4000 ms after the load was asked for.
  connect(_notesLoadTimer.get(), &ClockTimer::timeout, this, [this] {
    if (_disposed) return;
    _state.notesLoading = true;
    _notesSlowTimer->start(notesSlowMs);
    Q_EMIT notesChanged();
  });
  connect(_notesSlowTimer.get(), &ClockTimer::timeout, this, [this] {
    if (_disposed) return;
    _state.notesSlow = true;
    Q_EMIT notesChanged();
  });
  connect(_tabs.get(), &TabsController::changed, this, [this] { Q_EMIT tabsChanged(); });
}

ShellController::~ShellController() {
  dispose();
  // Sessions end before the tab list they belong to.
  _sessions.clear();
}

void ShellController::setChrome(AppChrome chrome) {
  _deps.chrome = std::move(chrome);
  Q_EMIT changed();
}

// --- Start-up and lifecycle ------------------------------------------------------------------

void ShellController::start() {
  // A second run would register the exit hook and the connections twice. Because dispose() leaves
  // `_disposed` set, a disposed controller cannot be started again.
  if (_started || _disposed) return;
  _started = true;
  if (AppContext *context = _deps.context) {
    QPointer<ShellController> self(this);
    // The captures belong to the lambda object, not to the coroutine's frame, so `self` is read
    // only before the wait. The weak pointer lets a copy of the hook outlive the controller and
    // then do nothing.
    _exitHook = [self]() -> QCoro::Task<> {
      if (self && !self->_disposed) {
        auto closing = self->flushAndSnapshotOnClose();
        co_await std::move(closing);
      }
    };
    context->beforeExit.append(_exitHook);
    // A note open here merges a version its push lost to, as it merges one from its channel, so
    // the sync sets nothing aside for it (and says nothing) when the two changes merge.
    context->mergeIntoOpenNote = [self](QString noteId, std::shared_ptr<const Json> content,
                                        UtcTime time) -> QCoro::Task<bool> {
      // dispose() leaves this function in the context, so each call has to check the controller
      // itself. False means that no open session took the version.
      NoteSession *session = self && !self->_disposed ? self->sessionFor(noteId) : nullptr;
      if (!session) co_return false;
      auto merging = session->mergeServerVersion(std::move(content), time);
      co_return co_await std::move(merging);
    };
    // Connections to the context's notifiers are collected in `_connections`, so that dispose()
    // can cut them while both objects still exist.
    _connections << connect(&context->syncRevision, &RevisionNotifier::changed, this, [this] { reloadAfterSync(); });
    _connections << connect(&context->geweigerdeBijlagen, &TextListNotifier::changed, this,
                            [this] { meldGeweigerdeBijlagen(); });
    _connections << connect(&context->syncConflicten, &TextListNotifier::changed, this,
                            [this] { meldSyncConflicten(); });
    _connections << connect(&context->syncMapConflicten, &TextListNotifier::changed, this,
                            [this] { meldSyncMapConflicten(); });
    _connections << connect(&context->syncNaarHomeVerplaatst, &TextListNotifier::changed, this,
                            [this] { meldNaarHomeVerplaatst(); });
    _connections << connect(&context->syncAlleenLokaal, &TextListNotifier::changed, this, [this] { meldAlleenLokaal(); });
    // A cycle that ran before the window stood has told no one yet.
    meldNaarHomeVerplaatst();
    meldAlleenLokaal();
    watchVaultCopies();
    _connections << connect(&context->verbinding, &VerbindingNotifier::changed, this, [this] {
      runDetached(legOfflineStartUit(), lcHomeShell(), QStringLiteral("offline notice"));
    });
    // After the first frame.
    _deps.clock.singleShot(0, this, [this] {
      runDetached(legOfflineStartUit(), lcHomeShell(), QStringLiteral("offline notice"));
    });
  }
  // The first ping goes out by hand, because the timer fires for the first time only after a full
  // interval of 600000 ms, ten minutes.
  touchActivityDetached();
  _activityTimer->start(activityPingMs);
  runDetached(bootstrap(), lcHomeShell(), QStringLiteral("start-up"));
  reloadProfile();
  runDetached(loadShares(), lcHomeShell(), QStringLiteral("shares"));
}

void ShellController::reloadProfile() {
  if (!_deps.account || _disposed) return;
  // The lambda is local and gone before the fetch ends, so it captures nothing: parameters are
  // copied into the coroutine's frame and stay valid across the wait.
  auto load = [](QPointer<ShellController> self, ShellAccount *account) -> QCoro::Task<> {
    try {
      auto profileFetch = account->fetchMyProfile();
      std::optional<ShellProfile> profile = co_await std::move(profileFetch);
      if (!self || self->_disposed) co_return;
      // An answer without a profile replaces the known one too; only a thrown error keeps what was
      // there.
      self->_state.profile = std::move(profile);
      Q_EMIT self->changed();
    } catch (...) {
      // Without a profile the window works on; the name and role stay as they were.
    }
  };
  runDetached(load(QPointer<ShellController>(this), _deps.account), lcHomeShell(), QStringLiteral("profile"));
}

void ShellController::touchActivityDetached() {
  if (!_deps.account) return;
  auto ping = [](ShellAccount *account) -> QCoro::Task<> {
    try {
      auto activityPing = account->touchActivity();
      co_await std::move(activityPing);
    } catch (...) {
      // The ping only keeps the account marked active; a failure changes nothing for the user.
    }
  };
  runDetached(ping(_deps.account), lcHomeShell(), QStringLiteral("activity"));
}

void ShellController::dispose() {
  if (_disposed) return;
  // Set before the teardown, so that a timer handler or a resumed coroutine that checks the flag
  // stops, and a second call, such as the destructor's, returns at once.
  _disposed = true;
  if (_deps.context && _exitHook) {
    // The hook list holds copies; find ours by the target it wraps.
    auto &hooks = _deps.context->beforeExit;
    for (qsizetype i = hooks.size() - 1; i >= 0; --i)
      if (hooks[i].target_type() == _exitHook.target_type()) {
        hooks.removeAt(i);
        break;
      }
  }
  _activityTimer->stop();
  _notesLoadTimer->stop();
  _notesSlowTimer->stop();
  for (const QMetaObject::Connection &c : std::as_const(_connections)) disconnect(c);
  _connections.clear();
  // A title still waiting for its debounce is sent now, since the timer that would have sent it is
  // stopped below.
  if (_pendingTitle && _pendingTitleNote) startTitleRename(_pendingTitleNote->id, *_pendingTitle);
  _pendingTitle.reset();
  _pendingTitleNote.reset();
  for (auto &[id, session] : _sessions) {
    // The session is cut off from the controller first, so that signals it sends while ending no
    // longer reach a controller being disposed.
    disconnect(session.get(), nullptr, this, nullptr);
    session->dispose();
  }
  _sessions.clear();
  _sessionOrder.clear();
  _titleTimer->stop();
  _searchDebounce->stop();
  _persistTabsTimer->stop();
}

// Ends the start-up cover when the loads finish or at `startupMaxMs`, whichever comes first. Loads
// that need 12000 ms are no longer waited for at 10000 ms, but go on detached and fill the window
// later.
QCoro::Task<> ShellController::bootstrap() {
  QPointer<ShellController> self(this);
  const int64_t startedMs = _deps.clock.monotonicMs();
  // The promise is shared by the time limit and the loads, as either may be the last to use it.
  auto signal = std::make_shared<QPromise<void>>();
  signal->start();
  auto finish = [signal] {
    // Both the time limit and the loads call this; the second call finds the future finished and
    // does nothing.
    if (!signal->future().isFinished()) signal->finish();
  };
  auto core = [](QPointer<ShellController> self, std::function<void()> finish) -> QCoro::Task<> {
    try {
      if (self) {
        auto bootstrapping = self->bootstrapCore();
        co_await std::move(bootstrapping);
      }
    } catch (...) {
      // The start-up never fails visibly.
    }
    finish();
  };
  _deps.clock.singleShot(startupMaxMs, this, finish);
  runDetached(core(self, finish), lcHomeShell(), QStringLiteral("start-up loads"));
  auto startupLoads = signal->future();
  co_await std::move(startupLoads);
  if (!mounted(self)) co_return;
  const bool reduce = _deps.reduceMotion && _deps.reduceMotion();
  if (!reduce) {
    const int64_t passed = _deps.clock.monotonicMs() - startedMs;
    // Loads done after 1500 ms leave 4100 - 1500 = 2600 ms to sleep; after 5000 ms there is no
    // sleep. With reduced motion the minimum is skipped altogether.
    if (passed < startupMinMs) {
      auto coverMinimum = _deps.clock.sleep(static_cast<int>(startupMinMs - passed));
      co_await std::move(coverMinimum);
    }
  }
  // The flag is tested again after the waits, so `bootstrappedChanged` is sent once even if
  // bootstrap() runs twice.
  if (!mounted(self) || _state.bootstrapped) co_return;
  _state.bootstrapped = true;
  Q_EMIT bootstrappedChanged();
  Q_EMIT changed();
}

QCoro::Task<> ShellController::bootstrapCore() {
  QPointer<ShellController> self(this);
  try {
    // A failed sidebar read is swallowed here, so that the tabs are still restored.
    auto sidebarRefresh = refreshSidebar();
    co_await std::move(sidebarRefresh);
  } catch (...) {
  }
  if (!mounted(self)) co_return;
  // A note brought back opens with the list of its own folder. The root's list is read only when
  // nothing asked for a list meanwhile: read before, it would be read again for the note (thousands
  // of notes twice, ahead of the note's own content).
  const int listLoads = columns().list().loadSeq();
  auto sessionRestore = restoreSession();
  co_await std::move(sessionRestore);
  if (!mounted(self)) co_return;
  // An unchanged number means the restore started no list load, for instance because there was no
  // note to bring back. Another number means a folder's list is already on its way, and loading
  // the root would replace it.
  if (columns().list().loadSeq() == listLoads)
    runDetached(loadNotes(std::nullopt), lcHomeShell(), QStringLiteral("first note list"));
  runDetached(restorePendingPinned(), lcHomeShell(), QStringLiteral("pinned tabs"));
}

// `inactive` and `resumed` write nothing. A platform that reports `hidden` and then `paused`
// starts two flushes; the snapshot gap keeps the second from adding another version of the same
// note.
void ShellController::onAppLifecycle(AppLifecycle state) {
  if (state == AppLifecycle::paused || state == AppLifecycle::hidden || state == AppLifecycle::detached)
    runDetached(flushAndSnapshotOnClose(), lcHomeShell(), QStringLiteral("flush on close"));
}

QCoro::Task<> ShellController::flushAndSnapshotOnClose() {
  QPointer<ShellController> self(this);
  // Weak pointers, because a session can be closed while an earlier one is being saved.
  QList<QPointer<NoteSession>> list;
  for (NoteSession *s : sessions()) list.append(s);
  for (const QPointer<NoteSession> &s : list) {
    if (!s || !self) continue;
    // Read before the save, which may leave nothing pending. It is both the text for the snapshot
    // and the sign that there was something to save; without it no version is made.
    const std::optional<Json> unsaved = s->pendingContent();
    const QString noteId = s->meta().id;
    const QString title = s->meta().title;
    try {
      auto saving = s->flushSave();
      co_await std::move(saving);
    } catch (...) {
      // A note that could not be saved gets no snapshot, and the loop goes on with the next note.
      continue;
    }
    if (!unsaved || !self) continue;
    const UtcTime now = _deps.clock.now();
    auto last = _lastSnapshotAt.constFind(noteId);
    // The gap is in milliseconds and the clock in microseconds: 120000 * 1000 = 120000000. A
    // snapshot 90 seconds after the last one gives 90000000 and is skipped.
    if (last != _lastSnapshotAt.cend() && now.micros() - last->micros() < int64_t(snapshotGapMs) * 1000) continue;
    // Noted before the write, so that a flush running at the same time sees it. A snapshot that
    // fails therefore uses up the gap as well.
    _lastSnapshotAt.insert(noteId, now);
    try {
      auto versionSnapshot = _deps.repo->notes()->snapshotNoteVersion(*unsaved, noteId, title);
      co_await std::move(versionSnapshot);
    } catch (...) {
      // A missing version is not worth a message; the note itself is saved.
    }
  }
}

// Turns the middle column from search results to the note's folder and waits for its list. The
// search text itself is left to selectNote, which clears it once the note is active.
QCoro::Task<> ShellController::leaveSearchFor(NoteMeta note) {
  QPointer<ShellController> self(this);
  _state.selectedFolderId = note.folderId;
  _state.middleMode = MiddleMode::folder;
  _state.searchNotes.clear();
  _state.searchFolders.clear();
  expandFolderPath(note.folderId);
  Q_EMIT searchChanged();
  auto notesLoad = loadNotes(note.folderId);
  co_await std::move(notesLoad);
  Q_UNUSED(self);
}

QCoro::Task<> ShellController::selectNote(NoteMeta note, bool newTab) {
  QPointer<ShellController> self(this);
  std::function<QCoro::Task<bool>()> onForgot = forgetLockOf(note.id);
  auto unlocking = ensureUnlocked(note.id, note.locked, note.lockPinHash, onForgot);
  const bool unlocked = co_await std::move(unlocking);
  if (!unlocked || !mounted(self)) co_return;
  // Read after the PIN prompt, since the active tab may have changed while it was open.
  const std::optional<QString> previous = _tabs->activeNoteId();
  const bool fromSearch = _state.middleMode == MiddleMode::search;
  // Kept now because the search text is cleared further on, while the find bar needs it after the
  // note has opened.
  const QString query = fromSearch ? _state.searchText.trimmed() : QString();

  // A note that is already open only has its tab activated: nothing is fetched, and `newTab` has
  // no effect.
  if (sessionFor(note.id)) {
    if (fromSearch) {
      auto searchLeave = leaveSearchFor(note);
      co_await std::move(searchLeave);
      if (!mounted(self)) co_return;
    }
    _tabs->activateNote(note.id);
    setSearchTextSilently(QString());
    Q_EMIT changed();
    transferEditorFocus(previous, note.id);
    setLastNote(note.id);
    persistTabs();
    runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar"));
    runDetached(maybeOpenFindIn(note.id, query), lcHomeShell(), QStringLiteral("find"));
    syncMiddleToActiveNote();
    co_return;
  }

  // Pending edits are saved before the fetch, because opening in the current tab can end the
  // session that holds them.
  auto saving = flushSave();
  co_await std::move(saving);
  if (!mounted(self)) co_return;
  OpenedNoteContent content;
  try {
    auto contentFetch = fetchNoteForOpening(note.id);
    content = co_await std::move(contentFetch);
  } catch (...) {
    // A failed fetch is reported while tabs and sessions are still untouched, so the note that was
    // active stays.
    if (mounted(self)) showOpenFailure(std::current_exception());
    co_return;
  }
  if (!mounted(self)) co_return;
  // The open is written before the note is shown. A mark that fails is logged: the note opens all
  // the same.
  auto marking = markOpened(_deps.repo->notes()->touchOpened(note.id));
  co_await std::move(marking);
  if (!mounted(self)) co_return;
  if (fromSearch) {
    auto searchLeave = leaveSearchFor(note);
    co_await std::move(searchLeave);
    if (!mounted(self)) co_return;
  }
  // Asked a second time because of the waits since the first check: two quick clicks on one note
  // can both get past that one, and the later must not add a second session.
  if (sessionFor(note.id)) {
    // Another selection opened it meanwhile.
    _tabs->activateNote(note.id);
    co_return;
  }
  std::unique_ptr<NoteSession> made = makeSession(note, std::move(content));
  // Ownership moves away on the next line. The pointer is used again for subscribe(), with no wait
  // in between and only after the note is known to have a tab.
  NoteSession *s = made.get();
  addSession(std::move(made));
  if (newTab)
    _tabs->openInNewTab(note.id);
  else
    _tabs->openInCurrent(note.id);
  setSearchTextSilently(QString());
  if (!_tabs->openNoteIds().contains(note.id)) {
    // Every tab is pinned: the note found no place and the active note stays. Its session goes at
    // once, without ever joining the note's channel.
    reconcileSessions();
    Q_EMIT changed();
    co_return;
  }
  // Opening in the current tab may have pushed another note out; its session is ended here, before
  // the views are told to follow the tabs.
  reconcileSessions();
  Q_EMIT tabsChanged();
  Q_EMIT changed();
  transferEditorFocus(previous, note.id);
  setLastNote(note.id);
  persistTabs();
  s->subscribe();
  runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar"));
  runDetached(maybeOpenFindIn(note.id, query), lcHomeShell(), QStringLiteral("find"));
  syncMiddleToActiveNote();
}

QCoro::Task<bool> ShellController::ensureActiveNote(NoteMeta note) {
  QPointer<ShellController> self(this);
  if (NoteSession *s = session(); s && s->meta().id == note.id) co_return true;
  // selectNote returns no result and can stop early, on a refused PIN, a failed fetch or when all
  // tabs are pinned. Success is therefore read from the session that is active afterwards.
  auto selection = selectNote(note);
  co_await std::move(selection);
  if (!self) co_return false;
  NoteSession *s = session();
  co_return s && s->meta().id == note.id;
}

QCoro::Task<> ShellController::openNoteFromSidebar(NoteMeta note) {
  QPointer<ShellController> self(this);
  const bool phone = isPhoneLayout();
  expandFolderPath(note.folderId);
  auto showFolder = [this, &note] {
    _state.selectedFolderId = note.folderId;
    _state.middleMode = MiddleMode::folder;
    _state.selectedNoteIds.clear();
    _state.phoneShowNotes = true;
    Q_EMIT notesChanged();
    Q_EMIT changed();
  };
  // On a phone the note must be open before the layout moves on. After a refused PIN or a failed
  // fetch the check below returns, and the person stays where they were.
  if (phone) {
    auto selection = selectNote(note);
    co_await std::move(selection);
    if (!mounted(self)) co_return;
    NoteSession *s = session();
    if (!s || s->meta().id != note.id) co_return;
    showFolder();
    auto notesLoad = loadNotes(note.folderId);
    co_await std::move(notesLoad);
    if (!mounted(self)) co_return;
    Q_EMIT scrollToNoteRequested(note.id);
    co_return;
  }
  showFolder();
  // The note's content is asked for ahead of its folder's list: the store answers one query at a
  // time, and a long note (the one brought back at start-up too) is then laid out while the list
  // is read instead of after it.
  auto selection = selectNote(note);
  // A QCoro task starts running when it is called, so both loads are under way here and the order
  // of the calls sets the order of their first queries.
  auto notesLoad = loadNotes(note.folderId);
  std::exception_ptr failure;
  try {
    co_await std::move(selection);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await std::move(notesLoad);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  // Both tasks are awaited before anything is thrown, so neither is left unobserved. If both fail,
  // the selection's error is the one passed on.
  if (failure) std::rethrow_exception(failure);
  if (!mounted(self)) co_return;
  // Sent last, because the row can be scrolled to only once the folder's list has been read.
  Q_EMIT scrollToNoteRequested(note.id);
}

QCoro::Task<> ShellController::maybeOpenFindIn(QString noteId, QString query) {
  QPointer<ShellController> self(this);
  // A query such as "#work" searched for a tag, not for words in the text, so no find bar is
  // opened for it.
  if (query.isEmpty() || query.startsWith(QLatin1Char('#'))) co_return;
  auto findDelay = _deps.clock.sleep(findAfterOpenMs);
  co_await std::move(findDelay);
  if (!mounted(self)) co_return;
  // The session is looked up by id after the delay, since the tab may have been closed within
  // those 250 ms.
  if (NoteSession *s = sessionFor(noteId); s && s->controller().openFindWith) s->controller().openFindWith(query);
}

void ShellController::transferEditorFocus(const std::optional<QString> &previous, const QString &next) {
  if (previous && *previous != next)
    if (NoteSession *p = sessionFor(*previous); p && p->controller().blur) p->controller().blur();
  // Focus is given after the old editor has lost it. When the previous session has already ended,
  // or the same note is chosen again, there is no blur and only this step runs.
  if (NoteSession *n = sessionFor(next); n && n->controller().focus) n->controller().focus();
}

void ShellController::setLastNote(const QString &noteId) { _deps.settings.setLastNoteId(noteId); }

void ShellController::syncActiveLastNote() {
  // Without an active tab the stored id stays as it is, so closing the last tab does not erase it
  // here.
  if (const std::optional<QString> id = _tabs->activeNoteId()) setLastNote(*id);
}

