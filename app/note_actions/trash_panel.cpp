/*
 * Shows the controller's sorted entries and passes clicks on a row's two painted buttons back to
 * it. Each changed signal makes refresh copy items() into the model and choose between the empty
 * text and the list, so a new sort order and a reload take the same path. clickedAt starts a
 * controller coroutine and does not touch the list itself; the outcome comes back as another
 * changed. The delegate uses buttonRect for painting, clicks and tooltips alike, with 0 for
 * restore and 1 for deleting for good.
 */
#include "app/note_actions/trash_panel.h"

#include <QAbstractListModel>
#include <QActionGroup>
#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_actions_env.h"
#include "app/data/note_date_format.h"
#include "app/note_actions/trash_controller.h"
#include "app/theme/material_icons.h"
#include "app/widgets/menu_button.h"

namespace detail_trash_panel {

// Holds a copy of the entries in display order, so a row number is also the position in the list.
class TrashModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  QList<TrashEntry> entries;
  // What a note stored without a title is called on its row.
  QString untitled;
  int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(entries.size()); }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const TrashEntry &entry = entries.at(index.row());
    // A note title of nothing but spaces counts as missing, while a folder keeps its name as it
    // is. Only the shown text changes: the entry still holds the stored title.
    return !entry.isFolder && entry.name.trimmed().isEmpty() ? untitled : entry.name;
  }
  // Replaces everything each time; the swap has to stay between the two calls so that the view
  // drops its old indexes.
  void reset(QList<TrashEntry> list) {
    beginResetModel();
    entries = std::move(list);
    endResetModel();
  }
};

constexpr int rowHeight = 48;
constexpr int buttonSize = 32;

// The rectangle of button 0 (restore) or 1 (delete for good) of a row.
QRect buttonRect(const QRect &row, int button) {
  // Counted from the right edge. In a row 300 wide and 48 high at the origin, button 1 covers x
  // 260 to 291 and button 0 covers x 228 to 259, both from y 8; they touch without a gap.
  const int right = row.right() - 8 - (1 - button) * buttonSize;
  return QRect(right - buttonSize + 1, row.top() + (row.height() - buttonSize) / 2, buttonSize, buttonSize);
}

class TrashDelegate final : public QStyledItemDelegate {
 public:
  // The callback gets the row and the button number.
  TrashDelegate(TrashModel *model, const AppLocalizations &l10n, std::function<void(int, int)> clicked, QObject *parent)
      : QStyledItemDelegate(parent), _model(model), _l10n(l10n), _clicked(std::move(clicked)) {}
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(200, rowHeight); }
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const TrashEntry &entry = _model->entries.at(index.row());
    // The painter is shared by all rows, so font and pen are put back at the end.
    painter->save();
    if (option.state & QStyle::State_MouseOver) painter->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
    const QColor iconColor = option.palette.color(QPalette::Text);
    const QColor muted = option.palette.color(QPalette::PlaceholderText);
    const QRect r = option.rect;
    painter->drawPixmap(r.left() + 12, r.top() + (r.height() - 20) / 2,
                        materialIconPixmap(entry.isFolder ? QStringLiteral("folder_open") : QStringLiteral("description"),
                                           iconColor, 20));
    const int textLeft = r.left() + 44;
    // Ends 8 pixels before the restore button: 228 - 8 - 44 = 176 pixels in a row 300 wide.
    const int textWidth = buttonRect(r, 0).left() - 8 - textLeft;
    QFont titleFont = option.font;
    painter->setFont(titleFont);
    painter->setPen(iconColor);
    const QFontMetrics fm(titleFont);
    const bool hasTime = entry.deletedAt.has_value();
    const int titleTop = hasTime ? r.top() + 6 : r.top() + (r.height() - fm.height()) / 2;
    // Goes through the model's display text and not entry.name, so that the untitled label appears
    // here too.
    painter->drawText(QRect(textLeft, titleTop, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(index.data().toString(), Qt::ElideRight, textWidth));
    if (hasTime) {
      QFont small = option.font;
      // The date line follows the view's font: 10 points become 8.5.
      small.setPointSizeF(small.pointSizeF() * 0.85);
      painter->setFont(small);
      painter->setPen(muted);
      const QFontMetrics sm(small);
      painter->drawText(QRect(textLeft, titleTop + fm.height() + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        sm.elidedText(TrashPanel::deletedOnText(_l10n, *entry.deletedAt), Qt::ElideRight, textWidth));
    }
    // The order must match the button numbers, since the position in this array is passed to
    // buttonRect.
    const char *icons[] = {"restore", "delete_forever"};
    for (int b = 0; b < 2; ++b) {
      const QRect br = buttonRect(r, b);
      painter->drawPixmap(br.left() + (br.width() - 18) / 2, br.top() + (br.height() - 18) / 2,
                          materialIconPixmap(QLatin1String(icons[b]), iconColor, 18));
    }
    painter->restore();
  }
  // A release outside both buttons is left to the view: clicking the row itself starts nothing.
  bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    for (int b = 0; b < 2; ++b)
      if (buttonRect(option.rect, b).contains(at)) {
        _clicked(index.row(), b);
        return true;
      }
    return false;
  }
  // The buttons are painted and not widgets, so their tooltips have to be found by position as
  // well.
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    for (int b = 0; b < 2; ++b)
      if (buttonRect(option.rect, b).contains(event->pos())) {
        // The hit test uses the position within the viewport, the tooltip the one on the screen.
        QToolTip::showText(event->globalPos(), b == 0 ? _l10n.restore() : _l10n.deletePermanently(), view);
        return true;
      }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }

 private:
  TrashModel *_model;
  const AppLocalizations &_l10n;
  std::function<void(int, int)> _clicked;
};

}  // namespace detail_trash_panel

QString TrashPanel::deletedOnText(const AppLocalizations &l10n, const UtcTime &time) {
  // The date follows the locale of the translations in use, so it matches the sentence around it.
  return l10n.trashDeletedOn(formatNoteDateTime(time, l10n.localeName()));
}

TrashPanel::TrashPanel(TrashController &controller, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent), _controller(controller), _l10n(l10n) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("trashHeader"));
  header->setFixedHeight(48);
  header->setAutoFillBackground(true);
  header->setBackgroundRole(QPalette::Button);
  auto *headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 0, 8, 0);
  auto *title = new QLabel(_l10n.trash(), header);
  QFont titleFont = title->font();
  titleFont.setWeight(QFont::DemiBold);
  title->setFont(titleFont);
  headerRow->addWidget(title, 1);
  _sort = new QToolButton(header);
  _sort->setToolTip(_l10n.sort());
  _sort->setAutoRaise(true);
  _sort->setIconSize(QSize(20, 20));
  auto *menu = new QMenu(_sort);
  // An action group is exclusive by default, so ticking one order clears the others. It belongs to
  // the menu and the menu to the button, so they go together.
  auto *group = new QActionGroup(menu);
  const std::pair<TrashSort, QString> orders[] = {{TrashSort::deletedNewest, _l10n.trashSortDeletedNewest()},
                                                  {TrashSort::deletedOldest, _l10n.trashSortDeletedOldest()},
                                                  {TrashSort::nameAsc, _l10n.trashSortNameAsc()},
                                                  {TrashSort::nameDesc, _l10n.trashSortNameDesc()}};
  for (const auto &[sort, label] : orders) {
    QAction *action = menu->addAction(label);
    action->setCheckable(true);
    group->addAction(action);
    // The init-capture copies the loop's value, which is gone by the time the action is triggered.
    connect(action, &QAction::triggered, this, [this, sort = sort] { _controller.setSort(sort); });
    // The current order is ticked and the menu opens on it.
    connect(menu, &QMenu::aboutToShow, action, [this, menu, action, sort = sort] {
      // Read from the controller at each opening, so the tick is right even when the order was set
      // from elsewhere.
      action->setChecked(_controller.sort() == sort);
      if (_controller.sort() == sort) menu->setActiveAction(action);
    });
  }
  openMenuOnClick(_sort, menu);
  headerRow->addWidget(_sort);
  column->addWidget(header);

  _stack = new QStackedWidget(this);
  auto *empty = new QLabel(_l10n.trashEmpty(), this);
  empty->setAlignment(Qt::AlignCenter);
  empty->setForegroundRole(QPalette::PlaceholderText);
  _model = new detail_trash_panel::TrashModel(this);
  // Set before the first refresh, so that untitled notes have their label from the start.
  _model->untitled = _l10n.untitled();
  _list = new QListView(this);
  _list->setModel(_model);
  _list->setItemDelegate(new detail_trash_panel::TrashDelegate(
      _model, _l10n, [this](int row, int button) { clickedAt(row, button); }, _list));
  _list->setMouseTracking(true);
  _list->setUniformItemSizes(true);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setFrameShape(QFrame::NoFrame);
  // The empty text has to be page 0 and the list page 1, because refresh selects them by number.
  _stack->addWidget(empty);
  _stack->addWidget(_list);
  column->addWidget(_stack, 1);
  // Later changes arrive through this connection; the refresh below shows what the controller
  // already holds. Nothing is fetched here.
  connect(&_controller, &TrashController::changed, this, &TrashPanel::refresh);
  paintIcons();
  refresh();
}

void TrashPanel::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The button is tested because a palette change can only be answered once it exists.
  if (event->type() == QEvent::PaletteChange && _sort) paintIcons();
}

// The header's icon is drawn in the theme's colours: a change of theme draws it anew.
void TrashPanel::paintIcons() {
  _sort->setIcon(materialIcon(QStringLiteral("sort"), palette().color(QPalette::ButtonText), 20));
}

void TrashPanel::refresh() {
  _model->reset(_controller.items());
  // Follows the fresh contents, so deleting the last entry brings the empty text back.
  _stack->setCurrentIndex(_model->entries.isEmpty() ? 0 : 1);
}

void TrashPanel::clickedAt(int row, int button) {
  if (row < 0 || row >= _model->entries.size()) return;
  // A copy: the action ends in a reload, which replaces the model's entries while the coroutine
  // still needs this one.
  const TrashEntry entry = _model->entries.at(row);
  // Failures are not caught by the trash itself: the entry stays, nothing is reloaded.
  [](QPointer<TrashPanel> self, TrashEntry e, int b) -> QCoro::Task<> {
    // Everything comes in as a parameter because those are kept in the coroutine's frame, whereas
    // captures would die with this temporary lambda at the first wait. Nobody awaits the task, so
    // failures have to be caught here.
    try {
      TrashController &c = self->_controller;
      // Restoring a note needs the full NoteMeta that sortedTrashItems put in the entry; deleting
      // for good needs just the id.
      if (b == 0 && e.isFolder) co_await c.restoreFolder(e.id);
      else if (b == 0 && e.note) co_await c.restoreNote(*e.note);
      else if (b == 1 && e.isFolder) co_await c.purgeFolder(e.id);
      else if (b == 1) co_await c.purgeNote(e.id);
    } catch (...) {
      qCWarning(noteActionsLog) << "prullenbak-actie mislukt";
    }
  }(this, entry, button);
}
