/*
 * Fills the note list and handles its sorting, selection and taps. Rows, flags and selection live
 * in the ShellState reached through the sidebar controller, so both work on the same data; changes
 * are written there first and then announced with changed(). A folder load takes a new _loadSeq
 * number, fetches through the sidebar's repo, orders titles, moves the dot notes to the end and
 * stores the rows only if its number is still the latest. Sort and dot-note choices have to be
 * stored before loadNotes is called, because it reads them at its start.
 */
#include "app/shell/notelist/note_list_controller.h"

#include <QCollator>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/data/folder.h"
#include "app/data/humanize_error.h"
#include "app/data/share.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/sidebar/folder_queries.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_host.h"
#include "app/shell/sidebar/sidebar_repo.h"
#include "engine/infra/clock.h"

bool isDotNote(const NoteMeta &note) { return note.title.startsWith(QChar(0x00B7)); }

// Dot notes go last in their fetched order, and dotStart is the index of the first. Five fetched
// notes with two dot notes among them give three plain notes, then the two, and dotStart 3. With
// showDotNotes off the two are dropped.
ShownNotes splitDotNotes(QList<NoteMeta> fetched, bool showDotNotes) {
  // The fetched list becomes the shown one: a folder of thousands of notes is not copied on every
  // load, only its few "·" notes are.
  QList<NoteMeta> dots;
  for (const NoteMeta &n : std::as_const(fetched))
    if (isDotNote(n)) dots.append(n);
  if (!dots.isEmpty()) fetched.removeIf(isDotNote);
  ShownNotes shown;
  shown.notes = std::move(fetched);
  if (!showDotNotes || dots.isEmpty()) return shown;
  // A list of nothing but dot notes has no plain part to divide off, so dotStart keeps its
  // default.
  if (!shown.notes.isEmpty()) shown.dotStart = int(shown.notes.size());
  shown.notes += dots;
  return shown;
}

// Touches only the two title sorts; other orders stay as fetched. Titles compare by the given
// locale, or the default one when the name is empty, ignoring case.
void orderTitlesForReading(QList<NoteMeta> &notes, NoteSort sort, const QString &localeName) {
  if (sort != NoteSort::titleAsc && sort != NoteSort::titleDesc) return;
  QCollator collator{localeName.isEmpty() ? QLocale() : QLocale(localeName)};
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  const bool ascending = sort == NoteSort::titleAsc;
  // Stable: titles that compare equal keep the order they were fetched in.
  std::stable_sort(notes.begin(), notes.end(), [&](const NoteMeta &a, const NoteMeta &b) {
    const int c = collator.compare(a.title, b.title);
    // Descending flips the test rather than reversing the sorted list, which would also reverse
    // equal titles.
    return ascending ? c < 0 : c > 0;
  });
}

NoteListController::NoteListController(SidebarController &sidebar, NoteListSettings settings, Clock &clock,
                                       QObject *parent)
    : QObject(parent), _sidebar(sidebar), _settings(std::move(settings)), _clock(clock) {}

NoteListController::~NoteListController() = default;

ShellState &NoteListController::st() const { return _sidebar.stateForUpdate(); }
const QList<NoteMeta> &NoteListController::notes() const { return st().notes; }
int NoteListController::dotStart() const { return st().dotStart; }
NoteSort NoteListController::notesSort() const { return st().notesSort; }
bool NoteListController::loading() const { return st().notesLoading; }
bool NoteListController::slow() const { return st().notesSlow; }
bool NoteListController::failed() const { return st().notesFailed; }
const QSet<QString> &NoteListController::selectedNoteIds() const { return st().selectedNoteIds; }
std::optional<int> NoteListController::selectionAnchor() const { return st().selectionAnchor; }

void NoteListController::cancelLoadTimer() { _loadTimer.reset(); }

// Works in two stages: after loadingDelayMs the list shows as loading, and slowDelayMs later as
// slow. The second timer is created only when the first fires, so the delays add up, and a load
// that ends sooner shows neither state.
void NoteListController::armLoadTimers(int generation) {
  cancelLoadTimer();
  _loadTimer = _clock.createTimer();
  connect(_loadTimer.get(), &ClockTimer::timeout, this, [this, generation] {
    // A timeout that belongs to an overtaken load must not mark the newer one as loading.
    if (generation != _loadSeq || !_sidebar.host().shellShown()) return;
    st().notesLoading = true;
    st().notesFailed = false;
    Q_EMIT changed();
    _loadTimer = _clock.createTimer();
    connect(_loadTimer.get(), &ClockTimer::timeout, this, [this, generation] {
      if (generation != _loadSeq || !_sidebar.host().shellShown()) return;
      st().notesSlow = true;
      Q_EMIT changed();
    });
    _loadTimer->start(slowDelayMs);
  });
  _loadTimer->start(loadingDelayMs);
}

void NoteListController::listSharedWithMe() {
  // A folder load still under way would replace these rows when it lands.
  ++_loadSeq;
  cancelLoadTimer();
  st().notes = _sidebar.notesSharedOnTheirOwn();
  // These rows are not split, so dot notes keep their place and there is no dividing index.
  st().dotStart = -1;
  st().notesLoading = false;
  st().notesSlow = false;
  st().notesFailed = false;
  Q_EMIT changed();
}

void NoteListController::showSharedWithMe() {
  // While this mode is set, loadNotes relists the shared notes instead of fetching a folder.
  st().middleMode = MiddleMode::shared;
  st().selectedFolderId.reset();
  st().selectedNoteIds.clear();
  st().selectionAnchor.reset();
  listSharedWithMe();
  // The folder tree marks no folder now.
  Q_EMIT _sidebar.changed();
}

// Old rows stay in place until the new ones arrive, and also when the fetch fails. If load 4 is
// waiting when load 5 starts, the result of 4 no longer matches _loadSeq and is dropped.
QCoro::Task<> NoteListController::loadNotes(std::optional<QString> folderId) {
  if (st().middleMode == MiddleMode::shared) {
    listSharedWithMe();
    co_return;
  }
  QPointer<NoteListController> self(this);
  const int generation = ++_loadSeq;
  // Both choices are fixed before the wait, so the notesSort stored later matches the order that
  // was asked for.
  const NoteSort sort = sortForFolder(folderId);
  const bool showDots = showsDotNotes();
  armLoadTimers(generation);
  QList<NoteMeta> fetched;
  std::exception_ptr failure;
  try {
    if (_sidebar.isSharedFolder(folderId)) {
      auto fetch = _sidebar.repo().fetchSharedFolderNotes(*folderId, sort);
      fetched = co_await std::move(fetch);
    } else {
      auto fetch = _sidebar.repo().fetchNotes(folderId, sort);
      fetched = co_await std::move(fetch);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The controller can be destroyed during the wait, so no member may be touched before this
  // check.
  if (!self) co_return;
  const bool current = generation == _loadSeq && _sidebar.host().shellShown();
  if (failure) {
    if (current) {
      cancelLoadTimer();
      st().notesLoading = false;
      st().notesSlow = false;
      st().notesFailed = true;
      Q_EMIT changed();
    }
    // Even an overtaken load passes its error on, so callers have to catch it; only the current
    // one changes the flags.
    std::rethrow_exception(failure);
  }
  if (!current) co_return;
  cancelLoadTimer();
  orderTitlesForReading(fetched, sort, _sidebar.texts ? _sidebar.texts().localeName() : QString());
  ShownNotes shown = splitDotNotes(std::move(fetched), showDots);
  st().notesSort = sort;
  st().notes = std::move(shown.notes);
  st().dotStart = shown.dotStart;
  st().notesLoading = false;
  st().notesSlow = false;
  st().notesFailed = false;
  Q_EMIT changed();
}

// The root's sort comes from the settings, a shared folder's from the shell state, and an own
// folder's from the folder itself. Without a stored choice, the newest update comes first.
NoteSort NoteListController::sortForFolder(const std::optional<QString> &folderId) const {
  if (!folderId) return _settings.rootSort ? _settings.rootSort() : NoteSort(NoteSort::updatedDesc);
  if (_sidebar.isSharedFolder(folderId)) return st().sharedFolderSorts.value(*folderId, NoteSort::updatedDesc);
  const Folder *own = findFolder(_sidebar.state().folders, *folderId);
  return own && own->noteSort ? *own->noteSort : NoteSort(NoteSort::updatedDesc);
}

QCoro::Task<> NoteListController::chooseSort(NoteSort sort) {
  QPointer<NoteListController> self(this);
  // Kept across the wait, so the sort goes to the folder it was chosen for even if another is
  // selected meanwhile; the reload below uses whichever is selected by then.
  const std::optional<QString> folderId = _sidebar.state().selectedFolderId;
  try {
    if (!folderId) {
      if (_settings.setRootSort) _settings.setRootSort(sort);
    } else if (_sidebar.isSharedFolder(folderId)) {
      st().sharedFolderSorts.insert(*folderId, sort);
    } else {
      auto store = _sidebar.repo().updateFolderSort(*folderId, sort);
      co_await std::move(store);
      if (!self) co_return;
      // Looked up only after the wait, as the folders may have changed. The copy must be in place
      // before the reload, because sortForFolder reads the sort from it.
      if (const Folder *own = findFolder(_sidebar.state().folders, *folderId))
        _sidebar.replaceFolder(own->copyWith(sort));
    }
  } catch (const std::exception &e) {
    // The list keeps its old order.
    if (self) _sidebar.host().showMessage(humanizeError(e));
    co_return;
  }
  if (!self) co_return;
  try {
    auto load = loadNotes(_sidebar.state().selectedFolderId);
    co_await std::move(load);
  } catch (...) {
    // Shown as the list's failure state.
  }
}

bool NoteListController::showsDotNotes() const { return _settings.showDotNotes ? _settings.showDotNotes() : true; }

// Needs a reload in both directions: hidden dot notes are not kept anywhere, so showing them means
// fetching again.
QCoro::Task<> NoteListController::toggleDotNotes() {
  QPointer<NoteListController> self(this);
  if (_settings.setShowDotNotes && _settings.showDotNotes) _settings.setShowDotNotes(!_settings.showDotNotes());
  try {
    auto load = loadNotes(_sidebar.state().selectedFolderId);
    co_await std::move(load);
  } catch (...) {
  }
}

void NoteListController::retryNotes() {
  st().notesFailed = false;
  // Shows loading at once instead of after the usual delay, as the person has just asked for it.
  st().notesLoading = true;
  Q_EMIT changed();
  // The pointer is a parameter, not a capture: parameters are copied into the coroutine and
  // outlive this call, while captures would go with the lambda. Nobody awaits the task, so errors
  // end here.
  auto run = [](QPointer<NoteListController> self) -> QCoro::Task<> {
    try {
      if (!self) co_return;
      auto load = self->loadNotes(self->_sidebar.state().selectedFolderId);
      co_await std::move(load);
    } catch (...) {
      // The failure state shows it.
    }
  };
  auto detached = run(QPointer<NoteListController>(this));
}

QString NoteListController::currentFolderName(const AppLocalizations &l10n,
                                              const std::optional<NoteMeta> &activeNote) const {
  const ShellState &s = _sidebar.state();
  if (s.middleMode == MiddleMode::shared) return l10n.sharedWithMe();
  // A shared folder is named as its owner named it; only a folder of another account that this one
  // cannot see is "Shared with me".
  const QList<Folder> all = _sidebar.allFolders();
  const Folder *selected = s.selectedFolderId ? findFolder(all, *s.selectedFolderId) : nullptr;
  if (activeNote && s.selectedFolderId && activeNote->folderId == s.selectedFolderId && !selected &&
      _sidebar.incomingShareFor(*activeNote))
    return l10n.sharedWithMe();
  if (selected) return selected->name;
  return l10n.rootFolder();
}

bool NoteListController::isCurrentFolderInWorkspace() const {
  const ShellState &s = _sidebar.state();
  if (!s.selectedFolderId) return false;
  const QList<Folder> all = _sidebar.allFolders();
  const Folder *f = findFolder(all, *s.selectedFolderId);
  return f && isInAgentWorkspace(*f, all);
}

// A parent counts only if it is in the folder list; otherwise an own folder leads to the root, as
// does having no folder selected.
QCoro::Task<> NoteListController::goToParentFolder() {
  const ShellState &s = _sidebar.state();
  std::optional<QString> parent;
  if (s.selectedFolderId) {
    const QList<Folder> all = _sidebar.allFolders();
    const Folder *f = findFolder(all, *s.selectedFolderId);
    if (f && f->parentId && findFolder(all, *f->parentId)) parent = f->parentId;
    // Above a shared folder's top is where the folder path puts it: "Shared with me".
    if (f && !parent && _sidebar.isSharedFolder(f->id)) {
      _sidebar.host().folderSelected(false);
      showSharedWithMe();
      co_return;
    }
  }
  auto select = _sidebar.selectFolder(parent, true);
  co_await std::move(select);
}

// Only a read-only share blocks creation; a folder without a share allows it.
bool NoteListController::canCreateNoteHere() const {
  if (st().middleMode == MiddleMode::shared) return false;
  const std::optional<Share> share = _sidebar.folderShareFor(_sidebar.state().selectedFolderId);
  return !(share && share->permission == SharePerm::read);
}

bool NoteListController::sharedWithUser(const NoteMeta &note) const {
  return st().middleMode == MiddleMode::shared || _sidebar.isSharedFolder(note.folderId);
}

// Shift adds a range, control toggles one note, and a plain tap clears the selection and opens the
// note. Notes shared with the user, and taps whose modifiers are stale, count as plain.
void NoteListController::tapNote(int index, TapModifiers modifiers) {
  if (index < 0 || index >= st().notes.size()) return;
  const NoteMeta note = st().notes.at(index);
  const bool possible = !(modifiersStale && modifiersStale()) && !sharedWithUser(note);
  if (possible && modifiers.shift && st().selectionAnchor) {
    const int from = std::min(*st().selectionAnchor, index);
    // The anchor may date from a longer list. With anchor 9, a tap on 2 and four notes left, the
    // range ends at 3.
    const int to = std::min(std::max(*st().selectionAnchor, index), int(st().notes.size()) - 1);
    // The range only adds, and the anchor stays: from anchor 2, a tap on 5 selects 2 to 5, and a
    // later one on 3 removes nothing.
    for (int i = from; i <= to; ++i) st().selectedNoteIds.insert(st().notes.at(i).id);
    Q_EMIT changed();
    return;
  }
  if (possible && modifiers.control) {
    // remove() returns false when the id was not selected, which makes this a toggle.
    if (!st().selectedNoteIds.remove(note.id)) st().selectedNoteIds.insert(note.id);
    st().selectionAnchor = index;
    Q_EMIT changed();
    return;
  }
  st().selectedNoteIds.clear();
  st().selectionAnchor = index;
  Q_EMIT changed();
  if (openNote) openNote(note, false);
}

// Toggles like a control tap and never opens the note; shared notes ignore it.
void NoteListController::longPressNote(int index) {
  if (index < 0 || index >= st().notes.size() || sharedWithUser(st().notes.at(index))) return;
  const QString id = st().notes.at(index).id;
  if (!st().selectedNoteIds.remove(id)) st().selectedNoteIds.insert(id);
  st().selectionAnchor = index;
  Q_EMIT changed();
}

void NoteListController::clearSelection() {
  st().selectedNoteIds.clear();
  // Without an anchor, the next shift tap acts as a plain one.
  st().selectionAnchor.reset();
  Q_EMIT changed();
}

void NoteListController::selectAll() {
  for (const NoteMeta &n : st().notes) st().selectedNoteIds.insert(n.id);
  // The anchor becomes the last row, or none for an empty list, where index -1 would be invalid.
  st().selectionAnchor = st().notes.isEmpty() ? std::nullopt : std::optional<int>(int(st().notes.size()) - 1);
  Q_EMIT changed();
}
