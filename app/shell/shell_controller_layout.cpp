// The frame of the window: which layout applies, the phone levels, focus mode, the column
// splitters and the window-wide keys.
#include <QLoggingCategory>

#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_layout.h"
#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/note_session/tabs_controller.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

void ShellController::setWindowWidth(double width) {
  if (width == _windowWidth) return;
  const bool wasPhone = isPhoneLayout();
  _windowWidth = width;
  // Compares the layout before and after the new width is stored, so a resize that stays within
  // one layout emits nothing.
  if (wasPhone != isPhoneLayout()) Q_EMIT changed();
}

bool ShellController::isPhoneLayout() const {
  return shell_layout::isPhoneLayout(_windowWidth, _deps.settings.values().notesColumnVisible);
}

// An open note wins over the list flag: 2 is the note, 1 the note list, 0 the level before it.
int ShellController::phoneLevel() const {
  if (session()) return 2;
  return _state.phoneShowNotes ? 1 : 0;
}

// Goes back one level per call: an open note is saved and closed first, and only a call without
// one leaves the list.
QCoro::Task<> ShellController::phoneBack() {
  QPointer<ShellController> self(this);
  Q_EMIT keyboardDismissRequested();
  if (NoteSession *s = session()) {
    // The id is copied before the wait, because the session may have changed by the time the save
    // ends. The tab closed is the one that was open when back was pressed.
    const QString id = s->meta().id;
    auto saving = flushSave();
    co_await std::move(saving);
    if (!mounted(self)) co_return;
    closeTab(id);
    runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar"));
    co_return;
  }
  if (_state.phoneShowNotes) {
    _state.phoneShowNotes = false;
    // Leaving search, trash or another special list also drops it, so the list level starts from
    // the folder again next time.
    if (_state.middleMode != MiddleMode::folder) {
      _state.middleMode = MiddleMode::folder;
      _state.searchNotes.clear();
      _state.searchFolders.clear();
      setSearchTextSilently(QString());
    }
    Q_EMIT changed();
  }
}

void ShellController::toggleNotesColumn() {
  _deps.settings.setNotesColumnVisible(!_deps.settings.values().notesColumnVisible);
  Q_EMIT changed();
}

void ShellController::setFocusMode(bool on) {
  if (_state.focusMode == on) return;
  _state.focusMode = on;
  Q_EMIT changed();
}

// The flag may stay set while no note is open; it takes effect only with a session.
bool ShellController::focusModeApplies() const { return _state.focusMode && session(); }

void ShellController::markModifiersStale() { _state.modifiersStale = true; }

bool ShellController::handleKey(const ShellKeyEvent &event) {
  // Any key event that arrives here ends the stale state, handled or not. After that the first
  // handler to answer true consumes the key.
  _state.modifiersStale = false;
  if (handleTabHotkeys(event)) return true;
  if (handleEscExitFocus(event)) return true;
  return handleQuickJump(event);
}

bool ShellController::handleEscExitFocus(const ShellKeyEvent &event) {
  if (!event.down || event.key != Qt::Key_Escape || !_state.focusMode || _disposed) return false;
  // A callback that is not set does not block: the shell then counts as on top, and the find bar
  // as closed. With the find bar open, Escape is left unhandled and focus mode stays.
  if (_shellOnTop && !_shellOnTop()) return false;
  if (_findBarOpen && _findBarOpen()) return false;
  setFocusMode(false);
  return true;
}

bool ShellController::handleQuickJump(const ShellKeyEvent &event) {
  if (!event.down || event.key != Qt::Key_F || _disposed) return false;
  if (!(event.modifiers & Qt::ShiftModifier) || !(event.modifiers & (Qt::ControlModifier | Qt::MetaModifier)))
    return false;
  if (_shellOnTop && !_shellOnTop()) return false;
  openQuickJump();
  return true;
}

void ShellController::openQuickJump() {
  _deps.settings.setNotesColumnVisible(true);
  _state.middleMode = MiddleMode::search;
  _state.phoneShowNotes = true;
  Q_EMIT searchChanged();
  Q_EMIT changed();
  QPointer<ShellController> self(this);
  // Focus is asked for through a zero-delay timer, after the signals above have been delivered.
  // The controller may be gone or disposed by then, hence the check.
  _deps.clock.singleShot(0, this, [self] {
    if (self && !self->_disposed) Q_EMIT self->searchFocusRequested();
  });
}

void ShellController::startTagSearch() {
  _deps.settings.setNotesColumnVisible(true);
  _state.searchText = QStringLiteral("#");
  _state.phoneShowNotes = true;
  Q_EMIT searchChanged();
  Q_EMIT changed();
  searchDebounced(_state.searchText);
  QPointer<ShellController> self(this);
  _deps.clock.singleShot(0, this, [self] {
    if (self && !self->_disposed) Q_EMIT self->searchFocusRequested();
  });
}

void ShellController::showTemplates() {
  columns().list().clearSelection();
  _state.phoneShowNotes = true;
  columns().sidebar().setMiddleMode(MiddleMode::templates);
  _deps.settings.setNotesColumnVisible(true);
  Q_EMIT changed();
  runDetached(refreshSidebar(), lcHomeShell(), QStringLiteral("sidebar"));
}

void ShellController::showTrash() {
  _state.phoneShowNotes = true;
  columns().sidebar().setMiddleMode(MiddleMode::trash);
  Q_EMIT changed();
}

void ShellController::columnDragStart(bool notes, double shownWidth) {
  (notes ? _state.notesDragBase : _state.sidebarDragBase) = shownWidth;
}

// The offset counts from the start of the drag, not from the last update, so it is added to the
// recorded base. With a base of 300, an offset of 40 gives 340, or 320 if the row allows no more
// than that.
void ShellController::columnDragUpdate(bool notes, double offset, double rowWidth) {
  const SettingsValues &v = _deps.settings.values();
  const double *storedSidebar = v.sidebarWidth ? &*v.sidebarWidth : nullptr;
  const double *storedNotes = v.notesColumnWidth ? &*v.notesColumnWidth : nullptr;
  const double *sidebarDrag = _state.sidebarDragWidth ? &*_state.sidebarDragWidth : nullptr;
  const double *notesDrag = _state.notesDragWidth ? &*_state.notesDragWidth : nullptr;
  const shell_layout::ColumnWidths now =
      shell_layout::columnWidths(rowWidth, v.notesColumnVisible, sidebarDrag, storedSidebar, notesDrag, storedNotes);
  if (notes) {
    const double base = _state.notesDragBase.value_or(now.notes);
    _state.notesDragWidth = std::clamp(base + offset, shell_layout::notesMin, now.notesMax);
  } else {
    const double base = _state.sidebarDragBase.value_or(now.sidebar);
    _state.sidebarDragWidth = std::clamp(base + offset, shell_layout::sidebarMin, now.sidebarMax);
  }
  Q_EMIT changed();
}

void ShellController::columnDragEnd(bool notes) {
  // While dragging, the width lives in the state only; settings are written once, here. A press
  // without any movement leaves it empty and stores nothing.
  std::optional<double> &width = notes ? _state.notesDragWidth : _state.sidebarDragWidth;
  if (width) {
    if (notes)
      _deps.settings.setNotesColumnWidth(*width);
    else
      _deps.settings.setSidebarWidth(*width);
  }
  width.reset();
  (notes ? _state.notesDragBase : _state.sidebarDragBase).reset();
  Q_EMIT changed();
}

void ShellController::columnDoubleClick(bool notes) {
  // Clearing the stored width makes the layout choose the column's width itself again.
  if (notes)
    _deps.settings.setNotesColumnWidth(std::nullopt);
  else
    _deps.settings.setSidebarWidth(std::nullopt);
  Q_EMIT changed();
}
