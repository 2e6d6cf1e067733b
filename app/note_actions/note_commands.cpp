/*
 * Runs the note commands as coroutines over the store, the dialogs and the shell's callbacks. A
 * command typically gathers its facts or asks the user, awaits the store, then has the shell
 * reload its lists or update an open session. Each command first copies the shared environment
 * pointer so that the environment survives suspension, and several check after an await that the
 * shell is still mounted. Some failures are shown here through guarded or snackError; others go on
 * to the caller, such as NoteActions::onNoteMenuAction.
 */
#include "app/note_actions/note_commands.h"

#include <QCryptographicHash>
#include <QPointer>
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "app/data/definitive_refusal.h"
#include "app/data/folder.h"
#include "app/data/local/background.h"
#include "app/convert/md_note_content.h"
#include "app/data/verbinding.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/editing/note_links.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_actions_env.h"
#include "app/note_actions/note_actions_store.h"
#include "app/note_actions/note_dialogs.h"
#include "app/note_session/note_session.h"
#include "app/page/editor_page.h"
#include "app/settings/pin_hash.h"
#include "engine/core/document/delta.h"
#include "engine/core/document/node.h"
#include "engine/core/location/selection.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor_state/editor_state.h"

// Gives 32 lowercase hexadecimal digits, also for empty input.
QString attachmentMd5(const QByteArray &bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Works within one block: a selection across blocks, a missing block or one without a delta gives
// an empty string. Offsets are clamped to the text, and the end also to the start, so the length
// is never negative. With "hello", offsets 3 to 9 become 3 to 5 and give "lo"; offsets 8 to 9
// become 5 to 5 and give nothing.
QString selectionTextOf(const EditorState &state, const Selection &selection) {
  const Selection s = selection.normalized();
  if (s.start().path() != s.end().path()) return {};
  const NodePtr block = state.getNodeAtPath(s.start().path());
  if (!block) return {};
  const std::optional<Delta> delta = block->delta();
  if (!delta) return {};
  const QString text = delta->toPlainText();
  const int start = std::clamp(s.start().offset(), 0, int(text.size()));
  const int end = std::clamp(s.end().offset(), start, int(text.size()));
  return text.mid(start, end - start);
}

QCoro::Task<> NoteCommands::createNote() {
  auto env = _env;
  // Without an isPhoneLayout callback the layout counts as not a phone, and the note opens in a
  // new tab.
  const bool newTab = !(env->host.isPhoneLayout && env->host.isPhoneLayout());
  // When newNoteFolderId is set its answer is final: none then means the top level and does not
  // fall back to the selected folder.
  const std::optional<QString> folderId = env->host.newNoteFolderId    ? env->host.newNoteFolderId()
                                          : env->host.selectedFolderId ? env->host.selectedFolderId()
                                                                       : std::nullopt;
  // Stays false when the folder is not in the list. The value matters only for a shared folder,
  // where it becomes the markdown argument; the plain createNote has no such parameter.
  bool workspace = false;
  if (folderId && env->host.allFolders) {
    const QList<Folder> all = env->host.allFolders();
    for (const Folder &f : all)
      if (f.id == *folderId) {
        workspace = isInAgentWorkspace(f, all);
        break;
      }
  }
  const QString title = env->l10n().untitled();
  const bool shared = folderId && env->host.isSharedFolder && env->host.isSharedFolder(*folderId);
  // A coroutine keeps its exception in the task until it is awaited, so a failure of a task made
  // here still surfaces at the co_await inside the try.
  auto create = shared ? env->store->createNoteInSharedFolder(*folderId, workspace, title)
                       : env->store->createNote(folderId, title);
  std::optional<NoteMeta> created;
  // C++ does not allow co_await inside a catch handler, and tellIfShareGone has to be awaited, so
  // the exception is kept and dealt with after the try.
  std::exception_ptr failure;
  try {
    created = co_await std::move(create);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Refused in a folder another account shared: most often the share has ended.
    if (shared && definitiveRefusal(failure) && env->host.tellIfShareGone) {
      auto gone = env->host.tellIfShareGone(*folderId);
      // True means the shell has already told the user that the share is gone, so a second message
      // is left out.
      if (co_await std::move(gone)) co_return;
    }
    if (env->mounted()) env->snackError(failure);
    co_return;
  }
  // The list is reloaded before the note is selected, so the new note can already be in it when it
  // opens.
  co_await env->reloadNotes();
  if (!env->mounted()) co_return;
  co_await env->selectNote(*created, newTab);
}

QCoro::Task<> NoteCommands::renameNote(NoteMeta note) {
  auto env = _env;
  auto asked = env->dialogs->prompt(env->l10n().rename(), env->l10n().noteTitle(), note.title);
  const std::optional<QString> answer = co_await std::move(asked);
  // A cancelled prompt and an empty title both leave the note as it was.
  if (!answer || answer->isEmpty()) co_return;
  auto rename = env->store->renameNote(note.id, *answer);
  co_await std::move(rename);
  co_await env->reloadNotes();
  // The session is looked up after the awaits, since the note may have been opened or closed
  // meanwhile. The update starts from the session's present record, so only the title changes.
  if (NoteSession *session = env->sessionFor(note.id); session && env->host.updateSessionMeta) {
    NoteMetaChanges changes;
    changes.title = *answer;
    env->host.updateSessionMeta(session->meta().copyWith(changes));
  }
}

QCoro::Task<> NoteCommands::duplicateNote(NoteMeta note) {
  auto env = _env;
  // The store copies what it has saved, so unsaved edits of an open note are flushed first;
  // otherwise the copy would lack them.
  if (NoteSession *session = env->sessionFor(note.id)) {
    auto flush = session->flushSave();
    co_await std::move(flush);
  }
  const QString suffix = QStringLiteral(" (") + env->l10n().copy() + QLatin1Char(')');
  auto duplicate = env->store->duplicateNote(note.id, suffix);
  // guarded has already shown the error when it gives none, so the command just stops.
  auto copy = co_await guarded(*env, std::move(duplicate));
  if (!copy || !env->mounted()) co_return;
  co_await env->reloadNotes();
  co_await env->selectNote(*copy, false);
}

QCoro::Task<> NoteCommands::deleteNotes(QStringList noteIds) {
  auto env = _env;
  for (const QString &id : noteIds) {
    auto remove = env->store->softDeleteNote(id);
    co_await std::move(remove);
    // The tab is closed only after its note's delete has succeeded; a failed delete throws before
    // this line and leaves the tab open.
    if (env->sessionFor(id) && env->host.closeTabIfOpen) env->host.closeTabIfOpen(id);
  }
  if (env->host.clearSelectedNotes) env->host.clearSelectedNotes();
  co_await env->reloadNotes();
  co_await env->refreshSidebar();
}

QCoro::Task<> NoteCommands::togglePinNote(NoteMeta note) {
  auto env = _env;
  const QList<Shortcut> shortcuts = env->host.shortcuts ? env->host.shortcuts() : QList<Shortcut>();
  // Pinned means that a shortcut points to this note. The match is also needed for removal, which
  // takes the shortcut's identifier and not the note's.
  const auto pinned = std::find_if(shortcuts.begin(), shortcuts.end(),
                                   [&note](const Shortcut &s) { return s.noteId && *s.noteId == note.id; });
  if (pinned != shortcuts.end()) {
    auto remove = env->store->removeShortcut(pinned->id);
    co_await std::move(remove);
  } else {
    auto add = env->store->addShortcut(note.id);
    co_await std::move(add);
  }
  co_await env->refreshSidebar();
}

QCoro::Task<> NoteCommands::shareNote(std::optional<NoteMeta> note) {
  auto env = _env;
  // Called without a note, the command applies to the active session's note, and does nothing when
  // there is none.
  if (!note) {
    NoteSession *session = env->activeSession();
    if (!session) co_return;
    note = session->meta();
  }
  if (!env->host.shareDialog) co_return;
  std::optional<QString> owner = env->host.profileName ? env->host.profileName() : std::nullopt;
  // An empty name becomes none, so the dialog has one case for a missing name and not two.
  if (owner && owner->isEmpty()) owner.reset();
  auto dialog = env->host.shareDialog(*note, owner);
  co_await std::move(dialog);
}

QCoro::Task<> NoteCommands::toggleNoteLock(std::optional<NoteMeta> given) {
  auto env = _env;
  NoteSession *active = env->activeSession();
  if (!given && !active) co_return;
  // A copy, so the note's record does not depend on the session while the dialogs below are open.
  const NoteMeta note = given ? *given : active->meta();
  // The lock is the owner's: the server refuses it on a shared note, so it is not offered there.
  if (env->host.incomingShareFor && env->host.incomingShareFor(note)) co_return;
  const bool locking = !note.locked;
  std::optional<QString> hash;
  if (locking) {
    auto asked = env->dialogs->newPin();
    const std::optional<QString> pin = co_await std::move(asked);
    if (!pin) co_return;
    // A salted, slow hash: the note's hash travels to the server, and a short PIN behind a fast
    // hash would be found by trying them all.
    const QString typed = *pin;
    // The lambda captures its own copy of the PIN because it runs in the background, apart from
    // this coroutine's variables.
    auto hashing = runInBackground<QString>([typed] { return hashPinEncoded(typed); });
    auto hashed = co_await guarded(*env, std::move(hashing));
    if (!hashed) co_return;
    hash = *hashed;
  } else {
    // Unlocking needs the PIN check, so without that callback the lock stays on. The hash remains
    // none on this path, which is what the store gets when it unlocks.
    if (!env->host.ensureUnlocked) co_return;
    auto check = env->host.ensureUnlocked(note);
    if (!co_await std::move(check)) co_return;
  }
  if (!env->mounted()) co_return;
  auto store = env->store->setNoteLocked(note.id, locking, hash);
  co_await guarded(*env, std::move(store));
  if (!env->mounted()) co_return;
  // Whoever has just chosen the PIN is not asked for it again in this session.
  if (locking && env->host.markUnlocked) env->host.markUnlocked(note.id);
  if (NoteSession *session = env->sessionFor(note.id); session && env->host.updateSessionMeta) {
    NoteMetaChanges changes;
    changes.locked = locking;
    NoteMeta updated = session->meta().copyWith(changes);
    // Assigned directly so that none also takes effect: unlocking has to clear the old hash from
    // the record.
    updated.lockPinHash = hash;
    env->host.updateSessionMeta(updated);
  }
  co_await env->reloadNotes();
  if (env->host.refreshSidebar) {
    // Not waited for.
    [](std::shared_ptr<const NoteActionsEnv> e) -> QCoro::Task<> {
      // The environment comes in as a parameter and not as a capture: parameters are copied into
      // the coroutine's frame, while captures would vanish with the temporary lambda at the first
      // suspension. Nobody awaits this task, so it has to handle its own errors.
      try {
        co_await e->refreshSidebar();
      } catch (...) {
        e->snackError(std::current_exception());
      }
    }(env);
  }
}

QCoro::Task<AttachmentUploadResult> NoteCommands::uploadAttachment(QByteArray bytes, QString fileName, QString mime) {
  auto env = _env;
  NoteSession *session = env->activeSession();
  if (!session) throw std::runtime_error(env->l10n().attachOpenNoteFirst().toStdString());
  // Taken before the first await, so the attachment stays with this note even if another one
  // becomes active during the upload.
  const QString noteId = session->meta().id;
  const QString md5 = attachmentMd5(bytes);
  const int64_t size = bytes.size();
  QString storagePath;
  try {
    auto upload = env->store->uploadAttachmentBytes(bytes, fileName, md5, mime);
    storagePath = co_await std::move(upload);
    // The record needs the path from the upload and is written only after the sync cycle has
    // ended, so the three steps run strictly one after another.
    auto flush = env->store->flushSyncNow();
    co_await std::move(flush);
    auto record = env->store->addAttachmentRecord(fileName, md5, mime, noteId, size, storagePath);
    co_await std::move(record);
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    // Only connection errors are turned into a message about the connection; another error goes on
    // to the caller unchanged.
    if (!lijktVerbindingsfout(error)) throw;
    if (env->host.meldOffline) env->host.meldOffline();
    // With the shell gone no translated text is fetched, but the caller still gets an exception,
    // since there is no result to return.
    if (!env->mounted()) throw std::logic_error("afgebroken");
    throw std::runtime_error(env->l10n().attachNeedsConnection().toStdString());
  }
  AttachmentUploadResult result;
  result.storagePath = storagePath;
  result.mime = mime;
  result.fileName = fileName;
  result.sizeBytes = size;
  result.hash = md5;
  co_return result;
}

QCoro::Task<> NoteCommands::insertNoteLinkInto(EditorState *state, std::optional<Selection> selection) {
  auto env = _env;
  if (!state || !env->host.noteLinkPicker) co_return;
  // Becomes null when the editor is destroyed while the picker is open, which the checks after the
  // await rely on.
  QPointer<EditorState> editor = state;
  const QString prefill = selection && !selection->isCollapsed() ? selectionTextOf(*state, *selection) : QString();
  // The note keeps its caret while the picker is open and gets the keyboard back after it.
  EditorDialogScope scope(*state);
  auto picking = env->host.noteLinkPicker(prefill);
  const auto picked = co_await std::move(picking);
  if (!picked || !env->mounted()) co_return;
  // Comes before the editor's selection is read below, so a call without a given selection finds
  // the caret where it was.
  scope.restoreSelection();
  std::optional<Selection> target = selection;
  if (!target && editor) target = editor->selection();
  if (!editor || !target) {
    env->snack(env->l10n().noteNotFound());
    co_return;
  }
  const Selection s = target->normalized();
  // The block is looked up only now, because the document may have changed while the picker was
  // open.
  const NodePtr block = editor->getNodeAtPath(s.start().path());
  if (!block || !block->delta()) co_return;
  Transaction tr = editor->transaction();
  // Only a selection within one block is replaced by the link. One that spans blocks stays, and
  // the link goes in at its start.
  if (!s.isCollapsed() && s.end().path() == s.start().path())
    tr.deleteText(block, s.start().offset(), s.end().offset() - s.start().offset());
  Attributes attrs = Json::object();
  attrs["href"] = toStd(noteLinkHref(picked->first));
  tr.insertText(block, s.start().offset(), picked->second, attrs);
  // Puts the caret right behind the link. With a selection from 4 to 7 and the link text "Plan",
  // three characters go, four come in at 4, and the caret lands at 4 + 4 = 8.
  tr.selectionAfter = Selection::collapsed(Position(block->path(), s.start().offset() + int(picked->second.size())));
  editor->apply(std::move(tr));
}

QCoro::Task<> NoteCommands::openNoteLink(QString noteId, bool newTab) {
  auto env = _env;
  auto lookUp = findNoteById(env, noteId);
  const std::optional<NoteMeta> found = co_await std::move(lookUp);
  if (!env->mounted()) co_return;
  if (!found) {
    env->snack(env->l10n().noteNotFound());
    co_return;
  }
  const bool phone = env->host.isPhoneLayout && env->host.isPhoneLayout();
  // The phone layout overrides a request for a new tab.
  co_await env->selectNote(*found, newTab && !phone);
}

QCoro::Task<> NoteCommands::showNoteInfo(std::optional<NoteMeta> given) {
  auto env = _env;
  NoteSession *active = env->activeSession();
  if (!given && !active) co_return;
  const NoteMeta note = given ? *given : active->meta();
  Json content = Json::object();
  NoteSession *own = env->sessionFor(note.id);
  // A given note that is not the active one is read from the store. For the active note the
  // session's content is used, so edits that are not saved yet count too.
  if (given && !(active && active->meta().id == note.id)) {
    auto fetch = env->store->fetchNoteContent(note.id);
    auto fetched = co_await guarded(*env, std::move(fetch));
    if (!fetched) co_return;
    content = *fetched;
  } else if (active) {
    content = currentContentOf(*active);
  }
  if (!env->mounted()) co_return;
  NoteInfoData info;
  info.note = note;
  // A Markdown note is counted through its document, like its search text.
  const Json document = documentJsonOf(content);
  info.stats = noteStats(document);
  info.attachments = noteAttachmentStats(document);
  // Links are taken from the content as stored, while the counts above use the converted document.
  info.outgoing = outgoingNoteLinks(content);
  try {
    auto backlinks = env->store->fetchBacklinks(note.id);
    info.backlinks = co_await std::move(backlinks);
  } catch (...) {
    // Backlinks are an extra: when they cannot be fetched the dialog opens with an empty list and
    // no error message.
    info.backlinks.clear();
  }
  if (!env->mounted()) co_return;
  // The viewers of the note's own session when it is open, else only the user.
  if (own) {
    info.viewerCount = own->viewerCount();
    info.viewerNames = own->viewerNames();
  }
  // The dialog's callback holds the environment weakly, so it does not prolong its life; a link
  // clicked after the environment has gone does nothing.
  std::weak_ptr<const NoteActionsEnv> weak = env;
  auto dialog = env->dialogs->noteInfo(info, [weak](QString noteId) {
    const auto live = weak.lock();
    if (!live) return;
    // The callback returns at once while opening the note goes on, so the commands object is made
    // for this click and kept in the coroutine's frame until the note is open. A failure is only
    // logged, since nobody awaits this task.
    [](std::shared_ptr<NoteCommands> commands, QString id) -> QCoro::Task<> {
      try {
        co_await commands->openNoteLink(id);
      } catch (...) {
        qCWarning(noteActionsLog) << "notitielink openen mislukt";
      }
    }(std::make_shared<NoteCommands>(live), noteId);
  });
  co_await std::move(dialog);
}
