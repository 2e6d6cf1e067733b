/*
 * Lists templates through a model that holds the rows, a delegate that paints them and a panel
 * that switches between hint and list. Data enters by setTemplates, which ignores unchanged input,
 * fills the model and then picks the page. A mouse release is sorted by position into row or menu
 * button, queued, and ends in onOpen or, by way of the row's menu, in onMenuAction. Painting, hit
 * test and menu placement share menuButtonRect, so the drawn button and the clickable one stay the
 * same.
 */
#include "app/note_actions/templates_panel.h"

#include <QAbstractListModel>
#include <QAction>
#include <QMetaObject>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

#include "app/blocks/menu_icon_size.h"
#include "app/l10n/app_localizations.h"
#include "app/note_actions/note_menu_popup.h"
#include "app/theme/material_icons.h"

namespace detail_templates_panel {

// The delegate reads the rows and the open id straight from here; data() offers the bare title and
// nothing for other roles.
class TemplatesModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  QList<NoteMeta> rows;
  std::optional<QString> openId;
  // A list has no children below its rows, so a valid parent counts zero.
  int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(rows.size()); }
  QVariant data(const QModelIndex &index, int role) const override {
    if (role == Qt::DisplayRole && index.isValid()) return rows.at(index.row()).title;
    return {};
  }
  // Takes the cheap way when the rows are equal, since a full reset makes the view drop its
  // current item and every persistent index.
  void reset(QList<NoteMeta> list, std::optional<QString> open) {
    if (list == rows) {
      // Only the open template changed: repaint, keep the rows.
      openId = std::move(open);
      // Without rows index(0) is invalid, so nothing is signalled; with three rows the range runs
      // from 0 to 2.
      if (!rows.isEmpty()) Q_EMIT dataChanged(index(0), index(int(rows.size()) - 1));
      return;
    }
    // The rows may be swapped only between these two calls, or the view would work with indexes of
    // the old list.
    beginResetModel();
    rows = std::move(list);
    openId = std::move(open);
    endResetModel();
  }
};

constexpr int templateRowHeight = 44;
constexpr int menuButtonSize = 32;

// QRect::right() is the last pixel inside, hence the + 1. For a row 300 wide and 44 high at the
// origin, right() is 299, so the button starts at x 260 and y 6, covers x 260 to 291 and leaves 8
// pixels free.
QRect menuButtonRect(const QRect &row) {
  return QRect(row.right() - 8 - menuButtonSize + 1, row.top() + (row.height() - menuButtonSize) / 2, menuButtonSize,
               menuButtonSize);
}

class TemplateRowDelegate final : public QStyledItemDelegate {
 public:
  TemplateRowDelegate(TemplatesModel *model, const AppLocalizations &l10n, std::function<void(int, bool)> clicked,
                      QObject *parent)
      : QStyledItemDelegate(parent), _model(model), _l10n(l10n), _clicked(std::move(clicked)) {}
  // The height is the same for every row, as the view's uniform item sizes require.
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
    return QSize(200, templateRowHeight);
  }
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const NoteMeta &note = _model->rows.at(index.row());
    const bool open = _model->openId && *_model->openId == note.id;
    // The view uses one painter for all rows: without save and restore the bold font and the pen
    // would carry over to the next row.
    painter->save();
    const QRect r = option.rect;
    // The open template: its title in the primary colour on the surface-container-high colour.
    if (open) painter->fillRect(r, option.palette.color(QPalette::Button));
    else if (option.state & QStyle::State_MouseOver) painter->fillRect(r, option.palette.color(QPalette::AlternateBase));
    const QColor ink = open ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Text);
    painter->drawPixmap(r.left() + 14, r.top() + (r.height() - 18) / 2,
                        materialIconPixmap(QStringLiteral("dashboard"), ink, 18));
    QFont title = option.font;
    title.setWeight(QFont::DemiBold);
    painter->setFont(title);
    painter->setPen(ink);
    const int left = r.left() + 44;
    // Space between icon and button: in a row 300 wide that is 260 - 8 - 44 = 208 pixels, and
    // longer titles are cut with an ellipsis.
    const int width = menuButtonRect(r).left() - 8 - left;
    const QFontMetrics fm(title);
    // The untitled label is chosen while painting, so the model and the note handed to the
    // callbacks keep the empty title.
    const QString text = note.title.isEmpty() ? _l10n.untitled() : note.title;
    painter->drawText(QRect(left, r.top(), width, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      fm.elidedText(text, Qt::ElideRight, width));
    const QRect button = menuButtonRect(r);
    painter->drawPixmap(button.left() + (button.width() - 18) / 2, button.top() + (button.height() - 18) / 2,
                        materialIconPixmap(QStringLiteral("more_vert"), option.palette.color(QPalette::Text), 18));
    painter->restore();
  }
  bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    // Row and hit are worked out now and captured by value, because the event is gone and the
    // index may be stale when the queued call runs.
    const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
    // Handled after the view has finished with the event: the action may change the rows.
    QMetaObject::invokeMethod(
        this, [clicked = _clicked, row = index.row(), onButton = menuButtonRect(option.rect).contains(at)] { clicked(row, onButton); },
        Qt::QueuedConnection);
    return true;
  }

 private:
  TemplatesModel *_model;
  const AppLocalizations &_l10n;
  // Gets the row number and whether the menu button was hit.
  std::function<void(int, bool)> _clicked;
};

}  // namespace detail_templates_panel

TemplatesPanel::TemplatesPanel(const AppLocalizations &l10n, QWidget *parent) : QWidget(parent), _l10n(l10n) {
  setObjectName(QStringLiteral("templatesPanel"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *header = new QWidget(this);
  header->setObjectName(QStringLiteral("templatesHeader"));
  header->setFixedHeight(48);
  // Without automatic filling the background role below would not be painted.
  header->setAutoFillBackground(true);
  header->setBackgroundRole(QPalette::Button);
  auto *headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(12, 0, 12, 0);
  auto *chip = new QLabel(_l10n.templates(), header);
  chip->setObjectName(QStringLiteral("templatesChip"));
  // The small title style: 14 px at weight 500.
  QFont chipFont = chip->font();
  chipFont.setPixelSize(14);
  chipFont.setWeight(QFont::Medium);
  chip->setFont(chipFont);
  chip->setStyleSheet(QStringLiteral("QLabel { background: rgba(245, 158, 11, 38); border-radius: 8px; padding: 4px 10px; }"));
  // Keeps the chip no wider than its text needs; the stretch after it takes the rest of the
  // header.
  chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  headerRow->addWidget(chip);
  headerRow->addStretch(1);
  column->addWidget(header);

  _stack = new QStackedWidget(this);
  auto *hint = new QLabel(_l10n.noTemplatesHint(), this);
  hint->setObjectName(QStringLiteral("templatesHint"));
  hint->setAlignment(Qt::AlignCenter);
  hint->setWordWrap(true);
  hint->setMargin(16);
  _model = new detail_templates_panel::TemplatesModel(this);
  _list = new QListView(this);
  _list->setObjectName(QStringLiteral("templatesList"));
  _list->setModel(_model);
  // The callback may hold the panel's pointer: the delegate belongs to the list and the list to
  // the panel, and a click still queued for a deleted delegate is dropped.
  _list->setItemDelegate(new detail_templates_panel::TemplateRowDelegate(
      _model, _l10n, [this](int row, bool onButton) { clickedAt(row, onButton); }, _list));
  _list->setMouseTracking(true);
  _list->setUniformItemSizes(true);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  _list->setFrameShape(QFrame::NoFrame);
  // Order matters: the hint is page 0 and the list page 1, as setTemplates expects. The first page
  // added is also the one that shows until templates arrive.
  _stack->addWidget(hint);
  _stack->addWidget(_list);
  column->addWidget(_stack, 1);
  setTemplates({}, std::nullopt);
}

void TemplatesPanel::setTemplates(QList<NoteMeta> templates, std::optional<QString> openNoteId) {
  if (templates == _model->rows && openNoteId == _model->openId) return;
  _model->reset(std::move(templates), std::move(openNoteId));
  // Asks the model, since the parameter has been moved from by now.
  _stack->setCurrentIndex(_model->rows.isEmpty() ? 0 : 1);
}

const QList<NoteMeta> &TemplatesPanel::templates() const { return _model->rows; }

void TemplatesPanel::clickedAt(int row, bool onMenuButton) {
  // Clicks arrive queued, so the list may have shrunk meanwhile: row 4 is dropped when only three
  // rows are left.
  if (row < 0 || row >= _model->rows.size()) return;
  if (onMenuButton) {
    popUpRowMenu(row);
    return;
  }
  if (onOpen) onOpen(_model->rows.at(row));
}

void TemplatesPanel::popUpRowMenu(int row) {
  if (row < 0 || row >= _model->rows.size()) return;
  // A copy, because the rows can change while the menu is open; the choice still applies to the
  // template the menu was opened for.
  const NoteMeta note = _model->rows.at(row);
  auto *menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("templateRowMenu"));
  // popup() returns at once, so the menu has to outlive this method and delete itself when it
  // closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  setMenuRowHeight(*menu, rowMenuEntryHeight);
  const std::pair<const char *, QString> entries[] = {
      {"edit", _l10n.editTemplate()}, {"use", _l10n.useAsBase()}, {"delete", _l10n.deleteTemplate()}};
  // The fixed value travels as the action's data, so the handler does not depend on the translated
  // label.
  for (const auto &[value, label] : entries) menu->addAction(label)->setData(QString::fromLatin1(value));
  connect(menu, &QMenu::triggered, this, [this, note](QAction *chosen) {
    if (onMenuAction) onMenuAction(note, chosen->data().toString());
  });
  // visualRect answers in viewport coordinates, which is why the viewport and not the panel maps
  // the point to the screen.
  const QRect rowRect = _list->visualRect(_model->index(row));
  const QRect button = detail_templates_panel::menuButtonRect(rowRect);
  menu->popup(_list->viewport()->mapToGlobal(button.bottomLeft()));
}
