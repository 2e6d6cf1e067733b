// The open-note tabs: the strip's callbacks, the context menu, the tab keys, and the tab list
// stored per user and brought back at start-up.
#include <QLoggingCategory>
#include <QSet>
#include <utility>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/note_session/tabs_controller.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

// GCC 12 gives a coroutine's frame linkage and, inside a unity batch, warns about the lambdas and
// file-local types the frame keeps; the frame is private to its function (cmake/Marlowen.cmake).
#pragma GCC diagnostic ignored "-Wsubobject-linkage"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

QList<TabStripItem> ShellController::tabStripItems() const {
  QList<TabStripItem> items;
  for (const OpenTab &tab : _tabs->tabs()) {
    TabStripItem item;
    item.noteId = tab.noteId;
    item.pinned = tab.pinned;
    // A tab without a session still gets an item; its title and dirty mark then stay at their
    // defaults.
    if (NoteSession *s = sessionFor(tab.noteId)) {
      item.title = s->meta().title;
      item.dirty = s->hasPendingChange();
    }
    items.append(item);
  }
  return items;
}

// The index counts in _sessionOrder, which need not follow the order of the tab strip. 0 is also
// the answer when no tab is active or the active note has no session, so it does not prove that an
// editor exists.
int ShellController::visibleEditorIndex() const {
  const std::optional<QString> id = _tabs->activeNoteId();
  if (!id) return 0;
  const qsizetype at = _sessionOrder.indexOf(*id);
  return at < 0 ? 0 : static_cast<int>(at);
}

void ShellController::afterTabsChanged() {
  Q_EMIT tabsChanged();
  Q_EMIT changed();
}

void ShellController::activateTab(const QString &noteId) {
  // Read before activateNote changes it: both the save and the move of the editor focus need the
  // note being left.
  const std::optional<QString> previous = _tabs->activeNoteId();
  if (previous == noteId) return;
  if (previous)
    if (NoteSession *s = sessionFor(*previous))
      runDetached(s->flushSave(), lcHomeShell(), QStringLiteral("save on tab switch"));
  _tabs->activateNote(noteId);
  afterTabsChanged();
  transferEditorFocus(previous, noteId);
  setLastNote(noteId);
  persistTabs();
  syncMiddleToActiveNote();
  maybePromptUnlockActive();
}

void ShellController::closeTab(const QString &noteId) {
  // Only a note with a session is closed here. The tab leaves the list first, so that
  // reconcileSessions already works from the list without it.
  if (!sessionFor(noteId)) return;
  _tabs->closeNote(noteId);
  reconcileSessions();
  afterTabsChanged();
  persistTabs();
  syncActiveLastNote();
}

void ShellController::closeTabIfOpen(const QString &noteId) {
  if (sessionFor(noteId)) closeTab(noteId);
}

void ShellController::togglePinTab(const QString &noteId) {
  const int index = _tabs->indexOfNote(noteId);
  if (index >= 0) {
    _tabs->togglePin(index);
    afterTabsChanged();
  }
  // Runs for an unknown note as well, which then only restarts the wait before the tab list is
  // stored.
  persistTabs();
}

void ShellController::moveTab(int from, int to) {
  _tabs->move(from, to);
  afterTabsChanged();
  persistTabs();
}

// The id is taken by value, because the coroutine still needs it after the menu has closed, when
// the caller's string may be gone.
QCoro::Task<> ShellController::showTabContextMenu(QString noteId, QPoint globalPos) {
  QPointer<ShellController> self(this);
  const int index = _tabs->indexOfNote(noteId);
  if (index < 0) co_return;
  // Only picks the label. The choice itself toggles whatever state the tab has once the menu has
  // closed.
  const bool pinned = _tabs->tabs().at(index).pinned;
  const AppLocalizations &t = texts();
  QList<ShellMenuEntry> entries;
  // The tab menu's entries are words alone.
  auto add = [&entries](const QString &label, const char *value, bool divider) {
    ShellMenuEntry e;
    e.label = label;
    e.value = QString::fromLatin1(value);
    e.divider = divider;
    entries.append(e);
  };
  add(t.shCloseTab(), "close", false);
  add(t.tabCloseOthers(), "others", false);
  add(t.tabCloseRight(), "right", false);
  add(t.tabCloseAll(), "all", false);
  add(pinned ? t.tabUnpin() : t.tabPin(), "pin", true);
  auto menuChoice = _deps.dialogs.showContextMenu(entries, globalPos);
  const std::optional<QString> choice = co_await std::move(menuChoice);
  // No choice means the menu was dismissed. The controller may have gone while the menu was open,
  // so self is checked before any member is touched.
  if (!choice || !mounted(self)) co_return;
  runTabMenuChoice(noteId, *choice);
}

void ShellController::runTabMenuChoice(const QString &noteId, const QString &choice) {
  // Looked up anew, since tabs can move or close while the menu is open; an index from before it
  // could point at another note.
  const int index = _tabs->indexOfNote(noteId);
  if (index < 0) return;
  if (choice == QLatin1String("close")) {
    closeTab(noteId);
    return;
  }
  if (choice == QLatin1String("others")) {
    _tabs->closeOthers(index);
  } else if (choice == QLatin1String("right")) {
    _tabs->closeToRight(index);
  } else if (choice == QLatin1String("all")) {
    // The ids are gathered first, because closing changes the list being walked, and each index is
    // looked up just before its close. With A, pinned B and C open, A closes at 0 and C is then
    // found at 1, no longer at 2.
    QList<QString> unpinned;
    for (const OpenTab &tab : _tabs->tabs())
      if (!tab.pinned) unpinned.append(tab.noteId);
    for (const QString &id : unpinned) _tabs->close(_tabs->indexOfNote(id));
  } else if (choice == QLatin1String("pin")) {
    _tabs->togglePin(index);
    afterTabsChanged();
    persistTabs();
    // No tab left the list, so the sessions need no reconciling.
    return;
  } else {
    return;
  }
  reconcileSessions();
  afterTabsChanged();
  persistTabs();
}

// True means the key was taken, even where nothing changed, such as a digit beyond the last tab.
// Releases and the phone layout are passed on.
bool ShellController::handleTabHotkeys(const ShellKeyEvent &event) {
  if (!event.down || isPhoneLayout()) return false;
  const bool command = event.modifiers & (Qt::ControlModifier | Qt::MetaModifier);
  if (!command) return false;
  const bool shift = event.modifiers & Qt::ShiftModifier;
  // Qt usually reports Shift+Tab as Key_Backtab, so both forms lead to the previous tab.
  if (event.key == Qt::Key_Tab || event.key == Qt::Key_Backtab) {
    if (shift || event.key == Qt::Key_Backtab)
      prevTab();
    else
      nextTab();
    return true;
  }
  if (event.key == Qt::Key_W && !shift) {
    closeActiveTab();
    return true;
  }
  if (shift && event.digit) {
    // Digits count from one and 0 stands for the tenth tab: 1 gives index 0, 9 gives 8, 0 gives 9.
    // activateTabIndex ignores an index that has no tab.
    activateTabIndex(*event.digit == 0 ? 9 : *event.digit - 1);
    return true;
  }
  return false;
}

void ShellController::activateTabIndex(int index) {
  if (index < 0 || index >= _tabs->tabs().size() || index == _tabs->activeIndex()) return;
  const std::optional<QString> previous = _tabs->activeNoteId();
  _tabs->activate(index);
  afterTabsChanged();
  if (const std::optional<QString> now = _tabs->activeNoteId()) transferEditorFocus(previous, *now);
  syncActiveLastNote();
  maybePromptUnlockActive();
}

void ShellController::nextTab() {
  if (_tabs->tabs().size() < 2) return;
  const std::optional<QString> previous = _tabs->activeNoteId();
  _tabs->next();
  afterTabsChanged();
  if (const std::optional<QString> now = _tabs->activeNoteId()) transferEditorFocus(previous, *now);
  syncActiveLastNote();
  maybePromptUnlockActive();
}

void ShellController::prevTab() {
  if (_tabs->tabs().size() < 2) return;
  const std::optional<QString> previous = _tabs->activeNoteId();
  _tabs->prev();
  afterTabsChanged();
  if (const std::optional<QString> now = _tabs->activeNoteId()) transferEditorFocus(previous, *now);
  syncActiveLastNote();
  maybePromptUnlockActive();
}

void ShellController::closeActiveTab() {
  if (const std::optional<QString> id = _tabs->activeNoteId()) closeTab(*id);
}

// Each call starts the wait over, so a burst of changes leads to one timeout, persistTabsMs after
// the last of them. Once disposed, no new wait begins.
void ShellController::persistTabs() {
  if (_disposed) return;
  _persistTabsTimer->stop();
  _persistTabsTimer->start(persistTabsMs);
}

// Pinned notes still waiting to be reopened are written too, ahead of the open tabs; otherwise the
// next save would drop them from the stored list. With P and Q waiting and Q and A open, the list
// becomes P, Q, A, with Q taken from its open tab.
Json ShellController::tabsToPersist() const {
  Json list = Json::array();
  const QSet<QString> open = _tabs->openNoteIds();
  for (const QString &id : _pendingPinnedOrder)
    if (!open.contains(id)) list.push_back(OpenTab{id, true}.toJson());
  for (const OpenTab &tab : _tabs->tabs()) list.push_back(tab.toJson());
  return list;
}

void ShellController::rememberPendingPinned(const QString &noteId) {
  // A later entry for the same note replaces the earlier one: it keeps its first place.
  if (!_pendingPinnedOrder.contains(noteId)) _pendingPinnedOrder.append(noteId);
}

void ShellController::forgetPendingPinned(const QString &noteId) { _pendingPinnedOrder.removeAll(noteId); }

namespace detail_shell_tabs {

// Reads leniently: anything but an array gives no tabs, and an entry without a string noteId is
// skipped while the rest are kept. A pinned value that is missing or not a boolean counts as
// unpinned. Duplicates are not removed here.
QList<OpenTab> storedTabs(const Json &list) {
  QList<OpenTab> out;
  if (!list.is_array()) return out;
  for (const Json &entry : list) {
    if (!entry.is_object()) continue;
    auto id = entry.find("noteId");
    if (id == entry.end() || !id->is_string()) continue;
    OpenTab tab;
    tab.noteId = QString::fromStdString(id->get<std::string>());
    auto pinned = entry.find("pinned");
    tab.pinned = pinned != entry.end() && pinned->is_boolean() && pinned->get<bool>();
    out.append(tab);
  }
  return out;
}

}  // namespace detail_shell_tabs

// Asks the notes repo first and looks up only the ids it did not return among the shared notes.
// Ids found in neither are simply absent and the order of ids is not kept, so callers match by id.
// A failed lookup throws to the caller.
QCoro::Task<QList<NoteMeta>> ShellController::lookUpNotes(QStringList ids) {
  QPointer<ShellController> self(this);
  auto lookup = _deps.repo->notes()->fetchNotesByIds(ids);
  QList<NoteMeta> found = co_await std::move(lookup);
  if (!self) co_return found;
  QStringList rest = ids;
  for (const NoteMeta &m : found) rest.removeAll(m.id);
  if (!rest.isEmpty()) {
    auto awaitedShared = _deps.repo->fetchSharedNotesByIds(rest);
    found += co_await std::move(awaitedShared);
  }
  co_return found;
}

QCoro::Task<> ShellController::restoreSession() {
  QPointer<ShellController> self(this);
  const SettingsValues &values = _deps.settings.values();
  const QList<OpenTab> stored = detail_shell_tabs::storedTabs(values.openTabs);
  // Noted before anything is opened, so a pinned tab that cannot be reopened now stays in the
  // stored list and restorePendingPinned can try it again.
  if (values.reopenPinnedTabs)
    for (const OpenTab &tab : stored)
      if (tab.pinned) rememberPendingPinned(tab.noteId);
  if (session()) co_return;
  if (!isPhoneLayout() && !stored.isEmpty()) {
    QList<OpenTab> kept;
    // Pinned and other tabs each follow their own setting.
    for (const OpenTab &tab : stored)
      if ((tab.pinned && values.reopenPinnedTabs) || (!tab.pinned && values.reopenOtherTabs)) kept.append(tab);
    if (!kept.isEmpty()) {
      std::optional<QString> active;
      // The stored active note counts only if its tab is among those kept; otherwise restoreTabs
      // gets no active note.
      for (const OpenTab &tab : kept)
        if (values.activeTabId && tab.noteId == *values.activeTabId) active = tab.noteId;
      auto tabsRestore = restoreTabs(kept, active);
      co_await std::move(tabsRestore);
      co_return;
    }
  }
  // Reached on the phone layout, with no stored tabs, or when the settings keep none of them.
  auto lastNoteRestore = restoreLastNote();
  co_await std::move(lastNoteRestore);
  Q_UNUSED(self);
}

QCoro::Task<> ShellController::restoreTabs(QList<OpenTab> entries, std::optional<QString> activeNoteId) {
  QPointer<ShellController> self(this);
  QStringList ids;
  for (const OpenTab &tab : entries) ids.append(tab.noteId);
  QList<NoteMeta> records;
  // A flag carries the failure out of the handler, because C++ does not allow co_await inside a
  // catch block.
  bool lookedUp = true;
  try {
    auto lookup = lookUpNotes(ids);
    records = co_await std::move(lookup);
  } catch (...) {
    lookedUp = false;
  }
  if (!lookedUp) {
    if (mounted(self)) {
      auto lastNoteRestore = restoreLastNote();
      co_await std::move(lastNoteRestore);
    }
    co_return;
  }
  // A note opened during the lookup takes precedence over the stored tabs.
  if (!mounted(self) || session()) co_return;
  QHash<QString, NoteMeta> byId;
  for (const NoteMeta &m : records) byId.insert(m.id, m);
  QList<OpenTab> reopened;
  QList<NoteSession *> made;
  for (const OpenTab &entry : entries) {
    auto record = byId.constFind(entry.noteId);
    // Skips notes the lookup did not return and notes that have a session by now, which the awaits
    // in this loop make possible.
    if (record == byId.cend() || sessionFor(entry.noteId)) continue;
    OpenedNoteContent content;
    try {
      auto contentFetch = fetchNoteForOpening(entry.noteId);
      content = co_await std::move(contentFetch);
    } catch (...) {
      if (!mounted(self)) co_return;
      // One note that fails to load does not hold back the others; if pinned, it stays pending.
      continue;
    }
    if (!mounted(self)) co_return;
    std::unique_ptr<NoteSession> s = makeSession(*record, std::move(content));
    // The plain pointer is taken before addSession receives ownership; subscribe needs it once the
    // tabs stand.
    made.append(s.get());
    addSession(std::move(s));
    reopened.append(entry);
  }
  // Only what did reopen leaves the pending list.
  for (const OpenTab &tab : reopened) forgetPendingPinned(tab.noteId);
  if (reopened.isEmpty()) {
    auto lastNoteRestore = restoreLastNote();
    co_await std::move(lastNoteRestore);
    co_return;
  }
  // The tab list is set in one go after the sessions are added, and only then do the sessions
  // subscribe.
  _tabs->restore(reopened, activeNoteId);
  for (NoteSession *s : made) s->subscribe();
  const std::optional<QString> active = _tabs->activeNoteId();
  if (active && byId.contains(*active)) {
    _state.selectedFolderId = byId.value(*active).folderId;
    _state.middleMode = MiddleMode::folder;
    // The restored folder shows in the tree: its parents open, as when it was chosen by hand.
    expandFolderPath(byId.value(*active).folderId);
  }
  afterTabsChanged();
  if (active) {
    auto notesLoad = loadNotes(byId.value(*active).folderId);
    co_await std::move(notesLoad);
    if (!mounted(self)) co_return;
    setLastNote(*active);
  }
}

QCoro::Task<> ShellController::restoreLastNote() {
  QPointer<ShellController> self(this);
  const std::optional<QString> last = _deps.settings.values().lastNoteId;
  if (!last || session()) co_return;
  std::optional<NoteMeta> found;
  try {
    auto lookup = lookUpNotes(QStringList(*last));
    const QList<NoteMeta> records = co_await std::move(lookup);
    for (const NoteMeta &m : records)
      if (m.id == *last) found = m;
  } catch (...) {
    co_return;
  }
  // Checked again after the lookup: a note opened meanwhile must not be replaced by the last one.
  if (!found || !mounted(self) || session()) co_return;
  auto opening = openNoteFromSidebar(*found);
  co_await std::move(opening);
}

QCoro::Task<> ShellController::restorePendingPinned() {
  QPointer<ShellController> self(this);
  if (_pendingPinnedOrder.isEmpty() || _restoringPinned || _disposed || isPhoneLayout()) co_return;
  // Keeps a second run out while this one is suspended. Every exit from here on has to clear it as
  // long as the controller exists, or pinned tabs would not be tried again.
  _restoringPinned = true;
  // A copy, because forgetPendingPinned changes the list during the loop.
  const QList<QString> ids = _pendingPinnedOrder;
  QStringList missing;
  // Notes that are already open need no lookup, only a pin.
  for (const QString &id : ids)
    if (!sessionFor(id)) missing.append(id);
  QHash<QString, NoteMeta> byId;
  try {
    if (!missing.isEmpty()) {
      auto lookup = lookUpNotes(missing);
      const QList<NoteMeta> records = co_await std::move(lookup);
      for (const NoteMeta &m : records) byId.insert(m.id, m);
    }
  } catch (...) {
    if (self) _restoringPinned = false;
    co_return;
  }
  if (!mounted(self)) {
    if (self) _restoringPinned = false;
    co_return;
  }
  bool handled = false;
  for (const QString &id : ids) {
    // The note may have left the pending list during an earlier await.
    if (!_pendingPinnedOrder.contains(id)) continue;
    if (sessionFor(id)) {
      _tabs->addPinned(id);
      forgetPendingPinned(id);
      handled = true;
      afterTabsChanged();
      continue;
    }
    auto record = byId.constFind(id);
    // Not found this time: it stays pending for a later run.
    if (record == byId.cend()) continue;
    OpenedNoteContent content;
    try {
      auto contentFetch = fetchNoteForOpening(id);
      content = co_await std::move(contentFetch);
    } catch (...) {
      if (!mounted(self)) {
        if (self) _restoringPinned = false;
        co_return;
      }
      continue;
    }
    if (!mounted(self)) {
      if (self) _restoringPinned = false;
      co_return;
    }
    // The note may have been opened while its content was fetched. Its session then stays, the
    // fetched content is dropped, and the tab is only pinned.
    if (sessionFor(id)) {
      _tabs->addPinned(id);
    } else {
      std::unique_ptr<NoteSession> s = makeSession(*record, std::move(content));
      // The tab comes before the session, so reconcileSessions finds a tab for it. If addPinned
      // refuses, the session is disposed without having been added, and the note still leaves the
      // pending list.
      if (_tabs->addPinned(id)) {
        NoteSession *kept = s.get();
        addSession(std::move(s));
        reconcileSessions();
        kept->subscribe();
      } else {
        s->dispose();
      }
    }
    forgetPendingPinned(id);
    handled = true;
    afterTabsChanged();
  }
  _restoringPinned = false;
  if (handled && !_disposed) persistTabs();
}

QCoro::Task<> ShellController::reconcileOpenTabs() {
  QPointer<ShellController> self(this);
  if (_disposed) co_return;
  // Started detached, so the open sessions are reconciled without waiting for the pinned tabs.
  runDetached(restorePendingPinned(), lcHomeShell(), QStringLiteral("pinned tabs"));
  if (_sessions.empty()) co_return;
  QStringList ids = _sessionOrder;
  QList<NoteMeta> records;
  try {
    auto lookup = lookUpNotes(ids);
    records = co_await std::move(lookup);
  } catch (...) {
    co_return;
  }
  if (!mounted(self)) co_return;
  for (const NoteMeta &m : records)
    if (QPointer<NoteSession> s = sessionFor(m.id)) {
      // A failure in one session is swallowed so that the remaining ones still get their turn.
      try {
        auto reconcile = s->reconcileWithMeta(m);
        co_await std::move(reconcile);
      } catch (...) {
      }
      if (!mounted(self)) co_return;
    }
}
