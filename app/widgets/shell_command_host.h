#pragma once
// What the import and backup commands ask of the home window: its texts and messages, the folders
// and notes it shows, and the few steps they take on it. The commands sit below the window, so
// they see it only through this; the window answers it with an adapter over its controller
// (app/shell/shell_controller_host.h).
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class AppLocalizations;
class QObject;
struct Folder;
struct NoteMeta;

// The folder chooser with `excludeFolderId` and everything below it left out (none: nothing left
// out), the root allowed: none when cancelled, else the chosen folder (an empty inner value: the root).
using ShellFolderChooser =
    std::function<QCoro::Task<std::optional<std::optional<QString>>>(std::optional<QString> excludeFolderId)>;

class ShellCommandHost {
 public:
  virtual ~ShellCommandHost() = default;

  // The object whose end is the window's end. A command keeps a QPointer to it and, once it is
  // gone, touches nothing of the host again: the host may have gone with it.
  virtual QObject *lifetime() const = 0;
  // The window still runs (it is not closing).
  virtual bool alive() const = 0;

  virtual const AppLocalizations &texts() const = 0;
  // A transient message.
  virtual void snack(const QString &text) = 0;

  virtual const QList<Folder> &folders() const = 0;
  // The notes the note list shows.
  virtual const QList<NoteMeta> &notes() const = 0;
  virtual std::optional<QString> selectedFolderId() const = 0;
  virtual QSet<QString> selectedNoteIds() const = 0;

  // Reads the notes of the folder (none: the root) into the note list.
  virtual QCoro::Task<> loadNotes(std::optional<QString> folderId) = 0;
  virtual QCoro::Task<> selectNote(NoteMeta note) = 0;
  virtual QCoro::Task<> selectFolder(std::optional<QString> folderId) = 0;
  virtual void setFolderExpanded(const QString &folderId, bool expanded) = 0;
  virtual QCoro::Task<> refreshSidebar() = 0;
  // A new folder below `parentId` (none: at the top); none when it failed, and the window has
  // said why.
  virtual QCoro::Task<std::optional<Folder>> createFolder(QString name, std::optional<QString> parentId) = 0;
  // Saves the open note's pending edits.
  virtual QCoro::Task<> flushSave() = 0;
  // A native file dialog was up: the next note click ignores its modifier keys.
  virtual void markModifiersStale() = 0;
  // The main menu's "Restore".
  virtual void openRestore() = 0;
};
