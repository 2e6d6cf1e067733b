/*
 * Fills the shell's state record from the repository and answers questions about folders, shares
 * and shortcuts from that record, emitting changed() so that views can redraw. Loads are
 * coroutines that collect their answers in locals, check after a wait that the controller still
 * exists, and only then write the record. Two counters settle overlaps: a refresh number drops
 * answers older than what is shown, and shortcutsRevision keeps a shortcut edit from being
 * overwritten by a read that began before it. Loading shares goes further than the record, since
 * it may also select the root and close tabs through the host. Notes of the middle column are
 * loaded by the loadNotes callback, which may be unset.
 */
#include "app/shell/sidebar/sidebar_controller.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "app/data/humanize_error.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/lookup_app_localizations.h"
#include "engine/l10n/locale_id.h"
#include "app/shell/sidebar/folder_queries.h"
#include "app/shell/sidebar/sidebar_host.h"
#include "app/shell/sidebar/sidebar_repo.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_LOGGING_CATEGORY(lcSidebar, "sidebar", QtWarningMsg)

namespace detail_sidebar_controller {

// An exception_ptr can be inspected only by throwing it again, hence the rethrow inside the try.
// The pointer must not be null; anything not derived from std::exception gets the fixed text.
QString failureText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return humanizeError(e);
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace detail_sidebar_controller

SidebarController::SidebarController(SidebarRepo &repo, SidebarHost &host, QObject *parent)
    : SidebarController(*new ShellState, repo, host, parent) {
  // The delegated constructor has bound _s to the new record; ownership is taken here through its
  // address. With the other constructor _ownState stays null and the record belongs to the caller.
  _ownState.reset(&_s);
}

// Only references are kept, so the state record, repository and host must outlive the controller.
SidebarController::SidebarController(ShellState &state, SidebarRepo &repo, SidebarHost &host, QObject *parent)
    : QObject(parent), _s(state), _repo(repo), _host(host) {
  // Until the view hands in the table of its localisation scope.
  texts = []() -> const AppLocalizations & {
    // Built at the first call and then shared by all controllers, so the returned reference stays
    // valid.
    static const std::unique_ptr<AppLocalizations> english = lookupAppLocalizations(LocaleId(QStringLiteral("en")));
    return *english;
  };
}

SidebarController::~SidebarController() = default;

// Reaches through _host, so a coroutine must test its QPointer before calling this after a wait.
void SidebarController::guardFailure(std::exception_ptr error) {
  _host.showMessage(detail_sidebar_controller::failureText(error));
}

// --- Refresh -----------------------------------------------------------------------------------

QCoro::Task<> SidebarController::refreshSidebar() {
  // The coroutine can outlive the controller; the QPointer turns null when the object is
  // destroyed, and members may be touched after a wait only while it is set.
  QPointer<SidebarController> self(this);
  std::exception_ptr failure;
  try {
    auto core = refreshSidebarCore();
    co_await std::move(core);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // The failure state is for a sidebar that has never loaded. Once lists are on screen they stay
  // there, and the failure only travels on to the caller.
  if (self && _host.shellShown() && !_s.sidebarLoaded && !_s.sidebarFailed) {
    _s.sidebarFailed = true;
    Q_EMIT changed();
  }
  std::rethrow_exception(failure);
}

void SidebarController::refreshSidebarDetached() {
  QPointer<SidebarController> self(this);
  // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
  // frame, while captures live in the lambda object, which is gone once this method returns.
  auto run = [](QPointer<SidebarController> self) -> QCoro::Task<> {
    try {
      if (!self) co_return;
      auto refresh = self->refreshSidebar();
      co_await std::move(refresh);
    } catch (...) {
      qCWarning(lcSidebar).noquote() << "Zijbalk verversen mislukt:"
                                     << detail_sidebar_controller::failureText(std::current_exception());
    }
  };
  // Dropping the task does not stop it; a QCoro task starts at once and runs on by itself. Nobody
  // awaits it, so its exceptions have to be caught inside.
  auto detached = run(self);
}

QCoro::Task<> SidebarController::refreshSidebarCore() {
  QPointer<SidebarController> self(this);
  // Remembered before the first read, to notice at the end whether the shortcuts were edited
  // during the waits.
  const int revision = _s.shortcutsRevision;
  const quint64 started = ++_refreshesStarted;
  // All reads are asked for at once and awaited in order: the store then answers them one after
  // the other without waiting for this thread in between (at start-up it is busy building the
  // window), and the server's shortcut list is on its way meanwhile.
  auto f1 = _repo.fetchFolders();
  auto f2 = _repo.recentNotes();
  auto f3 = _repo.fetchAllTags();
  auto f4 = _repo.fetchTemplates();
  auto f5 = _repo.fetchShortcuts();
  // A failure of any of the first four reads leaves the coroutine here, before anything is
  // written, so the record never holds half a refresh.
  QList<Folder> folders = co_await std::move(f1);
  if (!self) co_return;
  QList<NoteMeta> recent = co_await std::move(f2);
  if (!self) co_return;
  std::vector<std::pair<QString, int>> tags = co_await std::move(f3);
  if (!self) co_return;
  QList<NoteMeta> templates = co_await std::move(f4);
  if (!self) co_return;

  // A shortcut list that cannot be read keeps the one on screen.
  QList<Shortcut> shortcuts;
  bool shortcutsRead = true;
  try {
    shortcuts = co_await std::move(f5);
  } catch (...) {
    shortcutsRead = false;
    qCInfo(lcSidebar).noquote() << "Snelkoppelingen niet gelezen:"
                                << detail_sidebar_controller::failureText(std::current_exception());
  }
  if (!self) co_return;
  // The list is taken as it stands now, after the waits, and passes through the same filter below
  // as a list that was read.
  if (!shortcutsRead) shortcuts = _s.shortcuts;

  QStringList noteIds;
  for (const Shortcut &s : shortcuts)
    if (s.noteId) noteIds.append(*s.noteId);
  QHash<QString, NoteMeta> noteMap;
  if (!noteIds.isEmpty()) {
    auto f6 = _repo.fetchNotesByIds(noteIds);
    const QList<NoteMeta> notes = co_await std::move(f6);
    if (!self) co_return;
    for (const NoteMeta &n : notes) noteMap.insert(n.id, n);
  }
  // A shortcut stays only when its target was found: its note among those just fetched, or its
  // folder among the folders just read.
  QList<Shortcut> visible;
  for (const Shortcut &s : shortcuts) {
    const bool noteShown = s.noteId && noteMap.contains(*s.noteId);
    const bool folderShown = s.folderId && findFolder(folders, *s.folderId);
    if (noteShown || folderShown) visible.append(s);
  }

  // With refreshes 3 and 4 under way and 4 landing first, _newestRefreshShown becomes 4; when 3
  // lands, 3 < 4 holds and its older answer is dropped. From here to changed() there is no wait,
  // so the lists change together.
  if (!_host.shellShown() || started < _newestRefreshShown) co_return;
  _newestRefreshShown = started;
  _s.sidebarLoaded = true;
  _s.sidebarFailed = false;
  _s.folders = std::move(folders);
  _s.recentNotes = std::move(recent);
  // Emptied first, because inserting alone would keep tags that no longer exist.
  _s.tagCounts.clear();
  for (const auto &[tag, count] : tags) _s.tagCounts.insert(tag, count);
  _s.templates = std::move(templates);
  _s.shortcutNotes = std::move(noteMap);
  // If the revision was 2 at the start and a reorder made it 3, the list on screen is newer than
  // the one read and stays. During a drag it stays too, since the drag's indexes refer to the rows
  // shown.
  if (_s.shortcutsRevision == revision && !_shortcutDragging) _s.shortcuts = std::move(visible);
  Q_EMIT changed();

  // The folders just read may carry another sort order for the open folder; only then are its
  // notes loaded again. A failure here still reaches refreshSidebar, but sidebarLoaded is already
  // true, so the sidebar is not marked as failed.
  if (_s.middleMode == MiddleMode::folder && _s.selectedFolderId && folderSortDiffers &&
      folderSortDiffers(_s.selectedFolderId) && loadNotes) {
    auto reload = loadNotes(_s.selectedFolderId);
    co_await std::move(reload);
  }
}

QCoro::Task<> SidebarController::refreshNoteRows(QString noteId) {
  QPointer<SidebarController> self(this);
  const bool recent =
      std::any_of(_s.recentNotes.cbegin(), _s.recentNotes.cend(), [&noteId](const NoteMeta &n) { return n.id == noteId; });
  // Saves the read when no row shows the note.
  if (!recent && !_s.shortcutNotes.contains(noteId)) co_return;
  auto read = _repo.fetchNotesByIds(QStringList(noteId));
  const QList<NoteMeta> found = co_await std::move(read);
  if (!self) co_return;
  // An empty answer, for a note that was not found, leaves the rows as they are and emits nothing.
  for (const NoteMeta &fresh : found) {
    if (fresh.id != noteId) continue;
    // What a write changes; the row keeps what its own list read (when it was opened, say).
    const auto take = [&fresh](NoteMeta &row) {
      row.title = fresh.title;
      row.snippet = fresh.snippet;
      row.tags = fresh.tags;
      row.updatedAt = fresh.updatedAt;
    };
    for (NoteMeta &n : _s.recentNotes)
      if (n.id == noteId) take(n);
    if (auto shortcut = _s.shortcutNotes.find(noteId); shortcut != _s.shortcutNotes.end()) take(*shortcut);
    Q_EMIT changed();
  }
}

void SidebarController::retrySidebar() {
  // Has to be cleared before the refresh starts: refreshSidebar marks and announces a failure only
  // while the flag is down, so a second failure would otherwise go unannounced.
  _s.sidebarFailed = false;
  Q_EMIT changed();
  refreshSidebarDetached();
}

// --- Shares ------------------------------------------------------------------------------------

QCoro::Task<> SidebarController::loadShares(bool tellClosed) {
  QPointer<SidebarController> self(this);
  // The answers are gathered in locals, so a failure halfway through the three reads leaves the
  // record untouched.
  QList<Share> shares;
  QHash<QString, NoteMeta> noteMap;
  QList<Folder> sharedFolders;
  try {
    auto f1 = _repo.fetchIncomingShares();
    shares = co_await std::move(f1);
    if (!self) co_return;
    QStringList noteIds;
    bool anyFolder = false;
    for (const Share &s : shares) {
      // Only accepted shares lead to further reads, but the whole list, with the shares in any
      // other status, is stored below.
      if (s.status != QLatin1String("accepted")) continue;
      if (s.noteId) noteIds.append(*s.noteId);
      if (s.folderId) anyFolder = true;
    }
    if (!noteIds.isEmpty()) {
      auto f2 = _repo.fetchSharedNotesByIds(noteIds);
      const QList<NoteMeta> notes = co_await std::move(f2);
      if (!self) co_return;
      for (const NoteMeta &n : notes) noteMap.insert(n.id, n);
    }
    // Without an accepted folder share the list stays empty without asking the server, and every
    // shared folder shown before then counts as gone.
    if (anyFolder) {
      auto f3 = _repo.fetchSharedFolders();
      sharedFolders = co_await std::move(f3);
      if (!self) co_return;
    }
  } catch (...) {
    // Unreadable (offline, server error): what was shown stays, nothing is closed.
    qCInfo(lcSidebar).noquote() << "Gedeelde items niet gelezen:"
                                << detail_sidebar_controller::failureText(std::current_exception());
    co_return;
  }
  if (!self || !_host.shellShown()) co_return;

  // What disappeared is the old record compared with the new answers, so this must come before the
  // record is overwritten.
  QSet<QString> goneFolders;
  for (const Folder &f : _s.sharedFolders)
    if (!findFolder(sharedFolders, f.id)) goneFolders.insert(f.id);
  QSet<QString> goneNotes;
  for (auto it = _s.sharedNotes.cbegin(); it != _s.sharedNotes.cend(); ++it)
    if (!noteMap.contains(it.key())) goneNotes.insert(it.key());
  // A note opened from inside a shared folder need not be in sharedNotes. If folder A is gone and
  // an open note has A as its folder, that note is added to the ones to close.
  const QHash<QString, std::optional<QString>> open = _host.openNoteFolders();
  for (auto it = open.cbegin(); it != open.cend(); ++it)
    if (it.value() && goneFolders.contains(*it.value())) goneNotes.insert(it.key());

  // Replaced before the waits below, because selectFolder and the note list look folders up in
  // this record.
  _s.incomingShares = std::move(shares);
  _s.sharedNotes = std::move(noteMap);
  _s.sharedFolders = std::move(sharedFolders);
  Q_EMIT changed();
  // The place "Shared with me" lists what was just read.
  if (_s.middleMode == MiddleMode::shared && loadNotes) {
    auto relist = loadNotes(std::nullopt);
    co_await std::move(relist);
    if (!self) co_return;
  }

  // A current folder that is gone gives way to the root, which also switches the middle column to
  // folder mode.
  if (_s.selectedFolderId && goneFolders.contains(*_s.selectedFolderId)) {
    auto root = selectFolder(std::nullopt);
    co_await std::move(root);
    if (!self) co_return;
  }
  int closed = 0;
  for (const QString &id : goneNotes) {
    // The open notes are asked for again, as tabs may have been closed during the waits; only tabs
    // really closed here count for the message.
    if (!_host.openNoteFolders().contains(id)) continue;
    _host.closeTab(id);
    ++closed;
  }
  // One message, however many tabs were closed.
  if (tellClosed && closed > 0 && _host.shellShown() && texts) _host.showMessage(texts().noteNoLongerShared());
}

QCoro::Task<bool> SidebarController::tellIfShareGone(QString folderId) {
  const Folder *shown = findFolder(_s.sharedFolders, folderId);
  if (!shown) co_return false;
  // Copied now, because loadShares replaces the list that `shown` points into.
  const QString name = shown->name;
  QPointer<SidebarController> self(this);
  auto reload = loadShares(false);
  co_await std::move(reload);
  // Shares that could not be read keep the folder: the refusal stands as it came.
  if (!self || findFolder(_s.sharedFolders, folderId)) co_return false;
  if (_host.shellShown() && texts) _host.showMessage(texts().folderNoLongerShared(name));
  co_return true;
}

QCoro::Task<> SidebarController::leaveShare(Share share) {
  QPointer<SidebarController> self(this);
  // The tab closes before the revocation is sent, whatever its outcome.
  if (share.noteId && _host.openNoteFolders().contains(*share.noteId)) _host.closeTab(*share.noteId);
  try {
    auto revoke = _repo.revokeShare(share.id);
    co_await std::move(revoke);
  } catch (...) {
    if (self) guardFailure(std::current_exception());
  }
  if (!self) co_return;
  // Reached after a failure too, so the list shows the share as the server has it. acceptShare
  // stops at a failure instead.
  auto reload = loadShares();
  co_await std::move(reload);
}

QCoro::Task<> SidebarController::acceptShare(Share share) {
  QPointer<SidebarController> self(this);
  try {
    auto accept = _repo.acceptShare(share.id);
    co_await std::move(accept);
  } catch (...) {
    if (self) guardFailure(std::current_exception());
    co_return;
  }
  if (!self) co_return;
  auto reload = loadShares();
  co_await std::move(reload);
}

// --- Folder selection and expansion --------------------------------------------------------------

QCoro::Task<> SidebarController::selectFolder(std::optional<QString> folderId, bool revealMiddle) {
  QPointer<SidebarController> self(this);
  if (folderId) {
    // Only the user's own folders can ask for unlocking here; a shared folder and the root go
    // straight on.
    if (const Folder *own = findFolder(_s.folders, *folderId)) {
      // A copy, since a refresh may replace _s.folders while the unlock is waiting.
      const Folder folder = *own;
      auto unlock = _host.unlock(folder.id, folder.locked, folder.lockPinHash);
      const bool ok = co_await std::move(unlock);
      // A refused or cancelled unlock leaves the selection as it was.
      if (!self || !ok) co_return;
    }
  }
  if (!_host.shellShown()) co_return;
  _s.selectedFolderId = folderId;
  _s.middleMode = MiddleMode::folder;
  if (folderId) {
    // Opens the tree along the folder's path so that its row can be seen.
    for (const QString &id : folderPathIds(allFolders(), *folderId)) _s.expandedFolders.insert(id);
  }
  _host.folderSelected(revealMiddle);
  Q_EMIT changed();
  if (!loadNotes) co_return;
  try {
    auto load = loadNotes(folderId);
    co_await std::move(load);
  } catch (...) {
    // The note list shows its own failure state with a retry.
  }
}

void SidebarController::expandFolderPath(const QString &folderId) {
  for (const QString &id : folderPathIds(allFolders(), folderId)) _s.expandedFolders.insert(id);
  Q_EMIT changed();
}

void SidebarController::toggleExpanded(const QString &folderId) {
  // remove() answers whether the id was present, so a collapsed folder is the case where it must
  // be inserted.
  if (!_s.expandedFolders.remove(folderId)) _s.expandedFolders.insert(folderId);
  Q_EMIT changed();
}

void SidebarController::collapseAll() {
  _s.expandedFolders.clear();
  Q_EMIT changed();
}

void SidebarController::expandAll() {
  // Takes in the own folders only; shared ones keep their state.
  for (const Folder &f : _s.folders) _s.expandedFolders.insert(f.id);
  Q_EMIT changed();
}

// --- Queries -------------------------------------------------------------------------------------

QList<Folder> SidebarController::allFolders() const { return _s.folders + _s.sharedFolders; }

QList<Folder> SidebarController::subfoldersOf(const std::optional<QString> &parentId) const {
  // No parent means the top level, which is not a shared folder, so the own folders are searched.
  return childFolders(isSharedFolder(parentId) ? _s.sharedFolders : _s.folders, parentId);
}

bool SidebarController::isSharedFolder(const std::optional<QString> &folderId) const {
  return folderId && findFolder(_s.sharedFolders, *folderId) != nullptr;
}

std::optional<Folder> SidebarController::sharedWorkspaceOf(const NoteMeta &note) const {
  if (!isSharedFolder(note.folderId)) return std::nullopt;
  // Both dereferences rely on the check above: isSharedFolder is true only for a set id that is in
  // the list.
  return workspaceRootFor(*findFolder(_s.sharedFolders, *note.folderId), _s.sharedFolders);
}

std::optional<Share> SidebarController::incomingShareFor(const NoteMeta &note) const {
  // The leading :: picks the free function; without it the name would resolve to this method.
  return ::incomingShareFor(_s.incomingShares, _s.sharedFolders, note);
}

std::optional<Share> SidebarController::folderShareFor(const std::optional<QString> &folderId) const {
  return ::folderShareFor(_s.incomingShares, _s.sharedFolders, folderId);
}

QList<Folder> SidebarController::sharedRootFolders() const {
  QList<Folder> roots;
  for (const Share &share : _s.incomingShares)
    if (share.status == QLatin1String("accepted") && share.folderId)
      if (const Folder *top = findFolder(_s.sharedFolders, *share.folderId); top && !findFolder(roots, top->id))
        roots.append(*top);
  return roots;
}

QList<NoteMeta> SidebarController::notesSharedOnTheirOwn() const {
  QList<NoteMeta> notes;
  // Keeps a note with several accepted shares from being listed twice.
  QSet<QString> listed;
  for (const Share &share : _s.incomingShares)
    if (share.status == QLatin1String("accepted") && share.noteId && _s.sharedNotes.contains(*share.noteId) &&
        !listed.contains(*share.noteId)) {
      listed.insert(*share.noteId);
      notes.append(_s.sharedNotes.value(*share.noteId));
    }
  return notes;
}

bool SidebarController::sharedOnItsOwn(const NoteMeta &note) const {
  // A folder this account can list takes precedence, even when the note also has a share of its
  // own. A note without a folder goes on to the shares.
  if (note.folderId && (findFolder(_s.folders, *note.folderId) || isSharedFolder(note.folderId))) return false;
  for (const Share &share : _s.incomingShares)
    if (share.noteId && *share.noteId == note.id) return true;
  return false;
}

std::optional<QString> SidebarController::newNoteFolder() const {
  const std::optional<QString> &current = _s.selectedFolderId;
  // Without a current folder this returns the empty value, which stands for the top level.
  if (!current || findFolder(_s.folders, *current)) return current;
  // The server takes a note only in a folder the user may write in; one made elsewhere would be
  // refused at every sync.
  const std::optional<Share> share = isSharedFolder(current) ? folderShareFor(current) : std::nullopt;
  if (share && share->permission == SharePerm::edit) return current;
  return std::nullopt;
}

bool SidebarController::isPinnedNote(const QString &noteId) const {
  for (const Shortcut &s : _s.shortcuts)
    if (s.noteId == noteId) return true;
  return false;
}

bool SidebarController::isTemplate(const NoteMeta &note) const {
  for (const NoteMeta &t : _s.templates)
    if (t.id == note.id) return true;
  return false;
}

// --- Shortcuts and recent notes ------------------------------------------------------------------

QCoro::Task<> SidebarController::reorderShortcuts(int oldIndex, int newIndex) {
  QPointer<SidebarController> self(this);
  if (oldIndex < 0 || oldIndex >= _s.shortcuts.size()) co_return;
  // Raised before the list changes, so a refresh already reading will not put the old order back.
  ++_s.shortcutsRevision;
  const Shortcut moved = _s.shortcuts.takeAt(oldIndex);
  // newIndex counts positions with the moved row still in the list. Moving row 1 to 4 among five:
  // taking it out leaves four rows, and the target becomes 3. Moving row 3 to 0 needs no
  // correction. The clamp allows the list's size, which appends.
  const int target = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, int(_s.shortcuts.size()));
  _s.shortcuts.insert(target, moved);
  Q_EMIT changed();
  // The repository gets the complete new order and not just the one move.
  QStringList ids;
  for (const Shortcut &s : _s.shortcuts) ids.append(s.id);
  try {
    auto store = _repo.reorderShortcuts(ids);
    co_await std::move(store);
  } catch (...) {
    if (self) guardFailure(std::current_exception());
  }
}

QCoro::Task<> SidebarController::removeShortcut(Shortcut shortcut) {
  QPointer<SidebarController> self(this);
  ++_s.shortcutsRevision;
  // The row goes at once, without waiting for the repository.
  _s.shortcuts.removeIf([&](const Shortcut &s) { return s.id == shortcut.id; });
  Q_EMIT changed();
  try {
    auto remove = _repo.removeShortcut(shortcut.id);
    co_await std::move(remove);
  } catch (...) {
    if (self) guardFailure(std::current_exception());
  }
  // Runs after a failure as well, when the list read again brings the row back. This refresh
  // starts from the raised revision, so it may write the shortcuts.
  if (self) refreshSidebarDetached();
}

QCoro::Task<> SidebarController::clearRecent(NoteMeta note) {
  QPointer<SidebarController> self(this);
  _s.recentNotes.removeIf([&](const NoteMeta &n) { return n.id == note.id; });
  // A refresh already on its way read the list with the note still on it.
  _newestRefreshShown = ++_refreshesStarted;
  Q_EMIT changed();
  try {
    auto clear = _repo.clearRecent(note.id);
    co_await std::move(clear);
  } catch (...) {
    if (self) guardFailure(std::current_exception());
  }
  if (self) refreshSidebarDetached();
}

// While set, a finishing refresh updates everything except the shortcut list.
void SidebarController::setShortcutDragging(bool dragging) { _shortcutDragging = dragging; }

void SidebarController::setMiddleMode(MiddleMode mode) {
  _s.middleMode = mode;
  Q_EMIT changed();
}

void SidebarController::setSelectedFolderId(const std::optional<QString> &folderId) {
  // Records the selection only: no unlocking, no expanding and no loading of notes, all of which
  // selectFolder does.
  _s.selectedFolderId = folderId;
  Q_EMIT changed();
}

void SidebarController::replaceFolder(const Folder &folder) {
  // Looks at own folders only; an unknown id changes no entry, though changed() is still emitted.
  for (Folder &f : _s.folders)
    if (f.id == folder.id) f = folder;
  Q_EMIT changed();
}
