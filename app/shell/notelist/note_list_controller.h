#pragma once
// The note list of the middle column, without widgets, over the shell's state record (the notes,
// their loading flags, the order and the selection live there): the one reload of the list (`loadNotes`,
// where only the newest load may change what is shown), its loading, slow and failed states with
// their timers, the cleanup copies ("·" notes), the order chosen per folder, and the
// multi-selection of notes.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/data/note_meta.h"
#include "app/data/note_sort.h"

class AppLocalizations;
class Clock;
class ClockTimer;
class SidebarController;
struct ShellState;

// What the note list reads and writes of the user's settings.
struct NoteListSettings {
  std::function<bool()> showDotNotes;
  std::function<void(bool)> setShowDotNotes;
  std::function<NoteSort()> rootSort;
  std::function<void(NoteSort)> setRootSort;
};

// The shown list: regular notes, then the "·" notes when they are shown, and where the divider
// above them goes (-1: none).
struct ShownNotes {
  QList<NoteMeta> notes;
  int dotStart = -1;
};
ShownNotes splitDotNotes(QList<NoteMeta> fetched, bool showDotNotes);
// The title orders as a reader expects them, whatever the store's order: case does not count and
// the words compare as in the language `localeName`. The other orders are left as they are.
void orderTitlesForReading(QList<NoteMeta> &notes, NoteSort sort, const QString &localeName);
bool isDotNote(const NoteMeta &note);

struct TapModifiers {
  bool shift = false;
  bool control = false;  // Ctrl, or Cmd on macOS
};

class NoteListController : public QObject {
  Q_OBJECT
 public:
  static constexpr int loadingDelayMs = 400;
  static constexpr int slowDelayMs = 4000;

  NoteListController(SidebarController &sidebar, NoteListSettings settings, Clock &clock, QObject *parent = nullptr);
  ~NoteListController() override;

  // Opens a note (in a new tab or the current one); set by the shell.
  std::function<void(const NoteMeta &, bool newTab)> openNote;
  // Set right after a native file dialog returned, until the next key press.
  std::function<bool()> modifiersStale;

  const QList<NoteMeta> &notes() const;
  int dotStart() const;
  NoteSort notesSort() const;
  bool loading() const;
  bool slow() const;
  bool failed() const;
  int loadSeq() const { return _loadSeq; }

  // Reloads the list of a folder (none: the root), or, while the column shows "Shared with me", that
  // place's notes; a failure is passed on after the state is set.
  QCoro::Task<> loadNotes(std::optional<QString> folderId);
  // Makes "Shared with me" the column's place: the notes and folders other accounts share with this
  // one, read from what the shares brought (nothing is fetched).
  void showSharedWithMe();
  NoteSort sortForFolder(const std::optional<QString> &folderId) const;
  // The sort menu: another order for the current folder, or the "·" notes on or off.
  QCoro::Task<> chooseSort(NoteSort sort);
  QCoro::Task<> toggleDotNotes();
  // Whether "·" notes are listed: the tick of the sort menu's check row.
  bool showsDotNotes() const;
  void retryNotes();

  QString currentFolderName(const AppLocalizations &l10n, const std::optional<NoteMeta> &activeNote) const;
  bool isCurrentFolderInWorkspace() const;
  QCoro::Task<> goToParentFolder();
  bool canCreateNoteHere() const;

  // Multi-selection.
  const QSet<QString> &selectedNoteIds() const;
  std::optional<int> selectionAnchor() const;
  void tapNote(int index, TapModifiers modifiers);
  void longPressNote(int index);
  // The clock the list's timers run on (its loading status, a tile's long press).
  Clock &clock() const { return _clock; }
  void clearSelection();
  void selectAll();

 Q_SIGNALS:
  void changed();

 private:
  void armLoadTimers(int generation);
  void cancelLoadTimer();
  // A note of another account as the list shows it: in a shared folder, or in "Shared with me".
  bool sharedWithUser(const NoteMeta &note) const;
  void listSharedWithMe();

  // The shell's state record, shared with the sidebar.
  ShellState &st() const;

  SidebarController &_sidebar;
  NoteListSettings _settings;
  Clock &_clock;
  int _loadSeq = 0;
  std::unique_ptr<ClockTimer> _loadTimer;
};
