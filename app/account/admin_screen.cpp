/*
 * Shows the users in a table with search, filters, sorting and actions per row. load() fetches
 * users, companies and usage; rebuild() chooses the waiting, error or table page and derives _rows
 * from the fetched data, _filter and _sort; fillTable() draws _rows. Search, filters and headers
 * change that state and call rebuild() without a new request. Changes to a user run as detached
 * coroutines through change(), which reloads after success. Clicks are looked up by row number in
 * _rows, so table and _rows must stay in step. Coroutines that touch the screen after a wait hold
 * a QPointer and check it first.
 */
#include "app/account/admin_screen.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTextLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionHeader>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/data/account_repository.h"
#include "app/account/companies_dialog.h"
#include "app/data/format_bytes.h"
#include "app/account/user_detail_dialog.h"
#include "app/account/user_dialog.h"
#include "app/data/date_time_format.h"
#include "app/account/admin_page_frame.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

// The default threshold is warning: debug and info messages stay silent unless logging rules turn
// them on.
Q_LOGGING_CATEGORY(lcAdmin, "admin", QtWarningMsg)

namespace detail_admin_screen {

// One data column of the table. `width` is the room for the text; the constructor adds 16 pixels
// of padding to it.
struct AdminColumnSpec {
  AdminColumn column;
  int width;  // 0: natural
  bool right = false;
};

// The order here is the order on screen, and an entry's position is its table column: headers,
// cells, header clicks and the sort arrow all convert between AdminColumn and position through
// this list.
const QList<AdminColumnSpec> &columns() {
  static const QList<AdminColumnSpec> specs{
      {AdminColumn::firstName, 70},  {AdminColumn::infix, 64},          {AdminColumn::lastName, 80},
      {AdminColumn::email, 0},       {AdminColumn::authMethod, 100},    {AdminColumn::notes, 70, true},
      {AdminColumn::storage, 80, true}, {AdminColumn::createdAt, 80},   {AdminColumn::lastActive, 120},
      {AdminColumn::twoFactor, 40},
  };
  return specs;
}

// The column after the ten of columns(), which holds the menu icon. It must equal the length of
// that list, so a column added there raises this number too.
constexpr int actionsColumn = 10;

// The switch has no default, so a compiler can warn when a new column is not handled here.
QString header(AdminColumn column, const AppLocalizations &t) {
  switch (column) {
    case AdminColumn::firstName: return t.firstName();
    case AdminColumn::infix: return t.infix();
    case AdminColumn::lastName: return t.lastName();
    case AdminColumn::email: return t.email();
    case AdminColumn::authMethod: return t.adminColAuthMethod();
    case AdminColumn::notes: return t.adminColNotes();
    case AdminColumn::storage: return t.adminColStorage();
    case AdminColumn::createdAt: return t.adminColCreatedAt();
    case AdminColumn::lastActive: return t.adminColLastActive();
    case AdminColumn::twoFactor: return t.twoFactorShort();
  }
  return {};
}

// Gives the text of one cell. Names that are not set become empty text, and a missing date a dash.
// The two-factor cell has no text because fillTable() gives it an icon.
QString cell(AdminColumn column, const Profile &user, const Usage &usage, const AppLocalizations &t) {
  switch (column) {
    case AdminColumn::firstName: return user.firstName.value_or(QString());
    case AdminColumn::infix: return user.infix.value_or(QString());
    case AdminColumn::lastName: return user.lastName.value_or(QString());
    case AdminColumn::email: return user.email;
    case AdminColumn::authMethod: return authMethodLabel(user, t);
    case AdminColumn::notes: return QString::number(usage.noteCount);
    case AdminColumn::storage: return formatBytes(usage.storageBytes);
    case AdminColumn::createdAt:
      // Converted to local time before formatting, since the day may differ: 23:30 UTC is already
      // the next day at UTC+2.
      return user.createdAt ? formatDateSkeleton("yMMMd", user.createdAt->toDateTime().toLocalTime(), t.localeName())
                            : QStringLiteral("—");
    case AdminColumn::lastActive:
      return user.lastActiveAt ? formatMediumDateTime(user.lastActiveAt->toDateTime().toLocalTime(), t.localeName())
                               : QStringLiteral("—");
    case AdminColumn::twoFactor: return QString();
  }
  return {};
}

// Catches failures inside the coroutine, so that awaiting it in load() does not abandon the whole
// load over one user. The repository is held by value and lives until the request is done.
QCoro::Task<Usage> usageOrEmpty(std::shared_ptr<AccountRepository> repo, QString userId) {
  try {
    auto usage = repo->fetchUsage(userId);
    co_return co_await std::move(usage);
  } catch (const std::exception &) {
    // One user's usage that cannot be read shows as none; the rest of the page loads.
    co_return Usage::empty();
  }
}

QComboBox *filterDropdown(QWidget *parent, const QString &name, const QString &label) {
  auto *box = new QComboBox(parent);
  box->setObjectName(name);
  box->setFixedWidth(190);
  // The caption stands outside the box, so its text is also given as tooltip and accessible name
  // for those who meet the box alone.
  box->setToolTip(label);
  box->setAccessibleName(label);
  return box;
}

// The drop-down with its label above it, in small muted type.
QWidget *labelled(QComboBox *box, const QString &label, QWidget *parent) {
  auto *holder = new QWidget(parent);
  auto *column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto *caption = new QLabel(label, holder);
  // The name derives from the box's: "adminRoleFilter" gives "adminRoleFilterLabel". The box must
  // therefore be named before it comes here.
  caption->setObjectName(box->objectName() + QStringLiteral("Label"));
  QFont font = caption->font();
  font.setPointSizeF(font.pointSizeF() * 0.85);
  caption->setFont(font);
  // A palette role instead of a fixed colour, so the caption follows a change of theme.
  caption->setForegroundRole(QPalette::PlaceholderText);
  caption->setBuddy(box);
  column->addWidget(caption);
  box->setParent(holder);
  column->addWidget(box);
  return holder;
}

// A header whose labels wrap within their column's width instead of being cut.
class WrappingHeader : public QHeaderView {
 public:
  explicit WrappingHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  // Qt asks for a size by content; the width is left to the base class and the height grown until
  // the wrapped label fits. Two lines of 15 pixels need 30 + 2 * 6 = 42. paintSection() lays the
  // label out by the same rules, so both must use the same font and text width.
  QSize sectionSizeFromContents(int logicalIndex) const override {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const int width = sectionSize(logicalIndex);
    // A hidden section has size 0, and there is no width to wrap in.
    if (width <= 0) return size;
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    QTextLayout label(text, font());
    const qreal height = layOutLabel(label, textWidth(width, logicalIndex));
    size.setHeight(std::max(size.height(), int(std::ceil(height)) + 2 * padding));
    return size;
  }

  // Works in two passes: the style draws the section without text or arrow, then the wrapped label
  // and the arrow are painted over it.
  void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override {
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    // Taken out before the option's text is cleared; otherwise the style would draw the label on
    // one line beneath the wrapped one.
    const QString text = option.text;
    option.text.clear();
    // The style's own sort mark is a sliver on the top edge: the header draws its arrow itself.
    option.sortIndicator = QStyleOptionHeader::None;
    painter->save();
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
    painter->save();
    // The style may leave a clip of its own behind; the label owns the whole section.
    painter->setClipRect(rect);
    painter->setPen(palette().color(QPalette::WindowText));
    painter->setFont(font());
    // A section 96 wide leaves 80 for the text, 8 pixels free at both sides, or 66 when it also
    // carries the arrow.
    const QRect room(rect.left() + 8, rect.top() + padding, textWidth(rect.width(), logicalIndex), rect.height() - 2 * padding);
    QTextLayout label(text, font());
    const qreal height = layOutLabel(label, room.width());
    // Centres the label vertically by halving the height that is left over.
    label.draw(painter, QPointF(room.left(), room.top() + (room.height() - height) / 2));
    if (sorted(logicalIndex)) {
      const QString arrow = sortIndicatorOrder() == Qt::AscendingOrder ? QStringLiteral("arrow_upward")
                                                                       : QStringLiteral("arrow_downward");
      // QRect::right() is the last pixel inside, hence the + 1. In a section from 0 to 95 the
      // arrow starts at 95 - 8 - 14 + 1 = 74, just where the narrowed text room ends, and leaves 8
      // pixels free after it.
      painter->drawPixmap(rect.right() - 8 - arrowSize + 1, rect.center().y() - arrowSize / 2,
                          materialIconPixmap(arrow, palette().color(QPalette::WindowText), arrowSize));
    }
    painter->restore();
  }

 private:
  static constexpr int padding = 6;
  // Lays the label out in `width`: at word boundaries, and inside a word only where that word
  // alone is wider than the column (a long German compound in a narrow one). Returns its height.
  static qreal layOutLabel(QTextLayout &label, qreal width) {
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    label.setTextOption(option);
    label.beginLayout();
    qreal y = 0;
    // createLine() gives an invalid line once the text is used up, which ends the loop. Each line
    // needs its width before its height is read, because the width decides what fits on it.
    for (QTextLine line = label.createLine(); line.isValid(); line = label.createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    label.endLayout();
    return y;
  }
  static constexpr int arrowSize = 14;
  bool sorted(int logicalIndex) const { return isSortIndicatorShown() && sortIndicatorSection() == logicalIndex; }
  // The sort column keeps room for its arrow.
  int textWidth(int sectionWidth, int logicalIndex) const {
    // At least 1, so that a very narrow section never yields a zero or negative line width.
    return std::max(1, sectionWidth - 16 - (sorted(logicalIndex) ? arrowSize : 0));
  }
};

}  // namespace detail_admin_screen

using namespace detail_admin_screen;

// Builds the whole page once; later changes only fill or show its parts. The signals of the
// filters are connected at the end, because adding the first item to a drop-down already changes
// its current index and would call rebuild() before the table exists.
AdminScreen::AdminScreen(AdminPageContext page, Profile me, QWidget *parent)
    : QWidget(parent), _page(std::move(page)), _me(std::move(me)) {
  setObjectName(QStringLiteral("adminScreen"));
  // The language is looked up from the parent when there is one, and from the screen itself
  // otherwise.
  const AppLocalizations &t = adminTexts(parent ? parent : this);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *title = adminPageTitle(t.userManagement());
  title->setObjectName(QStringLiteral("adminTitle"));
  QHBoxLayout *actions = addAdminTopBar(this, column, title);
  _refresh = adminBarButton(this, QStringLiteral("refresh"), t.refresh(), QStringLiteral("adminRefresh"));
  actions->addWidget(_refresh);
  // A slot cannot await, so the coroutine is run detached, with a category and a name to go with
  // it.
  connect(_refresh, &QToolButton::clicked, this, [this] { runDetached(load(), lcAdmin(), QStringLiteral("load")); });
  // Companies can be managed only by a system administrator; for others the button is not created
  // at all.
  if (systemAdmin()) {
    QToolButton *companies = adminBarButton(this, QStringLiteral("business"), t.companies(), QStringLiteral("adminCompanies"));
    actions->addWidget(companies);
    connect(companies, &QToolButton::clicked, this,
            [this] { runDetached(manageCompanies(), lcAdmin(), QStringLiteral("companies")); });
  }
  QToolButton *add = adminBarButton(this, QStringLiteral("person_add"), t.newUser(), QStringLiteral("adminNewUser"));
  actions->addWidget(add);
  connect(add, &QToolButton::clicked, this, [this] { runDetached(createUser(), lcAdmin(), QStringLiteral("new user")); });

  _body = new QStackedWidget(this);
  column->addWidget(_body, 1);
  // The stack's order is fixed by the calls that follow: waiting 0, error 1, table 2. rebuild()
  // selects by these numbers.
  addAdminWaitingPage(_body);
  _errorLabel = new QLabel(_body);
  _errorLabel->setObjectName(QStringLiteral("adminError"));
  _errorLabel->setAlignment(Qt::AlignCenter);
  _errorLabel->setWordWrap(true);
  _body->addWidget(_errorLabel);

  auto *scroll = new QScrollArea(_body);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  // On a wide window the content stops growing here, so the rows stay readable.
  content->setMaximumWidth(1400);
  auto *inner = new QVBoxLayout(content);
  inner->setContentsMargins(16, 12, 16, 24);
  inner->setSpacing(12);
  // The controls wrap onto further lines in a narrow window rather than widening the page.
  auto *filters = new FlowLayout(12, nullptr, 8);
  _search = new QLineEdit(content);
  _search->setObjectName(QStringLiteral("adminSearch"));
  _search->setFixedWidth(260);
  _search->setPlaceholderText(t.adminSearchHint());
  _search->setClearButtonEnabled(true);
  // Added without an icon; applyThemeColours() draws it in the theme's colour, now and after a
  // change of theme.
  _searchIcon = _search->addAction(QIcon(), QLineEdit::LeadingPosition);
  filters->addWidget(_search);
  _roleFilter = filterDropdown(content, QStringLiteral("adminRoleFilter"), t.role());
  // -1 stands for no filter, and the handler turns any negative value into an empty optional. This
  // entry must stay first, since the reset button selects index 0; the same holds for the status
  // list.
  _roleFilter->addItem(t.filterAll(), -1);
  _roleFilter->addItem(t.roleSystemAdmin(), int(UserRole::systemAdmin));
  _roleFilter->addItem(t.roleCompanyAdmin(), int(UserRole::companyAdmin));
  _roleFilter->addItem(t.roleUser(), int(UserRole::user));
  filters->addWidget(labelled(_roleFilter, t.role(), content));
  _statusFilter = filterDropdown(content, QStringLiteral("adminStatusFilter"), t.filterStatus());
  _statusFilter->addItem(t.filterAll(), -1);
  _statusFilter->addItem(t.active(), 1);
  _statusFilter->addItem(t.statusInactive(), 0);
  filters->addWidget(labelled(_statusFilter, t.filterStatus(), content));
  _reset = new QToolButton(content);
  _reset->setObjectName(QStringLiteral("adminResetFilters"));
  _reset->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  _reset->setAutoRaise(true);
  _reset->setText(t.filterAll());
  filters->addWidget(_reset);
  // The drop-downs are taller than the search field because of their captions; bottom alignment is
  // meant to put the boxes themselves on one line.
  for (int i = 0; i < filters->count(); ++i) filters->itemAt(i)->setAlignment(Qt::AlignBottom);
  inner->addLayout(filters);
  _table = new QTableWidget(content);
  _table->setObjectName(QStringLiteral("adminUsers"));
  _table->setColumnCount(actionsColumn + 1);
  _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  _table->setSelectionMode(QAbstractItemView::NoSelection);
  _table->setFocusPolicy(Qt::NoFocus);
  _table->verticalHeader()->hide();
  _table->setWordWrap(false);
  _table->setTextElideMode(Qt::ElideRight);
  // The table is as tall as its rows and the page scrolls: it never scrolls up and down itself.
  _table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Brings the table's resize events to eventFilter(), which fits its height again.
  _table->installEventFilter(this);
  // Rounded corners, a thin line around and between all cells, a tinted header row in bold.
  _table->setStyleSheet(QStringLiteral(
      "QTableWidget#adminUsers { border: 1px solid palette(mid); border-radius: 12px; gridline-color: palette(mid); }"
      "QTableWidget#adminUsers QHeaderView::section { background: palette(midlight); border: none;"
      " border-right: 1px solid palette(mid); border-bottom: 1px solid palette(mid); padding: 6px 8px; }"
      "QTableWidget#adminUsers QHeaderView { background: transparent; border-top-left-radius: 12px;"
      " border-top-right-radius: 12px; }"));
  // Installed before the settings below: font, clicks, sort arrow and resize modes belong to the
  // header object and would be lost if it were replaced afterwards.
  _table->setHorizontalHeader(new WrappingHeader(_table));
  QFont headerFont = _table->horizontalHeader()->font();
  headerFont.setBold(true);
  _table->horizontalHeader()->setFont(headerFont);
  // A header created by hand is not clickable by default, unlike the one QTableWidget makes, and
  // sectionClicked would not be sent.
  _table->horizontalHeader()->setSectionsClickable(true);
  _table->horizontalHeader()->setSortIndicatorShown(true);
  _table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QStringList headers;
  for (const AdminColumnSpec &spec : columns()) headers << header(spec.column, t);
  // The column of the menu icons has no title, but it needs an entry to avoid the default number.
  headers << QString();
  _table->setHorizontalHeaderLabels(headers);
  for (int i = 0; i < columns().size(); ++i) {
    // The 16 added are the 8 pixels at both sides of the header text: a width of 70 gives a column
    // of 86. The email column, with width 0, takes the space that remains.
    if (columns()[i].width > 0) {
      _table->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Fixed);
      _table->setColumnWidth(i, columns()[i].width + 16);
    } else {
      _table->horizontalHeader()->setSectionResizeMode(i, QHeaderView::Stretch);
    }
  }
  _table->horizontalHeader()->setSectionResizeMode(actionsColumn, QHeaderView::Fixed);
  _table->setColumnWidth(actionsColumn, 40);
  inner->addWidget(_table);
  auto *empty = new QLabel(t.noResults(), content);
  empty->setObjectName(QStringLiteral("adminNoResults"));
  empty->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  empty->setContentsMargins(0, 24, 0, 24);
  // Set before applyThemeColours(), which gives this label its muted palette.
  _noResults = empty;
  applyThemeColours();
  inner->addWidget(empty);
  inner->addStretch(1);
  scroll->setWidget(content);
  _body->addWidget(scroll);

  connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
    _filter.query = text;
    rebuild();
  });
  connect(_roleFilter, &QComboBox::currentIndexChanged, this, [this] {
    const int role = _roleFilter->currentData().toInt();
    _filter.role = role < 0 ? std::nullopt : std::optional(UserRole(role));
    rebuild();
  });
  connect(_statusFilter, &QComboBox::currentIndexChanged, this, [this] {
    const int status = _statusFilter->currentData().toInt();
    _filter.active = status < 0 ? std::nullopt : std::optional(status == 1);
    rebuild();
  });
  // No rebuild() here: each control that really changes sends its own signal, and its handler
  // updates _filter and rebuilds. Controls already at their default stay silent.
  connect(_reset, &QToolButton::clicked, this, [this] {
    _search->clear();
    _roleFilter->setCurrentIndex(0);
    _statusFilter->setCurrentIndex(0);
  });
  connect(_table->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // The actions column comes after the list and has nothing to sort by.
    if (section >= columns().size()) return;
    _sort.onHeader(columns()[section].column);
    rebuild();
  });
  connect(_table, &QTableWidget::cellClicked, this, &AdminScreen::onCellClicked);
  rebuild();
  runDetached(load(), lcAdmin(), QStringLiteral("load"));
}

void AdminScreen::snack(const QString &text) const {
  if (_page.snack) _page.snack(text);
}

// Fetches everything into local variables and takes it over in one go at the end, so a failure
// halfway leaves the earlier lists untouched. While it runs, the waiting page is shown and the
// refresh button is disabled.
QCoro::Task<> AdminScreen::load() {
  QPointer<AdminScreen> self(this);
  // The shared copy keeps the repository alive through the waits, even when the screen and its
  // _page are destroyed meanwhile. `system` is read now for the same reason: after a wait, `this`
  // may be gone.
  std::shared_ptr<AccountRepository> repo = _page.repo;
  const bool system = systemAdmin();
  _loading = true;
  _error.reset();
  rebuild();
  try {
    auto userList = repo->listUsers();
    QList<Profile> users = co_await std::move(userList);
    QList<Company> companies;
    if (system) {
      auto companyList = repo->listCompanies();
      companies = co_await std::move(companyList);
    }
    // One request per user, all issued before the first is awaited.
    std::vector<QCoro::Task<Usage>> pending;
    // A QCoro task starts running when it is called, so the requests overlap instead of following
    // one another.
    for (const Profile &user : users) pending.push_back(usageOrEmpty(repo, user.id));
    QHash<QString, Usage> usage;
    // pending[i] belongs to users[i]. Awaiting in list order keeps the pairs together, whichever
    // answer arrives first.
    for (qsizetype i = 0; i < users.size(); ++i) {
      const Usage used = co_await std::move(pending[size_t(i)]);
      usage.insert(users[i].id, used);
    }
    // From here on members are touched, so the screen must still exist. Nothing is awaited between
    // this check and the last line.
    if (!self) co_return;
    _users = std::move(users);
    _companies = std::move(companies);
    _usage = std::move(usage);
  } catch (const std::exception &failure) {
    if (!self) co_return;
    _error = QString::fromUtf8(failure.what());
  }
  // Reached after success and after failure alike; otherwise the page would stay on the waiting
  // bar with refresh disabled.
  _loading = false;
  rebuild();
}

// Brings the widgets in line with the current state and may be called at any time after
// construction. Loading takes precedence over an error, and an error over the table. A filter
// changed during loading is kept in _filter and applied by the rebuild() that ends the load.
void AdminScreen::rebuild() {
  _refresh->setEnabled(!_loading);
  if (_loading) {
    _body->setCurrentIndex(0);
    return;
  }
  if (_error) {
    _errorLabel->setText(*_error);
    _body->setCurrentIndex(1);
    return;
  }
  _body->setCurrentIndex(2);
  _reset->setVisible(_filter.isActive());
  // Filtering and sorting start from the full _users every time, so loosening a filter brings rows
  // back without a request.
  _rows = filteredSortedUsers(_users, _usage, systemAdmin(), _filter, _sort);
  _table->setVisible(!_rows.isEmpty());
  _noResults->setVisible(_rows.isEmpty());
  fillTable();
}

bool AdminScreen::eventFilter(QObject *watched, QEvent *event) {
  // A narrower table shows its sideways scroll bar under the rows, which then needs room.
  if (watched == _table && event->type() == QEvent::Resize) fitTableToRows();
  // The event is only observed; the base class's answer lets the table handle it as usual.
  return QWidget::eventFilter(watched, event);
}

// Gives the table exactly the height of its content, as its vertical scroll bar is off. With a
// frame of 2 in all, a header of 42 and ten rows of 30 that is 344, plus the horizontal scroll bar
// where one is needed. It must run after each change of the rows.
void AdminScreen::fitTableToRows() {
  const int frame = 2 * _table->frameWidth();
  const QHeaderView *header = _table->horizontalHeader();
  int height = frame + std::max(header->minimumHeight(), header->sizeHint().height());
  for (int r = 0; r < _table->rowCount(); ++r) height += _table->rowHeight(r);
  // What the columns need at the least (the stretching one its minimum): the header's own length
  // lags behind a resize.
  int needed = 0;
  // The nine fixed data columns take 704 + 9 * 16 = 848 and the actions column 40, so 888 plus the
  // minimum of the email column is the width below which the table scrolls sideways.
  for (int i = 0; i < header->count(); ++i)
    needed += header->sectionResizeMode(i) == QHeaderView::Stretch ? header->minimumSectionSize() : header->sectionSize(i);
  if (needed > _table->width() - frame) height += _table->horizontalScrollBar()->sizeHint().height();
  _table->setFixedHeight(height);
}

void AdminScreen::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // A palette change can arrive while the constructor is still at work. _noResults is the last of
  // the widgets applyThemeColours() needs to be created, so once it is set the others exist too.
  if (event->type() == QEvent::PaletteChange && _noResults) applyThemeColours();
}

// Icons are painted in fixed colours and do not follow the palette by themselves, so they are
// drawn anew here.
void AdminScreen::applyThemeColours() {
  _searchIcon->setIcon(materialIcon(QStringLiteral("search"), palette().color(QPalette::PlaceholderText), 18));
  _reset->setIcon(materialIcon(QStringLiteral("filter_alt_off"), palette().color(QPalette::WindowText), 18));
  // Starts from the page's full palette and replaces just the text colour, so the other roles stay
  // those of the theme.
  QPalette muted = palette();
  muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
  _noResults->setPalette(muted);
  // The icons in the cells depend on the theme as well. Without rows there is nothing to repaint,
  // as during construction.
  if (!_rows.isEmpty()) fillTable();
}

void AdminScreen::fillTable() {
  const AppLocalizations &t = adminTexts(this);
  const QColor ink = palette().color(QPalette::WindowText);
  // Shrinking removes the surplus rows with their items. In the rows that stay, setItem() deletes
  // the old item and takes ownership of the new one.
  _table->setRowCount(int(_rows.size()));
  for (int r = 0; r < _rows.size(); ++r) {
    const Profile &user = _rows[r];
    // A user without an entry gets a default Usage here.
    const Usage usage = _usage.value(user.id);
    for (int c = 0; c < columns().size(); ++c) {
      auto *item = new QTableWidgetItem(cell(columns()[c].column, user, usage, t));
      if (columns()[c].right) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (columns()[c].column == AdminColumn::twoFactor)
        item->setIcon(user.mfa ? materialIcon(QStringLiteral("verified_user"), QColor(0xFF2E7D32), 18)
                               : materialIcon(QStringLiteral("remove"), palette().color(QPalette::Dark), 16));
      _table->setItem(r, c, item);
    }
    auto *actions = new QTableWidgetItem();
    // The icon and onCellClicked() use the same test, so a row without the icon opens no menu
    // either.
    if (rowHasActions(user, _me.id)) actions->setIcon(materialIcon(QStringLiteral("more_vert"), ink, 20));
    _table->setItem(r, actionsColumn, actions);
  }
  // Translates the sort column into its position in columns(), which is the section number the
  // header expects.
  const int sorted = int(std::find_if(columns().begin(), columns().end(),
                                      [this](const AdminColumnSpec &s) { return s.column == _sort.column; }) -
                         columns().begin());
  // This only places the arrow. The rows come sorted from rebuild(), and the table's own sorting
  // is not switched on, as it would move the rows away from the order of _rows.
  _table->horizontalHeader()->setSortIndicator(sorted, _sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  fitTableToRows();
}

void AdminScreen::onCellClicked(int row, int column) {
  if (row < 0 || row >= _rows.size()) return;
  // A copy, because a reload can replace _rows while the dialog or menu is still open.
  const Profile user = _rows[row];
  if (column == actionsColumn) {
    // The menu opens at the lower left corner of the clicked cell. visualRect() counts from the
    // viewport, so the point is mapped from there to the screen.
    if (rowHasActions(user, _me.id))
      showActions(user, _table->viewport()->mapToGlobal(_table->visualRect(_table->model()->index(row, column)).bottomLeft()));
    return;
  }
  QPointer<AdminScreen> self(this);
  // Any other cell opens the user's details. The last value is false on the row of _me itself. The
  // callback can come after this screen is gone, hence the guarded pointer.
  showUserDetail(this, _page, UserDetail{user, _usage.value(user.id, Usage::empty()), user.id != _me.id}, [self] {
    if (self) runDetached(self->load(), lcAdmin(), QStringLiteral("load"));
  });
}

void AdminScreen::showActions(const Profile &user, const QPoint &at) {
  const AppLocalizations &t = adminTexts(this);
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("adminUserActions"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Each action carries a fixed key, because its visible text changes with the language and, for
  // the second one, with the user's state.
  menu->addAction(t.edit())->setData(QStringLiteral("edit"));
  menu->addAction(user.active ? t.deactivate() : t.activate())->setData(QStringLiteral("toggle"));
  menu->addAction(t.delete_())->setData(QStringLiteral("delete"));
  // `user` is captured by value: popup() returns at once, and the caller's object is gone when an
  // entry is chosen.
  connect(menu, &QMenu::triggered, this, [this, user](QAction *action) {
    const QString value = action->data().toString();
    if (value == QLatin1String("edit")) runDetached(editUser(user), lcAdmin(), QStringLiteral("edit user"));
    if (value == QLatin1String("toggle")) runDetached(toggleActive(user), lcAdmin(), QStringLiteral("activation"));
    if (value == QLatin1String("delete")) runDetached(deleteUser(user), lcAdmin(), QStringLiteral("delete user"));
  });
  menu->popup(at);
}

// Every task here is named before it is awaited: a lambda built inside a co_await expression is
// destroyed twice by GCC 12 (an edited user's names were freed twice, and the heap broke).
QCoro::Task<> AdminScreen::change(QCoro::Task<> action) {
  // Shared ending of the actions on a user: waits for the request, shows a failure as a message,
  // and reloads the list after success. The request has already been started by the caller; this
  // only awaits it.
  QPointer<AdminScreen> self(this);
  try {
    co_await std::move(action);
  } catch (const std::exception &failure) {
    // The table stays as it was; the failure's own text says what went wrong.
    if (self) snack(QString::fromUtf8(failure.what()));
    // No reload after a failure, so the rows and the filters stay on screen beside the message.
    co_return;
  }
  if (!self) co_return;
  auto reload = load();
  co_await std::move(reload);
}

QCoro::Task<> AdminScreen::toggleActive(Profile user) {
  // Held until the change is done.
  const std::shared_ptr<AccountRepository> repo = _page.repo;
  // Sends the opposite of the state the row showed when the menu opened, not a state read again.
  auto activation = repo->setActive(user.id, !user.active);
  auto changing = change(std::move(activation));
  co_await std::move(changing);
}

// Asks first, and sends the request only after a yes. The body of the question shows name and
// email, so that users with the same name can be told apart.
QCoro::Task<> AdminScreen::deleteUser(Profile user) {
  QPointer<AdminScreen> self(this);
  auto asking = confirmAdminDelete(this, QStringLiteral("adminDelete"), adminTexts(this).delete_(),
                                   user.displayName() + QStringLiteral(" — ") + user.email);
  const bool yes = co_await std::move(asking);
  // The question may stay open for long. Only when the screen is still there may _page be read and
  // change() be called.
  if (!yes || !self) co_return;
  const std::shared_ptr<AccountRepository> repo = _page.repo;
  auto deletion = repo->deleteUser(user.id);
  auto changing = change(std::move(deletion));
  co_await std::move(changing);
}

QCoro::Task<> AdminScreen::editUser(Profile user) {
  QPointer<AdminScreen> self(this);
  // Read before the wait, so the form shown and the fields sent rest on the same role.
  const bool system = systemAdmin();
  auto asking = showUserDialog(this, system, _companies, user);
  const std::optional<UserForm> form = co_await std::move(asking);
  // An empty form means that the dialog ended without one; then nothing is sent.
  if (!form || !self) co_return;
  const std::shared_ptr<AccountRepository> repo = _page.repo;
  // Company and role are passed on only for a system administrator. For others both go as empty
  // optionals, whatever the form holds.
  auto update = repo->updateUser(user.id, system ? form->companyId : std::nullopt, form->firstName, form->infix,
                                 form->lastName, system ? std::optional(form->role) : std::nullopt);
  auto changing = change(std::move(update));
  co_await std::move(changing);
}

QCoro::Task<> AdminScreen::createUser() {
  QPointer<AdminScreen> self(this);
  // The same dialog as for editing, but with no user to start from.
  auto asking = showUserDialog(this, systemAdmin(), _companies, std::nullopt);
  const std::optional<UserForm> form = co_await std::move(asking);
  if (!form || !self) co_return;
  const std::shared_ptr<AccountRepository> repo = _page.repo;
  auto creation = repo->createUser(form->email, form->password.value_or(QString()), form->role, form->companyId,
                                   form->firstName, form->infix, form->lastName);
  auto changing = change(std::move(creation));
  co_await std::move(changing);
}

QCoro::Task<> AdminScreen::manageCompanies() {
  QPointer<AdminScreen> self(this);
  auto managing = showCompaniesDialog(this, _page, _companies);
  // The dialog gives no result to judge by, so the list is loaded again whenever it closes; the
  // companies also feed the user dialog.
  co_await std::move(managing);
  if (!self) co_return;
  auto reload = load();
  co_await std::move(reload);
}
