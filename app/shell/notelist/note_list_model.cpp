#include "app/shell/notelist/note_list_model.h"

#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/sidebar/sidebar_controller.h"

NoteListModel::NoteListModel(NoteListController &list, SidebarController &sidebar, QObject *parent)
    : QAbstractListModel(parent), _list(list), _sidebar(sidebar) {
  reload();
}

void NoteListModel::reload() {
  beginResetModel();
  _subfolders = _sidebar.subfoldersOf(_sidebar.state().selectedFolderId);
  _allFolders = _sidebar.allFolders();
  endResetModel();
}

void NoteListModel::setActiveNoteId(const std::optional<QString> &id) {
  if (_activeNoteId == id) return;
  _activeNoteId = id;
  if (rowCount() > 0) Q_EMIT dataChanged(index(0), index(rowCount() - 1), {ActiveRole});
}

int NoteListModel::rowCount(const QModelIndex &parent) const {
  if (parent.isValid()) return 0;
  return int(_subfolders.size() + _list.notes().size());
}

const Folder *NoteListModel::folderAt(int row) const {
  return row >= 0 && row < _subfolders.size() ? &_subfolders.at(row) : nullptr;
}

const NoteMeta *NoteListModel::noteAt(int row) const {
  const int i = noteIndexOfRow(row);
  return i >= 0 && i < _list.notes().size() ? &_list.notes().at(i) : nullptr;
}

int NoteListModel::rowOfNote(const QString &noteId) const {
  const QList<NoteMeta> &notes = _list.notes();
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
      case WorkspaceRole: return isInAgentWorkspace(*f, _allFolders);
      default: return {};
    }
  }
  const NoteMeta *n = noteAt(row);
  if (!n) return {};
  switch (role) {
    case KindRole: return NoteRow;
    case Qt::DisplayRole: return n->title;
    case DividerAboveRole: {
      const int i = noteIndexOfRow(row);
      return (i == 0 && !_subfolders.isEmpty()) || (i == _list.dotStart() && i > 0);
    }
    case SelectedRole: return _list.selectedNoteIds().contains(n->id);
    case ActiveRole: return _list.selectedNoteIds().isEmpty() && _activeNoteId == n->id;
    default: return {};
  }
}
