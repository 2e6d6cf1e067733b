#include "app/backup/restore_selection.h"

RestoreSelectionState::RestoreSelectionState(const BackupManifest &manifest) {
  for (const BackupFolder &folder : manifest.folders) {
    _childFolders[folder.parentId.value_or(QString())].append(folder);
    _folders.insert(folder.id);
  }
  for (const BackupNote &note : manifest.notes) {
    _folderNotes[note.folderId.value_or(QString())].append(note);
    _notes.insert(note.id);
  }
  QSet<QString> seen;
  addRows(std::nullopt, 0, seen);
}

void RestoreSelectionState::addRows(const std::optional<QString> &parent, int depth, QSet<QString> &seen) {
  const QString key = parent.value_or(QString());
  for (const BackupNote &note : _folderNotes.value(key)) _rows.append({false, note.id, note.title, depth});
  for (const BackupFolder &folder : _childFolders.value(key)) {
    // A parent cycle in a crafted manifest must not recurse for ever.
    if (seen.contains(folder.id)) continue;
    seen.insert(folder.id);
    _rows.append({true, folder.id, folder.name, depth});
    addRows(folder.id, depth + 1, seen);
  }
}

bool RestoreSelectionState::chosen(const RestoreTreeRow &row) const {
  return row.folder ? _folders.contains(row.id) : _notes.contains(row.id);
}

void RestoreSelectionState::setNote(const QString &id, bool chosen) {
  if (chosen)
    _notes.insert(id);
  else
    _notes.remove(id);
}

void RestoreSelectionState::setFolder(const QString &id, bool chosen) {
  QList<QString> pending{id};
  QSet<QString> done;
  while (!pending.isEmpty()) {
    const QString at = pending.takeFirst();
    if (done.contains(at)) continue;
    done.insert(at);
    if (chosen)
      _folders.insert(at);
    else
      _folders.remove(at);
    for (const BackupNote &note : _folderNotes.value(at)) setNote(note.id, chosen);
    for (const BackupFolder &child : _childFolders.value(at)) pending.append(child.id);
  }
}
