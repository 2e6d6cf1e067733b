#pragma once
// The folder panel of the middle column: the header (up, folder title, gallery, sort menu, new
// note) or, while notes are multi-selected, the selection bar; below it the virtualised list of
// subfolders and note tiles, or its status line (loading, slow, failed with a retry, empty).
// While the shell searches, the same list shows the results under a "Search" header instead.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/data/folder.h"
#include "app/data/note_meta.h"

class ClockTimer;
class NoteListController;
class NoteListModel;
class NoteTileDelegate;
class ElidedLabel;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SidebarController;

class NoteListView : public QWidget {
  Q_OBJECT
 public:
  NoteListView(NoteListController &list, SidebarController &sidebar, QWidget *parent = nullptr);
  ~NoteListView() override;

  // Actions of later parts of the shell.
  std::function<void()> onNewNote;
  std::function<void()> onGallery;
  // A tile's "⋮" clicked: the note and the button's rectangle (global), where its menu opens.
  std::function<void(const NoteMeta &, const QRect &at)> onNoteMenu;
  std::function<void(const QStringList &ids)> onMoveNotes;
  std::function<void(const QStringList &ids)> onDeleteNotes;
  std::function<std::optional<NoteMeta>()> activeNote;
  // Taps on search results; none: the folder is selected, or the note opened, as from the list.
  std::function<void(const Folder &)> onOpenFoundFolder;
  std::function<void(const NoteMeta &)> onOpenFoundNote;

  QListView *listView() const { return _view; }
  NoteListModel *model() const { return _model; }
  // Scrolls the note's tile into view (0.1 of the viewport from the top).
  void scrollToNote(const QString &noteId);
  void setActiveNoteId(const std::optional<QString> &id);
  // Rereads the controllers; also called when the search results or the column's mode change.
  void refresh();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  // The loading, empty or failed placeholder (a `ListStatus::Kind` as int, to keep the header lean).
  void showStatus(int kind, const QString &message, const QString &retryLabel);
  void rebuildTexts();
  void foundRowClicked(int row);
  void showSortMenu();
  // A left press on a tile: held for `longPressMs` without moving, it marks the note.
  void startHold(const QModelIndex &index, const QPoint &pos);
  void rowClicked(const QModelIndex &index, Qt::MouseButton button, Qt::KeyboardModifiers mods, const QPoint &pos);

  NoteListController &_list;
  SidebarController &_sidebar;
  NoteListModel *_model = nullptr;
  NoteTileDelegate *_delegate = nullptr;
  QStackedWidget *_headerStack = nullptr;
  QToolButton *_up = nullptr;
  ElidedLabel *_title = nullptr;
  QToolButton *_gallery = nullptr;
  QToolButton *_sort = nullptr;
  QToolButton *_newNote = nullptr;
  QToolButton *_clearSelection = nullptr;
  QLabel *_count = nullptr;
  QToolButton *_selectAll = nullptr;
  QToolButton *_move = nullptr;
  QToolButton *_delete = nullptr;
  QStackedWidget *_bodyStack = nullptr;
  QListView *_view = nullptr;
  QWidget *_statusBox = nullptr;
  QWidget *_status = nullptr;
  QString _statusKey;
  QWidget *_header = nullptr;
  bool _wasSearching = false;
  // A note to scroll to once a loaded list holds it; given up after this many loaded lists without it.
  static constexpr int pendingScrollTries = 4;
  std::optional<QString> _pendingScroll;
  int _pendingScrollTries = 0;
  int _folderScroll = 0;
  static constexpr int longPressMs = 500;
  std::unique_ptr<ClockTimer> _holdTimer;
  int _holdRow = -1;
  QPoint _holdFrom;
  bool _held = false;
};
