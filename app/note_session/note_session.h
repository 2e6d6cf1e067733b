#pragma once
// The life of one open note between its editor and the store. The editor page reports every
// change (cheaply: the content is read from the page through the controller only when it is
// needed); the session saves the newest content 1500 ms after the last change through the
// local-first repository, shows its save state, joins the note's realtime channel ("note:<id>")
// for changes made on other devices and for who else is viewing, and merges a newer remote version
// into the open editor, never while a local change waits for its save or is being saved. Contents
// are compared in their canonical form, so the echo of its own save is never applied back.
//
// Saves run one at a time: `flushSave` waits for a save that is running and then saves anything
// newer. A save takes a snapshot of the page's document on the interface thread (cheap: the blocks'
// maps are shared) and writes it out on a worker: the content map with its canonical form and
// search text, and the stored text straight from the document, which the store writes as it is; what
// is typed meanwhile is newer than that snapshot and is saved after it, never under it. `dispose` hands the running save and the pending change to the tear-down writer, so the
// last edits are written (or kept for recovery) after the session is gone. A reported change is
// read from the page at the latest when the page lets go of its reader or the session ends.
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <qcoro/qcorotask.h>

#include "app/data/arriving_content.h"
#include "app/data/note_meta.h"
#include "app/data/store_failure.h"
#include "app/note_session/page_content_snapshot.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

class Clock;
class Document;
class ClockTimer;
class EditorController;
class NoteTearDown;
class NotesRepo;
class RealtimeChannel;
class RealtimeClient;
struct PresenceEntry;
template <typename T>
class QPromise;

enum class SaveStatus { idle, saving, saved, error };

// "SaveStatus." followed by the value's name.
QString saveStatusText(SaveStatus status);

// Lets the rest of a long note still being read go: once read, it is freed on a worker.
void releaseRestOfNote(std::optional<QFuture<std::shared_ptr<Document>>> rest);

// What the shell gives each session.
struct NoteSessionCallbacks {
  // The name to announce on the note's channel; none without a profile.
  std::function<std::optional<QString>()> displayName;
  // A save succeeded over a remote version that arrived while it waited.
  std::function<void()> onConflict;
  // The note was deleted elsewhere.
  std::function<void()> onDeleted;
  // Newer remote content must replace the editor's and no editor page is attached to take it.
  std::function<void()> onExternalRebuild;
  // The search text of a content map.
  std::function<QString(const Json &content)> plainText;
  // The content map that was still on its way could not be read: the note cannot stay open.
  std::function<void(std::exception_ptr error)> onOpenFailed;
  // A save was refused for good (the note is no longer there for this account: a note shared with
  // it was unshared or deleted). The newest content still waits in the session, which keeps
  // retrying until it is let go (`letGo`) once that content is kept elsewhere.
  std::function<void()> onSaveRefused;
};

class NoteSession : public QObject {
  Q_OBJECT
 public:
  static constexpr int saveDelayMs = 1500;
  static constexpr int retryDelayMs = 5000;
  static constexpr int savedShownMs = 5000;
  static constexpr int attachWaitMs = 16;
  static constexpr int recentSavesLimit = 12;

  // `realtime` may be null (no live updates); `tearDown` may be null (pending content is then
  // written without the recovery file).
  NoteSession(Json content, NoteMeta meta, std::shared_ptr<NotesRepo> repo, Clock &clock,
              NoteSessionCallbacks callbacks, RealtimeClient *realtime = nullptr, NoteTearDown *tearDown = nullptr,
              QObject *parent = nullptr);
  // A session whose content map is still being read (the page is shown from the note's document
  // meanwhile). Whatever needs the map waits for it: a save, a version from elsewhere, a reload,
  // the content's readers; a change typed meanwhile is compared with the map once it is there.
  NoteSession(QFuture<ArrivingContent> arriving, NoteMeta meta, std::shared_ptr<NotesRepo> repo, Clock &clock,
              NoteSessionCallbacks callbacks, RealtimeClient *realtime = nullptr, NoteTearDown *tearDown = nullptr,
              QObject *parent = nullptr);
  ~NoteSession() override;

  const NoteMeta &meta() const { return _meta; }
  // The record the shell shows for the note (a title as typed, a lock just removed); saves and
  // the channel keep working on the same note id.
  void setMeta(NoteMeta meta) { _meta = std::move(meta); }
  EditorController &controller() const { return *_controller; }
  const Json &content() const;
  // Whether the content map is still on its way.
  bool isContentArriving() const { return _arriving.has_value(); }
  // Whether the note is known to be a block note without its content map: the map is still on its
  // way and a document was offered with the session, which the store builds only from a block
  // note's text (until the map arrives, no other version can reach the session).
  bool isBlockNoteBeforeContent() const { return _arriving.has_value() && _documentOffered; }
  // The newest content: the pending change when there is one (a change the page reported is read
  // first), else the content; shared with the session while it is the latter.
  std::shared_ptr<const Json> newestContent() const;
  // The editor's document of the content the session was opened with, built off the window's
  // thread (see NotesRepo::fetchNoteForOpening): the first page takes it instead of reading the
  // content again.
  // With `rest`, the document is only the first screen of a long note and its other blocks
  // arrive there.
  void offerOpenedDocument(std::shared_ptr<Document> document,
                           std::optional<QFuture<std::shared_ptr<Document>>> rest = std::nullopt);
  // The offered document, once, while the newest content is still the one it was built from;
  // none otherwise (a remote version or an edit came first: the newest content wins).
  std::shared_ptr<Document> takeOpenedDocument();
  // Where the rest of the note arrives when the document taken was only its first screen; once.
  std::optional<QFuture<std::shared_ptr<Document>>> takeRestOfNote() { return std::exchange(_openedRest, std::nullopt); }
  // The content as last read or saved (the map arrived first); none when it could not be read.
  std::shared_ptr<const Json> savedContent() const;
  // The content not saved yet; a change the page reported is read from it first.
  const std::optional<Json> &pendingContent() const;
  // Whether a change waits for its save (without reading it from the page).
  bool hasPendingChange() const { return _changeUnread || _pendingContent.has_value(); }
  // Whether the newest content is still the page's (a change not read yet, or a snapshot still
  // being written out): it is in the page's own kind, Markdown or blocks.
  bool hasUnreadChange() const { return _changeUnread || _snapshotInFlight.has_value(); }
  SaveStatus status() const { return _status; }
  // Why the last save failed; what the status `error` shows.
  StoreFailure saveFailure() const { return _saveFailure; }
  UtcTime lastKnownUpdate() const { return _lastKnownUpdate; }
  const std::optional<UtcTime> &deferredRemoteAt() const { return _deferredRemoteAt; }
  const QStringList &recentSaves() const { return _recentSaves; }
  int viewerCount() const { return _viewerCount; }
  const QStringList &viewerNames() const { return _viewerNames; }
  bool isSubscribed() const { return !_channel.isNull(); }
  bool isSaveRunning() const { return static_cast<bool>(_running); }
  // Whether the server version the opened content is, is still being asked for.
  bool isLearningBase() const { return _baseLearning.has_value(); }

  // The editor page's change report: its content changed and is read through the controller
  // when it is saved.
  void onEditorChanged();
  // A change report that carries the content itself.
  void onEditorChanged(const Json &content);
  // Saves the pending content now, after a save that is running; completes when done.
  QCoro::Task<> flushSave();
  // Drops the pending content and cancels the save timer; the state stays.
  void discardPending();
  void subscribe();
  void unsubscribe();
  // After a sync run: brings the note's fresh record and, when newer, its content.
  QCoro::Task<> reconcileWithMeta(NoteMeta meta);
  void dispose();
  bool isDisposed() const { return _disposed; }
  // Stops saving when `kept` (written elsewhere) is still the newest content: nothing pending or
  // being saved is written to the note any more, not even when the session ends. False, and
  // nothing changes, when newer content came meanwhile.
  bool letGo(const Json &kept);

  // A row change of the note from its channel (the new row).
  QCoro::Task<> onRemoteUpdate(Json row);
  // The server's version of the note (its content and update time) that this device's push lost
  // to: merged with the editor's own changes (or merged already, its row having come on the
  // channel first) and the merge saved over that version. Whether that happened; false leaves the
  // version to the sync's own settling (the editor takes it once its row arrives).
  QCoro::Task<bool> mergeServerVersion(std::shared_ptr<const Json> content, UtcTime time);
  // A presence sync of the channel: the presences of every entry.
  void updatePresence(const QList<PresenceEntry> &state);
  // An update time from the server: a time with a zone as it is, one without a zone read as UTC.
  static std::optional<UtcTime> parseServerTs(const Json &value);

 Q_SIGNALS:
  // The save state, the title or the viewers changed.
  void changed();
  // The store took a version of the note from elsewhere that the editor took (what lists the note
  // shows of it changed).
  void storedFromElsewhere();

 private:
  struct RunningSave {
    // None while the content is still being written out on the worker.
    std::shared_ptr<const Json> content;
    QString searchText;
    std::shared_ptr<QPromise<bool>> done;
  };
  void setSaveStatus(SaveStatus status);
  // Takes the arriving content map as the content, waiting for it when it is not there yet.
  void settleContent() const;
  // Waits for the arriving content map without holding the window's thread, then takes it.
  QCoro::Task<> contentArrived();
  // Takes the content map when it arrives and reports a failure to read it.
  QCoro::Task<> awaitArrivingContent();
  // A version of the note as the server holds it, shared read-only (a long note's map takes frames
  // to copy), with its canonical form.
  struct ServerVersion {
    std::shared_ptr<const Json> content;
    UtcTime time;
    QString title;
    QString canonical;
  };
  QCoro::Task<> applyOrRebuild(Json content);
  // Hands a version from elsewhere that the editor took to the store (the row as sent, its content
  // apart); a save waits for it.
  QCoro::Task<> storeServerVersion(Json row, std::shared_ptr<const Json> content);
  // Merges a newer server version with this editor's own changes when the version they grew from
  // is known and the two changed different blocks: the editor takes the merge and the next save
  // goes over that server version. Whether it did (not when the editor has no changes of its own
  // beyond the version known). The merge and that comparison run on a worker, after a save that
  // is running; what is typed meanwhile is merged too (it runs again), never overwritten.
  QCoro::Task<bool> mergeOver(ServerVersion remote);
  // Takes the store's copy as the base when it is one of this session's saves that the sync took
  // to the server while the echo of that push was missed (the base is older); `olderThan`: only a
  // version older than that.
  QCoro::Task<> learnPushedSave(std::optional<UtcTime> olderThan);
  // The changes from elsewhere are handled one at a time, in the order they came: a turn lets the
  // next one in when it ends (when destroyed); `before` finishes when the ones before it ended.
  struct Turn {
    std::shared_ptr<QPromise<void>> done;
    QFuture<void> before;
    Turn() = default;
    Turn(Turn &&) = default;
    ~Turn();
  };
  Turn takeTurn();
  // Asks the store for the server version the opened content is (when it has no unsent change).
  // The canonical forms are compared on a worker: a long note's take frames to write.
  QCoro::Task<> learnBase();
  // Waits for a learning of the base that is running: what needs the base, or takes in a version
  // from elsewhere, comes after it.
  QCoro::Task<> baseLearned();
  void rememberSave(const QString &canonical);
  // Reads a reported change from the page into the pending content, or the snapshot that a save
  // is writing out on its worker (const: `pendingContent` reads it too).
  void readReportedChange() const;
  // Takes a snapshot of a reported change and writes it out on a worker into the pending
  // content, unless something newer was taken meanwhile.
  QCoro::Task<> takeReportedChange();
  // Takes `content` as the pending content unless it equals what is pending or saved; whether
  // it did.
  bool takeContent(const Json &content) const;
  bool isEcho(const QString &canonical) const;
  // What isEcho compares with, to be compared on a worker: the recent saves and the content's
  // canonical form when it is known.
  QStringList echoCandidates() const;
  // The canonical form of `_content`, written when first asked for after `_content` changed.
  const QString &contentCanonical() const;

  // Shared with a running save and written only whole, so a save needs no copy of it here. While
  // the map is arriving, an empty stand-in that nothing reads (settleContent comes first).
  mutable std::shared_ptr<const Json> _content;
  mutable std::optional<QFuture<ArrivingContent>> _arriving;
  mutable std::exception_ptr _arrivalFailure;
  // The offered document and the content it was built from.
  std::shared_ptr<Document> _openedDocument;
  std::optional<QFuture<std::shared_ptr<Document>>> _openedRest;
  mutable std::weak_ptr<const Json> _openedFrom;
  bool _documentOffered = false;
  NoteMeta _meta;
  std::shared_ptr<NotesRepo> _repo;
  Clock &_clock;
  NoteSessionCallbacks _callbacks;
  RealtimeClient *_realtime;
  QPointer<NoteTearDown> _tearDown;
  std::unique_ptr<EditorController> _controller;
  // The pending change: read lazily, also from const accessors.
  mutable std::optional<Json> _pendingContent;
  mutable std::optional<QString> _pendingSearchText;
  // The canonical form of `_pendingContent` while it is set.
  mutable QString _pendingCanonical;
  mutable std::optional<QString> _contentCanonical;
  // A change the page reported that is not read yet.
  mutable bool _changeUnread = false;
  // The snapshot a save is writing out on its worker; anyone who needs the content before that
  // is done writes it out here and now instead.
  mutable std::optional<PageContentSnapshot> _snapshotInFlight;
  // Raised whenever the pending content is replaced or dropped from outside a save: a snapshot
  // written out meanwhile is older than that and is dropped.
  mutable int _pendingGeneration = 0;
  // The stored text of the pending content, written with it on the worker; good only while the
  // pending content is still the one of `_storedTextGeneration`.
  std::optional<std::string> _pendingStoredText;
  int _storedTextGeneration = -1;
  SaveStatus _status = SaveStatus::idle;
  StoreFailure _saveFailure = StoreFailure::other;
  std::unique_ptr<ClockTimer> _saveTimer;
  std::unique_ptr<ClockTimer> _statusTimer;
  UtcTime _lastKnownUpdate;
  std::optional<UtcTime> _deferredRemoteAt;
  QStringList _recentSaves;
  int _viewerCount = 1;
  QStringList _viewerNames;
  QPointer<RealtimeChannel> _channel;
  std::optional<RunningSave> _running;
  // The newest server version the editor's content grew from; none while unknown.
  std::optional<ServerVersion> _base;
  // The server version the next save already holds (merged with it, or chosen over it).
  std::optional<UtcTime> _savesOver;
  // The newer server version met while a change waited, when its content came with it.
  std::optional<ServerVersion> _deferredRemote;
  // Finishes when the running learning of the base is over; none when none runs.
  std::optional<QFuture<void>> _baseLearning;
  // Finishes when the last change from elsewhere taken in is handled.
  std::optional<QFuture<void>> _lastTurn;
  // Finishes when the merge running on a worker is over: a save waits for it.
  std::optional<QFuture<void>> _merging;
  // Finishes when the store has taken the version from elsewhere that the editor took: a save waits
  // for it.
  std::optional<QFuture<void>> _storing;
  // Raised whenever a version from elsewhere (applied, merged, reconciled) replaces the content.
  int _contentsFromElsewhere = 0;
  // Whether `_lastKnownUpdate` is the time of a save here (this device's clock).
  bool _knownFromSave = false;
  bool _disposed = false;
  // The newest content is kept elsewhere: nothing more is saved to the note.
  bool _letGo = false;
};
