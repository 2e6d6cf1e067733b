#pragma once
// The sidebar's data and the folder queries of the home shell, without widgets, over the shell's
// state record (ShellState): the own and shared folders, recent notes, tags, templates, shortcuts and incoming shares, how they are
// loaded and kept fresh, which folders are expanded and which one is current.
//
// A server list that cannot be read (no connection) is never taken for an empty one: the lists
// shown before stay, so an offline start does not look like every share was revoked.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/data/note_sort.h"
#include "app/data/share.h"
#include "app/data/shortcut.h"
#include "app/shell/shell_state.h"

class SidebarHost;
class SidebarRepo;
class AppLocalizations;



class SidebarController : public QObject {
  Q_OBJECT
 public:
  // Over the shell's one state record (the home window), or over a record of its own.
  SidebarController(ShellState &state, SidebarRepo &repo, SidebarHost &host, QObject *parent = nullptr);
  SidebarController(SidebarRepo &repo, SidebarHost &host, QObject *parent = nullptr);
  ~SidebarController() override;

  const ShellState &state() const { return _s; }
  // The record itself, for the note list that shares it.
  ShellState &stateForUpdate() { return _s; }
  bool shortcutDragging() const { return _shortcutDragging; }
  SidebarRepo &repo() const { return _repo; }
  SidebarHost &host() const { return _host; }

  // The note list's reload of a folder, and whether a folder's order differs from the shown one.
  std::function<QCoro::Task<>(std::optional<QString>)> loadNotes;
  std::function<bool(std::optional<QString>)> folderSortDiffers;
  // The message table of the moment (for the notices this controller shows).
  std::function<const AppLocalizations &()> texts;

  // Reloads folders, recent notes, tags, templates and shortcuts; a failure is passed on.
  QCoro::Task<> refreshSidebar();
  // The same, for callers that do not wait: failures are logged only.
  void refreshSidebarDetached();
  // Reads the note's record again for the rows that show it (recent notes, shortcuts), after it
  // was written; nothing when none does. A failure is passed on.
  QCoro::Task<> refreshNoteRows(QString noteId);
  // Reloads the incoming shares, shared notes and shared folders; keeps the state on failure.
  // Tabs of notes that are no longer shared close, told with a message unless `tellClosed` is
  // false (the caller tells what happened in a message of its own).
  QCoro::Task<> loadShares(bool tellClosed = true);
  // A write into the shared folder was refused for good: the shares are read again and, when the
  // folder is gone from them (its share revoked or the folder deleted), the person is told that it
  // is no longer shared with them. Answers whether it was; false leaves the refusal to the caller.
  QCoro::Task<bool> tellIfShareGone(QString folderId);
  QCoro::Task<> leaveShare(Share share);
  QCoro::Task<> acceptShare(Share share);
  QCoro::Task<> selectFolder(std::optional<QString> folderId, bool revealMiddle = false);
  void retrySidebar();

  void expandFolderPath(const QString &folderId);
  void toggleExpanded(const QString &folderId);
  void collapseAll();
  void expandAll();

  QList<Folder> allFolders() const;
  QList<Folder> subfoldersOf(const std::optional<QString> &parentId) const;
  bool isSharedFolder(const std::optional<QString> &folderId) const;
  std::optional<Folder> sharedWorkspaceOf(const NoteMeta &note) const;
  std::optional<Share> incomingShareFor(const NoteMeta &note) const;
  std::optional<Share> folderShareFor(const std::optional<QString> &folderId) const;
  // The place "Shared with me": the folders of accepted folder shares and the notes of accepted note
  // shares, newest share first; what was not loaded is left out.
  QList<Folder> sharedRootFolders() const;
  QList<NoteMeta> notesSharedOnTheirOwn() const;
  // Whether the note reaches this account through a share of the note alone, in a folder this
  // account cannot list (neither one of its own nor a shared one): its place is "Shared with me".
  bool sharedOnItsOwn(const NoteMeta &note) const;
  // Where a new note goes: the current folder when it is the user's own or shared with them for
  // editing, else the top level (the folder of another's shared note, a folder shared read-only).
  std::optional<QString> newNoteFolder() const;
  bool isPinnedNote(const QString &noteId) const;
  bool isTemplate(const NoteMeta &note) const;

  // Shortcuts and recent notes (the sections' actions).
  QCoro::Task<> reorderShortcuts(int oldIndex, int newIndex);
  QCoro::Task<> removeShortcut(Shortcut shortcut);
  QCoro::Task<> clearRecent(NoteMeta note);
  void setShortcutDragging(bool dragging);

  // State changes of the other parts of the shell.
  void setMiddleMode(MiddleMode mode);
  void setSelectedFolderId(const std::optional<QString> &folderId);
  // An own folder's entry after its order changed.
  void replaceFolder(const Folder &folder);

 Q_SIGNALS:
  void changed();

 private:
  QCoro::Task<> refreshSidebarCore();
  void guardFailure(std::exception_ptr error);

  std::unique_ptr<ShellState> _ownState;
  ShellState &_s;
  SidebarRepo &_repo;
  SidebarHost &_host;
  bool _shortcutDragging = false;
  // Refreshes overlap (every open, sync and change starts one) and their server reads answer in any
  // order: one started before what the state already shows is dropped when it lands.
  quint64 _refreshesStarted = 0;
  quint64 _newestRefreshShown = 0;
};
