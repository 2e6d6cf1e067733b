/*
 * Takes the user from a list of versions, through an optional paged preview, to a restore. A pick
 * in the list goes straight to the restore or by way of the preview, which ends in the same
 * restore. Fetch failures become empty values, so the dialog or a message shows them instead of an
 * exception. The window may close during an await, so `mounted()` is asked again before the
 * interface or the store is used further.
 */
#include "app/note_actions/version_history.h"

#include <QPointer>
#include <memory>
#include <utility>

#include "app/convert/md_note_content.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/edits_held.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_dialogs.h"
#include "app/note_actions/version_preview_model.h"
#include "app/note_session/note_session.h"

QCoro::Task<> VersionHistory::showVersionHistory(std::optional<NoteMeta> given) {
  // The copied shared pointer sits in the coroutine frame and keeps the environment alive across
  // the awaits.
  auto env = _env;
  NoteSession *active = env->activeSession();
  if (!given && !active) co_return;
  const NoteMeta note = given ? *given : active->meta();
  QList<NoteVersion> versions;
  try {
    auto fetch = env->store->fetchVersions(note.id);
    versions = co_await std::move(fetch);
  } catch (...) {
    // A failed fetch still opens the dialog, with an empty list.
    versions.clear();
  }
  if (!env->mounted()) co_return;
  auto list = env->dialogs->versionList(versions);
  const std::optional<VersionListChoice> choice = co_await std::move(list);
  // `QList::at` needs a valid index, so with 3 versions only 0 to 2 pass; a dismissed dialog ends
  // here too.
  if (!choice || choice->index < 0 || choice->index >= versions.size()) co_return;
  if (choice->kind == VersionListChoice::Kind::restore) {
    co_await restoreVersion(note, versions.at(choice->index).id);
    co_return;
  }
  co_await previewVersion(note, versions, choice->index);
}

QCoro::Task<> VersionHistory::previewVersion(NoteMeta note, QList<NoteVersion> versions, int index) {
  auto env = _env;
  if (versions.isEmpty()) co_return;
  auto store = env->store;
  VersionPreviewModel model(versions, index, [store](QString id) { return store->fetchVersionContent(id); });
  auto ask = env->dialogs->versionPreview(model);
  const bool restore = co_await std::move(ask);
  if (!restore || !env->mounted()) co_return;
  // Read after the dialog has ended, so it is the version last paged to, not the one first opened.
  co_await restoreVersion(note, model.current().id);
}

QCoro::Task<> VersionHistory::restoreVersion(NoteMeta note, QString versionId) {
  auto env = _env;
  std::optional<VersionContent> version;
  try {
    auto fetch = env->store->fetchVersionContent(versionId);
    version = co_await std::move(fetch);
  } catch (...) {
    version.reset();
  }
  // Nothing has been saved, closed or written yet, so a failed fetch leaves the note as it was.
  if (!version) {
    env->snack(env->l10n().needsConnection());
    co_return;
  }

  // The text as it is now becomes a version itself, so restoring can be undone. From its save on
  // the page takes no edits: what it holds is kept whole, and nothing typed later is dropped when
  // its tab closes for the restored text.
  Json current;
  QString currentTitle = note.title;
  // Declared outside the branch so that the hold lasts until the coroutine ends, past the write
  // and the reopening.
  std::unique_ptr<EditsHeld> held;
  if (NoteSession *session = env->sessionFor(note.id)) {
    QPointer<NoteSession> open = session;
    held = std::make_unique<EditsHeld>(*session);
    auto flush = session->flushSave();
    co_await std::move(flush);
    if (open) {
      current = currentContentOf(*open);
      currentTitle = open->meta().title;
    }
  } else {
    auto fetch = env->store->fetchNoteContent(note.id);
    const std::optional<Json> stored = co_await guarded(*env, std::move(fetch));
    if (!stored) co_return;
    current = *stored;
  }
  auto keep = env->store->snapshotNoteVersion(current, note.id, currentTitle);
  if (!co_await guarded(*env, std::move(keep))) co_return;
  if (!env->mounted()) co_return;

  // Whatever the session still holds must not be written over the restored text.
  if (NoteSession *session = env->sessionFor(note.id)) {
    // The session is looked up afresh, because the earlier pointer may be stale after the awaits.
    session->discardPending();
    if (env->host.closeTabIfOpen) env->host.closeTabIfOpen(note.id);
  }
  auto write = env->store->updateNote(note.id, version->content, searchTextOf(version->content), version->title);
  if (!co_await guarded(*env, std::move(write))) co_return;
  if (!env->mounted()) co_return;
  co_await env->reloadNotes();
  if (!env->mounted()) co_return;
  NoteMeta reopened = note;
  // `note` still carries the title from before the restore.
  reopened.title = version->title;
  co_await env->selectNote(reopened, false);
  env->snack(env->l10n().restored());
}
