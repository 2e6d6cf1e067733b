/*
 * Builds the sidebar column from list rows, tag chips, folder trees and footer entries, and keeps
 * it in step with the controller's state and the settings. The constructor makes the lasting
 * widgets once; after that a change of state runs rebuild, which refills the rows and ends in
 * relayout, while a change of settings or size runs relayout alone. relayout chooses between
 * sections that share the height and a column that scrolls, and leaves that choice and the heights
 * in members which the drag handlers read. Row actions are handed to the controller or its host,
 * and the rows are filled again from its state.
 */
#include "app/shell/sidebar/sidebar_view.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorotask.h>

#include "app/blocks/menu_icon_size.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_menu_popup.h"
#include "app/settings/app_settings.h"
#include "app/shell/sidebar/folder_operations.h"
#include "app/shell/sidebar/folder_queries.h"
#include "app/shell/sidebar/folder_tree_view.h"
#include "app/shell/sidebar/sidebar_controller.h"
#include "app/shell/sidebar/sidebar_host.h"
#include "app/shell/sidebar/sidebar_sections.h"
#include "app/shell/sidebar/tag_chips.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/elided_label.h"
#include "app/widgets/popup_placement.h"
#include "app/widgets/section_splitter.h"
#include "app/widgets/tool_tip_delay.h"

Q_LOGGING_CATEGORY(lcSidebarView, "sidebar", QtWarningMsg)

namespace detail_sidebar_view {

// How long a row's title waits before its tooltip shows.
constexpr int sidebarRowToolTipDelayMs = 500;

// Starts a coroutine from a plain signal handler, where nothing can await it. The Task that run
// returns is dropped at once and the work goes on by itself, so run catches every exception: there
// is no caller left to receive one. The inner lambda captures nothing and takes the task by value,
// because its frame can live on after this function has returned.
void runQuietly(QCoro::Task<> task) {
  auto run = [](QCoro::Task<> t) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const std::exception &e) {
      // The actions show their own failures; what still gets here is only logged.
      qCWarning(lcSidebarView) << "Zijbalkactie mislukt:" << e.what();
    } catch (...) {
      qCWarning(lcSidebarView) << "Zijbalkactie mislukt";
    }
  };
  auto detached = run(std::move(task));
}

// Leaves the button without a picture and records the icon's name as a property. rebuild finds the
// buttons by that property and paints them in the current text colour, so a new palette needs no
// separate list of buttons. Rows filled after that pass set their icons themselves.
QToolButton *smallButton(QWidget *parent, const char *iconName, int size) {
  auto *b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setProperty("iconName", QString::fromLatin1(iconName));
  b->setIconSize(QSize(size, size));
  return b;
}

// The body of a section whose rows can be higher than the section: it scrolls inside it.
QScrollArea *sectionScroller(QWidget *parent, QWidget *inner) {
  auto *area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  // The inner widget follows the viewport's width, so its content has to wrap or be cut; sideways
  // scrolling is switched off.
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidget(inner);
  area->viewport()->setAutoFillBackground(false);
  // This has to come after setWidget, which turns the background fill of the inner widget on.
  inner->setAutoFillBackground(false);
  return area;
}

// A row that runs its tap action on a left click; without one, clicks go on to the list below.
class TapRow : public QWidget {
 public:
  using QWidget::QWidget;
  std::function<void()> onTap;

 protected:
  // A plain QWidget ignores a press, which sends it on to the parent. Accepting it here makes this
  // row the receiver of the matching release, and without that release onTap would not run.
  void mousePressEvent(QMouseEvent *event) override {
    if (onTap && event->button() == Qt::LeftButton) event->accept();
    else QWidget::mousePressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Letting go outside the row cancels the tap. Qt is still delivering the event while onTap
    // runs, so an action that can end in deleting the row has to be queued, as fillShared does.
    if (onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap();
    else QWidget::mouseReleaseEvent(event);
  }
};

// A one-line text that `fit` writes anew for each width it gets.
class FittedLabel : public QLabel {
 public:
  FittedLabel(std::function<QString(const QFontMetrics &, int width)> fit, QWidget *parent)
      : QLabel(parent), _fit(std::move(fit)) {}

 protected:
  // Setting a text during a resize settles down because sidebarRow gives this label an ignored
  // horizontal size policy: the new text can't ask for another width and so bring on the next
  // resize.
  void resizeEvent(QResizeEvent *event) override {
    QLabel::resizeEvent(event);
    setText(_fit(fontMetrics(), contentsRect().width()));
  }

 private:
  std::function<QString(const QFontMetrics &, int width)> _fit;
};

// A row of the shortcut, recent and shared lists: icon, label, trailing buttons. `fitSubtitle`,
// when given, writes the subtitle for the width it gets.
TapRow *sidebarRow(QWidget *parent, const QString &iconName, const QString &label, const QString &subtitle,
                    const QList<QWidget *> &trailing, const QColor &ink,
                    std::function<QString(const QFontMetrics &, int width)> fitSubtitle = {}) {
  auto *row = new TapRow(parent);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(16, 0, 4, 0);
  h->setSpacing(8);
  auto *icon = new QLabel(row);
  icon->setPixmap(materialIconPixmap(iconName, ink, 18));
  h->addWidget(icon);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(0);
  // The label takes the free width and is cut there; its tooltip waits half a second.
  auto *title = new ElidedLabel(label, row);
  title->setToolTip(label);
  setToolTipDelay(*title, sidebarRowToolTipDelayMs);
  texts->addWidget(title);
  if (!subtitle.isEmpty()) {
    QLabel *sub = fitSubtitle ? new FittedLabel(std::move(fitSubtitle), row) : new QLabel(row);
    sub->setText(subtitle);
    QFont f = sub->font();
    f.setPixelSize(11);
    sub->setFont(f);
    sub->setForegroundRole(QPalette::PlaceholderText);
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(sub);
  }
  h->addLayout(texts, 1);
  // The trailing widgets may arrive without a parent. From here on the row owns them, so they go
  // when the row is deleted.
  for (QWidget *w : trailing) {
    w->setParent(row);
    h->addWidget(w);
  }
  // The 32 of a one-line row has to equal the height in the list items' size hints and the 32 per
  // row that contentHeight counts.
  row->setFixedHeight(subtitle.isEmpty() ? 32 : 48);
  return row;
}

}  // namespace detail_sidebar_view

// The widgets of one collapsible section, tied together by the key that the specs and the settings
// also use. The struct doesn't own the widgets, which belong to their Qt parents; the view owns
// the struct.
struct SidebarView::Section {
  QString key;
  QWidget *header = nullptr;
  QLabel *title = nullptr;
  QLabel *chevron = nullptr;
  QWidget *body = nullptr;
  SectionSplitter *splitter = nullptr;
};

// Creates the widgets in their order from top to bottom: the pinned shortcuts, then in the
// scrolling column the recent notes, tags, shared items, folders and footer. No rows or titles are
// filled in along the way; the rebuild at the end does that, so everything it touches must exist
// by then.
SidebarView::SidebarView(SidebarController &sidebar, FolderOperations &ops, AppSettings &settings, QWidget *parent)
    : QWidget(parent), _sidebar(sidebar), _ops(ops), _settings(settings) {
  using namespace detail_sidebar_view;
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The shortcuts stay above the column, also when the column scrolls.
  _pinned = new QWidget(this);
  _pinned->setObjectName(QStringLiteral("sidebarPinned"));
  auto *pinned = new QVBoxLayout(_pinned);
  pinned->setContentsMargins(0, 0, 0, 0);
  pinned->setSpacing(0);
  _pinned->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  outer->addWidget(_pinned, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _content = new QWidget(_scroll);
  _column = new QVBoxLayout(_content);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _scroll->setWidget(_content);
  _scroll->viewport()->setAutoFillBackground(false);
  _content->setAutoFillBackground(false);
  outer->addWidget(_scroll, 1);

  _shortcuts = new QListWidget(_content);
  _shortcuts->setDragDropMode(QAbstractItemView::InternalMove);
  _shortcuts->setFrameShape(QFrame::NoFrame);
  _shortcuts->setSelectionMode(QAbstractItemView::SingleSelection);
  // A drop has already moved the row inside the list when this runs; the controller is then told
  // to make the same move. The signal counts the target row as it was before the move: dragging
  // the first of three rows to the end gives start 0 and row 3. Moves during a refill are not the
  // user's and are skipped.
  connect(_shortcuts->model(), &QAbstractItemModel::rowsMoved, this,
          [this](const QModelIndex &, int start, int, const QModelIndex &, int row) {
            if (_refilling) return;
            _sidebar.setShortcutDragging(false);
            runQuietly(_sidebar.reorderShortcuts(start, row));
          });
  connect(_shortcuts, &QListWidget::itemPressed, this, [this] { _sidebar.setShortcutDragging(true); });
  connect(_shortcuts, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    _sidebar.setShortcutDragging(false);
    openRowNote(_shortcuts, item, QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  });
  _recent = new QListWidget(_content);
  _recent->setFrameShape(QFrame::NoFrame);
  for (QListWidget *list : {_shortcuts, _recent}) {
    // Rows follow the list's width (see eventFilter), also when a scroll bar appears beside them.
    list->installEventFilter(this);
    // See-through by the palette, not by a style sheet of its own: such a sheet hands its
    // transparent background down to the list's scroll bar, which then drew as a black bar.
    list->viewport()->setAutoFillBackground(false);
    QPalette clear = list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    list->setPalette(clear);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  connect(_recent, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    openRowNote(_recent, item, QGuiApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::MetaModifier));
  });
  // A right or middle click on a row opens its note in a new tab (desktop layout only).
  _shortcuts->viewport()->installEventFilter(this);
  _recent->viewport()->installEventFilter(this);
  _tags = new TagChips(_content);
  // The chip gives the bare tag, and the search wants it with its sign: "work" becomes "#work".
  _tags->onTag = [this](const QString &tag) { _sidebar.host().searchFor(QStringLiteral("#") + tag); };
  _tagsBody = sectionScroller(_content, _tags);
  _tagsBody->setObjectName(QStringLiteral("tagsBody"));
  _sharedBox = new QWidget(_content);
  auto *sharedLayout = new QVBoxLayout(_sharedBox);
  sharedLayout->setContentsMargins(0, 0, 0, 0);
  sharedLayout->setSpacing(0);
  _sharedRows = new QWidget(_sharedBox);
  new QVBoxLayout(_sharedRows);
  _sharedRows->layout()->setContentsMargins(0, 0, 0, 0);
  _sharedRows->layout()->setSpacing(0);
  _sharedTree = new FolderTreeView(sidebar, ops, FolderTreeModel::Tree::shared, _sharedBox);
  // relayout gives this tree the full height of its content, so the section body around it does
  // the scrolling and a second bar would have nothing to do.
  _sharedTree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sharedLayout->addWidget(_sharedRows);
  sharedLayout->addWidget(_sharedTree);
  // Keeps the rows at the top when the body is higher than they need.
  sharedLayout->addStretch(1);
  _sharedBody = sectionScroller(_content, _sharedBox);
  _sharedBody->setObjectName(QStringLiteral("sharedBody"));

  _tagSearchButton = smallButton(this, "filter_list", 16);
  connect(_tagSearchButton, &QToolButton::clicked, this, [this] {
    // One button for both directions: during a search it clears the text, otherwise it starts a
    // search with a lone "#".
    _sidebar.host().searchFor(_sidebar.host().searchActive() ? QString() : QStringLiteral("#"));
  });
  // The keys must be the ones sidebarSectionSpecs hands out, because relayout pairs sections and
  // specs by key and hides a section that has no spec. rebuild also looks these four up by name,
  // without a check for a missing one.
  const std::pair<const char *, QWidget *> bodies[] = {
      {"shortcuts", _shortcuts}, {"recent", _recent}, {"tags", _tagsBody}, {"shared", _sharedBody}};
  for (const auto &[key, body] : bodies) {
    auto *s = new Section;
    s->key = QString::fromLatin1(key);
    s->header = makeHeader(s->key, &s->title, s->key == QLatin1String("tags") ? _tagSearchButton : nullptr);
    s->chevron = s->header->findChild<QLabel *>(QStringLiteral("chevron"));
    s->body = body;
    s->splitter = new SectionSplitter(Qt::Vertical, texts().sidebarResizeHint(), _content);
    // The callbacks keep a copy of the key, since they run long after the loop's variables are
    // gone, and look the section up again when needed.
    const QString k = s->key;
    s->splitter->onDragStart = [this, k] { startDrag(k); };
    s->splitter->onDrag = [this, k](double d) { dragTo(k, d); };
    s->splitter->onDragEnd = [this, k] { endDrag(k); };
    // A section without a stored height gets the default of its spec in relayout, so nullopt is
    // passed here instead of a number.
    s->splitter->onDoubleClick = [this, k] { _settings.setSidebarSectionHeight(k, std::nullopt); };
    // The headers and bodies were created as children of the scrolling content. Adding them to a
    // layout gives them that layout's widget as parent, which is how the shortcuts end up in the
    // pinned part.
    QBoxLayout *into = s->key == QLatin1String("shortcuts") ? pinned : _column;
    into->addWidget(s->header);
    into->addWidget(s->body);
    into->addWidget(s->splitter);
    _sections.insert(s->key, s);
    _order.append(s);
  }
  // In the scrolling arrangement a line marks where the pinned shortcuts end.
  auto *divider = new QFrame(_pinned);
  divider->setFrameShape(QFrame::HLine);
  divider->setForegroundRole(QPalette::Mid);
  _pinnedDivider = divider;
  pinned->addWidget(_pinnedDivider);

  _workspaceButton = smallButton(this, "smart_toy_outlined", 18);
  _newFolderButton = smallButton(this, "create_new_folder_outlined", 18);
  connect(_workspaceButton, &QToolButton::clicked, this, [this] {
    // The selected folder is looked up at the moment of the click, and a copy of it is passed on,
    // so the action doesn't depend on a pointer that a later state change could leave dangling.
    // Without a selection it gets nullopt.
    const Folder *current = _sidebar.state().selectedFolderId
                                ? findFolder(_sidebar.state().folders, *_sidebar.state().selectedFolderId)
                                : nullptr;
    runQuietly(_ops.createWorkspace(current ? std::optional<Folder>(*current) : std::nullopt));
  });
  connect(_newFolderButton, &QToolButton::clicked, this, [this] { runQuietly(_ops.createFolder()); });
  auto *folderTrailing = new QWidget(this);
  auto *ft = new QHBoxLayout(folderTrailing);
  ft->setContentsMargins(0, 0, 0, 0);
  ft->setSpacing(0);
  ft->addWidget(_workspaceButton);
  ft->addWidget(_newFolderButton);
  _folderHeader = makeHeader(QStringLiteral("folders"), &_folderTitle, folderTrailing);
  _column->addWidget(_folderHeader);
  _tree = new FolderTreeView(sidebar, ops, FolderTreeModel::Tree::own, _content);
  _tree->setObjectName(QStringLiteral("folderTree"));
  _column->addWidget(_tree, 1);
  _treeFiller = new QWidget(_content);
  _column->addWidget(_treeFiller, 1);

  // The footer is part of the scrolling column, so in the scrolling arrangement it moves along
  // with the sections.
  _footer = new QWidget(_content);
  auto *fl = new QVBoxLayout(_footer);
  fl->setContentsMargins(0, 0, 0, 0);
  fl->setSpacing(0);
  auto *line = new QFrame(_footer);
  line->setFrameShape(QFrame::HLine);
  line->setForegroundRole(QPalette::Mid);
  fl->addWidget(line);
  // Phone layout on a low window: one summary row that folds the three entries away.
  auto *compactRow = new detail_sidebar_view::TapRow(_footer);
  compactRow->setObjectName(QStringLiteral("compactFooter"));
  compactRow->setFixedHeight(48);
  compactRow->setCursor(Qt::PointingHandCursor);
  auto *cr = new QHBoxLayout(compactRow);
  cr->setContentsMargins(16, 0, 12, 0);
  cr->setSpacing(8);
  _compactChevron = new QLabel(compactRow);
  _compactText = new QLabel(compactRow);
  _compactText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  cr->addWidget(_compactChevron);
  cr->addWidget(_compactText, 1);
  // Folding changes the footer's height between 65 and 209, which changes the room for the
  // sections, so the whole column is laid out again.
  compactRow->onTap = [this] {
    _footerExpanded = !_footerExpanded;
    relayout();
  };
  _compactRow = compactRow;
  fl->addWidget(_compactRow);
  auto footerEntry = [this, fl](const char *icon) {
    auto *b = new QToolButton(_footer);
    b->setAutoRaise(true);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // sidebarFooterHeight counts 48 for each entry. Another height here without a change there
    // would make the sections claim too much or too little room.
    b->setFixedHeight(48);
    b->setProperty("iconName", QString::fromLatin1(icon));
    b->setIconSize(QSize(20, 20));
    b->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 12px; }"));
    fl->addWidget(b);
    return b;
  };
  _templatesEntry = footerEntry("dashboard_customize_outlined");
  _vaultEntry = footerEntry("lock_outline");
  _trashEntry = footerEntry("delete_outline");
  // The callback is tested at the click and not here, so the owner can set it after the view has
  // been constructed. The vault, trash and empty-trash actions work the same way.
  connect(_templatesEntry, &QToolButton::clicked, this, [this] {
    if (onTemplates) onTemplates();
  });
  connect(_vaultEntry, &QToolButton::clicked, this, [this] {
    if (onVault) onVault();
  });
  connect(_trashEntry, &QToolButton::clicked, this, [this] {
    if (onTrash) onTrash();
  });
  // The trash row's menu: its dots button, and a right click anywhere on the row.
  auto showTrashMenu = [this](const QRect &at) {
    // The menu is a local object and is gone once execMenuAt has returned.
    QMenu menu(this);
    setMenuRowHeight(menu, rowMenuEntryHeight);
    connect(menu.addAction(texts().emptyTrash()), &QAction::triggered, this, [this] {
      if (onEmptyTrash) onEmptyTrash();
    });
    execMenuAt(&menu, at);
  };
  // The dots button is a child of the trash entry and takes its own clicks, so opening the menu
  // doesn't also open the trash.
  _trashMenuButton = detail_sidebar_view::smallButton(_trashEntry, "more_vert", 18);
  _trashMenuButton->setObjectName(QStringLiteral("trashMenu"));
  // Style sheets reach down to child widgets. Without a sheet of its own this button would take
  // over the left padding of 12 from the entry around it, and its icon would shift.
  _trashMenuButton->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
  auto *trashRow = new QHBoxLayout(_trashEntry);
  trashRow->setContentsMargins(0, 0, 8, 0);
  trashRow->addStretch(1);
  trashRow->addWidget(_trashMenuButton);
  connect(_trashMenuButton, &QToolButton::clicked, this, [this, showTrashMenu] {
    showTrashMenu(globalRect(_trashMenuButton));
  });
  _trashEntry->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is placed against a rectangle, so the mouse position is passed as one of a single
  // pixel.
  connect(_trashEntry, &QWidget::customContextMenuRequested, this,
          [this, showTrashMenu](const QPoint &pos) { showTrashMenu(QRect(_trashEntry->mapToGlobal(pos), QSize(1, 1))); });
  _column->addWidget(_footer);

  // New state can change rows, titles and buttons, so it takes the full rebuild. Settings affect
  // which sections are open and how high they are, for which relayout is enough; that also spares
  // the rows during such changes.
  connect(&sidebar, &SidebarController::changed, this, &SidebarView::rebuild);
  connect(&settings, &AppSettings::changed, this, &SidebarView::relayout);
  rebuild();
}

// _order and _sections hold the same pointers, so deleting through one of them is enough and doing
// it through both would free each section twice.
SidebarView::~SidebarView() { qDeleteAll(_order); }

// Sets the icon and the tooltip together from the host's present search state, so that they
// describe what the next click will do.
void SidebarView::refreshSearchButton() {
  const bool searching = _sidebar.host().searchActive();
  _tagSearchButton->setIcon(materialIcon(searching ? QStringLiteral("filter_list_off") : QStringLiteral("filter_list"),
                                         palette().color(QPalette::WindowText), 16));
  _tagSearchButton->setToolTip(searching ? texts().clearSearch() : texts().tagSearchStart());
}

// Gives null for an unknown key, since the map returns a null pointer for what it doesn't hold.
QWidget *SidebarView::sectionBody(const QString &key) const {
  const Section *section = _sections.value(key);
  return section ? section->body : nullptr;
}

// Looks the texts up by widget first and falls back on the controller's texts when that throws a
// std::logic_error; other exceptions pass through. The texts are asked for at each use and not
// kept in a member, so a rebuild after a language change picks up the new ones.
const AppLocalizations &SidebarView::texts() const {
  try {
    return AppLocalizations::of(this);
  } catch (const std::logic_error &) {
    return _sidebar.texts();
  }
}

// Returns the header and writes its label to *title, so the caller must pass a valid pointer. The
// chevron is found again later by its object name. Its picture and the title's text are left empty
// for relayout and rebuild to fill.
QWidget *SidebarView::makeHeader(const QString &key, QLabel **title, QWidget *trailing) {
  auto *header = new QWidget(_content);
  header->setFixedHeight(int(sidebarSectionHeaderHeight));
  header->setCursor(Qt::PointingHandCursor);
  auto *h = new QHBoxLayout(header);
  h->setContentsMargins(6, 16, 4, 6);
  h->setSpacing(4);
  auto *chevron = new QLabel(header);
  chevron->setObjectName(QStringLiteral("chevron"));
  chevron->setFixedSize(16, 16);
  *title = new QLabel(header);
  QFont f = (*title)->font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  f.setCapitalization(QFont::AllUppercase);
  f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  (*title)->setFont(f);
  (*title)->setForegroundRole(QPalette::PlaceholderText);
  // The labels cover most of the header: a click on them must reach the tap area beneath.
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  (*title)->setAttribute(Qt::WA_TransparentForMouseEvents);
  h->addWidget(chevron);
  h->addWidget(*title, 1);
  // Adding the trailing widget before the tap button is lowered beneath everything lets its
  // buttons keep their own clicks.
  if (trailing) {
    trailing->setParent(header);
    h->addWidget(trailing);
  }
  header->setProperty("sectionKey", key);
  header->installEventFilter(this);
  // A tap anywhere on the header toggles the section.
  auto *tap = new QPushButton(header);
  tap->setFlat(true);
  tap->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
  tap->lower();
  // The button is outside the layout and would not grow with the header, so it is made wider than
  // a sidebar needs to be; the header clips the rest.
  tap->setGeometry(0, 0, 2000, int(sidebarSectionHeaderHeight));
  // Nothing is laid out here: the view follows the settings through the connection between
  // AppSettings::changed and relayout.
  connect(tap, &QPushButton::clicked, this, [this, key] { _settings.toggleSidebarSection(key); });
  return header;
}

// Icons are pixmaps drawn in a palette colour and texts are copied into the labels, so neither
// follows a new palette or language by itself.
void SidebarView::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange) rebuild();
}

// Finds the note behind a row by the id stored in the item, in the state as it is now and not as
// it was when the row was made. The result is empty for a null item and for a note the state
// doesn't hold, such as a shortcut that still shows "…". The note is returned as a copy, which
// stays valid when the state changes.
std::optional<NoteMeta> SidebarView::rowNote(QListWidget *list, QListWidgetItem *item) const {
  if (!item) return std::nullopt;
  const QString noteId = item->data(Qt::UserRole).toString();
  const ShellState &s = _sidebar.state();
  if (list == _shortcuts) {
    const auto it = s.shortcutNotes.find(noteId);
    if (it != s.shortcutNotes.end()) return *it;
    return std::nullopt;
  }
  for (const NoteMeta &n : s.recentNotes)
    if (n.id == noteId) return n;
  return std::nullopt;
}

void SidebarView::openRowNote(QListWidget *list, QListWidgetItem *item, bool newTab) {
  const std::optional<NoteMeta> note = rowNote(list, item);
  if (!note) return;
  // A request for a new tab counts in the desktop layout alone; elsewhere the note opens as with a
  // plain click.
  _sidebar.host().openNote(*note, newTab && _sidebar.host().desktopLayout());
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event) {
  // Mouse events of a list arrive at its viewport, while the resize further down is watched on the
  // list itself, hence two filters for each list. A press on a row gets here because a TapRow
  // without onTap passes it up.
  if (event->type() == QEvent::MouseButtonPress && (watched == _shortcuts->viewport() || watched == _recent->viewport())) {
    auto *press = static_cast<QMouseEvent *>(event);
    QListWidget *list = watched == _shortcuts->viewport() ? _shortcuts : _recent;
    QListWidgetItem *item = list->itemAt(press->position().toPoint());
    if (item && (press->button() == Qt::RightButton || press->button() == Qt::MiddleButton)) {
      if (_sidebar.host().desktopLayout()) {
        const std::optional<NoteMeta> note = rowNote(list, item);
        // After the press: opening rebuilds the rows, and the press is still being delivered to one.
        if (note) QMetaObject::invokeMethod(this, [this, n = *note] { _sidebar.host().openNote(n, true); }, Qt::QueuedConnection);
      }
      // The press is consumed in the phone layout too, where no tab opens. Otherwise the list
      // would handle it as well, select the row and report itemPressed, which marks the shortcuts
      // as being dragged.
      return true;
    }
  }
  // A list that flows top to bottom lays its rows out again only when it gets higher or lower;
  // narrower, its rows would keep their old width and their buttons would end up out of sight.
  if (event->type() == QEvent::Resize && (watched == _shortcuts || watched == _recent)) {
    auto *resize = static_cast<QResizeEvent *>(event);
    if (resize->size().width() != resize->oldSize().width()) static_cast<QListWidget *>(watched)->doItemsLayout();
  }
  return QWidget::eventFilter(watched, event);
}

// The room for the sections comes from this widget's height and the cut of the compact footer text
// from its width, so both are worked out again for each new size.
void SidebarView::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  relayout();
}

void SidebarView::fillShortcuts() {
  const QColor ink = palette().color(QPalette::WindowText);
  // Tells the rowsMoved handler that changes to the model now come from this method; without it
  // such a change could be sent to the controller as a reorder.
  _refilling = true;
  _shortcuts->clear();
  for (const Shortcut &s : _sidebar.state().shortcuts) {
    // A shortcut without a note id and one whose note isn't in the state both end at end(), so the
    // single test below covers them.
    const auto it = s.noteId ? _sidebar.state().shortcutNotes.find(*s.noteId) : _sidebar.state().shortcutNotes.end();
    const bool hasNote = it != _sidebar.state().shortcutNotes.end();
    auto *item = new QListWidgetItem(_shortcuts);
    item->setData(Qt::UserRole, s.noteId.value_or(QString()));
    item->setSizeHint(QSize(100, 32));
    auto *remove = detail_sidebar_view::smallButton(nullptr, "close", 16);
    remove->setIcon(materialIcon(QStringLiteral("close"), ink, 16));
    remove->setToolTip(texts().removeShortcut());
    const Shortcut shortcut = s;
    connect(remove, &QToolButton::clicked, this,
            [this, shortcut] { detail_sidebar_view::runQuietly(_sidebar.removeShortcut(shortcut)); });
    // The handle does no dragging of its own. This row has no onTap, so a press on it goes through
    // to the list, whose internal move then drags the row, from the handle or from the label.
    auto *handle = new QLabel;
    handle->setPixmap(materialIconPixmap(QStringLiteral("drag_indicator"), ink, 18));
    handle->setCursor(Qt::OpenHandCursor);
    _shortcuts->setItemWidget(item, detail_sidebar_view::sidebarRow(_shortcuts, QStringLiteral("push_pin_outlined"),
                                                                     hasNote ? it->title : QStringLiteral("…"), {},
                                                                     {remove, handle}, ink));
  }
  _refilling = false;
}

void SidebarView::fillRecent() {
  const QColor ink = palette().color(QPalette::WindowText);
  _recent->clear();
  for (const NoteMeta &n : _sidebar.state().recentNotes) {
    auto *item = new QListWidgetItem(_recent);
    item->setData(Qt::UserRole, n.id);
    item->setSizeHint(QSize(100, 32));
    auto *remove = detail_sidebar_view::smallButton(nullptr, "close", 16);
    remove->setIcon(materialIcon(QStringLiteral("close"), ink, 16));
    remove->setToolTip(texts().removeFromRecent());
    const NoteMeta note = n;
    connect(remove, &QToolButton::clicked, this,
            [this, note] { detail_sidebar_view::runQuietly(_sidebar.clearRecent(note)); });
    // A title of nothing but spaces counts as empty and shows as untitled, since the row would
    // otherwise look blank.
    _recent->setItemWidget(item, detail_sidebar_view::sidebarRow(_recent, QStringLiteral("history"),
                                                                 n.title.trimmed().isEmpty() ? texts().untitled() : n.title, {},
                                                                 {remove}, ink));
  }
}

// Fills the rows above the shared folder tree in two passes, so that pending invitations come
// before accepted notes whatever their order in the state. An accepted share without a note id
// gets no row here.
void SidebarView::fillShared() {
  const AppLocalizations &l10n = texts();
  const QColor ink = palette().color(QPalette::WindowText);
  QLayout *layout = _sharedRows->layout();
  // takeAt hands over the layout item but leaves its widget alive, so both are deleted. This
  // happens at once and not with deleteLater, because contentHeight adds up the children of
  // _sharedRows and would still count old rows.
  while (QLayoutItem *item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const ShellState &s = _sidebar.state();
  for (const Share &share : s.incomingShares) {
    if (share.status != QLatin1String("pending")) continue;
    auto *accept = new QPushButton(l10n.accept());
    setButtonKind(accept, ButtonKind::text);
    // A text button's own 12 either side (the app's buttons keep 16), so the line beside it
    // keeps room for the sender's address.
    accept->setStyleSheet(QStringLiteral("padding-left: 12px; padding-right: 12px;"));
    auto *leave = detail_sidebar_view::smallButton(nullptr, "close", 18);
    leave->setIcon(materialIcon(QStringLiteral("close"), ink, 18));
    leave->setToolTip(l10n.stopReceiving());
    connect(accept, &QPushButton::clicked, this, [this, share] { detail_sidebar_view::runQuietly(_sidebar.acceptShare(share)); });
    connect(leave, &QToolButton::clicked, this, [this, share] { detail_sidebar_view::runQuietly(_sidebar.leaveShare(share)); });
    // One line beside the two buttons: where it is too long the sender's address is cut, never
    // " · Pending".
    const QString pending = l10n.pending();
    const std::optional<QString> email = share.ownerEmail;
    // The translated sentence is fetched with "%1" as the address, which leaves the placeholder in
    // it. The real address can then be filled in at whatever length fits, wherever the language
    // puts it.
    const QString sharedBy = email ? l10n.sharedBy(QStringLiteral("%1")) : QString();
    // First measures the sentence without the address plus the tail, then gives the address what
    // is left: with a width of 200 and 130 for the fixed parts, it is cut to 70. The max keeps the
    // room from going negative in a very narrow row. The texts are captured by value because the
    // label calls this again at later resizes.
    auto subtitle = [email, sharedBy, pending](const QFontMetrics &metrics, int width) -> QString {
      if (!email) return pending;
      const QString tail = QStringLiteral(" \u00B7 ") + pending;
      const int room = width - metrics.horizontalAdvance(sharedBy.arg(QString()) + tail);
      return sharedBy.arg(metrics.elidedText(*email, Qt::ElideRight, std::max(0, room))) + tail;
    };
    // The first subtitle is made for a practically unlimited width, so it is complete. It isn't
    // empty either, which is what makes sidebarRow create the second line; the label shortens it
    // once it gets its real width.
    detail_sidebar_view::TapRow *row = detail_sidebar_view::sidebarRow(
        _sharedRows, share.noteId ? QStringLiteral("description_outlined") : QStringLiteral("folder_shared_outlined"),
        share.noteId ? l10n.untitled() : l10n.folders(), subtitle(QFontMetrics(font()), QWIDGETSIZE_MAX),
        {accept, leave}, ink, subtitle);
    row->setObjectName(QStringLiteral("pendingShare-") + share.id);
    // The two buttons side by side as one trailing group, without the row's gap between them.
    if (auto *h = qobject_cast<QHBoxLayout *>(row->layout())) {
      // removeWidget takes the buttons out of the layout but leaves them children of the row, so
      // they can go straight into the new group without changing owner.
      h->removeWidget(accept);
      h->removeWidget(leave);
      auto *pair = new QHBoxLayout;
      pair->setSpacing(0);
      pair->addWidget(accept);
      pair->addWidget(leave);
      h->addLayout(pair);
    }
    layout->addWidget(row);
  }
  for (const Share &share : s.incomingShares) {
    // An accepted share gets a row when it is for a note and that note is in the state; until then
    // it is left out rather than shown without a title.
    if (share.status != QLatin1String("accepted") || !share.noteId || !s.sharedNotes.contains(*share.noteId)) continue;
    const NoteMeta note = s.sharedNotes.value(*share.noteId);
    auto *menu = detail_sidebar_view::smallButton(nullptr, "more_vert", 18);
    menu->setIcon(materialIcon(QStringLiteral("more_vert"), ink, 18));
    connect(menu, &QToolButton::clicked, this, [this, share, menu] {
      QMenu m(this);
      setMenuRowHeight(m, rowMenuEntryHeight);
      connect(m.addAction(texts().stopReceiving()), &QAction::triggered, this,
              [this, share] { detail_sidebar_view::runQuietly(_sidebar.leaveShare(share)); });
      execMenuAt(&m, globalRect(menu));
    });
    auto *row = detail_sidebar_view::sidebarRow(
        _sharedRows, share.permission == SharePerm::edit ? QStringLiteral("edit_outlined") : QStringLiteral("visibility_outlined"),
        note.title.trimmed().isEmpty() ? l10n.untitled() : note.title, share.ownerEmail ? l10n.sharedBy(*share.ownerEmail) : QString(), {menu}, ink);
    row->setObjectName(QStringLiteral("sharedNote-") + note.id);
    row->setCursor(Qt::PointingHandCursor);
    // After the click: opening rebuilds these rows, the clicked one included.
    row->onTap = [this, note] {
      QMetaObject::invokeMethod(this, [this, note] { _sidebar.host().selectNote(note); }, Qt::QueuedConnection);
    };
    layout->addWidget(row);
  }
}

// Brings every text, icon and row up to date with the state. The order matters at the end:
// relayout measures the rows and chips, so the lists have to be filled before it runs. The rows
// are made anew each time, so pointers to row widgets don't outlast a call.
void SidebarView::rebuild() {
  const AppLocalizations &l10n = texts();
  const QColor ink = palette().color(QPalette::WindowText);
  // The search includes buttons deep inside headers, footer and old rows. Buttons without the
  // property keep their icon.
  for (QToolButton *b : findChildren<QToolButton *>()) {
    const QString icon = b->property("iconName").toString();
    if (!icon.isEmpty()) b->setIcon(materialIcon(icon, ink, b->iconSize().width()));
  }
  const ShellState &s = _sidebar.state();
  _sections.value(QStringLiteral("shortcuts"))->title->setText(l10n.shortcuts());
  _sections.value(QStringLiteral("recent"))->title->setText(l10n.recent());
  _sections.value(QStringLiteral("tags"))->title->setText(l10n.tags());
  _sections.value(QStringLiteral("shared"))->title->setText(l10n.sharedWithMe());
  _folderTitle->setText(l10n.folders());
  for (Section *section : std::as_const(_sections))
    if (section->splitter) section->splitter->setToolTip(l10n.sidebarResizeHint());
  // This comes after the loop above, which has just given the button its plain filter icon even if
  // a search is going on.
  refreshSearchButton();

  const Folder *current = s.selectedFolderId ? findFolder(s.folders, *s.selectedFolderId) : nullptr;
  const std::optional<Folder> host = current ? std::optional<Folder>(*current) : std::nullopt;
  const bool currentIsShared = _sidebar.isSharedFolder(s.selectedFolderId);
  // Without a selected folder host is empty, and the question is then about the top level, which
  // the tooltip names as the root folder. The button disappears where a workspace can't be hosted,
  // but is merely disabled while the templates are showing.
  _workspaceButton->setVisible(!currentIsShared && _ops.canHostWorkspace(host));
  _workspaceButton->setEnabled(s.middleMode != MiddleMode::templates);
  _workspaceButton->setToolTip(l10n.workspaceCreate() + QStringLiteral(" — ") + (current ? current->name : l10n.rootFolder()));
  _newFolderButton->setToolTip(l10n.newFolder());
  _newFolderButton->setEnabled(_ops.canCreateFolderHere());

  _templatesEntry->setText(l10n.templates());
  _vaultEntry->setText(l10n.vault());
  _trashEntry->setText(l10n.trash());
  _trashMenuButton->setToolTip(l10n.emptyTrash());
  // relayout cuts the visible text of the compact row from this tooltip, so it must be set before
  // that call.
  _compactRow->setToolTip(QStringList{l10n.templates(), l10n.vault(), l10n.trash()}.join(QStringLiteral(" · ")));
  // setStyleSheet replaces the whole sheet, so both variants repeat the alignment and padding;
  // leaving them out of one would make the entry jump when it is selected.
  const QString selectedStyle = QStringLiteral("QToolButton { text-align: left; padding-left: 12px; font-weight: 600; color: palette(highlight); }");
  const QString plainStyle = QStringLiteral("QToolButton { text-align: left; padding-left: 12px; }");
  _templatesEntry->setStyleSheet(s.middleMode == MiddleMode::templates ? selectedStyle : plainStyle);
  _trashEntry->setStyleSheet(s.middleMode == MiddleMode::trash ? selectedStyle : plainStyle);

  fillShortcuts();
  fillRecent();
  QList<std::pair<QString, int>> tags;
  for (auto it = s.tagCounts.cbegin(); it != s.tagCounts.cend(); ++it) tags.append({it.key(), it.value()});
  _tags->setTags(tags);
  fillShared();
  relayout();
}

// Decides the arrangement and applies it to the existing widgets without touching the rows. It
// works out the room for the sections, whether their minimums fit in it and the height of each,
// and then sets visibility, heights and scroll bars to match. It may be called at any time after
// construction and gives the same result for the same state, settings and size.
void SidebarView::relayout() {
  const ShellState &s = _sidebar.state();
  const QList<QString> collapsed = _settings.values().collapsedSidebarSections;
  const double windowHeight = window() ? window()->height() : height();
  const QList<SectionSpec> specs = sidebarSectionSpecs(!s.shortcuts.isEmpty(), !s.recentNotes.isEmpty(),
                                                       !s.tagCounts.empty(), !s.incomingShares.isEmpty(), windowHeight,
                                                       collapsed);
  const bool foldersExpanded = !collapsed.contains(QStringLiteral("folders"));
  const bool compact = compactFooter && compactFooter();
  // The height of the whole view is used, pinned shortcuts included, because they are one of the
  // specs and draw on the same room.
  const double available =
      sidebarAvailableHeight(specs, foldersExpanded, height(), sidebarFooterHeight(compact, _footerExpanded));
  // With all four sections and the folders open, headers, splitters and folder room take 360 and
  // the full footer 161. The minimums add up to 320, so a height of 900 leaves 379 and fits, while
  // 700 leaves 179 and the column scrolls.
  _scrolling = !sidebarFitsFixed(specs, available);
  QMap<QString, double> stored;
  for (const SectionSpec &spec : specs)
    if (const auto h = _settings.sidebarSectionHeight(spec.key)) stored.insert(spec.key, *h);
  // Live drag heights count in the fixed arrangement alone; the scrolling one has no visible
  // splitters to drag.
  _heights = sidebarSectionHeights(specs, stored, _scrolling ? QMap<QString, double>{} : _dragHeights, available);

  const bool hasShortcuts = !s.shortcuts.isEmpty();
  _pinned->setVisible(hasShortcuts);
  _pinnedDivider->setVisible(hasShortcuts && _scrolling);
  _sharedTree->setFixedHeight(_sharedTree->contentHeight());
  for (Section *section : _order) {
    const SectionSpec *spec = nullptr;
    for (const SectionSpec &candidate : specs)
      if (candidate.key == section->key) spec = &candidate;
    // No spec means the section has no rows, and then its header goes too. A collapsed section
    // keeps the header, so it can be opened again.
    section->header->setVisible(spec != nullptr);
    const bool expanded = spec && spec->expanded;
    section->body->setVisible(expanded);
    section->splitter->setVisible(expanded && !_scrolling);
    section->chevron->setPixmap(materialIconPixmap(expanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                                   palette().color(QPalette::PlaceholderText), 16));
    if (!expanded) continue;
    double h = _heights.value(section->key, spec->defaultHeight);
    // When even the minimums don't fit, sidebarSectionHeights has pressed each section down to its
    // minimum. A scrolling column needn't save room, so the stored or default height is used
    // again: a section stored at 240 with a minimum of 64 gets 240, not 64.
    if (_scrolling) h = std::max(spec->minimum, stored.value(section->key, spec->defaultHeight));
    // The height is a maximum: a short list takes only what its rows need.
    section->body->setFixedHeight(int(std::min(h, contentHeight(section->key))));
  }
  const QPixmap chevron = materialIconPixmap(foldersExpanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"),
                                             palette().color(QPalette::PlaceholderText), 16);
  _folderHeader->findChild<QLabel *>(QStringLiteral("chevron"))->setPixmap(chevron);
  _tree->setVisible(foldersExpanded);
  _treeFiller->setVisible(!foldersExpanded);
  // Scrolling, the tree stands at its full height and leaves the moving to the column, so there is
  // no bar within a bar. In the fixed arrangement the tree scrolls by itself, and its minimum is
  // the same room that sidebarAvailableHeight sets aside for it.
  if (_scrolling) {
    _tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _tree->setMinimumHeight(_tree->contentHeight());
    _content->setMinimumHeight(0);
  } else {
    _tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _tree->setMinimumHeight(int(sidebarFolderTreeRoom));
  }
  _scroll->setVerticalScrollBarPolicy(_scrolling ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

  _compactRow->setVisible(compact);
  for (QToolButton *entry : {_templatesEntry, _vaultEntry, _trashEntry}) entry->setVisible(!compact || _footerExpanded);
  if (compact) {
    _compactChevron->setPixmap(materialIconPixmap(
        _footerExpanded ? QStringLiteral("expand_more") : QStringLiteral("chevron_right"), palette().color(QPalette::WindowText), 18));
    // The label may not have its new width yet, so the room is worked out from the view: its width
    // less the margins of 16 and 12, the chevron of 18 and the gap of 8. A width of 300 leaves
    // 246; the floor of 40 holds in very narrow views.
    const int room = std::max(40, width() - 16 - 12 - 18 - 8);
    _compactText->setText(_compactText->fontMetrics().elidedText(_compactRow->toolTip(), Qt::ElideRight, room));
  }
}

// Tells how high a section's content is, which relayout uses as a ceiling for its body. Three
// shortcuts give 3 × 32 + 2 = 98, so a section allowed 300 still takes 98. A key other than the
// first three is treated as the shared section.
double SidebarView::contentHeight(const QString &key) const {
  if (key == QLatin1String("shortcuts")) return _shortcuts->count() * 32.0 + 2;
  if (key == QLatin1String("recent")) return _recent->count() * 32.0 + 2;
  // The chips wrap, so their height depends on the width. Before the first layout the viewport can
  // have no width; the view's own width then serves, with 120 as the least.
  if (key == QLatin1String("tags"))
    return _tags->heightForWidth(std::max(120, _tagsBody->viewport()->width() > 0 ? _tagsBody->viewport()->width() : width()));
  int rows = 0;
  const int across = _sharedRows->width() > 0 ? _sharedRows->width() : width();
  // Direct children are the rows themselves. A search through all levels would add the labels and
  // buttons inside them to the sum.
  for (QWidget *row : _sharedRows->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
    rows += row->hasHeightForWidth() ? row->heightForWidth(across) : row->height();
  return rows + _sharedTree->contentHeight() + 8;
}

void SidebarView::startDrag(const QString &key) {
  Section *section = _sections.value(key);
  // Starts from the height on screen, which can be below the one in _heights when the content is
  // short. From the larger number, the first part of an upward drag would seem to do nothing. A
  // body without height falls back on _heights.
  const double h = section && section->body->height() > 0 ? section->body->height() : _heights.value(key);
  // The base stays the same during the whole drag, because dragTo adds the delta to it and not to
  // the height of the previous step.
  _dragBase.insert(key, h);
  _dragHeights.insert(key, h);
  relayout();
}

// Turns the movement since the start of the drag into a live height for this section and lays the
// column out with it. The setting isn't written yet; that waits for endDrag.
void SidebarView::dragTo(const QString &key, double delta) {
  if (_scrolling) return;
  const ShellState &s = _sidebar.state();
  // The specs are made anew for each step, since rows, settings or the window can change during a
  // drag. If the section has disappeared in the meantime, no spec matches and the step does
  // nothing.
  const QList<SectionSpec> specs = sidebarSectionSpecs(!s.shortcuts.isEmpty(), !s.recentNotes.isEmpty(),
                                                       !s.tagCounts.empty(), !s.incomingShares.isEmpty(),
                                                       window() ? window()->height() : height(),
                                                       _settings.values().collapsedSidebarSections);
  for (const SectionSpec &spec : specs) {
    if (spec.key != key) continue;
    const bool foldersExpanded = !_settings.values().collapsedSidebarSections.contains(QStringLiteral("folders"));
    const double available = sidebarAvailableHeight(specs, foldersExpanded, height(),
                                                    sidebarFooterHeight(compactFooter && compactFooter(), _footerExpanded));
    // The other sections count at the heights of the last layout. With 400 available, 160 taken by
    // the others, a base of 150 and a delta of 120, the wanted 270 is held at 240.
    _dragHeights.insert(key, sidebarDraggedHeight(spec, _heights, _dragBase.value(key, _heights.value(key)), delta, available));
    relayout();
  }
}

void SidebarView::endDrag(const QString &key) {
  _dragBase.remove(key);
  // take removes the live height while the argument is being evaluated, so it no longer overrides
  // the stored one when the setting changes. Writing here stores one height for the drag instead
  // of one for each movement.
  if (_dragHeights.contains(key)) _settings.setSidebarSectionHeight(key, _dragHeights.take(key));
  relayout();
}
