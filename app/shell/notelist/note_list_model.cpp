/*
 * Turns the state of two controllers into one flat list of rows, folders first and then notes.
 * `reload` decides between a folder's content and search results and keeps that choice in
 * `_searching`, which `shownNotes` and `data` follow. Folders and found notes are copied, while a
 * folder's own notes are read through from the list controller, so `reload` has to run after that
 * list changes. `folderAt` and `noteAt` turn a row number into its record, and `data` builds on
 * both.
 */
#include "app/shell/notelist/note_list_model.h"

#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/shell_state.h"
#include "app/shell/sidebar/sidebar_controller.h"

NoteListModel::NoteListModel(NoteListController &list, SidebarController &sidebar, QObject *parent)
    : QAbstractListModel(parent), _list(list), _sidebar(sidebar) {
  reload();
}

namespace {

// Whether `now` holds the rows of `before` in their places, and more after them.
bool grewAtEnd(const QList<NoteMeta> &before, const QList<NoteMeta> &now) {
  // Equal size is no growth, so a reload with unchanged results takes the full reset.
  if (now.size() <= before.size()) return false;
  for (qsizetype i = 0; i < before.size(); ++i)
    if (!(before.at(i) == now.at(i))) return false;
  return true;
}

}  // namespace

void NoteListModel::reload() {
  const ShellState &s = _sidebar.state();
  // The rest of a search whose first rows show already: those rows stay as they are (with the
  // place scrolled to and the current row), the others are added below.
  if (_searching && s.middleMode == MiddleMode::search && s.searchFolders == _subfolders &&
      grewAtEnd(_searchNotes, s.searchNotes)) {
    // The first new row is counted while `_searchNotes` still holds the old results. With 2
    // folders and notes growing from 50 to 80, rows 52 to 81 are announced.
    beginInsertRows({}, rowCount(), int(_subfolders.size() + s.searchNotes.size()) - 1);
    _searchNotes = s.searchNotes;
    _allFolders = _sidebar.allFolders();
    endInsertRows();
    return;
  }
  // `_searching` changes what `rowCount` counts, so it is set inside the reset, together with the
  // rows.
  beginResetModel();
  _searching = s.middleMode == MiddleMode::search;
  // The results are copied: the rows must stay as counted until the next reset.
  _subfolders = _searching                           ? s.searchFolders
                : s.middleMode == MiddleMode::shared ? _sidebar.sharedRootFolders()
                                                     : _sidebar.subfoldersOf(s.selectedFolderId);
  _searchNotes = _searching ? s.searchNotes : QList<NoteMeta>();
  _allFolders = _sidebar.allFolders();
  endResetModel();
}

const QList<NoteMeta> &NoteListModel::shownNotes() const { return _searching ? _searchNotes : _list.notes(); }

void NoteListModel::setActiveNoteId(const std::optional<QString> &id) {
  if (_activeNoteId == id) return;
  _activeNoteId = id;
  // With no rows, `index(rowCount() - 1)` would be an invalid index, hence the check.
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {ActiveRole});
}

void NoteListModel::setUntitledText(const QString &text) {
  if (_untitled == text) return;
  _untitled = text;
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DisplayRole});
}

int NoteListModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid()) return 0;
  return int(_subfolders.size() + shownNotes().size());
}

const Folder *NoteListModel::folderAt(int row) const {
  return row >= 0 && row < _subfolders.size() ? &_subfolders.at(row) : nullptr;
}

// A folder row gives a negative index and so null. The pointer goes into the shown list and lasts
// only until that list changes.
const NoteMeta *NoteListModel::noteAt(int row) const {
  const int i = noteIndexOfRow(row);
  const QList<NoteMeta> &notes = shownNotes();
  return i >= 0 && i < notes.size() ? &notes.at(i) : nullptr;
}

int NoteListModel::rowOfNote(const QString &noteId) const {
  const QList<NoteMeta> &notes = shownNotes();
  for (int i = 0; i < notes.size(); ++i)
    if (notes.at(i).id == noteId) return i + subfolderCount();
  return -1;
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const {
  const int row = index.row();
  if (const Folder *f = folderAt(row)) {
    switch (role) {
      case KindRole: return FolderRow;
      case Qt::DisplayRole: return f->name;
      case WorkspaceRole: return !_searching && isInAgentWorkspace(*f, _allFolders);
      default: return {};
    }
  }
  const NoteMeta *n = noteAt(row);
  if (!n) return {};
  if (_searching) {
    switch (role) {
      case KindRole: return NoteRow;
      case Qt::DisplayRole: return n->title.trimmed().isEmpty() ? _untitled : n->title;
      case WorkspaceRole: {
        // A found note is marked by its own folder's workspace flag.
        if (!n->folderId) return false;
        for (const Folder &f : _allFolders)
          if (f.id == *n->folderId) return f.agentWorkspace;
        return false;
      }
      default: return {};
    }
  }
  switch (role) {
    case KindRole: return NoteRow;
    case Qt::DisplayRole: return n->title.trimmed().isEmpty() ? _untitled : n->title;
    case DividerAboveRole: {
      // One line parts the subfolders from the notes, another the regular from the "·" notes. With
      // 2 subfolders and `dotStart` 3, rows 2 and 5 get one; `dotStart` 0 adds none of its own.
      const int i = noteIndexOfRow(row);
      return (i == 0 && !_subfolders.isEmpty()) || (i == _list.dotStart() && i > 0);
    }
    case SelectedRole: return _list.selectedNoteIds().contains(n->id);
    // A multi-selection hides the active look.
    case ActiveRole: return _list.selectedNoteIds().isEmpty() && _activeNoteId == n->id;
    default: return {};
  }
}
