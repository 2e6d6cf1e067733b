/*
 * Builds the folder panel and keeps it in step with the list and sidebar controllers. Either
 * controller's `changed` signal leads to `refresh`, which picks the header page, reloads the
 * model, puts the scroll position right and chooses between the list and a status line. Mouse
 * input takes the other way: the event filter on the list's viewport tells clicks from long
 * presses and hands them to `rowClicked` or to the controller, whose change comes back through
 * `refresh`. Texts and tinted icons are made in `rebuildTexts`, which runs again when the palette
 * or language changes.
 */
#include "app/shell/notelist/note_list_view.h"

#include "app/widgets/elided_label.h"
#include "app/widgets/popup_placement.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/text_styles.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <qcoro/qcorotask.h>

#include "app/l10n/app_localizations.h"
#include "app/shell/notelist/note_list_controller.h"
#include "app/shell/notelist/note_list_model.h"
#include "app/shell/notelist/note_tile_delegate.h"
#include "app/shell/shell_state.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_host.h"
#include "app/theme/material_icons.h"
#include "engine/infra/clock.h"

namespace detail_note_list_view {

// The button gets no icon here, only its name as a property. `rebuildTexts` reads that property
// and draws the icon in the current ink, so a button made this way follows a palette change
// without more code.
QToolButton *iconButton(QWidget *parent, const char *iconName) {
  auto *b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setProperty("iconName", QString::fromLatin1(iconName));
  b->setIconSize(QSize(20, 20));
  return b;
}

// Starts a task that nobody waits for. The lambda captures nothing and takes the task as a
// parameter, so the coroutine's own frame holds it after `run` is gone. An exception ends here,
// since no caller is left to catch it.
void runDetached(QCoro::Task<> task) {
  auto run = [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (...) {
      // Shown by the list's own state or message.
    }
  };
  auto detached = run(std::move(task));
}

}  // namespace detail_note_list_view

NoteListView::NoteListView(NoteListController &list, SidebarController &sidebar, QWidget *parent)
    : QWidget(parent), _list(list), _sidebar(sidebar) {
  using detail_note_list_view::iconButton;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Page 0 is the normal header and page 1 the selection bar; `refresh` switches by these numbers,
  // so the order of the two `addWidget` calls matters. The fixed height keeps the list from moving
  // when the pages change.
  _headerStack = new QStackedWidget(this);
  _headerStack->setFixedHeight(48);
  auto *header = new QWidget(_headerStack);
  header->setObjectName(QStringLiteral("noteListHeader"));
  _header = header;
  auto *h = new QHBoxLayout(header);
  h->setContentsMargins(8, 0, 8, 0);
  _up = iconButton(header, "arrow_upward");
  _title = new ElidedLabel(QString(), header);
  _title->setObjectName(QStringLiteral("folderTitle"));
  QFont tf = _title->font();
  tf.setWeight(QFont::DemiBold);
  tf.setPixelSize(16);
  _title->setFont(tf);
  _title->setMinimumWidth(40);
  // As wide as the name up to the room there is, and no higher than a line: a workspace's pill
  // wraps the name, not the whole header.
  _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _gallery = iconButton(header, "photo_library");
  _sort = iconButton(header, "sort");
  _newNote = iconButton(header, "note_add");
  h->addWidget(_up);
  h->addWidget(_title, 1, Qt::AlignLeft | Qt::AlignVCenter);
  h->addWidget(_gallery);
  h->addWidget(_sort);
  h->addWidget(_newNote);
  _headerStack->addWidget(header);

  auto *bar = new QWidget(_headerStack);
  auto *b = new QHBoxLayout(bar);
  b->setContentsMargins(8, 0, 8, 0);
  _clearSelection = iconButton(bar, "close");
  _count = new QLabel(bar);
  _selectAll = iconButton(bar, "select_all");
  _move = iconButton(bar, "drive_file_move");
  _delete = iconButton(bar, "delete_outline");
  b->addWidget(_clearSelection);
  b->addWidget(_count, 1);
  b->addWidget(_selectAll);
  b->addWidget(_move);
  b->addWidget(_delete);
  _headerStack->addWidget(bar);
  layout->addWidget(_headerStack);

  // Page 0 is the list and page 1 the status box, again addressed by number in `refresh`.
  _bodyStack = new QStackedWidget(this);
  _model = new NoteListModel(list, sidebar, this);
  _delegate = new NoteTileDelegate(*_model, this);
  _view = new QListView(_bodyStack);
  _view->setObjectName(QStringLiteral("noteList"));
  _view->setModel(_model);
  _view->setItemDelegate(_delegate);
  _view->setFrameShape(QFrame::NoFrame);
  _view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  _view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The view's own selection is off because the selected ids belong to the list controller; the
  // delegate paints them from the model's roles.
  _view->setSelectionMode(QAbstractItemView::NoSelection);
  _view->setMouseTracking(true);
  _view->setAutoFillBackground(false);
  _view->viewport()->setAutoFillBackground(false);
  // An item view receives its mouse events on the viewport, so a filter on the view itself would
  // miss them.
  _view->viewport()->installEventFilter(this);
  _bodyStack->addWidget(_view);

  _statusBox = new QWidget(_bodyStack);
  auto *s = new QVBoxLayout(_statusBox);
  s->setContentsMargins(0, 0, 0, 0);
  _bodyStack->addWidget(_statusBox);
  layout->addWidget(_bodyStack, 1);

  connect(_up, &QToolButton::clicked, this, [this] { detail_note_list_view::runDetached(_list.goToParentFolder()); });
  connect(_gallery, &QToolButton::clicked, this, [this] {
    if (onGallery) onGallery();
  });
  connect(_sort, &QToolButton::clicked, this, &NoteListView::showSortMenu);
  connect(_newNote, &QToolButton::clicked, this, [this] {
    if (onNewNote) onNewNote();
  });
  connect(_clearSelection, &QToolButton::clicked, this, [this] { _list.clearSelection(); });
  connect(_selectAll, &QToolButton::clicked, this, [this] { _list.selectAll(); });
  connect(_move, &QToolButton::clicked, this, [this] {
    // The local copy gives `begin()` and `end()` the same set to work on, and the callback gets a
    // list of its own that a later change of the selection does not touch.
    const QSet<QString> ids = _list.selectedNoteIds();
    if (onMoveNotes) onMoveNotes(QStringList(ids.begin(), ids.end()));
  });
  connect(_delete, &QToolButton::clicked, this, [this] {
    const QSet<QString> ids = _list.selectedNoteIds();
    if (onDeleteNotes) onDeleteNotes(QStringList(ids.begin(), ids.end()));
  });
  connect(&_list, &NoteListController::changed, this, &NoteListView::refresh);
  connect(&_sidebar, &SidebarController::changed, this, &NoteListView::refresh);
  // Needs the buttons, the delegate and the model, so it comes after all of them are made.
  rebuildTexts();
  refresh();
}

NoteListView::~NoteListView() = default;

void NoteListView::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The icons are drawn in a fixed colour when they are set, so a new palette needs them drawn
  // again, just as a new language needs new texts.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) rebuildTexts();
}

void NoteListView::rebuildTexts() {
  const AppLocalizations *l10n = nullptr;
  // `of` may throw a `logic_error` for this widget; the sidebar's texts then take its place.
  // `refresh` and `showSortMenu` do the same.
  try {
    l10n = &AppLocalizations::of(this);
  } catch (const std::logic_error &) {
    l10n = &_sidebar.texts();
  }
  const QColor ink = palette().color(QPalette::WindowText);
  for (QToolButton *b : findChildren<QToolButton *>())
    b->setIcon(materialIcon(b->property("iconName").toString(), ink, 20));
  _up->setToolTip(l10n->folderUp());
  _gallery->setToolTip(l10n->galleryOpen());
  _sort->setToolTip(l10n->sort());
  _newNote->setToolTip(l10n->newNote());
  _clearSelection->setToolTip(l10n->clearSelection());
  _selectAll->setToolTip(l10n->selectAll());
  _move->setToolTip(l10n->moveTo());
  _delete->setToolTip(l10n->delete_());
  // The text "%1" is passed in as the date, so the translated phrase keeps a placeholder that the
  // delegate fills for each note.
  _delegate->setTexts(l10n->modifiedOn(QStringLiteral("%1")), l10n->workspaceBadge(), l10n->localeName());
  _model->setUntitledText(l10n->untitled());
  refresh();
}

// Derives the whole panel from the controllers' present state, so it can be called at any time and
// any number of times. What it carries over from one call to the next is the search flag, the
// folder's scroll value and a pending scroll.
void NoteListView::refresh() {
  const AppLocalizations *l10n = nullptr;
  try {
    l10n = &AppLocalizations::of(this);
  } catch (const std::logic_error &) {
    l10n = &_sidebar.texts();
  }
  const ShellState &s = _sidebar.state();
  const bool searching = s.middleMode == MiddleMode::search;
  const int selected = int(_list.selectedNoteIds().size());
  // A search shows the normal header even while notes are selected; the selection itself is left
  // alone.
  _headerStack->setCurrentIndex(selected > 0 && !searching ? 1 : 0);
  _count->setText(l10n->selected(selected));
  _up->setVisible(!searching && s.selectedFolderId.has_value());
  // "Shared with me" is no folder: it has no pictures of its own and no order to keep.
  const bool sharedPlace = s.middleMode == MiddleMode::shared;
  _gallery->setVisible(!searching && !sharedPlace);
  _sort->setVisible(!searching && !sharedPlace);
  _title->setFullText(searching ? l10n->search() : _list.currentFolderName(*l10n, activeNote ? activeNote() : std::nullopt));
  // The folder's name in the folder title style; "Search" in the small title style (12 px, 600).
  QFont titleFont = _title->font();
  titleFont.setPixelSize(searching ? smallTextPixelSize : 16);
  _title->setFont(titleFont);
  // The pill's room round the name is the label's own margin, so that the label asks for it.
  const bool workspace = !searching && _list.isCurrentFolderInWorkspace();
  _title->setContentsMargins(workspace ? QMargins(10, 2, 10, 2) : QMargins());
  _title->setStyleSheet(workspace ? QStringLiteral("QLabel#folderTitle { background: rgba(255,77,79,31); border-radius: 10px; }")
                                  : QString());
  _newNote->setVisible(!searching && _list.canCreateNoteHere());
  _header->setBackgroundRole(QPalette::Button);
  _header->setAutoFillBackground(searching);
  // The folder's place in its list comes back when the search ends.
  if (searching && !_wasSearching) _folderScroll = _view->verticalScrollBar()->value();
  // The folder's scroll value is read before this, because afterwards the bar belongs to the new
  // rows.
  _model->reload();
  // Moves the bar only when a search starts or ends, so other refreshes leave the user's place
  // alone. A folder left at 740 has its results shown from 0 and is set back to 740.
  if (searching != _wasSearching) _view->verticalScrollBar()->setValue(searching ? 0 : _folderScroll);
  _wasSearching = searching;
  // Each refresh that finds nothing loading and no such note uses up one try. From 4 the count
  // goes to 3, 2 and 1, and the fourth such refresh reaches 0 and drops the request. While a load
  // is running nothing is counted.
  if (_pendingScroll && _model->rowOfNote(*_pendingScroll) >= 0) scrollToNote(*_pendingScroll);
  else if (_pendingScroll && !_list.loading() && --_pendingScrollTries <= 0) _pendingScroll.reset();
  // Rows win over any status: a folder with subfolders keeps showing them while its notes load or
  // after the load failed.
  if (_model->rowCount() > 0) {
    _bodyStack->setCurrentIndex(0);
    return;
  }
  _bodyStack->setCurrentIndex(1);
  // Empty is what remains when no other case holds. A failure is tested before loading, so it is
  // the one shown if both are set.
  ListStatus::Kind kind = ListStatus::Kind::empty;
  QString message = l10n->noNotes();
  if (searching) {
    message = l10n->noResults();
  } else if (_list.failed()) {
    kind = ListStatus::Kind::error;
    message = l10n->notesLoadFailed();
  } else if (_list.loading()) {
    kind = ListStatus::Kind::loading;
    message = _list.slow() ? l10n->notesLoadingSlow() : l10n->notesLoading();
  }
  showStatus(static_cast<int>(kind), message, l10n->retryLoad());
}

// Kind, message and retry label together form the key, parted by line breaks. The label is part of
// it so that a change of language also rebuilds the button.
void NoteListView::showStatus(int kind, const QString &message, const QString &retryLabel) {
  // The status is rebuilt only when it says something else, so a refresh per row change stays cheap.
  const QString key = QString::number(kind) + QLatin1Char('\n') + message + QLatin1Char('\n') + retryLabel;
  if (_status && _statusKey == key) return;
  _statusKey = key;
  delete _status;
  const auto statusKind = static_cast<ListStatus::Kind>(kind);
  std::function<void()> retry;
  // Only the error status gets a retry action; for the others the function stays empty.
  if (statusKind == ListStatus::Kind::error) retry = [this] { _list.retryNotes(); };
  _status = new ListStatus(statusKind, message, false, retry, retryLabel, _statusBox);
  _status->setObjectName(QStringLiteral("noteListStatus"));
  _statusBox->layout()->addWidget(_status);
}

void NoteListView::showSortMenu() {
  const AppLocalizations &l10n = _sidebar.texts();
  const AppLocalizations *t = &l10n;
  try {
    t = &AppLocalizations::of(this);
  } catch (const std::logic_error &) {
  }
  QMenu menu(this);
  const std::pair<NoteSort::Value, QString> orders[] = {
      {NoteSort::titleAsc, t->sortTitleAsc()},       {NoteSort::titleDesc, t->sortTitleDesc()},
      {NoteSort::updatedDesc, t->sortUpdatedDesc()}, {NoteSort::updatedAsc, t->sortUpdatedAsc()},
      {NoteSort::createdDesc, t->sortCreatedDesc()}, {NoteSort::createdAsc, t->sortCreatedAsc()}};
  for (const auto &[value, label] : orders) {
    QAction *a = menu.addAction(label);
    a->setCheckable(true);
    a->setChecked(_list.notesSort() == value);
    // Turned into a `NoteSort` here, so the lambda carries a value of its own and nothing that
    // refers to `orders`.
    const NoteSort sort = value;
    connect(a, &QAction::triggered, this, [this, sort] { detail_note_list_view::runDetached(_list.chooseSort(sort)); });
  }
  menu.addSeparator();
  QAction *dots = menu.addAction(t->sortShowDotNotes());
  dots->setCheckable(true);
  dots->setChecked(_list.showsDotNotes());
  connect(dots, &QAction::triggered, this, [this] { detail_note_list_view::runDetached(_list.toggleDotNotes()); });
  execMenuAt(&menu, globalRect(_sort));
}

// A left press only starts the hold and still reaches the view, as moves do. A release over a row
// is handled here and kept from the view; one over empty space is passed on.
bool NoteListView::eventFilter(QObject *watched, QEvent *event) {
  if (watched == _view->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto *me = static_cast<QMouseEvent *>(event);
    if (me->button() == Qt::LeftButton) startHold(_view->indexAt(me->position().toPoint()), me->position().toPoint());
  }
  if (watched == _view->viewport() && event->type() == QEvent::MouseMove && _holdTimer && _holdTimer->isActive()) {
    auto *me = static_cast<QMouseEvent *>(event);
    // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 4
    // down ends the hold, while small trembling does not.
    if ((me->position().toPoint() - _holdFrom).manhattanLength() >= QApplication::startDragDistance()) _holdTimer->stop();
  }
  if (watched == _view->viewport() && event->type() == QEvent::MouseButtonRelease) {
    auto *me = static_cast<QMouseEvent *>(event);
    // Stopped first, so that the timer cannot mark a note after its click was handled. The
    // exchange below clears `_held` for any button, which keeps an old long press from swallowing
    // a later release.
    if (_holdTimer) _holdTimer->stop();
    // A long press already marked the note: its release opens nothing.
    if (std::exchange(_held, false) && me->button() == Qt::LeftButton) return true;
    // The row under the release counts, not the one that was pressed.
    const QModelIndex index = _view->indexAt(me->position().toPoint());
    if (index.isValid()) {
      rowClicked(index, me->button(), me->modifiers(), me->position().toPoint());
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void NoteListView::startHold(const QModelIndex &index, const QPoint &pos) {
  _held = false;
  if (!index.isValid() || _model->searching() || !_model->noteAt(index.row())) return;
  // The strip of the "⋮" button takes no long press; `rowClicked` uses the same border to open the
  // menu.
  if (pos.x() >= _view->visualRect(index).right() - NoteTileDelegate::menuButtonWidth) return;
  if (!_holdTimer) {
    // Made on the first hold and then reused. It comes from the controller's clock, so holds and
    // load timers run on the same time.
    _holdTimer = _list.clock().createTimer(this);
    _holdTimer->setSingleShot(true);
    connect(_holdTimer.get(), &ClockTimer::timeout, this, [this] {
      // The rows may have been reloaded while the timer ran, so the row is looked up again; if it
      // holds no note now, nothing is marked.
      const int row = _holdRow;
      if (!_model->noteAt(row)) return;
      // Set before the controller is told, as the release that follows must already find it.
      _held = true;
      _list.longPressNote(_model->noteIndexOfRow(row));
    });
  }
  _holdRow = index.row();
  _holdFrom = pos;
  _holdTimer->start(longPressMs);
}

// The order of the tests decides: search results first, then folders, then the menu strip, then
// the buttons. The strip answers to the left button only, so a middle click there opens a new tab
// like one on the rest of the tile.
void NoteListView::rowClicked(const QModelIndex &index, Qt::MouseButton button, Qt::KeyboardModifiers mods,
                              const QPoint &pos) {
  const int row = index.row();
  if (_model->searching()) {
    if (button == Qt::LeftButton) foundRowClicked(row);
    return;
  }
  if (const Folder *f = _model->folderAt(row)) {
    if (button == Qt::LeftButton) detail_note_list_view::runDetached(_sidebar.selectFolder(f->id, true));
    return;
  }
  const NoteMeta *note = _model->noteAt(row);
  if (!note) return;
  const QRect rect = _view->visualRect(index);
  if (button == Qt::LeftButton && pos.x() >= rect.right() - NoteTileDelegate::menuButtonWidth) {
    const QRect dots(rect.right() - NoteTileDelegate::menuButtonWidth + 1, rect.top(), NoteTileDelegate::menuButtonWidth,
                     rect.height());
    if (onNoteMenu) onNoteMenu(*note, QRect(_view->viewport()->mapToGlobal(dots.topLeft()), dots.size()));
    return;
  }
  if (button == Qt::MiddleButton || button == Qt::RightButton) {
    // Without the desktop layout these buttons do nothing on a note.
    if (_sidebar.host().desktopLayout() && _list.openNote) _list.openNote(*note, true);
    return;
  }
  if (button != Qt::LeftButton) return;
  TapModifiers modifiers;
  modifiers.shift = mods.testFlag(Qt::ShiftModifier);
  // On macOS, Qt by default reports Cmd as Control and the Ctrl key as Meta, so both are accepted.
  modifiers.control = mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::MetaModifier);
  // The controller counts notes, not rows: with 3 subfolders, row 5 is note 2.
  _list.tapNote(_model->noteIndexOfRow(row), modifiers);
}

void NoteListView::foundRowClicked(int row) {
  // Copies: opening a result ends the search, which resets the rows.
  if (const Folder *f = _model->folderAt(row)) {
    const Folder folder = *f;
    if (onOpenFoundFolder)
      onOpenFoundFolder(folder);
    else
      detail_note_list_view::runDetached(_sidebar.selectFolder(folder.id, true));
    return;
  }
  const NoteMeta *n = _model->noteAt(row);
  if (!n) return;
  const NoteMeta note = *n;
  if (onOpenFoundNote)
    onOpenFoundNote(note);
  else if (_list.openNote)
    _list.openNote(note, false);
}

void NoteListView::scrollToNote(const QString &noteId) {
  const int row = _model->rowOfNote(noteId);
  if (row < 0) {
    // The note's folder is often still loading: scroll when one of the next lists holds it.
    _pendingScroll = noteId;
    _pendingScrollTries = pendingScrollTries;
    return;
  }
  // From `refresh`, `noteId` refers to the string inside `_pendingScroll`, so it must not be read
  // after this reset; the row was found before it.
  _pendingScroll.reset();
  const QModelIndex index = _model->index(row);
  _view->scrollTo(index, QAbstractItemView::PositionAtTop);
  // Leaves a tenth of the viewport above the tile: at a height of 600 the bar goes back by 60, and
  // from 40 it stops at 0.
  const int offset = int(_view->viewport()->height() * 0.1);
  _view->verticalScrollBar()->setValue(std::max(0, _view->verticalScrollBar()->value() - offset));
}

void NoteListView::setActiveNoteId(const std::optional<QString> &id) { _model->setActiveNoteId(id); }
