#pragma once
// The rows of the folder panel: the subfolders of the current folder, then one row per note of
// the list; while the shell searches, the folders found, then the notes found. Rows are data only;
// the tile delegate paints them, so a folder of ten thousand notes costs no widget per note.
#include <QAbstractListModel>
#include <QList>

#include "app/data/folder.h"
#include "app/data/note_meta.h"

class NoteListController;
class SidebarController;

class NoteListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { KindRole = Qt::UserRole + 1, DividerAboveRole, SelectedRole, ActiveRole, WorkspaceRole };
  enum Kind { FolderRow, NoteRow };

  NoteListModel(NoteListController &list, SidebarController &sidebar, QObject *parent = nullptr);

  int rowCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;

  // Rereads the controllers (and whether the shell is searching).
  void reload();
  // The rows are search results (dense folder and note rows) rather than the folder's content.
  bool searching() const { return _searching; }
  // The active note of the editor pane (drawn in the selected look).
  void setActiveNoteId(const std::optional<QString> &id);
  // What a note row shows for a note without a title.
  void setUntitledText(const QString &text);

  int subfolderCount() const { return int(_subfolders.size()); }
  const Folder *folderAt(int row) const;
  const NoteMeta *noteAt(int row) const;
  // The note's index in the list, or -1.
  int noteIndexOfRow(int row) const { return row - subfolderCount(); }
  int rowOfNote(const QString &noteId) const;

 private:
  NoteListController &_list;
  SidebarController &_sidebar;
  const QList<NoteMeta> &shownNotes() const;

  QList<Folder> _subfolders;
  QList<NoteMeta> _searchNotes;
  bool _searching = false;
  QList<Folder> _allFolders;
  std::optional<QString> _activeNoteId;
  QString _untitled;
};
