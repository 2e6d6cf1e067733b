#pragma once
// What the sidebar and the note list ask of the shell around them: its dialogs, its transient
// message, the open notes and tabs, and the rest of the shell state that a folder change touches.
// The shell controller answers it; tests answer it with a script.
#include <QHash>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/note_meta.h"

class SidebarHost {
 public:
  virtual ~SidebarHost() = default;

  // Whether the shell is still shown (checked after every wait).
  virtual bool shellShown() const = 0;
  // The transient message (the humanised error of a failed action, a notice).
  virtual void showMessage(const QString &text) = 0;
  // The shell's text prompt: the trimmed answer, none when cancelled.
  virtual QCoro::Task<std::optional<QString>> promptText(QString title, QString label, QString initial) = 0;
  // A yes/no question whose yes button is `confirmLabel`; dismissing answers no.
  virtual QCoro::Task<bool> confirm(QString title, QString body, QString confirmLabel) = 0;
  // Asks for a new PIN twice; answers its hash, none when cancelled.
  virtual QCoro::Task<std::optional<QString>> promptNewPinHash() = 0;
  // The unlock of a locked folder or note (nothing to ask when not locked or unlocked before).
  virtual QCoro::Task<bool> unlock(QString id, bool locked, std::optional<QString> pinHash) = 0;
  // Marks an identifier unlocked for the rest of the shell's life.
  virtual void markUnlocked(const QString &id) = 0;
  // The folder chooser with `excludedId` and everything below it left out: none when cancelled,
  // else the chosen folder (an empty inner value: the root).
  virtual QCoro::Task<std::optional<std::optional<QString>>> chooseFolder(QString excludedId) = 0;

  // Open notes (tabs) with their folders, and closing one.
  virtual QHash<QString, std::optional<QString>> openNoteFolders() const = 0;
  virtual void closeTab(const QString &noteId) = 0;
  // Opens a note: in a new tab, or the sidebar's way (reveal its folder, then select it).
  virtual void openNote(const NoteMeta &note, bool newTab) = 0;
  // Opens a note in the current tab as it is, without going to its folder (a note shared with the user).
  virtual void selectNote(const NoteMeta &note) = 0;
  // Whether the desktop layout (with tabs) is shown.
  virtual bool desktopLayout() const = 0;

  // A folder became current: clear the multi-selection and the search text, and with `reveal`
  // show the note-list level on the phone and make the note column visible.
  virtual void folderSelected(bool reveal) = 0;
  // Starts a tag search for `text` ("#tag"); an empty text clears the search.
  virtual void searchFor(const QString &text) = 0;
  virtual bool searchActive() const = 0;
  // The sharing dialog and the folder export of later screens.
  virtual void shareFolder(const QString &folderId, const QString &name) = 0;
  virtual void exportFolder(const QString &folderId, const QString &name) = 0;
};
