/*
 * Keeps which folders and notes of a backup are ticked, and flattens the folder tree into rows for
 * display. The constructor groups folders by parent and notes by folder, ticks everything and
 * builds the rows once. After that only the two sets of chosen ids change, and a row's tick is
 * looked up in them by its id.
 */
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
  // Comes last because it walks both maps filled above.
  buildRows();
}

// Walked with a stack of its own: the depth comes from the file, and a crafted one nests thousands
// of folders. A parent cycle is cut where it closes.
void RestoreSelectionState::buildRows() {
  struct Level {
    QString key;
    int depth = 0;
    qsizetype next = 0;
  };
  auto addNotes = [this](const QString &key, int depth) {
    for (const BackupNote &note : _folderNotes.value(key)) _rows.append({false, note.id, note.title, depth, note.isVault, note.isTemplate});
  };
  QSet<QString> seen;
  QList<Level> open{{QString(), 0, 0}};
  addNotes(QString(), 0);
  while (!open.isEmpty()) {
    const auto children = _childFolders.constFind(open.last().key);
    if (children == _childFolders.constEnd() || open.last().next >= children->size()) {
      open.removeLast();
      continue;
    }
    // The index moves on before the child is opened, so the walk returns to the next sibling
    // afterwards. With A holding A1, and B beside A, the folder rows are A (0), A1 (1), B (0).
    const BackupFolder &folder = children->at(open.last().next++);
    if (seen.contains(folder.id)) continue;
    seen.insert(folder.id);
    const int depth = open.last().depth;
    _rows.append({true, folder.id, folder.name, depth});
    addNotes(folder.id, depth + 1);
    open.append({folder.id, depth + 1, 0});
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
  // Goes down level by level, and `done` ends the walk when parents form a cycle. Only the folder
  // and what lies below it change: clearing a subfolder leaves its parent ticked.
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
