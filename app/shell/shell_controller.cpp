#include "app/shell/shell_controller.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <utility>

#include "app/app_context.h"
#include "app/data/humanize_error.h"
#include "app/data/local/note_content.h"
#include "app/data/notes_repo.h"
#include "app/data/verbinding.h"
#include "app/editor_controller.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/settings/pin_hash.h"
#include "app/shell/shell_repo.h"
#include "app/tabs_controller.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_LOGGING_CATEGORY(lcHomeShell, "HomeShell", QtWarningMsg)

QString twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

ShellController::ShellController(ShellControllerDeps deps, QObject *parent)
    : QObject(parent), _deps(std::move(deps)), _tabs(std::make_unique<TabsController>()) {
  _titleTimer = _deps.clock.createTimer();
  _persistTabsTimer = _deps.clock.createTimer();
  _activityTimer = _deps.clock.createTimer();
  _activityTimer->setSingleShot(false);
  _searchDebounce = _deps.clock.createTimer();
  _notesLoadTimer = _deps.clock.createTimer();
  _notesSlowTimer = _deps.clock.createTimer();

  connect(_titleTimer.get(), &ClockTimer::timeout, this, [this] {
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
  connect(_searchDebounce.get(), &ClockTimer::timeout, this,
          [this] { runDetached(search(_debouncedSearchText), lcHomeShell(), QStringLiteral("search")); });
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
  if (_started || _disposed) return;
  _started = true;
  if (AppContext *context = _deps.context) {
    QPointer<ShellController> self(this);
    _exitHook = [self]() -> QCoro::Task<> {
      if (self && !self->_disposed) co_await self->flushAndSnapshotOnClose();
    };
    context->beforeExit.append(_exitHook);
    _connections << connect(&context->syncRevision, &RevisionNotifier::changed, this, [this] { reloadAfterSync(); });
    _connections << connect(&context->geweigerdeBijlagen, &TextListNotifier::changed, this,
                            [this] { meldGeweigerdeBijlagen(); });
    _connections << connect(&context->syncConflicten, &TextListNotifier::changed, this,
                            [this] { meldSyncConflicten(); });
    _connections << connect(&context->syncMapConflicten, &TextListNotifier::changed, this,
                            [this] { meldSyncMapConflicten(); });
    _connections << connect(&context->verbinding, &VerbindingNotifier::changed, this, [this] {
      runDetached(legOfflineStartUit(), lcHomeShell(), QStringLiteral("offline notice"));
    });
    // After the first frame.
    _deps.clock.singleShot(0, this, [this] {
      runDetached(legOfflineStartUit(), lcHomeShell(), QStringLiteral("offline notice"));
    });
  }
  touchActivityDetached();
  _activityTimer->start(activityPingMs);
  runDetached(bootstrap(), lcHomeShell(), QStringLiteral("start-up"));
  if (_deps.account) {
    QPointer<ShellController> self(this);
    auto loadProfile = [](QPointer<ShellController> self, ShellAccount *account) -> QCoro::Task<> {
      try {
        std::optional<ShellProfile> profile = co_await account->fetchMyProfile();
        if (!self || self->_disposed) co_return;
        self->_state.profile = std::move(profile);
        Q_EMIT self->changed();
      } catch (...) {
        // Without a profile the window works on; the name and role stay unknown.
      }
    };
    runDetached(loadProfile(self, _deps.account), lcHomeShell(), QStringLiteral("profile"));
  }
  runDetached(loadShares(), lcHomeShell(), QStringLiteral("shares"));
}

void ShellController::touchActivityDetached() {
  if (!_deps.account) return;
  auto ping = [](ShellAccount *account) -> QCoro::Task<> {
    try {
      co_await account->touchActivity();
    } catch (...) {
      // The ping only keeps the account marked active; a failure changes nothing for the user.
    }
  };
  runDetached(ping(_deps.account), lcHomeShell(), QStringLiteral("activity"));
}

void ShellController::dispose() {
  if (_disposed) return;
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
  if (_pendingTitle && _pendingTitleNote) startTitleRename(_pendingTitleNote->id, *_pendingTitle);
  _pendingTitle.reset();
  _pendingTitleNote.reset();
  for (auto &[id, session] : _sessions) {
    disconnect(session.get(), nullptr, this, nullptr);
    session->dispose();
  }
  _sessions.clear();
  _sessionOrder.clear();
  _titleTimer->stop();
  _searchDebounce->stop();
  _persistTabsTimer->stop();
}

QCoro::Task<> ShellController::bootstrap() {
  QPointer<ShellController> self(this);
  const int64_t startedMs = _deps.clock.monotonicMs();
  auto signal = std::make_shared<QPromise<void>>();
  signal->start();
  auto finish = [signal] {
    if (!signal->future().isFinished()) signal->finish();
  };
  auto core = [](QPointer<ShellController> self, std::function<void()> finish) -> QCoro::Task<> {
    try {
      if (self) co_await self->bootstrapCore();
    } catch (...) {
      // The start-up never fails visibly.
    }
    finish();
  };
  _deps.clock.singleShot(startupMaxMs, this, finish);
  runDetached(core(self, finish), lcHomeShell(), QStringLiteral("start-up loads"));
  co_await signal->future();
  if (!mounted(self)) co_return;
  const bool reduce = _deps.reduceMotion && _deps.reduceMotion();
  if (!reduce) {
    const int64_t passed = _deps.clock.monotonicMs() - startedMs;
    if (passed < startupMinMs) co_await _deps.clock.sleep(static_cast<int>(startupMinMs - passed));
  }
  if (!mounted(self) || _state.bootstrapped) co_return;
  _state.bootstrapped = true;
  Q_EMIT bootstrappedChanged();
  Q_EMIT changed();
}

QCoro::Task<> ShellController::bootstrapCore() {
  QPointer<ShellController> self(this);
  runDetached(loadNotes(std::nullopt), lcHomeShell(), QStringLiteral("first note list"));
  try {
    co_await refreshSidebar();
  } catch (...) {
  }
  if (!mounted(self)) co_return;
  co_await restoreSession();
  if (!mounted(self)) co_return;
  runDetached(restorePendingPinned(), lcHomeShell(), QStringLiteral("pinned tabs"));
}

void ShellController::onAppLifecycle(AppLifecycle state) {
  if (state == AppLifecycle::paused || state == AppLifecycle::hidden || state == AppLifecycle::detached)
    runDetached(flushAndSnapshotOnClose(), lcHomeShell(), QStringLiteral("flush on close"));
}

QCoro::Task<> ShellController::flushAndSnapshotOnClose() {
  QPointer<ShellController> self(this);
  QList<QPointer<NoteSession>> list;
  for (NoteSession *s : sessions()) list.append(s);
  for (const QPointer<NoteSession> &s : list) {
    if (!s || !self) continue;
    const std::optional<Json> unsaved = s->pendingContent();
    const QString noteId = s->meta().id;
    const QString title = s->meta().title;
    try {
      co_await s->flushSave();
    } catch (...) {
      continue;
    }
    if (!unsaved || !self) continue;
    const UtcTime now = _deps.clock.now();
    auto last = _lastSnapshotAt.constFind(noteId);
    if (last != _lastSnapshotAt.cend() && now.micros() - last->micros() < int64_t(snapshotGapMs) * 1000) continue;
    _lastSnapshotAt.insert(noteId, now);
    try {
      co_await _deps.repo->notes()->snapshotNoteVersion(*unsaved, noteId, title);
    } catch (...) {
      // A missing version is not worth a message; the note itself is saved.
    }
  }
}

// --- Sessions ----------------------------------------------------------------------------------

NoteSession *ShellController::session() const {
  const std::optional<QString> id = _tabs->activeNoteId();
  return id ? sessionFor(*id) : nullptr;
}

std::optional<NoteMeta> ShellController::selectedNote() const {
  if (NoteSession *s = session()) return s->meta();
  return std::nullopt;
}

std::optional<Json> ShellController::currentContent() const {
  NoteSession *s = session();
  if (!s) return std::nullopt;
  return s->pendingContent() ? *s->pendingContent() : s->content();
}

NoteSession *ShellController::sessionFor(const QString &noteId) const {
  auto it = _sessions.find(noteId);
  return it == _sessions.end() ? nullptr : it->second.get();
}

QList<NoteSession *> ShellController::sessions() const {
  QList<NoteSession *> out;
  for (const QString &id : _sessionOrder) out.append(sessionFor(id));
  return out;
}

std::unique_ptr<NoteSession> ShellController::makeSession(const NoteMeta &note, const Json &content) {
  QPointer<ShellController> self(this);
  const QString noteId = note.id;
  NoteSessionCallbacks callbacks;
  callbacks.plainText = [](const Json &map) { return noteSearchText(map); };
  callbacks.displayName = [self]() -> std::optional<QString> {
    if (!self || !self->_state.profile) return std::nullopt;
    return self->_state.profile->displayName;
  };
  callbacks.onExternalRebuild = [self] {
    if (self) self->onSessionExternalRebuild();
  };
  callbacks.onDeleted = [self, noteId] {
    if (self) self->onSessionDeletedElsewhere(noteId);
  };
  callbacks.onConflict = [self] {
    if (self && !self->_disposed) self->snack(self->texts().noteOverwriteConflict());
  };
  auto s = std::make_unique<NoteSession>(content, note, _deps.repo->notes(), _deps.clock, std::move(callbacks),
                                         _deps.realtime, _deps.tearDown);
  return s;
}

void ShellController::addSession(std::unique_ptr<NoteSession> session) {
  const QString id = session->meta().id;
  connect(session.get(), &NoteSession::changed, this, [this] { onSessionChanged(); });
  if (!_sessions.count(id)) _sessionOrder.append(id);
  _sessions[id] = std::move(session);
}

std::unique_ptr<NoteSession> ShellController::takeSession(const QString &noteId) {
  auto it = _sessions.find(noteId);
  if (it == _sessions.end()) return nullptr;
  std::unique_ptr<NoteSession> s = std::move(it->second);
  _sessions.erase(it);
  _sessionOrder.removeAll(noteId);
  disconnect(s.get(), nullptr, this, nullptr);
  return s;
}

void ShellController::reconcileSessions() {
  const QSet<QString> open = _tabs->openNoteIds();
  const QList<QString> ids = _sessionOrder;
  bool dropped = false;
  for (const QString &id : ids) {
    if (open.contains(id)) continue;
    runDetached(flushThenDispose(takeSession(id)), lcHomeShell(), QStringLiteral("closing a note"));
    dropped = true;
  }
  if (dropped) Q_EMIT tabsChanged();
}

QCoro::Task<> ShellController::flushThenDispose(std::unique_ptr<NoteSession> session) {
  if (!session) co_return;
  try {
    co_await session->flushSave();
  } catch (...) {
    // The dispose below hands anything unsaved to the tear-down writer.
  }
  session->dispose();
}

void ShellController::onSessionChanged() {
  if (_disposed) return;
  bool listChanged = false;
  for (const auto &[id, s] : _sessions) {
    for (NoteMeta &n : _state.notes)
      if (n.id == id && n.title != s->meta().title) {
        n.title = s->meta().title;
        listChanged = true;
      }
  }
  if (listChanged) Q_EMIT notesChanged();
  Q_EMIT changed();
}

void ShellController::onSessionExternalRebuild() {
  if (_disposed) return;
  ++_state.editorGeneration;
  Q_EMIT editorsRebuilt();
  Q_EMIT changed();
  snack(texts().updatedElsewhere());
}

void ShellController::onSessionDeletedElsewhere(const QString &noteId) {
  if (_disposed) return;
  closeTabIfOpen(noteId);
  for (qsizetype i = _state.notes.size() - 1; i >= 0; --i)
    if (_state.notes[i].id == noteId) _state.notes.removeAt(i);
  Q_EMIT notesChanged();
  runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar"));
  runDetached(loadNotes(_state.selectedFolderId), lcHomeShell(), QStringLiteral("note list"));
  snack(texts().deletedElsewhere());
}

void ShellController::showOpenFailure(std::exception_ptr error) {
  if (_disposed) return;
  snack(lijktVerbindingsfout(error) ? texts().openNoteOffline() : humanizeError(error));
}

QCoro::Task<> ShellController::leaveSearchFor(NoteMeta note) {
  QPointer<ShellController> self(this);
  _state.selectedFolderId = note.folderId;
  _state.middleMode = MiddleMode::folder;
  _state.searchNotes.clear();
  _state.searchFolders.clear();
  expandFolderPath(note.folderId);
  Q_EMIT searchChanged();
  co_await loadNotes(note.folderId);
  Q_UNUSED(self);
}

QCoro::Task<> ShellController::selectNote(NoteMeta note, bool newTab) {
  QPointer<ShellController> self(this);
  const bool unlocked = co_await ensureUnlocked(note.id, note.locked, note.lockPinHash, [self, id = note.id]() {
    return self ? self->forgotNoteLock(id) : []() -> QCoro::Task<bool> { co_return false; }();
  });
  if (!unlocked || !mounted(self)) co_return;
  const std::optional<QString> previous = _tabs->activeNoteId();
  const bool fromSearch = _state.middleMode == MiddleMode::search;
  const QString query = fromSearch ? _state.searchText.trimmed() : QString();

  if (sessionFor(note.id)) {
    if (fromSearch) {
      co_await leaveSearchFor(note);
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

  co_await flushSave();
  if (!mounted(self)) co_return;
  Json content;
  try {
    content = co_await _deps.repo->notes()->fetchNoteContent(note.id);
  } catch (...) {
    if (mounted(self)) showOpenFailure(std::current_exception());
    co_return;
  }
  if (!mounted(self)) co_return;
  try {
    co_await _deps.repo->notes()->touchOpened(note.id);
  } catch (...) {
    // Recording the open is a courtesy for the recent list.
  }
  if (!mounted(self)) co_return;
  if (fromSearch) {
    co_await leaveSearchFor(note);
    if (!mounted(self)) co_return;
  }
  if (sessionFor(note.id)) {
    // Another selection opened it meanwhile.
    _tabs->activateNote(note.id);
    co_return;
  }
  std::unique_ptr<NoteSession> made = makeSession(note, content);
  NoteSession *s = made.get();
  addSession(std::move(made));
  if (newTab)
    _tabs->openInNewTab(note.id);
  else
    _tabs->openInCurrent(note.id);
  setSearchTextSilently(QString());
  if (!_tabs->openNoteIds().contains(note.id)) {
    // Every tab is pinned: the note found no place. Its session goes at once, without ever
    // joining the note's channel.
    reconcileSessions();
    snack(texts().allTabsPinned());
    Q_EMIT changed();
    co_return;
  }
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
  co_await selectNote(note);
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
  if (phone) {
    co_await selectNote(note);
    if (!mounted(self)) co_return;
    NoteSession *s = session();
    if (!s || s->meta().id != note.id) co_return;
    showFolder();
    co_await loadNotes(note.folderId);
    if (!mounted(self)) co_return;
    Q_EMIT scrollToNoteRequested(note.id);
    co_return;
  }
  showFolder();
  co_await loadNotes(note.folderId);
  if (!mounted(self)) co_return;
  co_await selectNote(note);
  if (!mounted(self)) co_return;
  Q_EMIT scrollToNoteRequested(note.id);
}

QCoro::Task<> ShellController::flushTitle() {
  _titleTimer->stop();
  std::optional<QString> title = std::exchange(_pendingTitle, std::nullopt);
  std::optional<NoteMeta> note = std::exchange(_pendingTitleNote, std::nullopt);
  if (!title || !note) co_return;
  try {
    co_await _deps.repo->notes()->renameNote(note->id, *title);
  } catch (...) {
    // The stored title stays; the next reload shows it.
  }
}

QCoro::Task<> ShellController::flushSave() {
  QPointer<ShellController> self(this);
  co_await flushTitle();
  if (!self) co_return;
  if (QPointer<NoteSession> s = session()) {
    try {
      co_await s->flushSave();
    } catch (...) {
      // The session shows its own save error.
    }
  }
}

QCoro::Task<> ShellController::reloadSession(QString noteId) {
  QPointer<ShellController> self(this);
  if (!sessionFor(noteId)) co_return;
  Json content;
  try {
    content = co_await _deps.repo->notes()->fetchNoteContent(noteId);
  } catch (...) {
    co_return;
  }
  if (!mounted(self)) co_return;
  std::optional<NoteMeta> record;
  try {
    const QList<NoteMeta> found = co_await _deps.repo->notes()->fetchNotesByIds(QStringList(noteId));
    for (const NoteMeta &m : found)
      if (m.id == noteId) record = m;
  } catch (...) {
  }
  if (!mounted(self)) co_return;
  NoteSession *old = sessionFor(noteId);
  if (!old) co_return;
  const NoteMeta meta = record.value_or(old->meta());
  old->discardPending();
  std::unique_ptr<NoteSession> gone = takeSession(noteId);
  gone->dispose();
  const qsizetype at = _sessionOrder.size();
  Q_UNUSED(at);
  std::unique_ptr<NoteSession> fresh = makeSession(meta, content);
  NoteSession *s = fresh.get();
  addSession(std::move(fresh));
  ++_state.editorGeneration;
  Q_EMIT editorsRebuilt();
  Q_EMIT tabsChanged();
  Q_EMIT changed();
  s->subscribe();
}

QCoro::Task<> ShellController::maybeOpenFindIn(QString noteId, QString query) {
  QPointer<ShellController> self(this);
  if (query.isEmpty() || query.startsWith(QLatin1Char('#'))) co_return;
  co_await _deps.clock.sleep(findAfterOpenMs);
  if (!mounted(self)) co_return;
  if (NoteSession *s = sessionFor(noteId); s && s->controller().openFindWith) s->controller().openFindWith(query);
}

void ShellController::transferEditorFocus(const std::optional<QString> &previous, const QString &next) {
  if (previous && *previous != next)
    if (NoteSession *p = sessionFor(*previous); p && p->controller().blur) p->controller().blur();
  if (NoteSession *n = sessionFor(next); n && n->controller().focus) n->controller().focus();
}

QCoro::Task<bool> ShellController::ensureUnlocked(QString id, bool locked, std::optional<QString> lockPinHash,
                                                  std::function<QCoro::Task<bool>()> onForgot) {
  QPointer<ShellController> self(this);
  if (!locked || _state.unlockedIds.contains(id)) co_return true;
  bool ok = false;
  if (!lockPinHash) {
    ok = co_await _deps.dialogs.unlock(texts().unlockToView());
  } else {
    const QString hash = *lockPinHash;
    auto check = [hash](QString pin) -> QCoro::Task<bool> {
      // The hash is slow on purpose: it is checked off the user-interface thread.
      co_return co_await QtConcurrent::run([hash, pin] { return verifyPinEncoded(hash, pin); });
    };
    ok = co_await _deps.dialogs.promptCheckPin(texts().unlockToView(), check, onForgot);
  }
  if (!self) co_return false;
  if (ok) _state.unlockedIds.insert(id);
  co_return ok;
}

QCoro::Task<bool> ShellController::forgotNoteLock(QString noteId) {
  QPointer<ShellController> self(this);
  bool reauthenticated = false;
  try {
    reauthenticated = co_await _deps.dialogs.reauthenticate();
  } catch (...) {
    reauthenticated = false;
  }
  if (!reauthenticated || !mounted(self)) co_return false;
  ShellRepo *repo = _deps.repo.get();
  const bool removed =
      co_await guarded([repo, noteId]() -> QCoro::Task<> { co_await repo->setNoteLocked(noteId, false, std::nullopt); });
  if (!removed || !mounted(self)) co_return false;
  _state.unlockedIds.insert(noteId);
  if (NoteSession *s = sessionFor(noteId)) {
    NoteMeta open = s->meta();
    open.locked = false;
    s->setMeta(open);
  }
  Q_EMIT changed();
  _deps.dialogs.clearMessages();
  snack(texts().lockRemoved());
  co_await refreshSidebar();
  co_return true;
}

bool ShellController::showsLockScreen(const NoteMeta &note) const {
  return note.locked && !_state.unlockedIds.contains(note.id);
}

QCoro::Task<> ShellController::promptTabUnlock(NoteMeta note) {
  QPointer<ShellController> self(this);
  if (_state.unlockPromptNoteId || !showsLockScreen(note)) co_return;
  _state.unlockPromptNoteId = note.id;
  try {
    co_await ensureUnlocked(note.id, note.locked, note.lockPinHash, [self, id = note.id]() {
      return self ? self->forgotNoteLock(id) : []() -> QCoro::Task<bool> { co_return false; }();
    });
  } catch (...) {
  }
  if (!self) co_return;
  _state.unlockPromptNoteId.reset();
  if (!_disposed) {
    Q_EMIT tabsChanged();
    Q_EMIT changed();
  }
}

void ShellController::maybePromptUnlockActive() {
  QPointer<ShellController> self(this);
  _deps.clock.singleShot(0, this, [self] {
    if (!self || self->_disposed) return;
    const std::optional<NoteMeta> note = self->selectedNote();
    if (note && self->showsLockScreen(*note))
      runDetached(self->promptTabUnlock(*note), lcHomeShell(), QStringLiteral("unlock"));
  });
}

void ShellController::setLastNote(const QString &noteId) { _deps.settings.setLastNoteId(noteId); }

void ShellController::syncActiveLastNote() {
  if (const std::optional<QString> id = _tabs->activeNoteId()) setLastNote(*id);
}

void ShellController::snack(const QString &text, int durationMs) {
  if (_disposed) return;
  _deps.dialogs.showMessage(text, durationMs);
}

QCoro::Task<bool> ShellController::guarded(std::function<QCoro::Task<>()> action) {
  QPointer<ShellController> self(this);
  try {
    co_await action();
    co_return true;
  } catch (...) {
    const QString text = humanizeError(std::current_exception());
    qCWarning(lcHomeShell) << "Actie mislukt:" << text;
    if (mounted(self)) snack(text);
    co_return false;
  }
}

void ShellController::startTitleRename(const QString &noteId, const QString &title) {
  auto rename = [](std::shared_ptr<NotesRepo> repo, QString id, QString title) -> QCoro::Task<> {
    try {
      co_await repo->renameNote(id, title);
    } catch (...) {
      // The stored title stays; the next reload shows it.
    }
  };
  runDetached(rename(_deps.repo->notes(), noteId, title), lcHomeShell(), QStringLiteral("rename"));
}
