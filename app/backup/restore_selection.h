#pragma once
// What the user chooses in the restore dialog, and the dialog's state without widgets: the tree of
// the manifest's folders and notes with their check boxes and the two overwrite options.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "app/backup/backup_records.h"

struct RestoreSelection {
  QSet<QString> folderIds;
  QSet<QString> noteIds;
  bool overwrite = false;
  bool onlyOlder = false;
  bool operator==(const RestoreSelection &) const = default;
};

struct RestoreTreeRow {
  bool folder = false;
  QString id;
  QString label;
  int depth = 0;
  // A note of the vault: restored into the vault, so the dialog marks it.
  bool vault = false;
  // A template: restored as a template, marked too.
  bool isTemplate = false;
  bool operator==(const RestoreTreeRow &) const = default;
};

class RestoreSelectionState {
 public:
  // Everything of the manifest starts chosen, both options off.
  explicit RestoreSelectionState(const BackupManifest &manifest);

  // Notes first, then each child folder followed by its own rows, from the top level down.
  const QList<RestoreTreeRow> &rows() const { return _rows; }
  bool chosen(const RestoreTreeRow &row) const;
  void setNote(const QString &id, bool chosen);
  // The folder, its notes and every subfolder with its notes.
  void setFolder(const QString &id, bool chosen);

  bool overwrite = false;
  bool onlyOlder = false;
  bool canConfirm() const { return !_folders.isEmpty() || !_notes.isEmpty(); }
  RestoreSelection selection() const { return {_folders, _notes, overwrite, onlyOlder}; }

 private:
  void buildRows();

  QHash<QString, QList<BackupFolder>> _childFolders;  // "" key: the top level
  QHash<QString, QList<BackupNote>> _folderNotes;     // "" key: outside folders
  QList<RestoreTreeRow> _rows;
  QSet<QString> _folders;
  QSet<QString> _notes;
};
