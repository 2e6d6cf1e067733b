/*
 * Keeps the ordered tab list and the index of the active tab in step while tabs are opened,
 * closed, pinned, moved and replaced. Opening or pinning a note looks for its tab first, so a note
 * does not get a second one, and the lookups by note id rely on that. Operations that shift tabs
 * either correct the index directly or remember the active note's id and look it up again
 * afterwards. `changed()` goes out last, so listeners find the list and the index already in
 * agreement.
 */
#include "app/note_session/tabs_controller.h"

Json OpenTab::toJson() const { return Json{{"noteId", toStd(noteId)}, {"pinned", pinned}}; }

std::optional<QString> TabsController::activeNoteId() const {
  if (!inRange(_active)) return std::nullopt;
  return _tabs[_active].noteId;
}

QSet<QString> TabsController::openNoteIds() const {
  QSet<QString> ids;
  for (const OpenTab &tab : _tabs) ids.insert(tab.noteId);
  return ids;
}

int TabsController::indexOfNote(const QString &noteId) const {
  for (int i = 0; i < _tabs.size(); ++i)
    if (_tabs[i].noteId == noteId) return i;
  return -1;
}

Json TabsController::tabsToJson() const {
  Json list = Json::array();
  for (const OpenTab &tab : _tabs) list.push_back(tab.toJson());
  return list;
}

// A note that already has a tab is only activated, and `changed()` goes out even if that tab was
// active before.
void TabsController::openInCurrent(const QString &noteId) {
  if (const int existing = indexOfNote(noteId); existing >= 0) {
    _active = existing;
    Q_EMIT changed();
    return;
  }
  // A pinned tab must keep its note, and without an active tab there is nothing to replace, so
  // both cases get a new tab.
  if (!inRange(_active) || _tabs[_active].pinned) {
    openNew(noteId);
    return;
  }
  _tabs[_active] = OpenTab{noteId, false};
  Q_EMIT changed();
}

void TabsController::openInNewTab(const QString &noteId) {
  if (const int existing = indexOfNote(noteId); existing >= 0) {
    _active = existing;
    Q_EMIT changed();
    return;
  }
  openNew(noteId);
}

// At the limit the leftmost unpinned tab makes way, even when it is the active one. If all are
// pinned, nothing opens and no signal is sent.
void TabsController::openNew(const QString &noteId) {
  if (_tabs.size() >= tabLimit) {
    int victim = -1;
    for (int i = 0; i < _tabs.size(); ++i)
      if (!_tabs[i].pinned) {
        victim = i;
        break;
      }
    if (victim < 0) return;
    _tabs.removeAt(victim);
    if (victim < _active) --_active;
  }
  _tabs.append(OpenTab{noteId, false});
  _active = static_cast<int>(_tabs.size()) - 1;
  Q_EMIT changed();
}

void TabsController::activate(int index) {
  if (!inRange(index) || index == _active) return;
  _active = index;
  Q_EMIT changed();
}

void TabsController::activateNote(const QString &noteId) {
  if (const int index = indexOfNote(noteId); index >= 0) activate(index);
}

// Closing a tab left of the active one shifts the index down with it: with A, B, C and C active,
// closing A gives index 1, still C. Closing the active tab leaves the index alone, so its right
// neighbour becomes active, or the new last tab if there was none to the right.
void TabsController::close(int index) {
  if (!inRange(index)) return;
  _tabs.removeAt(index);
  if (_tabs.isEmpty()) {
    _active = -1;
  } else {
    if (index < _active) --_active;
    if (_active > _tabs.size() - 1) _active = static_cast<int>(_tabs.size()) - 1;
    if (_active < 0) _active = 0;
  }
  Q_EMIT changed();
}

void TabsController::closeNote(const QString &noteId) {
  if (const int index = indexOfNote(noteId); index >= 0) close(index);
}

void TabsController::togglePin(int index) {
  if (!inRange(index)) return;
  _tabs[index].pinned = !_tabs[index].pinned;
  Q_EMIT changed();
}

bool TabsController::addPinned(const QString &noteId) {
  if (const int existing = indexOfNote(noteId); existing >= 0) {
    if (_tabs[existing].pinned) return true;
    _tabs[existing].pinned = true;
    Q_EMIT changed();
    return true;
  }
  // The id is taken before tabs are removed and inserted, because both shift the index. Unlike
  // `openNew`, the search below spares the active tab, since pinning another note must not take
  // away the one being edited.
  const std::optional<QString> activeNote = activeNoteId();
  if (_tabs.size() >= tabLimit) {
    int victim = -1;
    for (int i = 0; i < _tabs.size(); ++i)
      if (!_tabs[i].pinned && _tabs[i].noteId != activeNote) {
        victim = i;
        break;
      }
    if (victim < 0) return false;
    _tabs.removeAt(victim);
  }
  // The new tab goes behind the leading pinned tabs, in front of the first unpinned one. This is
  // worked out after the removal, which may have moved that position.
  int insertAt = static_cast<int>(_tabs.size());
  for (int i = 0; i < _tabs.size(); ++i)
    if (!_tabs[i].pinned) {
      insertAt = i;
      break;
    }
  _tabs.insert(insertAt, OpenTab{noteId, true});
  _active = activeNote ? indexOfNote(*activeNote) : 0;
  Q_EMIT changed();
  return true;
}

// An index of -1 closes all unpinned tabs. If the active tab is closed, the last remaining tab
// takes over when the old index is past the end: index 4 with two tabs left becomes 1.
void TabsController::closeToRight(int index) {
  const std::optional<QString> activeNote = activeNoteId();
  // Runs from the right so that a removal does not shift the tabs still to be looked at.
  for (int i = static_cast<int>(_tabs.size()) - 1; i > index; --i)
    if (!_tabs[i].pinned) _tabs.removeAt(i);
  const int stillOpen = activeNote ? indexOfNote(*activeNote) : -1;
  if (stillOpen >= 0) {
    _active = stillOpen;
  } else {
    if (_active > _tabs.size() - 1) _active = static_cast<int>(_tabs.size()) - 1;
    if (_active < 0 && !_tabs.isEmpty()) _active = 0;
  }
  Q_EMIT changed();
}

void TabsController::closeOthers(int index) {
  if (!inRange(index)) return;
  // The kept tab becomes active even if another was; its index is looked up again because tabs to
  // its left may have gone.
  const QString keep = _tabs[index].noteId;
  QList<OpenTab> kept;
  for (const OpenTab &tab : _tabs)
    if (tab.pinned || tab.noteId == keep) kept.append(tab);
  _tabs = kept;
  _active = indexOfNote(keep);
  Q_EMIT changed();
}

void TabsController::move(int from, int to) {
  if (!inRange(from) || !inRange(to) || from == to) return;
  const std::optional<QString> activeNote = activeNoteId();
  const OpenTab tab = _tabs.takeAt(from);
  // `to` is the final position, counted after the tab was taken out: moving 0 to 2 in A, B, C
  // gives B, C, A.
  _tabs.insert(to, tab);
  if (activeNote) _active = indexOfNote(*activeNote);
  Q_EMIT changed();
}

void TabsController::next() {
  if (_tabs.isEmpty()) return;
  const int count = static_cast<int>(_tabs.size());
  _active = (_active + 1) % count;
  Q_EMIT changed();
}

void TabsController::prev() {
  if (_tabs.isEmpty()) return;
  const int count = static_cast<int>(_tabs.size());
  // Adding `count` keeps the left side of the remainder from going negative: from 0 with five
  // tabs, 4 % 5 is the last tab.
  _active = (_active - 1 + count) % count;
  Q_EMIT changed();
}

void TabsController::restore(const QList<OpenTab> &tabs, const std::optional<QString> &activeNoteId) {
  _tabs = tabs;
  _active = activeNoteId ? indexOfNote(*activeNoteId) : -1;
  // A missing or unknown active note falls back to the first tab; an empty list leaves -1.
  if (_active < 0 && !_tabs.isEmpty()) _active = 0;
  Q_EMIT changed();
}

void TabsController::replaceNote(const QString &noteId, const QString &replacement) {
  const int index = indexOfNote(noteId);
  if (index < 0 || indexOfNote(replacement) >= 0) return;
  _tabs[index].noteId = replacement;
  Q_EMIT changed();
}

QString tabDropdownLabel(const QList<QString> &titles, int activeIndex) {
  const bool hasActive = activeIndex >= 0 && activeIndex < titles.size();
  // Positions count from 1, and 0 means no active tab: index -1 with five titles gives "0/5  —".
  const int position = hasActive ? activeIndex + 1 : 0;
  const QString title = hasActive && !titles[activeIndex].isEmpty() ? titles[activeIndex] : QStringLiteral("—");
  return QString::number(position) + QLatin1Char('/') + QString::number(titles.size()) + QStringLiteral("  ") + title;
}
