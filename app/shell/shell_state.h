#pragma once
// Everything the home window shows, as plain values: the controller owns one and changes it; the
// views read it and ask the controller for every change. Timers, sessions and the tab list live
// in the controller itself.
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <optional>

#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/data/note_sort.h"
#include "app/data/share.h"
#include "app/data/shortcut.h"
#include "app/note_actions/trash_sort.h"
#include "engine/infra/json.h"
#include "engine/infra/utc_time.h"

// What the middle column shows; `shared` is the place "Shared with me": what other accounts share
// with this one, where a note shared on its own is listed.
enum class MiddleMode { folder, search, trash, templates, shared };

// The user's role, as far as the menu cares.
enum class ShellUserRole { user, companyAdmin, systemAdmin };

struct ShellProfile {
  QString displayName;
  ShellUserRole role = ShellUserRole::user;
};

struct ShellState {
  std::optional<ShellProfile> profile;

  // Sidebar data.
  QList<Folder> folders;
  QList<NoteMeta> recentNotes;
  QList<Shortcut> shortcuts;
  int shortcutsRevision = 0;
  QHash<QString, NoteMeta> shortcutNotes;
  QMap<QString, int> tagCounts;
  QList<NoteMeta> templates;
  QList<Share> incomingShares;
  QHash<QString, NoteMeta> sharedNotes;
  QList<Folder> sharedFolders;
  QHash<QString, NoteSort> sharedFolderSorts;
  QSet<QString> expandedFolders;
  bool sidebarLoaded = false;
  bool sidebarFailed = false;

  // The note list.
  QList<NoteMeta> notes;
  // Index of the first dot note when they are listed after the others; -1 otherwise.
  int dotStart = -1;
  std::optional<QString> selectedFolderId;
  NoteSort notesSort = NoteSort::updatedDesc;
  MiddleMode middleMode = MiddleMode::folder;
  bool notesLoading = true;
  bool notesSlow = false;
  bool notesFailed = false;
  QSet<QString> selectedNoteIds;
  std::optional<int> selectionAnchor;
  std::optional<QString> lastChosenFolderId;
  std::optional<QString> lastImportFolderId;

  // Trash.
  QList<Folder> trashFolders;
  QList<NoteMeta> trashNotes;
  TrashSort trashSort = TrashSort::deletedNewest;

  // Search.
  QString searchText;
  QList<NoteMeta> searchNotes;
  QList<Folder> searchFolders;

  // Notes and folders unlocked while this window lives.
  QSet<QString> unlockedIds;
  std::optional<QString> unlockPromptNoteId;

  // Layout.
  int editorGeneration = 0;
  bool focusMode = false;
  bool bootstrapped = false;
  bool phoneShowNotes = false;
  int phoneLevel = -1;
  std::optional<double> sidebarDragWidth;
  std::optional<double> sidebarDragBase;
  std::optional<double> notesDragWidth;
  std::optional<double> notesDragBase;
  bool footerExpanded = false;
  QMap<QString, double> sectionDragHeights;
  QMap<QString, double> sectionDragBase;
  bool modifiersStale = false;
};
