#pragma once
// What the home shell gives the note actions: its state (read afresh on every use, never cached
// here), the commands the actions call back (open a note, close a tab, reload lists, show a
// transient message), and the dialogs. A callback the shell leaves empty reads as "nothing"
// (empty lists, none) or does nothing.
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/folder.h"
#include "app/data/note_meta.h"
#include "app/data/share.h"
#include "app/data/shortcut.h"
#include "engine/infra/json.h"

class AppLocalizations;
class NoteSession;

struct NoteActionsHost {
  // The message table of the current language (required).
  std::function<const AppLocalizations &()> l10n;
  // Whether the shell is still shown; every action stops quietly once it is not.
  std::function<bool()> isMounted;
  std::function<bool()> isPhoneLayout;

  // State of the shell.
  std::function<QList<Folder>()> folders;        // the user's own live folders
  std::function<QList<Folder>()> allFolders;     // own and shared folders
  std::function<QList<Folder>()> sharedFolders;  // folders others share with the user
  std::function<QList<NoteMeta>()> shownNotes;   // the note list as shown
  std::function<QList<NoteMeta>()> recentNotes;
  std::function<QList<Shortcut>()> shortcuts;
  std::function<std::optional<QString>()> selectedFolderId;
  // Where "New note" puts a note (none: the top level); the selected folder when left empty.
  std::function<std::optional<QString>()> newNoteFolderId;
  std::function<QString()> currentFolderName;  // "Home" at the root
  std::function<bool(const QString &folderId)> isSharedFolder;
  // A write into the shared folder was refused for good: whether that is because the folder is no
  // longer shared with the user (the shares are read again, and the user is told).
  std::function<QCoro::Task<bool>(QString folderId)> tellIfShareGone;
  std::function<std::optional<Share>(const NoteMeta &note)> incomingShareFor;
  std::function<std::optional<Folder>(const NoteMeta &note)> sharedWorkspaceOf;
  std::function<std::optional<QString>()> profileName;  // none without a profile or name
  std::function<bool()> copyBeforeClearChecked;
  std::function<bool()> copyCheckedOnly;

  // Open notes.
  std::function<NoteSession *(const QString &noteId)> sessionFor;
  std::function<NoteSession *()> activeSession;

  // Commands of the shell.
  std::function<QCoro::Task<>(NoteMeta note, bool newTab)> selectNote;
  // Closes the note's tab when it is open; its session is disposed.
  std::function<void(const QString &noteId)> closeTabIfOpen;
  std::function<QCoro::Task<>()> reloadNotes;  // the note list of the current folder
  std::function<QCoro::Task<>()> refreshSidebar;
  std::function<void(const QString &text)> snack;
  std::function<void()> clearSelectedNotes;
  // Makes the note the open one; whether it now is.
  std::function<QCoro::Task<bool>(NoteMeta note)> ensureActiveNote;
  // Reads the note's session content anew from the store (after a conversion).
  std::function<QCoro::Task<>(QString noteId)> reloadSession;
  // Gives an open session's note record new fields, and shows them.
  std::function<void(const NoteMeta &note)> updateSessionMeta;
  // The middle column in folder mode on that folder (none: the root), with its notes loaded.
  std::function<QCoro::Task<>(std::optional<QString> folderId)> showFolder;
  // Shows the note's folder in the middle column and opens the note.
  std::function<QCoro::Task<>(NoteMeta note)> openNoteFromSidebar;
  std::function<void()> showNotesColumn;
  // The note's PIN check of this session (true at once for a note unlocked before).
  std::function<QCoro::Task<bool>(NoteMeta note)> ensureUnlocked;
  std::function<void(const QString &noteId)> markUnlocked;
  std::function<QCoro::Task<>(Share share)> leaveShare;
  std::function<QCoro::Task<>(NoteMeta note)> moveNoteToVault;
  std::function<QCoro::Task<>(NoteMeta note)> printNote;
  std::function<QCoro::Task<>(NoteMeta note, std::optional<QString> ownerName)> shareDialog;
  // The note-link picker: (note id, link text), or none when cancelled.
  std::function<QCoro::Task<std::optional<std::pair<QString, QString>>>(QString prefill)> noteLinkPicker;
  // Opens a file through the system's hand-off (save or share).
  std::function<QCoro::Task<>(QByteArray bytes, QString fileName, QString mime)> downloadBytes;
  std::function<void()> meldOffline;
  // Makes `language` the application's language.
  std::function<void(const QString &language)> setLocale;
};
