/*
 * Moves notes between folders and converts their stored form when they cross the border of an
 * agent workspace. `moveNotes` first saves the open pages, then sends each note through the step
 * into a workspace, the step out of one, or a plain move, and finally refreshes its page and the
 * list. `moveSharedNote` stays within one shared workspace and so never converts. Notes and
 * folders are looked up through optional host callbacks; a missing one counts as an empty answer.
 */
#include "app/note_actions/note_mover.h"

#include <QPointer>
#include <map>
#include <memory>
#include <utility>

#include "app/convert/md_note_codec.h"
#include "app/convert/md_note_content.h"
#include "app/data/local/note_content.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/edits_held.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_dialogs.h"
#include "app/note_session/note_session.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

namespace detail_note_mover {

std::optional<NoteMeta> shownNote(const NoteActionsEnv &env, const QString &id) {
  if (!env.host.shownNotes) return std::nullopt;
  for (const NoteMeta &n : env.host.shownNotes())
    if (n.id == id) return n;
  return std::nullopt;
}

QList<Folder> listOf(const std::function<QList<Folder>()> &read) { return read ? read() : QList<Folder>(); }

}  // namespace detail_note_mover

QCoro::Task<std::optional<FolderChoice>> NoteMover::chooseFolder(bool allowRoot, std::optional<QString> excludeFolderId,
                                                                 std::optional<QList<Folder>> source) {
  // The local copy shares ownership of the environment, so it stays alive while the coroutine is
  // suspended.
  auto env = _env;
  const bool own = !source.has_value();
  FolderChooserModel model(detail_note_mover::listOf(env->host.folders), std::move(source), allowRoot,
                           std::move(excludeFolderId), _lastChosenFolderId);
  auto asked = env->dialogs->chooseFolder(std::move(model));
  std::optional<FolderChoice> choice = co_await std::move(asked);
  // Only a choice from the own folders becomes the next starting point; one from a passed
  // `source`, such as a shared workspace, leaves the remembered folder alone.
  if (choice && own) _lastChosenFolderId = choice->folderId;
  co_return choice;
}

// Looks in `allFolders`, not just the own ones, so folders outside the own list count too. A note
// in the root or in an unknown folder is no workspace note.
bool NoteMover::isWorkspaceNote(const NoteMeta &note) const {
  if (!note.folderId) return false;
  const QList<Folder> all = detail_note_mover::listOf(_env->host.allFolders);
  for (const Folder &f : all)
    if (f.id == *note.folderId) return isInAgentWorkspace(f, all);
  return false;
}

// Works in two passes: every open page is saved before the first note moves, so that the store
// holds the latest text when a conversion reads it.
QCoro::Task<> NoteMover::moveNotes(QStringList noteIds, std::optional<QString> targetFolderId) {
  auto env = _env;
  const QList<Folder> own = detail_note_mover::listOf(env->host.folders);
  std::optional<Folder> target;
  if (targetFolderId)
    for (const Folder &f : own)
      if (f.id == *targetFolderId) target = f;
  const bool intoWorkspace = target && isInAgentWorkspace(target, own);

  // A note that is converted is read from the store after its save and its page is replaced by
  // the converted note: from its save on, its page takes no edits until it is replaced (or the
  // note stays as it was).
  std::map<QString, std::unique_ptr<EditsHeld>> held;
  for (const QString &id : noteIds) {
    NoteSession *session = env->sessionFor(id);
    if (!session) continue;
    const std::optional<NoteMeta> listed = detail_note_mover::shownNote(*env, id);
    // The hold comes before the flush; the other way round, an edit typed during the save would be
    // missing from the converted note.
    if (intoWorkspace || (listed && isWorkspaceNote(*listed))) held[id] = std::make_unique<EditsHeld>(*session);
    auto flush = session->flushSave();
    co_await std::move(flush);
  }
  for (const QString &id : noteIds) {
    const std::optional<NoteMeta> listed = detail_note_mover::shownNote(*env, id);
    const bool fromWorkspace = listed && isWorkspaceNote(*listed);
    bool converted = false;
    // Entering a workspace is tested first: a note going from one workspace to another lands here
    // too, is found to be Markdown already and is only moved.
    if (intoWorkspace) {
      auto into = moveNoteIntoWorkspace(id, targetFolderId);
      // A refused or declined note keeps its place and its page becomes editable again; the
      // remaining notes still get their turn.
      if (!co_await std::move(into)) {
        held.erase(id);
        continue;
      }
      converted = true;
    } else if (fromWorkspace) {
      auto out = moveNoteOutOfWorkspace(id, targetFolderId);
      co_await std::move(out);
      converted = true;
    } else {
      auto move = env->store->moveNote(id, targetFolderId);
      co_await std::move(move);
    }
    // The session is asked for again because the page may have closed during the awaits above.
    if (NoteSession *session = env->sessionFor(id)) {
      // A converted note has content in another format, so its page must be reloaded; after a
      // plain move only the folder in its metadata changes.
      if (converted) {
        if (env->host.reloadSession) {
          auto reload = env->host.reloadSession(id);
          co_await std::move(reload);
        }
      } else if (env->host.updateSessionMeta) {
        NoteMetaChanges changes;
        changes.folderId = targetFolderId;
        env->host.updateSessionMeta(session->meta().copyWith(changes));
      }
    }
    // Released only after the reload, so no edit reaches the old content.
    held.erase(id);
  }
  if (env->host.clearSelectedNotes) env->host.clearSelectedNotes();
  co_await env->reloadNotes();
}

// False means the note was not moved: it is locked, its content could not be read, the user
// declined the loss, or encoding failed. These checks all come before the first write.
QCoro::Task<bool> NoteMover::moveNoteIntoWorkspace(QString noteId, std::optional<QString> targetFolderId) {
  auto env = _env;
  const std::optional<NoteMeta> listed = detail_note_mover::shownNote(*env, noteId);
  if (listed && listed->locked) {
    env->snack(env->l10n().workspaceInfoTooltip());
    co_return false;
  }
  auto fetch = env->store->fetchNoteContent(noteId);
  const std::optional<Json> content = co_await guarded(*env, std::move(fetch));
  if (!content) co_return false;
  // Markdown needs no analysis, question or version; only the folder changes.
  if (isMarkdownContent(*content)) {
    auto move = env->store->moveNote(noteId, targetFolderId);
    co_await std::move(move);
    co_return true;
  }
  const SubsetAnalysis analysis = MdNoteCodec::analyze(*content);
  // The user is asked only when the analysis finds something that Markdown would lose.
  if (!analysis.isClean()) {
    auto ask = env->dialogs->confirmWorkspaceConversion(analysis);
    if (!co_await std::move(ask)) co_return false;
  }
  // The conversion is worked out before anything is written: a note that cannot be converted
  // stays exactly as it was.
  QString markdown;
  QString searchText;
  try {
    markdown = MdNoteCodec::encode(*content);
    searchText = noteSearchText(*content);
  } catch (...) {
    env->snackError(std::current_exception());
    co_return false;
  }
  // The version must be stored before the conversion replaces the document. A failure here is only
  // logged and does not stop the move.
  try {
    auto snapshot = env->store->snapshotNoteVersion(*content, noteId, listed ? listed->title : QString());
    co_await std::move(snapshot);
  } catch (...) {
    qCInfo(noteActionsLog) << "versie voor omzetting niet bewaard";
  }
  auto convert = env->store->convertNoteToMarkdown(noteId, targetFolderId, markdown, searchText);
  co_await std::move(convert);
  co_return true;
}

// Never refuses: content that cannot be read, or that is not Markdown, falls through to the plain
// move at the end.
QCoro::Task<> NoteMover::moveNoteOutOfWorkspace(QString noteId, std::optional<QString> targetFolderId) {
  auto env = _env;
  std::optional<Json> content;
  try {
    auto fetch = env->store->fetchNoteContent(noteId);
    content = co_await std::move(fetch);
  } catch (...) {
    content.reset();
  }
  if (content && isMarkdownContent(*content)) {
    const Json document = documentJsonOf(*content);
    // The search text is derived from the new document rather than the Markdown, so the index
    // matches what is stored.
    auto convert = env->store->convertNoteToDoc(noteId, document, targetFolderId, noteSearchText(document));
    co_await std::move(convert);
    co_return;
  }
  auto move = env->store->moveNote(noteId, targetFolderId);
  co_await std::move(move);
}

// Does nothing for a note outside a shared workspace. The chooser gets only that workspace's
// folders and no root, so the note cannot leave it.
QCoro::Task<> NoteMover::moveSharedNote(NoteMeta note) {
  auto env = _env;
  const std::optional<Folder> workspace = env->host.sharedWorkspaceOf ? env->host.sharedWorkspaceOf(note) : std::nullopt;
  if (!workspace) co_return;
  const QList<Folder> shared = detail_note_mover::listOf(env->host.sharedFolders);
  QList<Folder> inside;
  for (const Folder &f : shared) {
    // A folder belongs when its workspace root is the note's own; folders of other shared
    // workspaces are left out.
    const std::optional<Folder> root = workspaceRootFor(f, shared);
    if (root && root->id == workspace->id) inside.append(f);
  }
  auto choose = chooseFolder(false, std::nullopt, inside);
  const std::optional<FolderChoice> choice = co_await std::move(choose);
  // Choosing the current folder ends here without a write, as does a view that went away while the
  // dialog was open.
  if (!choice || choice->folderId == note.folderId || !env->mounted()) co_return;
  if (NoteSession *session = env->sessionFor(note.id)) {
    auto flush = session->flushSave();
    co_await std::move(flush);
  }
  auto move = env->store->moveNote(note.id, choice->folderId);
  // When the move fails, the page's metadata and the list stay as they were.
  if (!co_await guarded(*env, std::move(move))) co_return;
  if (NoteSession *session = env->sessionFor(note.id); session && env->host.updateSessionMeta) {
    NoteMetaChanges changes;
    changes.folderId = choice->folderId;
    env->host.updateSessionMeta(session->meta().copyWith(changes));
  }
  co_await env->reloadNotes();
}
