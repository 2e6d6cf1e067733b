#include "app/note_session/note_session.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <stdexcept>
#include <qcoro/qcorofuture.h>

#include "app/backend/realtime_channel.h"
#include "app/backend/realtime_client.h"
#include "app/data/apply_remote_document.h"
#include "app/data/definitive_refusal.h"
#include "app/data/local/background.h"
#include "app/data/notes_repo.h"
#include "app/data/three_way_merge.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_tear_down.h"
#include "engine/core/document/document.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcNoteSession, "NoteSession", QtWarningMsg)

namespace detail_note_session {

QString canonicalOf(const Json &content) { return remote_document::_canonical(content); }

// A content written out on the worker, with what a save needs of it.
struct WrittenOut {
  Json content;
  // Its stored text, written straight from the page's document; none when the page has no such
  // writer (the store then writes it from the content).
  std::optional<std::string> storedText;
  QString canonical;
  QString searchText;
  // The canonical form of the saved content, when it was asked for.
  std::optional<QString> savedCanonical;
  // Equal to what was pending or saved when the snapshot was taken: nothing to save.
  bool unchanged = false;
};

// What the learning of the base found on its worker: the opened content's canonical form, and the
// synced copy when it is that same version.
struct LearnedBase {
  QString openedCanonical;
  // Shared, not copied: a future hands its result out by copy.
  std::shared_ptr<SyncedContent> synced;
};

// What the first look at a row from elsewhere wrote on its worker.
struct ReadRow {
  QString remote;
  // The open content's canonical form, when it was not known.
  std::optional<QString> own;
  // A copy of the row's content for the editor, should it take it.
  std::shared_ptr<Json> forEditor;
  // Equal to the open content or to one of the saves it was compared with.
  bool echo = false;
};

// Written on a worker: the canonical form of a version from elsewhere (and of the open content,
// when that is given), whether it is one of `saved` or the open content (a long note's forms
// take frames to compare), and a copy of it for the editor when asked for.
std::shared_ptr<ReadRow> readRow(const std::shared_ptr<const Json> &remote, const std::shared_ptr<const Json> &own,
                                 const QStringList &saved, bool forEditor) {
  auto out = std::make_shared<ReadRow>();
  out->remote = canonicalOf(*remote);
  if (own) out->own = canonicalOf(*own);
  out->echo = (out->own && *out->own == out->remote) || saved.contains(out->remote);
  if (forEditor) out->forEditor = std::make_shared<Json>(*remote);
  return out;
}

// What a merge with this editor's own changes made on its worker.
struct Merged {
  // The editor's content, when it was written out from the page's snapshot here.
  std::optional<Json> local;
  QString localCanonical;
  QString localSearchText;
  // The page's content differs from what was pending or saved when its snapshot was taken.
  bool localIsNew = false;
  // None when the two changed the same characters.
  std::optional<Json> merged;
  QString mergedCanonical;
  QString mergedSearchText;
  // Copies of the merge for the content and the editor, when it differs from the editor's.
  std::shared_ptr<const Json> mergedShared;
  std::optional<Json> forEditor;
};

// Whether a server version is one of the saves of this session (`saves`), written on a worker
// with, when asked for, what it takes to save the editor's content `own` again: a long note's
// canonical forms and copies take frames.
struct OwnSaveCheck {
  QString canonical;
  bool ownSave = false;
  std::optional<Json> again;
  QString againCanonical;
  QString againSearchText;
};

std::shared_ptr<OwnSaveCheck> checkOwnSave(const Json &server, const Json &own, const QStringList &saves, bool saveAgain,
                                           const std::function<QString(const Json &)> &plainText) {
  auto out = std::make_shared<OwnSaveCheck>();
  out->canonical = canonicalOf(server);
  out->ownSave = saves.contains(out->canonical);
  if (!out->ownSave || !saveAgain) return out;
  out->again = own;
  out->againCanonical = canonicalOf(own);
  out->againSearchText = plainText ? plainText(own) : QString();
  return out;
}

NoteMeta withTitle(const NoteMeta &meta, const QString &title) {
  NoteMetaChanges changes;
  changes.title = title;
  return meta.copyWith(changes);
}

// The store's copy of the note when it holds nothing unsent of it (a server version), none when
// it cannot be read: the caller then goes on without it.
QCoro::Task<std::optional<SyncedContent>> syncedOrNone(std::shared_ptr<NotesRepo> repo, QString id) {
  try {
    auto read = repo->syncedContent(std::move(id));
    co_return co_await std::move(read);
  } catch (const std::exception &) {
    co_return std::nullopt;
  }
}

}  // namespace detail_note_session

QString saveStatusText(SaveStatus status) {
  switch (status) {
    case SaveStatus::idle: return QStringLiteral("SaveStatus.idle");
    case SaveStatus::saving: return QStringLiteral("SaveStatus.saving");
    case SaveStatus::saved: return QStringLiteral("SaveStatus.saved");
    case SaveStatus::error: return QStringLiteral("SaveStatus.error");
  }
  return {};
}

NoteSession::NoteSession(Json content, NoteMeta meta, std::shared_ptr<NotesRepo> repo, Clock &clock,
                         NoteSessionCallbacks callbacks, RealtimeClient *realtime, NoteTearDown *tearDown,
                         QObject *parent)
    : QObject(parent),
      _content(std::make_shared<const Json>(std::move(content))),
      _meta(std::move(meta)),
      _repo(std::move(repo)),
      _clock(clock),
      _callbacks(std::move(callbacks)),
      _realtime(realtime),
      _tearDown(tearDown),
      _controller(std::make_unique<EditorController>()) {
  _lastKnownUpdate = _meta.updatedAt;
  _saveTimer = clock.createTimer(this);
  _saveTimer->setSingleShot(true);
  connect(_saveTimer.get(), &ClockTimer::timeout, this,
          [this] { runDetached(flushSave(), lcNoteSession(), QStringLiteral("NoteSession: opslaan")); });
  _statusTimer = clock.createTimer(this);
  _statusTimer->setSingleShot(true);
  connect(_statusTimer.get(), &ClockTimer::timeout, this, [this] {
    if (_status == SaveStatus::saved) setSaveStatus(SaveStatus::idle);
  });
  // A page that goes away gives its last change before its reader is gone.
  connect(_controller.get(), &EditorController::contentLeaving, this, [this] { readReportedChange(); });
}

NoteSession::NoteSession(QFuture<ArrivingContent> arriving, NoteMeta meta, std::shared_ptr<NotesRepo> repo,
                         Clock &clock, NoteSessionCallbacks callbacks, RealtimeClient *realtime, NoteTearDown *tearDown,
                         QObject *parent)
    : NoteSession(Json::object(), std::move(meta), std::move(repo), clock, std::move(callbacks), realtime, tearDown,
                  parent) {
  _arriving = std::move(arriving);
  runDetached(awaitArrivingContent(), lcNoteSession(), QStringLiteral("NoteSession: inhoud lezen"));
}

void NoteSession::settleContent() const {
  if (!_arriving) return;
  // Waits only when the map is asked for before it arrived (a change read as the note closes).
  QFuture<ArrivingContent> arriving = *std::exchange(_arriving, std::nullopt);
  arriving.waitForFinished();
  const ArrivingContent arrived = arriving.resultCount() > 0
                                      ? arriving.result()
                                      : ArrivingContent{nullptr, std::make_exception_ptr(std::runtime_error("the note was not read"))};
  if (arrived.failure) {
    _arrivalFailure = arrived.failure;
    return;
  }
  // The document offered with the session was built from this same text.
  const bool offeredFromIt = _openedFrom.lock() == _content;
  _content = arrived.content ? std::shared_ptr<const Json>(arrived.content) : std::make_shared<const Json>(Json::object());
  if (offeredFromIt) _openedFrom = _content;
}

QCoro::Task<> NoteSession::contentArrived() {
  if (!_arriving) co_return;
  QPointer<NoteSession> self = this;
  QFuture<ArrivingContent> arriving = *_arriving;
  co_await arriving;
  if (self) settleContent();
}

QCoro::Task<> NoteSession::awaitArrivingContent() {
  QPointer<NoteSession> self = this;
  auto arrival = contentArrived();
  co_await std::move(arrival);
  if (!self || _disposed || !_arrivalFailure) co_return;
  qCWarning(lcNoteSession).noquote() << QStringLiteral("NoteSession: inhoud van ") + _meta.id +
                                            QStringLiteral(" niet gelezen");
  if (_callbacks.onOpenFailed) _callbacks.onOpenFailed(_arrivalFailure);
}

const Json &NoteSession::content() const {
  settleContent();
  return *_content;
}

NoteSession::~NoteSession() {
  dispose();
  releaseInBackground(std::exchange(_openedDocument, nullptr));
  releaseRestOfNote(takeRestOfNote());
  // A long note's maps take frames to free: a tab closed or a note switched away from must not.
  releaseInBackground(std::exchange(_content, nullptr));
  releaseInBackground(std::exchange(_base, std::nullopt));
  releaseInBackground(std::exchange(_deferredRemote, std::nullopt));
  // What is pending was handed to the tear-down writer by dispose(); its texts are as long as the note.
  releaseInBackground(std::exchange(_pendingContent, std::nullopt));
  releaseInBackground(std::exchange(_pendingSearchText, std::nullopt));
  releaseInBackground(std::exchange(_pendingCanonical, QString()));
  releaseInBackground(std::exchange(_contentCanonical, std::nullopt));
  releaseInBackground(std::exchange(_pendingStoredText, std::nullopt));
  releaseInBackground(std::exchange(_snapshotInFlight, std::nullopt));
}

void NoteSession::offerOpenedDocument(std::shared_ptr<Document> document,
                                      std::optional<QFuture<std::shared_ptr<Document>>> rest) {
  releaseInBackground(std::exchange(_openedDocument, std::move(document)));
  releaseRestOfNote(std::exchange(_openedRest, std::move(rest)));
  _openedFrom = _content;
  _documentOffered = _documentOffered || _openedDocument;
}

std::shared_ptr<Document> NoteSession::takeOpenedDocument() {
  std::shared_ptr<Document> document = std::exchange(_openedDocument, nullptr);
  std::shared_ptr<const Json> from = std::exchange(_openedFrom, {}).lock();
  readReportedChange();
  if (!document || _disposed || !from || _content != from || hasPendingChange() || _snapshotInFlight) {
    releaseInBackground(std::move(document));
    releaseRestOfNote(takeRestOfNote());
    return nullptr;
  }
  return document;
}

void releaseRestOfNote(std::optional<QFuture<std::shared_ptr<Document>>> rest) {
  // Taken out of the future on a worker once it is read: whoever lets go of the future last
  // would otherwise free a long note's document, the window's thread as a rule.
  if (!rest) return;
  QThreadPool::globalInstance()->start([read = std::move(*rest)]() mutable {
    read.waitForFinished();
    if (read.resultCount() > 0) read.takeResult();
  });
}

void NoteSession::setSaveStatus(SaveStatus status) {
  if (_status == status) return;
  _status = status;
  _statusTimer->stop();
  if (status == SaveStatus::saved) _statusTimer->start(savedShownMs);
  Q_EMIT changed();
}

std::shared_ptr<const Json> NoteSession::savedContent() const {
  settleContent();
  if (_arrivalFailure) return nullptr;
  return _content;
}

const std::optional<Json> &NoteSession::pendingContent() const {
  readReportedChange();
  return _pendingContent;
}

std::shared_ptr<const Json> NoteSession::newestContent() const {
  settleContent();
  readReportedChange();
  return _pendingContent ? std::make_shared<const Json>(*_pendingContent) : _content;
}

bool NoteSession::takeContent(const Json &content) const {
  // Compared with the canonical form kept of what is pending or saved: a large note's form takes
  // long enough to write that it is written once per change. Before the content map has arrived a
  // change of the page is taken as it is: the comparison would wait for the map.
  QString canonical = detail_note_session::canonicalOf(content);
  if (_pendingContent ? canonical == _pendingCanonical : !_arriving && canonical == contentCanonical()) return false;
  _pendingContent = content;
  _pendingCanonical = std::move(canonical);
  _pendingSearchText = _callbacks.plainText ? _callbacks.plainText(content) : QString();
  ++_pendingGeneration;
  return true;
}

void NoteSession::readReportedChange() const {
  // The page's own content is newer than a snapshot on its way; without a newer change, that
  // snapshot is the newest content and is written out here.
  std::optional<PageContentSnapshot> inFlight = std::exchange(_snapshotInFlight, std::nullopt);
  if (!_changeUnread && !inFlight) return;
  const bool fromPage = _changeUnread;
  _changeUnread = false;
  try {
    // None when the page is gone or its content cannot be written out (the page says so).
    std::optional<Json> content = fromPage ? _controller->readContent() : std::optional<Json>((*inFlight)());
    if (content) takeContent(*content);
  } catch (const std::exception &error) {
    qCWarning(lcNoteSession).noquote() << QStringLiteral("NoteSession: inhoud van ") + _meta.id +
                                              QStringLiteral(" niet gelezen: ") + QString::fromUtf8(error.what());
  }
  // Whatever the worker brings back now is older than what was just taken.
  ++_pendingGeneration;
}

QCoro::Task<> NoteSession::takeReportedChange() {
  using detail_note_session::WrittenOut;
  if (!_changeUnread) co_return;
  QPointer<NoteSession> self = this;
  std::optional<EditorController::ContentSnapshot> snapshot;
  try {
    snapshot = _controller->snapshotContent();
  } catch (const std::exception &error) {
    qCWarning(lcNoteSession).noquote() << QStringLiteral("NoteSession: inhoud van ") + _meta.id +
                                              QStringLiteral(" niet gelezen: ") + QString::fromUtf8(error.what());
  }
  _changeUnread = false;
  if (!snapshot) co_return;
  _snapshotInFlight = *snapshot;
  const int generation = _pendingGeneration;
  // Compared with what is pending, else with what is saved; the saved content's canonical form is
  // written there too when it is not known yet.
  std::optional<QString> against = _pendingContent ? std::optional(_pendingCanonical) : _contentCanonical;
  std::shared_ptr<const Json> saved = against ? nullptr : _content;
  auto plainText = _callbacks.plainText;
  auto writing = QtConcurrent::run([snapshot = *snapshot, against, saved, plainText]() -> std::shared_ptr<WrittenOut> {
    auto out = std::make_shared<WrittenOut>();
    try {
      out->content = snapshot();
    } catch (const std::exception &) {
      // The page reports it; nothing is saved.
      return nullptr;
    }
    out->canonical = detail_note_session::canonicalOf(out->content);
    if (saved) out->savedCanonical = detail_note_session::canonicalOf(*saved);
    // Only a change needs its search text and its stored text.
    out->unchanged = out->canonical == (against ? *against : *out->savedCanonical);
    if (out->unchanged) return out;
    out->searchText = plainText ? plainText(out->content) : QString();
    try {
      if (snapshot.storedText) out->storedText = snapshot.storedText();
    } catch (const std::exception &) {
      // The store writes it from the content instead.
    }
    return out;
  });
  std::shared_ptr<WrittenOut> written = co_await std::move(writing);
  releaseInBackground(std::exchange(snapshot, std::nullopt));
  if (!self || _disposed) {
    releaseInBackground(std::move(written));
    co_return;
  }
  releaseInBackground(std::exchange(_snapshotInFlight, std::nullopt));
  if (!written) co_return;
  if (written->savedCanonical && !_contentCanonical && _content == saved) _contentCanonical = written->savedCanonical;
  // Something taken meanwhile (read for another use, merged, dropped) is newer than this.
  if (generation != _pendingGeneration || written->unchanged) {
    releaseInBackground(std::move(written));
    co_return;
  }
  // The content it replaces is a whole note, as long to free as to write.
  releaseInBackground(std::exchange(_pendingContent, std::move(written->content)));
  _pendingCanonical = std::move(written->canonical);
  _pendingSearchText = std::move(written->searchText);
  _pendingStoredText = std::move(written->storedText);
  _storedTextGeneration = ++_pendingGeneration;
}

void NoteSession::onEditorChanged() {
  if (_disposed) return;
  // Only marked: reading the whole document at every keystroke is what this avoids.
  _changeUnread = true;
  _saveTimer->stop();
  setSaveStatus(SaveStatus::saving);
  _saveTimer->start(saveDelayMs);
}

void NoteSession::onEditorChanged(const Json &content) {
  if (_disposed) return;
  // The content given is newer than any change reported before it.
  _changeUnread = false;
  if (!takeContent(content)) return;
  _saveTimer->stop();
  setSaveStatus(SaveStatus::saving);
  _saveTimer->start(saveDelayMs);
}

void NoteSession::rememberSave(const QString &canonical) {
  _recentSaves.append(canonical);
  while (_recentSaves.size() > recentSavesLimit) _recentSaves.removeFirst();
}

bool NoteSession::isEcho(const QString &canonical) const {
  return canonical == contentCanonical() || _recentSaves.contains(canonical);
}

QStringList NoteSession::echoCandidates() const {
  QStringList saved = _recentSaves;
  if (_contentCanonical) saved.append(*_contentCanonical);
  return saved;
}

const QString &NoteSession::contentCanonical() const {
  settleContent();
  if (!_contentCanonical) _contentCanonical = detail_note_session::canonicalOf(*_content);
  return *_contentCanonical;
}

QCoro::Task<> NoteSession::flushSave() {
  QPointer<NoteSession> self = this;
  if (_disposed || _letGo) co_return;
  _saveTimer->stop();
  auto arrival = contentArrived();
  co_await std::move(arrival);
  if (!self || _disposed) co_return;
  // One save at a time: a save started by the timer finishes before anything newer is taken. A
  // merge on its worker decides what is saved next; a version from elsewhere that the store is
  // taking is the one this save goes over.
  while (_running || _merging || _storing) {
    if (_merging || _storing) {
      QFuture<void> waiting = _merging ? *_merging : *_storing;
      co_await waiting;
    } else {
      QFuture<bool> running = _running->done->future();
      co_await running;
    }
    if (!self || _disposed || _letGo) co_return;
  }
  auto done = std::make_shared<QPromise<bool>>();
  done->start();
  // Held from here, so that a second flush waits while this one writes the content out.
  _running = RunningSave{nullptr, QString(), done};
  auto taking = takeReportedChange();
  co_await std::move(taking);
  if (!self || _disposed) {
    done->addResult(false);
    done->finish();
    co_return;
  }
  if (!_pendingContent) {
    _running.reset();
    done->addResult(true);
    done->finish();
    // A reported change that changed nothing (or could not be read): nothing waits any more.
    if (_status == SaveStatus::saving && !hasPendingChange()) setSaveStatus(SaveStatus::idle);
    co_return;
  }

  // This save makes the store's copy one the server has not seen; before it does, a save that the
  // sync took there while the echo of that push was missed is still in it, and is what the editor's
  // content grew from. Only while the content saved last is not known as a server version.
  if (_contentCanonical && !(_base && _base->canonical == *_contentCanonical)) {
    auto learning = learnPushedSave(std::nullopt);
    co_await std::move(learning);
    // Let go or dropped meanwhile, nothing is left to save; a session that ended has handed what
    // was pending to the tear-down writer.
    if (!self || _disposed || _letGo || !_pendingContent) {
      if (self && !_disposed) _running.reset();
      done->addResult(self && !_disposed);
      done->finish();
      co_return;
    }
  }
  std::shared_ptr<const Json> previous = std::exchange(_content, std::make_shared<const Json>(std::move(*_pendingContent)));
  releaseInBackground(std::move(previous));
  const std::shared_ptr<const Json> taken = _content;
  const QString takenSearch = _pendingSearchText.value_or(QString());
  _pendingContent.reset();
  _pendingSearchText.reset();
  _contentCanonical = std::move(_pendingCanonical);
  rememberSave(*_contentCanonical);
  _running->content = taken;
  _running->searchText = takenSearch;
  // The content goes to the store shared, not copied, with its stored text when the worker wrote
  // it from the page's document; for a content taken here (given, merged, put back after a
  // failure) the store writes the text itself, on its own worker.
  NoteContentSave save{taken, std::nullopt, takenSearch};
  if (_storedTextGeneration == _pendingGeneration) save.text = std::move(_pendingStoredText);
  _pendingStoredText.reset();

  std::optional<UtcTime> updatedAt;
  std::exception_ptr failure;
  std::shared_ptr<NotesRepo> repo = _repo;
  const QString noteId = _meta.id;
  // A newer version from elsewhere that this save replaces is first kept as a version of the
  // note; only then does the save go over it. Without that copy the save goes out as before and
  // the sync settles the two (and says so).
  std::optional<ServerVersion> overwritten = std::exchange(_deferredRemote, std::nullopt);
  if (overwritten) {
    try {
      auto keep = repo->snapshotNoteVersion(*overwritten->content, noteId, overwritten->title);
      co_await std::move(keep);
    } catch (const std::exception &error) {
      qCDebug(lcNoteSession).noquote() << QStringLiteral("NoteSession: andere versie van ") + noteId +
                                              QStringLiteral(" niet bewaard: ") + QString::fromUtf8(error.what());
      overwritten.reset();
    }
    if (!self) {
      done->addResult(false);
      done->finish();
      co_return;
    }
  }
  std::optional<UtcTime> over = _savesOver;
  if (overwritten && (!over || *over < overwritten->time)) over = overwritten->time;
  try {
    auto write = repo->saveNoteContent(noteId, std::move(save), over);
    updatedAt = co_await std::move(write);
  } catch (const std::exception &error) {
    failure = std::current_exception();
    qCDebug(lcNoteSession).noquote() << QStringLiteral("NoteSession: save van ") + noteId +
                                            QStringLiteral(" mislukt: ") + QString::fromUtf8(error.what());
  }
  const bool failed = static_cast<bool>(failure);
  done->addResult(!failed);
  done->finish();
  if (!self) co_return;
  _running.reset();
  // A session that ended meanwhile has handed this save to the tear-down writer, which retries it.
  // One let go has its content kept elsewhere.
  if (_disposed || _letGo) co_return;

  if (failed) {
    // Unless a newer change is pending, the taken content is pending again (a change still in the
    // page is compared with it when it is taken).
    if (!_pendingContent) {
      _pendingContent = *taken;
      ++_pendingGeneration;
      _pendingCanonical = *_contentCanonical;
      _pendingSearchText = takenSearch;
    }
    // The copy is made; the retry still goes over that version.
    if (overwritten && (!_savesOver || *_savesOver < overwritten->time)) _savesOver = overwritten->time;
    _saveTimer->start(retryDelayMs);
    const StoreFailure reason = storeFailureOf(failure);
    if (_status == SaveStatus::error && reason != _saveFailure) {
      _saveFailure = reason;
      Q_EMIT changed();
    }
    _saveFailure = reason;
    setSaveStatus(SaveStatus::error);
    // No retry brings a refused note back: the shell keeps the text elsewhere and lets go.
    if (definitiveRefusal(failure) && _callbacks.onSaveRefused) _callbacks.onSaveRefused();
    co_return;
  }
  if (updatedAt && *updatedAt > _lastKnownUpdate) {
    _lastKnownUpdate = *updatedAt;
    _knownFromSave = true;
  }
  if (_savesOver && over && !(over < _savesOver)) _savesOver.reset();
  setSaveStatus(SaveStatus::saved);
  if (_deferredRemoteAt) {
    _deferredRemoteAt.reset();
    // Only when the other version was kept is "your version was saved, the other is in the
    // version history" what happened; otherwise the sync reports how the two were settled.
    if (overwritten) {
      _base = std::move(*overwritten);
      if (_callbacks.onConflict) _callbacks.onConflict();
    }
  }
}

void NoteSession::discardPending() {
  _changeUnread = false;
  _snapshotInFlight.reset();
  ++_pendingGeneration;
  _pendingContent.reset();
  _pendingSearchText.reset();
  _saveTimer->stop();
}

void NoteSession::subscribe() {
  if (_disposed) return;
  unsubscribe();
  _recentSaves.clear();
  _viewerCount = 1;
  _viewerNames.clear();
  std::optional<QString> name;
  try {
    if (_callbacks.displayName) name = _callbacks.displayName();
  } catch (...) {
    name.reset();
  }
  if (!_base && !_baseLearning)
    runDetached(learnBase(), lcNoteSession(), QStringLiteral("NoteSession: serverversie opvragen"));
  if (!_realtime) return;
  try {
    RealtimeChannel *channel = _realtime->channel(QStringLiteral("note:") + _meta.id);
    PostgresChangeFilter filter;
    filter.event = QStringLiteral("UPDATE");
    filter.table = QStringLiteral("notes");
    filter.filter = QStringLiteral("id=eq.") + _meta.id;
    channel->onPostgresChanges(filter);
    connect(channel, &RealtimeChannel::postgresChange, this, [this](const RealtimeChange &change) {
      runDetached(onRemoteUpdate(change.takeRecord()), lcNoteSession(),
                  QStringLiteral("NoteSession: wijziging van elders verwerken"));
    });
    QPointer<RealtimeChannel> watched = channel;
    connect(channel, &RealtimeChannel::presenceSync, this, [this, watched] {
      if (watched && watched == _channel) updatePresence(watched->presenceState());
    });
    const Json payload = Json{{"name", toStd(name.value_or(QString()))}};
    connect(channel, &RealtimeChannel::subscribed, this, [watched, payload] {
      try {
        if (watched) watched->track(payload);
      } catch (...) {
      }
    });
    _channel = channel;
    channel->subscribe();
  } catch (const std::exception &) {
    _channel = nullptr;
  }
}

void NoteSession::unsubscribe() {
  QPointer<RealtimeChannel> channel = _channel;
  _channel = nullptr;
  if (!channel || !_realtime) return;
  disconnect(channel, nullptr, this, nullptr);
  try {
    _realtime->removeChannel(channel);
  } catch (...) {
  }
}

void NoteSession::updatePresence(const QList<PresenceEntry> &state) {
  if (!_channel && _realtime) return;
  int count = 0;
  QStringList names;
  for (const PresenceEntry &entry : state) {
    for (const Json &presence : entry.presences) {
      ++count;
      const QString name = jsonString(presence, "name");
      if (!name.isEmpty()) names.append(name);
    }
  }
  _viewerCount = count > 0 ? count : 1;
  _viewerNames = names;
  Q_EMIT changed();
}

std::optional<UtcTime> NoteSession::parseServerTs(const Json &value) {
  if (value.is_null()) return std::nullopt;
  const QString text = value.is_string() ? fromStd(value.get<std::string>()) : fromStd(value.dump());
  if (text.isEmpty()) return std::nullopt;
  // A time without a zone carries UTC fields; UtcTime reads it so.
  return UtcTime::parseIso(text);
}

NoteSession::Turn::~Turn() {
  if (done) done->finish();
}

NoteSession::Turn NoteSession::takeTurn() {
  Turn turn;
  turn.done = std::make_shared<QPromise<void>>();
  turn.done->start();
  QFuture<void> before = std::exchange(_lastTurn, turn.done->future()).value_or(QFuture<void>());
  turn.before = before.isValid() ? before : QtFuture::makeReadyFuture();
  return turn;
}

QCoro::Task<> NoteSession::onRemoteUpdate(Json row) {
  if (_disposed || !row.is_object()) co_return;
  QPointer<NoteSession> arrivalSelf = this;
  // Taken before anything waits: a change that comes later is handled after this one.
  const Turn turn = takeTurn();
  QFuture<void> before = turn.before;
  co_await before;
  if (!arrivalSelf || _disposed) co_return;
  // A newer version replaces the map; the map must not arrive after it and replace it back.
  auto arrival = contentArrived();
  co_await std::move(arrival);
  if (!arrivalSelf || _disposed) co_return;
  // Merged over the base, as when the base was known at once.
  auto learned = baseLearned();
  co_await std::move(learned);
  if (!arrivalSelf || _disposed) co_return;
  if (jsonString(row, "id") != _meta.id) co_return;
  // Moved into the vault elsewhere, the note has left this list as a deleted one has: nothing of
  // it is kept as a version or saved over the sealed row in the clear.
  const bool sealed = row.value("is_vault", Json(false)) == Json(true);
  if (auto deleted = row.find("deleted_at"); sealed || (deleted != row.end() && !deleted->is_null())) {
    if (_callbacks.onDeleted) _callbacks.onDeleted();
    co_return;
  }
  if (auto title = row.find("title"); title != row.end() && title->is_string()) {
    const QString newTitle = fromStd(title->get<std::string>());
    if (newTitle != _meta.title) {
      _meta = detail_note_session::withTitle(_meta, newTitle);
      Q_EMIT changed();
    }
  }
  const std::optional<UtcTime> time = parseServerTs(row.value("updated_at", Json()));
  const bool newer = time && *time > _lastKnownUpdate;
  std::shared_ptr<const Json> remote;
  QString remoteCanonical;
  bool echo = false;
  std::optional<Json> forEditor;
  if (auto content = row.find("content"); content != row.end() && content->is_object()) {
    // Telling an echo of this device's own save writes out the whole note, and maybe the open
    // one, and the editor takes a copy of a newer version: a long note's would hold the window,
    // so a worker does all three (the copy only for a newer version).
    using detail_note_session::ReadRow;
    auto held = std::make_shared<const Json>(std::move(*content));
    settleContent();
    const std::shared_ptr<const Json> own = _contentCanonical ? nullptr : _content;
    // A save made meanwhile cannot be what the server sent before it: these are all it can echo.
    const QStringList saved = echoCandidates();
    std::shared_ptr<ReadRow> read;
    try {
      auto reading = runInBackground<std::shared_ptr<ReadRow>>(
          [held, own, saved, newer] { return detail_note_session::readRow(held, own, saved, newer); });
      read = co_await std::move(reading);
    } catch (const std::exception &) {
    }
    if (!arrivalSelf || _disposed) {
      releaseInBackground(std::move(read));
      co_return;
    }
    if (read) {
      remoteCanonical = std::move(read->remote);
      echo = read->echo;
      if (read->own && !_contentCanonical && _content == own) _contentCanonical = std::move(*read->own);
      if (read->forEditor) forEditor = std::move(*read->forEditor);
      releaseInBackground(std::move(read));
    } else {
      remoteCanonical = detail_note_session::canonicalOf(*held);
      echo = isEcho(remoteCanonical);
    }
    remote = std::move(held);
  }

  if (remote && echo) {
    releaseInBackground(std::move(forEditor));
    if (newer) {
      _lastKnownUpdate = *time;
      _knownFromSave = false;
    }
    // What this device saved is now the server's version (its time may equal that of the save).
    if (time && (!_base || *time > _base->time))
      releaseInBackground(std::exchange(_base, ServerVersion{std::move(remote), *time, _meta.title, remoteCanonical}));
    co_return;
  }
  if (newer && remote) {
    // Merged over an older version, a version from elsewhere that holds a save of this session
    // would bring that save's text in a second time.
    auto learning = learnPushedSave(*time);
    co_await std::move(learning);
    if (!arrivalSelf || _disposed) {
      releaseInBackground(std::move(forEditor));
      co_return;
    }
    auto merging = mergeOver(ServerVersion{remote, *time, _meta.title, remoteCanonical});
    const bool merged = co_await std::move(merging);
    if (!arrivalSelf || _disposed || merged) {
      releaseInBackground(std::move(forEditor));
      co_return;
    }
  }
  if (hasPendingChange() || _status == SaveStatus::saving) {
    if (newer) {
      _deferredRemoteAt = time;
      if (remote)
        releaseInBackground(std::exchange(_deferredRemote, ServerVersion{remote, *time, _meta.title, remoteCanonical}));
    }
    releaseInBackground(std::move(forEditor));
    co_return;
  }
  if (newer && remote) {
    _lastKnownUpdate = *time;
    _knownFromSave = false;
    releaseInBackground(std::exchange(_content, remote));
    _contentCanonical = remoteCanonical;
    ++_contentsFromElsewhere;
    releaseInBackground(std::exchange(_base, ServerVersion{std::move(remote), *time, _meta.title, remoteCanonical}));
    // The store takes this version too, as its sync would have: what is typed next grew from it,
    // and its save must go over it, not lose the race to it and end up as a version of the note.
    row.erase("content");
    auto storing = storeServerVersion(std::move(row), _content);
    // The copy made on the worker; one made here only when the worker could not.
    auto applying = applyOrRebuild(forEditor ? std::move(*forEditor) : Json(*_content));
    co_await std::move(applying);
    co_await std::move(storing);
  }
}

QCoro::Task<> NoteSession::learnPushedSave(std::optional<UtcTime> olderThan) {
  QPointer<NoteSession> self = this;
  auto reading = detail_note_session::syncedOrNone(_repo, _meta.id);
  std::optional<SyncedContent> pushed = co_await std::move(reading);
  if (!self || _disposed || !pushed || (olderThan && !(pushed->serverTime < *olderThan)) ||
      (_base && !(_base->time < pushed->serverTime))) {
    releaseInBackground(std::move(pushed));
    co_return;
  }
  const UtcTime pushedAt = pushed->serverTime;
  auto held = std::make_shared<const Json>(std::move(pushed->content));
  releaseInBackground(std::move(pushed));
  auto writing = runInBackground<QString>([held] { return detail_note_session::canonicalOf(*held); });
  QString canonical = co_await std::move(writing);
  if (self && !_disposed && echoCandidates().contains(canonical) && (!_base || _base->time < pushedAt))
    releaseInBackground(std::exchange(_base, ServerVersion{std::move(held), pushedAt, _meta.title, std::move(canonical)}));
  else
    releaseInBackground(std::move(held));
}

QCoro::Task<> NoteSession::storeServerVersion(Json row, std::shared_ptr<const Json> content) {
  QPointer<NoteSession> self = this;
  QPromise<void> storing;
  storing.start();
  _storing = storing.future();
  std::shared_ptr<NotesRepo> repo = _repo;
  const QString noteId = _meta.id;
  bool taken = false;
  try {
    auto taking = repo->takeServerVersion(std::move(row), std::move(content));
    taken = co_await std::move(taking);
  } catch (const std::exception &error) {
    qCWarning(lcNoteSession).noquote() << QStringLiteral("NoteSession: versie van elders van ") + noteId +
                                              QStringLiteral(" niet opgeslagen: ") + QString::fromUtf8(error.what());
  }
  if (self) _storing.reset();
  storing.finish();
  // The sync's pull will find this version held already and tell no one of it.
  if (self && taken) Q_EMIT storedFromElsewhere();
}

QCoro::Task<bool> NoteSession::mergeServerVersion(std::shared_ptr<const Json> content, UtcTime time) {
  if (_disposed || !content) co_return false;
  QPointer<NoteSession> self = this;
  // After the changes from elsewhere that came before it, as a row from the channel would be.
  const Turn turn = takeTurn();
  QFuture<void> before = turn.before;
  co_await before;
  if (!self || _disposed) co_return false;
  auto arrival = contentArrived();
  co_await std::move(arrival);
  if (!self || _disposed) co_return false;
  auto learned = baseLearned();
  co_await std::move(learned);
  if (!self || _disposed) co_return false;
  // Its row came on the channel first and was merged: the save waiting goes over it. A version
  // the editor's content already grew from (taken in, or merged and saved) is not merged again;
  // any other is newer than what this device's push was based on, whatever its time says next
  // to this device's clock.
  bool merged = _savesOver && !(*_savesOver < time);
  if (!merged) {
    using detail_note_session::OwnSaveCheck;
    settleContent();
    const std::shared_ptr<const Json> own = _content;
    const bool saveAgain = !hasPendingChange();
    auto reading = runInBackground<std::shared_ptr<OwnSaveCheck>>(
        [content, own, saves = _recentSaves, saveAgain, plainText = _callbacks.plainText] {
          return detail_note_session::checkOwnSave(*content, *own, saves, saveAgain, plainText);
        });
    std::shared_ptr<OwnSaveCheck> check = co_await std::move(reading);
    if (!self || _disposed) co_return false;
    if (check->ownSave) {
      // One of this device's own saves: its push went through, but its answer never came back.
      // What the editor holds grew from it, so there is nothing to merge, let alone set aside: it
      // is saved over that version (merged over an older one, that save's text would come twice).
      if (!_base || _base->time < time)
        releaseInBackground(std::exchange(_base, ServerVersion{std::move(content), time, _meta.title, check->canonical}));
      if (time > _lastKnownUpdate) {
        _lastKnownUpdate = time;
        _knownFromSave = false;
      }
      if (!_savesOver || *_savesOver < time) _savesOver = time;
      // The store holds the editor's content against the older time: it is written again.
      if (check->again && !hasPendingChange() && _content == own) {
        _pendingContent = std::move(*check->again);
        _pendingCanonical = check->againCanonical;
        _pendingSearchText = check->againSearchText;
        ++_pendingGeneration;
      }
      releaseInBackground(std::move(check));
      merged = true;
    } else if (!(_base && !(_base->time < time))) {
      QString canonical = check->canonical;
      releaseInBackground(std::move(check));
      auto merging = mergeOver(ServerVersion{std::move(content), time, _meta.title, std::move(canonical)});
      merged = co_await std::move(merging);
      if (!self || _disposed) co_return false;
    }
  }
  if (!merged) co_return false;
  // Saved now, over that version: the sync's next push sends the merge instead of meeting the
  // same race again, and the answer is true only once the store holds it.
  auto saving = flushSave();
  co_await std::move(saving);
  if (!self || _disposed) co_return false;
  co_return !(_savesOver && !(*_savesOver < time)) && _status != SaveStatus::error;
}

QCoro::Task<bool> NoteSession::mergeOver(ServerVersion remote) {
  using detail_note_session::canonicalOf;
  using detail_note_session::Merged;
  QPointer<NoteSession> self = this;
  if (!_base) co_return false;
  // Without a change waiting or being saved, whether the content has changes of its own beyond the
  // base is found on the merge's worker: a long note's canonical forms take frames to compare.
  // Without any, nothing is merged; a key typed meanwhile makes the merge run again with it.
  const bool ownChangesKnown = hasPendingChange() || _running;
  // The merge is saved after a save that is running, over the newer version; that save's content
  // is then the editor's.
  while (_running) {
    QFuture<bool> running = _running->done->future();
    co_await running;
    if (!self || _disposed) co_return true;
  }
  QPromise<void> merging;
  merging.start();
  _merging = merging.future();
  struct MergeEnds {
    QPromise<void> &merging;
    QPointer<NoteSession> self;
    ~MergeEnds() {
      if (self) self->_merging.reset();
      merging.finish();
    }
  } ends{merging, self};
  std::shared_ptr<Merged> outcome;
  bool fromPage = false;
  // What is typed while the merge runs is newer than what it merged: it runs again with that (at
  // last here, on this thread, so that it ends).
  for (int attempt = 0;; ++attempt) {
    std::optional<PageContentSnapshot> page;
    std::shared_ptr<const Json> local;
    if (attempt < 3 && _changeUnread) {
      try {
        page = _controller->snapshotContent();
      } catch (const std::exception &error) {
        qCWarning(lcNoteSession).noquote() << QStringLiteral("NoteSession: inhoud van ") + _meta.id +
                                                  QStringLiteral(" niet gelezen: ") + QString::fromUtf8(error.what());
      }
      _changeUnread = false;
    }
    if (page) {
      // Whoever needs the content before the merge is done writes the snapshot out then.
      _snapshotInFlight = page;
    } else {
      readReportedChange();
      local = _pendingContent ? std::make_shared<const Json>(*_pendingContent) : _content;
    }
    fromPage = page.has_value();
    const int generation = ++_pendingGeneration;
    // The saved content is compared with the base; the page's with what is pending or saved, which
    // stay as they are until the merge ends (a change taken meanwhile makes it run again).
    std::optional<QString> base;
    if (!ownChangesKnown && !page && !_pendingContent) base = _base->canonical;
    std::optional<QString> against;
    if (page) against = _pendingContent ? std::optional(_pendingCanonical) : _contentCanonical;
    const std::shared_ptr<const Json> saved = page && !against ? _content : nullptr;
    std::function<QString(const Json &)> plainText = _callbacks.plainText;
    auto merge = [page, local, base, against, saved, common = _base->content, theirs = remote.content, plainText] {
      auto out = std::make_shared<Merged>();
      if (page) out->local = (*page)();
      const Json &mine = page ? *out->local : *local;
      out->localCanonical = canonicalOf(mine);
      // Nothing of its own to merge: the other version is taken as it is.
      if (base && out->localCanonical == *base) return out;
      if (page) out->localIsNew = out->localCanonical != (against ? *against : canonicalOf(*saved));
      if (page && plainText) out->localSearchText = plainText(mine);
      out->merged = mergeThreeWay(*common, mine, *theirs);
      if (!out->merged) return out;
      out->mergedCanonical = canonicalOf(*out->merged);
      out->mergedSearchText = plainText ? plainText(*out->merged) : QString();
      if (out->mergedCanonical != out->localCanonical) {
        out->mergedShared = std::make_shared<const Json>(*out->merged);
        out->forEditor = *out->merged;
      }
      return out;
    };
    try {
      if (attempt < 3) {
        auto running = runInBackground<std::shared_ptr<Merged>>(merge);
        outcome = co_await std::move(running);
      } else {
        outcome = merge();
      }
    } catch (const std::exception &error) {
      qCWarning(lcNoteSession).noquote() << QStringLiteral("NoteSession: samenvoegen van ") + _meta.id +
                                                QStringLiteral(" mislukt: ") + QString::fromUtf8(error.what());
      outcome = nullptr;
    }
    if (!self || _disposed) {
      releaseInBackground(std::move(outcome));
      co_return true;
    }
    if (!_changeUnread && generation == _pendingGeneration) break;
    releaseInBackground(std::move(outcome));
  }
  releaseInBackground(std::exchange(_snapshotInFlight, std::nullopt));
  // Not written out: the page still holds it.
  if (fromPage && (!outcome || !outcome->local)) _changeUnread = true;
  // The editor's own content written out from the page is pending, merged or not.
  if (fromPage && outcome && outcome->local && outcome->localIsNew) {
    releaseInBackground(std::exchange(_pendingContent, std::move(outcome->local)));
    _pendingCanonical = outcome->localCanonical;
    _pendingSearchText = outcome->localSearchText;
    ++_pendingGeneration;
  }
  if (!outcome || !outcome->merged) {
    releaseInBackground(std::move(outcome));
    co_return false;
  }
  qCDebug(lcNoteSession).noquote() << QStringLiteral("NoteSession: wijziging van elders samengevoegd in ") + _meta.id;
  const UtcTime time = remote.time;
  releaseInBackground(std::exchange(_base, std::move(remote)));
  _lastKnownUpdate = time;
  _knownFromSave = false;
  _deferredRemoteAt.reset();
  releaseInBackground(std::exchange(_deferredRemote, std::nullopt));
  // The merge is saved even when it equals the local content: the save must go over the newer
  // version, or the sync would meet it as a conflict.
  _savesOver = time;
  _changeUnread = false;
  releaseInBackground(std::exchange(_pendingContent, std::move(outcome->merged)));
  _pendingCanonical = outcome->mergedCanonical;
  ++_pendingGeneration;
  _pendingSearchText = outcome->mergedSearchText;
  _saveTimer->stop();
  setSaveStatus(SaveStatus::saving);
  _saveTimer->start(saveDelayMs);
  if (outcome->mergedShared) {
    releaseInBackground(std::exchange(_content, std::move(outcome->mergedShared)));
    _contentCanonical = _pendingCanonical;
    ++_contentsFromElsewhere;
    Json forEditor = std::move(*outcome->forEditor);
    releaseInBackground(std::move(outcome));
    auto applying = applyOrRebuild(std::move(forEditor));
    co_await std::move(applying);
  } else {
    releaseInBackground(std::move(outcome));
  }
  co_return true;
}

QCoro::Task<> NoteSession::learnBase() {
  using detail_note_session::LearnedBase;
  QPointer<NoteSession> self = this;
  // Finished (or, when this task ends early, cancelled) once the base is known or known missing.
  QPromise<void> learning;
  learning.start();
  _baseLearning = learning.future();
  auto arrival = contentArrived();
  co_await std::move(arrival);
  if (!self) co_return;
  auto read = detail_note_session::syncedOrNone(_repo, _meta.id);
  std::optional<SyncedContent> synced = co_await std::move(read);
  if (!self || _disposed) {
    releaseInBackground(std::move(synced));
    if (self) _baseLearning.reset();
    co_return;
  }
  // Both canonical forms are written on a worker: the opened content is shared with it read-only
  // (it is only ever replaced whole), the synced copy is handed over and comes back only as the base.
  const std::shared_ptr<const Json> opened = _content;
  const std::optional<QString> known = _contentCanonical;
  const int elsewhereBefore = _contentsFromElsewhere;
  auto handed = std::make_shared<std::optional<SyncedContent>>(std::move(synced));
  std::optional<LearnedBase> learned;
  try {
    auto comparing = runInBackground<LearnedBase>([opened, known, handed] {
      LearnedBase out;
      out.openedCanonical = known ? *known : detail_note_session::canonicalOf(*opened);
      if (!*handed) return out;
      auto copy = std::make_shared<SyncedContent>(std::move(**handed));
      handed->reset();
      if (detail_note_session::canonicalOf(copy->content) == out.openedCanonical) out.synced = std::move(copy);
      return out;
    });
    learned = co_await std::move(comparing);
  } catch (const std::exception &) {
  }
  if (!self) co_return;
  if (learned) {
    if (_content == opened && !_contentCanonical) _contentCanonical = learned->openedCanonical;
    // Only the version the editor was opened on, and only while the editor's changes grew from it:
    // its own saves meanwhile did, a version from elsewhere that replaced the content did not
    // (what takes one in waits for this, unless it had begun before).
    if (!_base && learned->synced && _contentsFromElsewhere == elsewhereBefore)
      _base = ServerVersion{std::make_shared<const Json>(std::move(learned->synced->content)),
                            learned->synced->serverTime, _meta.title, learned->openedCanonical};
    releaseInBackground(std::move(learned));
  }
  _baseLearning.reset();
  learning.finish();
}

QCoro::Task<> NoteSession::baseLearned() {
  if (!_baseLearning) co_return;
  QFuture<void> learning = *_baseLearning;
  co_await learning;
}

QCoro::Task<> NoteSession::reconcileWithMeta(NoteMeta meta) {
  // After a save here the known time is this device's clock, and a server version that the sync
  // put in place of that save may carry an earlier time from the server's: then any other time
  // counts, not only a later one.
  const bool newer = meta.updatedAt > _lastKnownUpdate || (_knownFromSave && meta.updatedAt != _lastKnownUpdate);
  if (_disposed || meta.id != _meta.id || !newer) co_return;
  QPointer<NoteSession> arrivalSelf = this;
  const Turn turn = takeTurn();
  QFuture<void> before = turn.before;
  co_await before;
  if (!arrivalSelf || _disposed) co_return;
  auto arrival = contentArrived();
  co_await std::move(arrival);
  if (!arrivalSelf || _disposed) co_return;
  auto learned = baseLearned();
  co_await std::move(learned);
  if (!arrivalSelf || _disposed) co_return;
  if (meta.title != _meta.title) {
    _meta = detail_note_session::withTitle(_meta, meta.title);
    Q_EMIT changed();
  }
  QPointer<NoteSession> self = this;
  std::shared_ptr<const Json> fetched;
  // The time of the server's version that the store holds, when it holds nothing unsent: the
  // editor's content grows from that version, and a version from elsewhere is merged over it.
  std::optional<UtcTime> serverTime;
  auto readSynced = detail_note_session::syncedOrNone(_repo, _meta.id);
  if (std::optional<SyncedContent> synced = co_await std::move(readSynced)) {
    serverTime = synced->serverTime;
    fetched = std::make_shared<const Json>(std::move(synced->content));
  }
  if (!fetched && self && !_disposed) {
    try {
      auto fetch = _repo->fetchNoteContent(_meta.id);
      fetched = std::make_shared<const Json>(co_await std::move(fetch));
    } catch (const std::exception &) {
      co_return;
    }
  }
  if (!self || _disposed || !fetched) {
    releaseInBackground(std::move(fetched));
    co_return;
  }
  // As for a row from elsewhere: its canonical form and the editor's copy are written on a worker,
  // and whatever of a long note is let go here is freed there.
  settleContent();
  const std::shared_ptr<const Json> own = _contentCanonical ? nullptr : _content;
  const QStringList saved = echoCandidates();
  std::shared_ptr<detail_note_session::ReadRow> read;
  try {
    auto reading = runInBackground<std::shared_ptr<detail_note_session::ReadRow>>(
        [fetched, own, saved] { return detail_note_session::readRow(fetched, own, saved, true); });
    read = co_await std::move(reading);
  } catch (const std::exception &) {
  }
  if (!self || _disposed) {
    releaseInBackground(std::make_pair(std::move(fetched), std::move(read)));
    co_return;
  }
  if (read && read->own && !_contentCanonical && _content == own) _contentCanonical = *read->own;
  const QString canonical = read ? read->remote : detail_note_session::canonicalOf(*fetched);
  if (read ? read->echo : isEcho(canonical)) {
    if (meta.updatedAt > _lastKnownUpdate) _lastKnownUpdate = meta.updatedAt;
    // What the editor holds, or saved on its way to it, is the server's version of that time.
    if (serverTime && (!_base || _base->time < *serverTime))
      releaseInBackground(std::exchange(_base, ServerVersion{std::move(fetched), *serverTime, _meta.title, canonical}));
    releaseInBackground(std::make_pair(std::move(fetched), std::move(read)));
    co_return;
  }
  if (hasPendingChange() || _status == SaveStatus::saving) {
    // What the store holds may not be a server version: the sync settles it, not this session.
    _deferredRemoteAt = meta.updatedAt;
    releaseInBackground(std::make_pair(std::move(fetched), std::move(read)));
    co_return;
  }
  _lastKnownUpdate = meta.updatedAt;
  _knownFromSave = false;
  releaseInBackground(std::exchange(_content, std::move(fetched)));
  _contentCanonical = canonical;
  ++_contentsFromElsewhere;
  // The editor's content now grows from this version: merged over an older one, a version from
  // elsewhere would bring back what this one already holds. A store copy with something unsent in
  // it is no server version to merge over.
  if (serverTime)
    releaseInBackground(std::exchange(_base, ServerVersion{_content, *serverTime, _meta.title, canonical}));
  else
    releaseInBackground(std::exchange(_base, std::nullopt));
  // The copy made on the worker; one made here only when the worker could not.
  Json forEditor = read && read->forEditor ? std::move(*read->forEditor) : Json(*_content);
  releaseInBackground(std::move(read));
  auto applying = applyOrRebuild(std::move(forEditor));
  co_await std::move(applying);
}

QCoro::Task<> NoteSession::applyOrRebuild(Json content) {
  QPointer<NoteSession> self = this;
  if (_controller->hasApplyRemote()) {
    auto applying = _controller->applyRemote(std::move(content));
    co_await std::move(applying);
    co_return;
  }
  // A page that is being rebuilt attaches again within a frame.
  auto pause = _clock.sleep(attachWaitMs);
  co_await std::move(pause);
  if (!self || _disposed) co_return;
  if (_controller->hasApplyRemote()) {
    auto applying = _controller->applyRemote(std::move(content));
    co_await std::move(applying);
  } else if (_callbacks.onExternalRebuild) {
    _callbacks.onExternalRebuild();
  }
}

bool NoteSession::letGo(const Json &kept) {
  if (_disposed) return false;
  std::shared_ptr<const Json> newest = newestContent();
  if (!newest || *newest != kept) return false;
  discardPending();
  _letGo = true;
  return true;
}

void NoteSession::dispose() {
  if (_disposed) return;
  // The page may still be there: its newest change goes with the rest.
  readReportedChange();
  _disposed = true;
  _saveTimer->stop();
  _statusTimer->stop();
  std::optional<DetachedContent> pending;
  // A change typed after the session was let go is newer than the content kept elsewhere: it goes
  // the way of any last edit.
  if (_pendingContent)
    pending = DetachedContent{std::move(*_pendingContent), _pendingSearchText.value_or(QString()), _meta.title};
  _pendingContent.reset();
  _pendingSearchText.reset();
  std::optional<QFuture<bool>> running;
  std::optional<DetachedContent> runningContent;
  // A save still writing out its snapshot has nothing in flight yet: that snapshot was read into
  // the pending content above. What a session let go was saving is kept elsewhere.
  if (_running && _running->content && !_letGo) {
    running = _running->done->future();
    runningContent = DetachedContent{*_running->content, _running->searchText, _meta.title};
  }
  if (pending || running) {
    if (_tearDown) {
      _tearDown->writeDetached(_repo, _meta.id, std::move(pending), std::move(running), std::move(runningContent));
    } else if (pending) {
      // Without a tear-down writer (tests, previews) the pending content is still written once.
      runDetached(_repo->updateNote(_meta.id, pending->content, std::nullopt, pending->searchText), lcNoteSession(),
                  QStringLiteral("NoteSession: laatste save"));
    }
  }
  unsubscribe();
  _controller->dispose();
}
