// The data behind the left and middle columns: the sidebar's lists, the current folder and the
// note list with its loading state and selection. The columns' own views live in sidebar/ and
// notelist/; these are the controller methods they call.
#include <QLoggingCategory>
#include <QSet>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/tabs_controller.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

namespace detail_shell_columns {

bool isDotNote(const NoteMeta &note) { return note.title.startsWith(QChar(0x00B7)); }

}  // namespace detail_shell_columns

QCoro::Task<> ShellController::refreshSidebar() {
  QPointer<ShellController> self(this);
  const int revision = _state.shortcutsRevision;
  try {
    auto awaited1 = _deps.repo->notes()->fetchFolders();
    QList<Folder> folders = co_await std::move(awaited1);
    if (!self) co_return;
    auto awaited2 = _deps.repo->recentNotes();
    QList<NoteMeta> recent = co_await std::move(awaited2);
    if (!self) co_return;
    auto awaited3 = _deps.repo->fetchAllTags();
    const std::vector<std::pair<QString, int>> tags = co_await std::move(awaited3);
    if (!self) co_return;
    auto awaited4 = _deps.repo->fetchTemplates();
    QList<NoteMeta> templates = co_await std::move(awaited4);
    if (!self) co_return;
    QList<Shortcut> shortcuts = _state.shortcuts;
    try {
      auto awaited5 = _deps.repo->notes()->fetchShortcuts();
      shortcuts = co_await std::move(awaited5);
    } catch (...) {
      // Unreadable shortcuts keep the ones on screen.
    }
    if (!self) co_return;
    QStringList noteIds;
    for (const Shortcut &s : shortcuts)
      if (s.noteId) noteIds.append(*s.noteId);
    QHash<QString, NoteMeta> shortcutNotes;
    if (!noteIds.isEmpty()) {
      auto awaited6 = _deps.repo->notes()->fetchNotesByIds(noteIds);
      const QList<NoteMeta> named = co_await std::move(awaited6);
      for (const NoteMeta &n : named) shortcutNotes.insert(n.id, n);
    }
    if (!mounted(self)) co_return;
    QSet<QString> folderIds;
    for (const Folder &f : folders) folderIds.insert(f.id);
    QList<Shortcut> kept;
    for (const Shortcut &s : shortcuts)
      if ((s.noteId && shortcutNotes.contains(*s.noteId)) || (s.folderId && folderIds.contains(*s.folderId)))
        kept.append(s);
    _state.sidebarLoaded = true;
    _state.sidebarFailed = false;
    _state.folders = std::move(folders);
    _state.recentNotes = std::move(recent);
    _state.tagCounts.clear();
    for (const auto &[tag, count] : tags) _state.tagCounts.insert(tag, count);
    _state.templates = std::move(templates);
    _state.shortcutNotes = std::move(shortcutNotes);
    if (revision == _state.shortcutsRevision) _state.shortcuts = std::move(kept);
    Q_EMIT sidebarChanged();
    Q_EMIT changed();
  } catch (...) {
    if (mounted(self) && !_state.sidebarLoaded && !_state.sidebarFailed) {
      _state.sidebarFailed = true;
      Q_EMIT sidebarChanged();
    }
    throw;
  }
}

QCoro::Task<> ShellController::loadShares() {
  QPointer<ShellController> self(this);
  try {
    auto awaited7 = _deps.repo->notes()->fetchIncomingShares();
    QList<Share> shares = co_await std::move(awaited7);
    if (!self) co_return;
    QStringList noteIds;
    bool anyFolder = false;
    for (const Share &s : shares) {
      if (s.status != QLatin1String("accepted")) continue;
      if (s.noteId) noteIds.append(*s.noteId);
      if (s.folderId) anyFolder = true;
    }
    QHash<QString, NoteMeta> notes;
    if (!noteIds.isEmpty()) {
      auto awaited8 = _deps.repo->fetchSharedNotesByIds(noteIds);
      const QList<NoteMeta> found = co_await std::move(awaited8);
      for (const NoteMeta &n : found) notes.insert(n.id, n);
    }
    if (!self) co_return;
    QList<Folder> folders;
    if (anyFolder) {
      auto awaitedFolders = _deps.repo->notes()->fetchSharedFolders();
      folders = co_await std::move(awaitedFolders);
    }
    if (!mounted(self)) co_return;
    _state.incomingShares = std::move(shares);
    _state.sharedNotes = std::move(notes);
    _state.sharedFolders = std::move(folders);
    Q_EMIT sidebarChanged();
    Q_EMIT changed();
  } catch (...) {
    // The shares on screen stay as they were.
  }
}

void ShellController::expandFolderPath(const std::optional<QString> &folderId) {
  QHash<QString, std::optional<QString>> parents;
  for (const Folder &f : _state.folders) parents.insert(f.id, f.parentId);
  for (const Folder &f : _state.sharedFolders)
    if (!parents.contains(f.id)) parents.insert(f.id, f.parentId);
  QSet<QString> seen;
  std::optional<QString> id = folderId;
  while (id && !seen.contains(*id)) {
    seen.insert(*id);
    _state.expandedFolders.insert(*id);
    if (!parents.contains(*id)) break;
    id = parents.value(*id);
  }
  Q_EMIT sidebarChanged();
}

void ShellController::setFolderExpanded(const QString &folderId, bool expanded) {
  if (expanded)
    _state.expandedFolders.insert(folderId);
  else
    _state.expandedFolders.remove(folderId);
  Q_EMIT sidebarChanged();
}

QCoro::Task<> ShellController::selectFolder(std::optional<QString> folderId, bool revealMiddle) {
  QPointer<ShellController> self(this);
  if (folderId)
    for (const Folder &f : _state.folders)
      if (f.id == *folderId) {
        auto awaited10 = ensureUnlocked(f.id, f.locked, f.lockPinHash);
        const bool ok = co_await std::move(awaited10);
        if (!ok || !mounted(self)) co_return;
        break;
      }
  _state.selectedFolderId = folderId;
  _state.middleMode = MiddleMode::folder;
  _state.selectedNoteIds.clear();
  _state.selectionAnchor.reset();
  _state.searchText.clear();
  _state.searchNotes.clear();
  _state.searchFolders.clear();
  if (revealMiddle) _state.phoneShowNotes = true;
  expandFolderPath(folderId);
  if (revealMiddle) _deps.settings.setNotesColumnVisible(true);
  Q_EMIT searchChanged();
  Q_EMIT notesChanged();
  Q_EMIT changed();
  auto awaited11 = loadNotes(folderId);
  co_await std::move(awaited11);
}

QCoro::Task<> ShellController::loadNotes(std::optional<QString> folderId) {
  QPointer<ShellController> self(this);
  const int generation = ++_notesLoadSeq;
  NoteSort sort = NoteSort::updatedDesc;
  bool shared = false;
  if (!folderId) {
    sort = _deps.settings.values().rootSort;
  } else {
    for (const Folder &f : _state.sharedFolders)
      if (f.id == *folderId) shared = true;
    if (shared) {
      sort = _state.sharedFolderSorts.value(*folderId, NoteSort::updatedDesc);
    } else {
      for (const Folder &f : _state.folders)
        if (f.id == *folderId && f.noteSort) sort = *f.noteSort;
    }
  }
  const bool showDots = _deps.settings.values().showDotNotes;
  _notesLoadTimer->stop();
  _notesSlowTimer->stop();
  _notesLoadTimer->start(notesLoadingMs);
  QList<NoteMeta> fetched;
  try {
    auto awaitedNotes = shared ? _deps.repo->fetchSharedFolderNotes(*folderId, sort) : _deps.repo->fetchNotes(folderId, sort);
    fetched = co_await std::move(awaitedNotes);
  } catch (...) {
    if (mounted(self) && generation == _notesLoadSeq) {
      _notesLoadTimer->stop();
      _notesSlowTimer->stop();
      _state.notesLoading = false;
      _state.notesSlow = false;
      _state.notesFailed = true;
      Q_EMIT notesChanged();
    }
    throw;
  }
  if (!mounted(self) || generation != _notesLoadSeq) co_return;
  _notesLoadTimer->stop();
  _notesSlowTimer->stop();
  QList<NoteMeta> regular;
  QList<NoteMeta> dots;
  for (NoteMeta &n : fetched) (detail_shell_columns::isDotNote(n) ? dots : regular).append(std::move(n));
  _state.dotStart = showDots && !regular.isEmpty() && !dots.isEmpty() ? static_cast<int>(regular.size()) : -1;
  if (showDots) regular += dots;
  _state.notesSort = sort;
  _state.notes = std::move(regular);
  _state.notesLoading = false;
  _state.notesSlow = false;
  _state.notesFailed = false;
  Q_EMIT notesChanged();
}

void ShellController::clickNoteInList(int index, Qt::KeyboardModifiers modifiers) {
  if (index < 0 || index >= _state.notes.size()) return;
  const bool stale = std::exchange(_state.modifiersStale, false);
  const Qt::KeyboardModifiers mods = stale ? Qt::NoModifier : modifiers;
  const NoteMeta note = _state.notes.at(index);
  if (mods & Qt::ShiftModifier && _state.selectionAnchor) {
    const int from = std::min(*_state.selectionAnchor, index);
    const int to = std::max(*_state.selectionAnchor, index);
    _state.selectedNoteIds.clear();
    for (int i = from; i <= to && i < _state.notes.size(); ++i) _state.selectedNoteIds.insert(_state.notes.at(i).id);
    Q_EMIT notesChanged();
    return;
  }
  if (mods & (Qt::ControlModifier | Qt::MetaModifier)) {
    if (_state.selectedNoteIds.contains(note.id))
      _state.selectedNoteIds.remove(note.id);
    else
      _state.selectedNoteIds.insert(note.id);
    _state.selectionAnchor = index;
    Q_EMIT notesChanged();
    return;
  }
  _state.selectedNoteIds.clear();
  _state.selectionAnchor = index;
  Q_EMIT notesChanged();
  runDetached(selectNote(note), lcHomeShell(), QStringLiteral("open note"));
}

void ShellController::clearNoteSelection() {
  if (_state.selectedNoteIds.isEmpty()) return;
  _state.selectedNoteIds.clear();
  Q_EMIT notesChanged();
}

void ShellController::syncMiddleToActiveNote() {
  if (const std::optional<QString> id = _tabs->activeNoteId()) Q_EMIT scrollToNoteRequested(*id);
}

QCoro::Task<> ShellController::createNote() {
  QPointer<ShellController> self(this);
  std::optional<NoteMeta> made;
  const std::optional<QString> folder = _state.selectedFolderId;
  ShellRepo *repo = _deps.repo.get();
  const QString title = texts().untitled();
  auto awaited13 = guarded([repo, folder, title, &made]() -> QCoro::Task<> {
    auto creating = repo->createNote(folder, title);
    made = co_await std::move(creating);
  });
  const bool ok = co_await std::move(awaited13);
  if (!ok || !made || !mounted(self)) co_return;
  auto awaited14 = loadNotes(_state.selectedFolderId);
  co_await std::move(awaited14);
  if (!mounted(self)) co_return;
  auto awaited15 = selectNote(*made);
  co_await std::move(awaited15);
  if (!mounted(self)) co_return;
  runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar"));
}
