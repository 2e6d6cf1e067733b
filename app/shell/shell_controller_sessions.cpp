// The home window's open notes: one note session per open tab, made, kept in tab order, reloaded
// and ended here; the pending title and the save of the active note are flushed through them.
#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/convert/md_note_content.h"
#include "app/data/humanize_error.h"
#include "app/data/local/note_content.h"
#include "app/data/notes_repo.h"
#include "app/data/verbinding.h"
#include "app/l10n/app_localizations.h"
#include "app/note_session/editor_controller.h"
#include "app/note_session/note_tear_down.h"
#include "app/note_session/tabs_controller.h"
#include "app/page/note_document.h"
#include "app/shell/save_failure_text.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "engine/core/location/selection.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

// --- Sessions ----------------------------------------------------------------------------------

NoteSession *ShellController::session() const {
  const std::optional<QString> id = _tabs->activeNoteId();
  return id ? sessionFor(*id) : nullptr;
}

std::optional<NoteMeta> ShellController::selectedNote() const {
  if (NoteSession *s = session()) return s->meta();
  return std::nullopt;
}

const Json *ShellController::currentContent() const {
  NoteSession *s = session();
  if (!s) return nullptr;
  return s->pendingContent() ? &*s->pendingContent() : &s->content();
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

std::unique_ptr<NoteSession> ShellController::makeSession(const NoteMeta &note, Json content) {
  return makeSessionWith(note, [&](NoteSessionCallbacks callbacks) {
    return std::make_unique<NoteSession>(std::move(content), note, _deps.repo->notes(), _deps.clock,
                                         std::move(callbacks), _deps.realtime, _deps.tearDown);
  });
}

std::unique_ptr<NoteSession> ShellController::makeSessionWith(
    const NoteMeta &note, const std::function<std::unique_ptr<NoteSession>(NoteSessionCallbacks)> &make) {
  QPointer<ShellController> self(this);
  const QString noteId = note.id;
  NoteSessionCallbacks callbacks;
  // A Markdown note is searched by its text, not by its Markdown syntax.
  callbacks.plainText = [](const Json &map) { return searchTextOf(map); };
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
  // The note was shown from its document before its content map was read, and the map cannot
  // be read: it closes as an open that failed.
  callbacks.onOpenFailed = [self, noteId](std::exception_ptr error) {
    if (!self || self->_disposed) return;
    self->closeTabIfOpen(noteId);
    self->showOpenFailure(error);
  };
  callbacks.onSaveRefused = [self, noteId] {
    if (self && !self->_disposed)
      runDetached(self->keepRefusedEdits(noteId), lcHomeShell(), QStringLiteral("keeping refused edits"));
  };
  return make(std::move(callbacks));
}

std::unique_ptr<NoteSession> ShellController::makeSession(const NoteMeta &note, OpenedNoteContent opened) {
  if (!opened.arriving) return makeSession(note, std::move(opened.content));
  std::unique_ptr<NoteSession> s = makeSessionWith(note, [&](NoteSessionCallbacks callbacks) {
    return std::make_unique<NoteSession>(std::move(*opened.arriving), note, _deps.repo->notes(), _deps.clock,
                                         std::move(callbacks), _deps.realtime, _deps.tearDown);
  });
  if (opened.document) s->offerOpenedDocument(std::move(opened.document), std::move(opened.restOfNote));
  return s;
}

QCoro::Task<OpenedNoteContent> ShellController::fetchNoteForOpening(QString noteId) {
  return _deps.repo->notes()->fetchNoteForOpening(std::move(noteId), documentFromStoredText,
                                                  [](std::string_view text) { return firstScreenFromStoredText(text); });
}

void ShellController::addSession(std::unique_ptr<NoteSession> session) {
  const QString id = session->meta().id;
  connect(session.get(), &NoteSession::changed, this, [this] { onSessionChanged(); });
  connect(session.get(), &NoteSession::storedFromElsewhere, this, [this, id] { followStoredNote(id); });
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
  _savedShown.remove(noteId);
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
    auto saving = session->flushSave();
    co_await std::move(saving);
  } catch (...) {
    // The dispose below hands anything unsaved to the tear-down writer.
  }
  session->dispose();
  // What a long note's session lets go takes a while to free: not in the turn that shows the note
  // switched to.
  session.release()->deleteLater();
}

void ShellController::onSessionChanged() {
  if (_disposed) return;
  bool listChanged = false;
  QStringList stored;
  for (const auto &[id, s] : _sessions) {
    for (NoteMeta &n : _state.notes)
      if (n.id == id && n.title != s->meta().title) {
        n.title = s->meta().title;
        listChanged = true;
      }
    if (s->status() != SaveStatus::saved) {
      _savedShown.remove(id);
    } else if (!_savedShown.contains(id)) {
      _savedShown.insert(id);
      stored << id;
    }
  }
  if (listChanged) Q_EMIT notesChanged();
  Q_EMIT changed();
  for (const QString &id : std::as_const(stored)) followStoredNote(id);
}

void ShellController::followStoredNote(const QString &noteId) {
  if (_disposed) return;
  const bool listed =
      std::any_of(_state.notes.cbegin(), _state.notes.cend(), [&noteId](const NoteMeta &n) { return n.id == noteId; });
  if (listed && _state.middleMode == MiddleMode::folder)
    runDetached(loadNotes(_state.selectedFolderId), lcHomeShell(), QStringLiteral("note list after a save"));
  runDetached(columns().sidebar().refreshNoteRows(noteId), lcHomeShell(), QStringLiteral("sidebar after a save"));
}

void ShellController::keepPendingTitleShown() {
  if (_disposed || !_pendingTitleNote) return;
  const NoteSession *s = sessionFor(_pendingTitleNote->id);
  if (!s) return;
  bool listChanged = false;
  for (NoteMeta &n : _state.notes)
    if (n.id == s->meta().id && n.title != s->meta().title) {
      n.title = s->meta().title;
      listChanged = true;
    }
  if (listChanged) Q_EMIT notesChanged();
}

void ShellController::onSessionExternalRebuild() {
  if (_disposed) return;
  ++_state.editorGeneration;
  Q_EMIT editorsRebuilt();
  Q_EMIT changed();
  snack(texts().updatedElsewhere());
}

void ShellController::onSessionDeletedElsewhere(const QString &noteId) {
  // A session whose tab closed (its note deleted here, with its folder) is saving its last words
  // on its way out: the deletion it hears is that one, not one made elsewhere.
  if (_disposed || !sessionFor(noteId)) return;
  closeTabIfOpen(noteId);
  for (qsizetype i = _state.notes.size() - 1; i >= 0; --i)
    if (_state.notes[i].id == noteId) _state.notes.removeAt(i);
  Q_EMIT notesChanged();
  runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar"));
  runDetached(loadNotes(_state.selectedFolderId), lcHomeShell(), QStringLiteral("note list"));
  snack(texts().deletedElsewhere());
}

QCoro::Task<> ShellController::keepRefusedEdits(QString noteId) {
  QPointer<NoteSession> session = sessionFor(noteId);
  // One copy per note: a retry refused while it is written leaves it to the copy.
  if (_disposed || !session || _keepingRefused.contains(noteId)) co_return;
  QPointer<ShellController> self(this);
  std::shared_ptr<ShellRepo> repo = _deps.repo;
  const QString title = session->meta().title;
  const QString copy = copyTitle(title);
  _keepingRefused.insert(noteId);
  std::optional<NoteMeta> kept;
  bool letGo = false;
  std::shared_ptr<const Json> written;
  try {
    written = session->newestContent();
    auto creating = repo->createNoteWithContent(std::nullopt, copy, *written, searchTextOf(*written));
    kept = co_await std::move(creating);
    // What is typed while the copy is written goes into it too, before the note is let go.
    while (session && !session->isDisposed() && !(letGo = session->letGo(*written))) {
      written = session->newestContent();
      auto update = repo->notes()->updateNote(kept->id, *written, std::nullopt, searchTextOf(*written));
      co_await std::move(update);
    }
  } catch (const std::exception &error) {
    // The session keeps its text and retries; its next refusal tries the copy again.
    qCWarning(lcHomeShell).noquote() << QStringLiteral("kopie van geweigerde note ") + noteId +
                                            QStringLiteral(" niet geschreven: ") + QString::fromUtf8(error.what());
  }
  if (!mounted(self)) co_return;
  _keepingRefused.remove(noteId);
  // A tab closed meanwhile handed its text to the tear-down writer, whose recovery keeps it too.
  if (!kept) co_return;
  if (letGo) showCopyInTabOf(noteId, *kept, *written);
  tellKeptAsCopy(title, copy);
}

namespace detail_shell_sessions {

// Whether both ends of `selection` are places in the text of the state's blocks.
bool holdsSelection(const EditorState &state, const Selection &selection) {
  for (const Position &end : {selection.start(), selection.end()}) {
    const NodePtr node = state.getNodeAtPath(end.path());
    const std::optional<Delta> delta = node ? node->delta() : std::nullopt;
    if (!delta || end.offset() < 0 || end.offset() > delta->length()) return false;
  }
  return true;
}

}  // namespace detail_shell_sessions

void ShellController::showCopyInTabOf(const QString &noteId, const NoteMeta &copy, const Json &content) {
  NoteSession *shared = sessionFor(noteId);
  if (!shared || _tabs->indexOfNote(noteId) < 0) return;
  const bool wasActive = _tabs->activeNoteId() == noteId;
  std::optional<Selection> caret;
  if (const EditorState *state = shared->controller().editorState()) caret = state->selection();
  // In this same turn: a key pressed now reaches the copy's editor, at the caret it went on from.
  std::unique_ptr<NoteSession> made = makeSession(copy, content);
  NoteSession *s = made.get();
  addSession(std::move(made));
  _tabs->replaceNote(noteId, copy.id);
  reconcileSessions();
  afterTabsChanged();
  if (wasActive) {
    if (EditorState *state = s->controller().editorState(); state && caret && detail_shell_sessions::holdsSelection(*state, *caret))
      state->updateSelectionWithReason(*caret, SelectionUpdateReason::uiEvent);
    transferEditorFocus(std::nullopt, copy.id);
    setLastNote(copy.id);
    syncMiddleToActiveNote();
  }
  persistTabs();
  s->subscribe();
}

QCoro::Task<> ShellController::keepRecoveryAsCopy(RecoveredNote recovered) {
  QPointer<ShellController> self(this);
  if (!mounted(self)) throw std::runtime_error("het venster is gesloten");
  std::shared_ptr<ShellRepo> repo = _deps.repo;
  const QString copy = copyTitle(recovered.title);
  auto creating = repo->createNoteWithContent(std::nullopt, copy, std::move(recovered.content), recovered.searchText);
  co_await std::move(creating);
  if (mounted(self)) tellKeptAsCopy(recovered.title, copy);
}

void ShellController::tellKeptAsCopy(const QString &title, const QString &copy) {
  const QString named = title.trimmed().isEmpty() ? texts().untitled() : title.trimmed();
  snack(texts().sharedEditKeptAsCopy(named, copy), conflictMessageMs);
  // The share is gone from the sidebar and the copy shows in the lists. The tabs of other notes the
  // share took along close without a message of their own: this one, naming the copy, stays.
  runDetached(loadShares(false), lcHomeShell(), QStringLiteral("shares after a refused save"));
  runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar after a refused save"));
  runDetached(loadNotes(_state.selectedFolderId), lcHomeShell(), QStringLiteral("note list after a refused save"));
}

void ShellController::showOpenFailure(std::exception_ptr error) {
  if (_disposed) return;
  snack(lijktVerbindingsfout(error) ? texts().openNoteOffline() : humanizeError(error));
}

QCoro::Task<> ShellController::flushTitle() {
  _titleTimer->stop();
  std::optional<QString> title = std::exchange(_pendingTitle, std::nullopt);
  std::optional<NoteMeta> note = std::exchange(_pendingTitleNote, std::nullopt);
  if (!title || !note) co_return;
  QPointer<ShellController> self(this);
  try {
    auto titleWrite = _deps.repo->notes()->renameNote(note->id, *title);
    co_await std::move(titleWrite);
  } catch (...) {
    // The stored title stays; the next reload shows it.
    co_return;
  }
  if (self) self->followStoredNote(note->id);
}

QCoro::Task<> ShellController::flushSave() {
  QPointer<ShellController> self(this);
  auto titleFlush = flushTitle();
  co_await std::move(titleFlush);
  if (!self) co_return;
  if (QPointer<NoteSession> s = session()) {
    try {
      auto saving = s->flushSave();
      co_await std::move(saving);
    } catch (...) {
      // The session shows its own save error.
    }
  }
}

QCoro::Task<bool> ShellController::mayQuit() {
  QPointer<ShellController> self(this);
  if (!mounted(self)) co_return true;
  auto title = flushTitle();
  co_await std::move(title);
  if (!mounted(self)) co_return true;
  auto flushing = flushAndSnapshotOnClose();
  co_await std::move(flushing);
  if (!mounted(self)) co_return true;
  // A note whose newest content is still not stored after that is one whose store refuses it now.
  QStringList unsaved;
  std::optional<StoreFailure> reason;
  for (NoteSession *s : sessions()) {
    if (s->status() != SaveStatus::error || !s->hasPendingChange()) continue;
    unsaved << (s->meta().title.trimmed().isEmpty() ? texts().untitled() : s->meta().title);
    if (!reason) reason = s->saveFailure();
  }
  if (unsaved.isEmpty()) co_return true;
  const AppLocalizations &t = texts();
  auto asking = _deps.dialogs.confirm(t.quitUnsavedTitle(),
                                      t.quitUnsavedBody(storeFailureText(t, *reason)) + QStringLiteral("\n\n") +
                                          unsaved.join(QLatin1Char('\n')),
                                      t.quitUnsavedQuit(), true, t.quitUnsavedStay());
  co_return co_await std::move(asking);
}

QCoro::Task<> ShellController::reloadSession(QString noteId) {
  QPointer<ShellController> self(this);
  if (!sessionFor(noteId)) co_return;
  Json content;
  try {
    auto contentFetch = _deps.repo->notes()->fetchNoteContent(noteId);
    content = co_await std::move(contentFetch);
  } catch (...) {
    co_return;
  }
  if (!mounted(self)) co_return;
  std::optional<NoteMeta> record;
  try {
    auto noteLookup = _deps.repo->notes()->fetchNotesByIds(QStringList(noteId));
    const QList<NoteMeta> found = co_await std::move(noteLookup);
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
  std::unique_ptr<NoteSession> fresh = makeSession(meta, std::move(content));
  NoteSession *s = fresh.get();
  addSession(std::move(fresh));
  ++_state.editorGeneration;
  Q_EMIT editorsRebuilt();
  Q_EMIT tabsChanged();
  Q_EMIT changed();
  s->subscribe();
}

void ShellController::startTitleRename(const QString &noteId, const QString &title) {
  auto rename = [](QPointer<ShellController> self, std::shared_ptr<NotesRepo> repo, QString id,
                   QString title) -> QCoro::Task<> {
    try {
      auto titleWrite = repo->renameNote(id, title);
      co_await std::move(titleWrite);
    } catch (...) {
      // The stored title stays; the next reload shows it.
      co_return;
    }
    if (self) self->followStoredNote(id);
  };
  runDetached(rename(QPointer<ShellController>(this), _deps.repo->notes(), noteId, title), lcHomeShell(),
              QStringLiteral("rename"));
}
