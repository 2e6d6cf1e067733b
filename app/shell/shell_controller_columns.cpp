// The data behind the left and middle columns: the sidebar's lists, the current folder and the
// note list with its loading state and selection. The rules live in sidebar/ and notelist/
// (ShellColumnsLogic, over this window's state); these are the controller's doors to them.
#include <QLoggingCategory>
#include <QSet>
#include <utility>

#include "app/data/notes_repo.h"
#include "app/l10n/app_localizations.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_controller.h"
#include "app/shell/shell_repo.h"
#include "app/shell/sidebar/shell_columns_logic.h"
#include "app/note_session/tabs_controller.h"
#include "engine/infra/clock.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcHomeShell)

ShellColumnsLogic &ShellController::columns() {
  if (!_columns) _columns = std::make_shared<ShellColumnsLogic>(*this, _state, _deps.context);
  return *_columns;
}

QCoro::Task<> ShellController::refreshSidebar() { return columns().sidebar().refreshSidebar(); }

QCoro::Task<> ShellController::loadShares(bool tellClosed) { return columns().sidebar().loadShares(tellClosed); }

void ShellController::expandFolderPath(const std::optional<QString> &folderId) {
  if (folderId) columns().sidebar().expandFolderPath(*folderId);
}

void ShellController::setFolderExpanded(const QString &folderId, bool expanded) {
  if (_state.expandedFolders.contains(folderId) != expanded) columns().sidebar().toggleExpanded(folderId);
}

QCoro::Task<> ShellController::selectFolder(std::optional<QString> folderId, bool revealMiddle) {
  return columns().sidebar().selectFolder(folderId, revealMiddle);
}

QCoro::Task<> ShellController::loadNotes(std::optional<QString> folderId) {
  QPointer<ShellController> self(this);
  auto load = columns().list().loadNotes(folderId);
  co_await std::move(load);
  if (self) self->keepPendingTitleShown();
}

void ShellController::clickNoteInList(int index, Qt::KeyboardModifiers modifiers) {
  TapModifiers tap;
  tap.shift = modifiers.testFlag(Qt::ShiftModifier);
  tap.control = modifiers.testFlag(Qt::ControlModifier) || modifiers.testFlag(Qt::MetaModifier);
  columns().list().tapNote(index, tap);
}

void ShellController::clearNoteSelection() {
  if (_state.selectedNoteIds.isEmpty() && !_state.selectionAnchor) return;
  columns().list().clearSelection();
}

void ShellController::syncMiddleToActiveNote() {
  const std::optional<NoteMeta> note = selectedNote();
  if (!note) return;
  SidebarController &sidebar = columns().sidebar();
  if (sidebar.isTemplate(*note)) {
    // A template leaves the middle column as it is.
  } else if (sidebar.sharedOnItsOwn(*note)) {
    // Its folder is its owner's, which this account cannot list: the note is listed where the
    // sidebar lists it, not among this account's own notes of a folder with the same id (or none).
    if (_state.middleMode != MiddleMode::shared) showSharedWithMe();
  } else if (_state.selectedFolderId != note->folderId || _state.middleMode != MiddleMode::folder) {
    _state.selectedFolderId = note->folderId;
    _state.middleMode = MiddleMode::folder;
    _state.searchNotes.clear();
    _state.searchFolders.clear();
    if (note->folderId) sidebar.expandFolderPath(*note->folderId);
    Q_EMIT searchChanged();
    Q_EMIT sidebarChanged();
    runDetached(loadNotes(note->folderId), lcHomeShell(), QStringLiteral("note list"));
  }
  Q_EMIT scrollToNoteRequested(note->id);
}

void ShellController::showSharedWithMe() {
  _state.searchText.clear();
  _state.searchNotes.clear();
  _state.searchFolders.clear();
  Q_EMIT searchChanged();
  columns().list().showSharedWithMe();
  Q_EMIT changed();
}

QCoro::Task<> ShellController::createNote() {
  if (_disposed || !_noteCreator) co_return;
  auto creating = _noteCreator();
  co_await std::move(creating);
}
