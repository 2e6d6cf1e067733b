// The editor pane's rules: the title typed in the header, the folder path above it, which kind of
// editor a note gets and the save state shown in the top bar.
#include <QHash>
#include <QSet>
#include <algorithm>

#include "app/convert/md_note_content.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/shell_controller.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/note_session/tabs_controller.h"
#include "engine/infra/clock.h"

void ShellController::onTitleEdited(const QString &text) {
  NoteSession *s = session();
  if (!s) return;
  const NoteMeta before = s->meta();
  // A cleared title is stored empty: the field then shows its hint, the lists their untitled text.
  const QString toStore = text.trimmed();
  // A title still waiting for another note is written now: the new debounce is for this note only.
  if (_pendingTitle && _pendingTitleNote && _pendingTitleNote->id != before.id) {
    startTitleRename(_pendingTitleNote->id, *_pendingTitle);
    _pendingTitle.reset();
    _pendingTitleNote.reset();
  }
  NoteMeta shown = before;
  shown.title = text;
  s->setMeta(shown);
  for (NoteMeta &n : _state.notes)
    if (n.id == before.id) n.title = text;
  // The sidebar's rows of the note read the title as it is typed too.
  bool inSidebar = false;
  for (NoteMeta &n : _state.recentNotes)
    if (n.id == before.id) {
      n.title = text;
      inSidebar = true;
    }
  if (auto shortcut = _state.shortcutNotes.find(before.id); shortcut != _state.shortcutNotes.end()) {
    shortcut->title = text;
    inSidebar = true;
  }
  _pendingTitle = toStore;
  _pendingTitleNote = before;
  _titleTimer->stop();
  _titleTimer->start(titleDebounceMs);
  Q_EMIT notesChanged();
  if (inSidebar) Q_EMIT sidebarChanged();
  Q_EMIT tabsChanged();
  Q_EMIT changed();
}

QList<BreadcrumbEntry> ShellController::breadcrumb(const NoteMeta &note) const {
  // A note of another account lies in its owner's folders: the shared ones this account sees, under
  // "Shared with me" (only that when the owner's folder is not shared with it).
  bool shared = false;
  for (const Folder &f : _state.sharedFolders) shared = shared || (note.folderId && f.id == *note.folderId);
  if (shared || incomingShareFor(note)) {
    QList<BreadcrumbEntry> path;
    QSet<QString> seen;
    std::optional<QString> id = note.folderId;
    while (id && !seen.contains(*id)) {
      seen.insert(*id);
      const auto f = std::find_if(_state.sharedFolders.cbegin(), _state.sharedFolders.cend(),
                                  [&](const Folder &folder) { return folder.id == *id; });
      if (f == _state.sharedFolders.cend()) break;
      path.prepend(BreadcrumbEntry{f->id, f->name});
      id = f->parentId;
    }
    path.prepend(BreadcrumbEntry{std::nullopt, texts().sharedWithMe(), true});
    return path;
  }
  QHash<QString, const Folder *> byId;
  for (const Folder &f : _state.folders) byId.insert(f.id, &f);
  QList<BreadcrumbEntry> path;
  QSet<QString> seen;
  std::optional<QString> id = note.folderId;
  while (id && byId.contains(*id) && !seen.contains(*id)) {
    seen.insert(*id);
    const Folder *f = byId.value(*id);
    path.prepend(BreadcrumbEntry{f->id, f->name});
    id = f->parentId;
  }
  path.prepend(BreadcrumbEntry{std::nullopt, texts().rootFolder()});
  return path;
}

std::optional<Share> ShellController::incomingShareFor(const NoteMeta &note) const {
  for (const Share &share : _state.incomingShares)
    if (share.noteId && *share.noteId == note.id) return share;
  if (note.folderId) {
    // A note inside a shared folder (or below one) reaches the user through that folder's share.
    QHash<QString, std::optional<QString>> parents;
    for (const Folder &f : _state.sharedFolders) parents.insert(f.id, f.parentId);
    QSet<QString> seen;
    std::optional<QString> id = note.folderId;
    while (id && !seen.contains(*id)) {
      seen.insert(*id);
      for (const Share &share : _state.incomingShares)
        if (share.folderId && *share.folderId == *id) return share;
      if (!parents.contains(*id)) break;
      id = parents.value(*id);
    }
  }
  return std::nullopt;
}

bool ShellController::isReadOnlyShared(const NoteMeta &note) const {
  const std::optional<Share> share = incomingShareFor(note);
  return share && share->permission == SharePerm::read;
}

std::optional<QString> ShellController::readOnlyShareOwner(const NoteMeta &note) const {
  const std::optional<Share> share = incomingShareFor(note);
  if (!share || share->permission != SharePerm::read) return std::nullopt;
  if (share->ownerName && !share->ownerName->isEmpty()) return *share->ownerName;
  return share->ownerEmail.value_or(QString());
}

bool ShellController::isWorkspaceNote(const NoteMeta &note) const {
  if (!note.folderId) return false;
  for (const Folder &f : _state.folders)
    if (f.id == *note.folderId) return f.agentWorkspace;
  for (const Folder &f : _state.sharedFolders)
    if (f.id == *note.folderId) return f.agentWorkspace;
  return false;
}

bool ShellController::isMarkdownNote(const NoteMeta &note, const Json *content) const {
  if (content && content->is_object() && !content->empty()) return isMarkdownContent(*content);
  return isWorkspaceNote(note);
}

SaveStatus ShellController::saveStatus() const {
  NoteSession *s = session();
  return s ? s->status() : SaveStatus::idle;
}

StoreFailure ShellController::saveFailure() const {
  NoteSession *s = session();
  return s ? s->saveFailure() : StoreFailure::other;
}

bool ShellController::isTemplate(const NoteMeta &note) { return columns().sidebar().isTemplate(note); }
