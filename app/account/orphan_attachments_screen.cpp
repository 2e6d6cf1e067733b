/*
 * Shows the state of an OrphanAttachments model as a waiting, an error or a list page and turns
 * clicks into runs of the model's coroutines. The constructor gives the model its functions for
 * saving, asking and showing texts, connects its changed signal to rebuild() and starts the first
 * load; rebuild() then copies the state into the widgets at each change. Rows have no widgets of
 * their own: OrphanRowDelegate paints them from item data and works out by position whether the
 * mouse is on the download button or the badge.
 */
#include "app/account/orphan_attachments_screen.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/data/format_bytes.h"
#include "app/account/orphan_attachments.h"
#include "app/convert/file_export_io.h"
#include "app/account/admin_page_frame.h"
#include "app/l10n/app_localizations.h"
#include "app/platform/file_hand_off.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

namespace detail_orphan_attachments_screen {

// Size, then the local time if there is one, then the owner; without an owner's e-mail the text
// for a deleted account takes its place.
QString subtitle(const OrphanAttachment &item, const AppLocalizations &t) {
  QString text = formatBytes(item.sizeBytes);
  if (item.createdAt)
    text += QStringLiteral(" · ") + item.createdAt->toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  text += QStringLiteral(" · ") + item.ownerEmail.value_or(t.orphanDeletedAccount());
  return text;
}

// These two carry what the delegate paints besides the name. The tip of the download button sits
// in ToolTipRole and that of the badge in WhatsThisRole.
constexpr int subtitleRole = Qt::UserRole + 1;
constexpr int duplicateRole = Qt::UserRole + 2;

// One file per row: its icon, the name cut to one line with the "copy" badge behind it, the
// subtitle in small type, and the download button at the row's end; a thin line between rows.
class OrphanRowDelegate : public QStyledItemDelegate {
 public:
  OrphanRowDelegate(std::function<void(int row)> download, QObject *parent)
      : QStyledItemDelegate(parent), _download(std::move(download)) {}

  static constexpr int height = 60;
  static constexpr int button = 40;

  // The width is left at 0 because the list view stretches a row over its viewport; just the
  // height counts.
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(0, height); }

  // Painting, clicks and tips share this rectangle, so the click area is where the icon is drawn.
  // For a row at 0,0 of 400 by 60, right() is 399 and the centre's y is 29, which puts the 40 by
  // 40 button at 351,9.
  static QRect buttonRect(const QRect &row) {
    return QRect(row.right() - 8 - button, row.center().y() - button / 2, button, button);
  }

  static QFont smallFont(QFont font) {
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
  }

  // Where the badge sits in `row`, and the title's room before it.
  static QRect badgeRect(const QStyleOptionViewItem &option, const QModelIndex &index, QRect *titleRoom) {
    const QRect row = option.rect;
    const QFontMetrics title(option.font);
    const QFontMetrics small(smallFont(option.font));
    // Margin, icon and gap: the text starts 56 pixels from the row's left edge.
    const int left = row.left() + 16 + 24 + 16;
    const int right = buttonRect(row).left() - 8;
    const int top = row.top() + 10;
    const QString badge = index.data(duplicateRole).toString();
    // The badge gets 6 pixels on either side of its text; 0 stands for a row without one.
    const int badgeWidth = badge.isEmpty() ? 0 : small.horizontalAdvance(badge) + 12;
    // The badge and its gap of 8 are set aside before the name gets its room. In a 400-pixel row
    // left is 56 and right 343, so a 50-pixel badge leaves 229: a name of 120 puts the badge at
    // 184, while a name of 300 is held to 229 and puts it at 293, ending at 343. max() keeps a
    // very narrow row from giving a negative width.
    const int room = std::max(0, right - left - (badgeWidth ? badgeWidth + 8 : 0));
    const int titleWidth = std::min(room, title.horizontalAdvance(index.data(Qt::DisplayRole).toString()));
    if (titleRoom) *titleRoom = QRect(left, top, room, title.height());
    if (!badgeWidth) return {};
    return QRect(left + titleWidth + 8, top + (title.height() - small.height() - 2) / 2, badgeWidth, small.height() + 2);
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect row = option.rect;
    const QPalette &palette = option.widget ? option.widget->palette() : option.palette;
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The line belongs to the top of a row, so there is none above the first row and none below
    // the last.
    if (index.row() > 0) painter->fillRect(QRect(row.left(), row.top(), row.width(), 1), palette.color(QPalette::Mid));
    const QColor ink = palette.color(QPalette::WindowText);
    // The icons are made for the device's pixel ratio so that they stay sharp on a scaled display.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(row.left() + 16, row.center().y() - 12,
                        materialIconPixmap(QStringLiteral("insert_drive_file"), ink, 24, ratio));
    QRect titleRoom;
    const QRect badge = badgeRect(option, index, &titleRoom);
    painter->setFont(option.font);
    painter->setPen(ink);
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->drawText(titleRoom, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(option.font).elidedText(title, Qt::ElideRight, titleRoom.width()));
    const QFont small = smallFont(option.font);
    painter->setFont(small);
    if (!badge.isNull()) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(palette.color(QPalette::Midlight));
      painter->drawRoundedRect(badge, badge.height() / 2.0, badge.height() / 2.0);
      painter->setPen(palette.color(QPalette::PlaceholderText));
      painter->drawText(badge, Qt::AlignCenter, index.data(duplicateRole).toString());
    }
    // The badge stands in the title's line, so the subtitle may run on below it, up to 8 pixels
    // before the button.
    const QRect subtitle(titleRoom.left(), titleRoom.bottom() + 4, buttonRect(row).left() - 8 - titleRoom.left(),
                         QFontMetrics(small).height());
    painter->setPen(palette.color(QPalette::PlaceholderText));
    painter->drawText(subtitle, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(index.data(subtitleRole).toString(), Qt::ElideRight, subtitle.width()));
    QColor buttonInk = ink;
    // Rows lose their enabled flag while the model is busy: the button greys out and the texts
    // keep their colours.
    if (!enabled) buttonInk = palette.color(QPalette::Disabled, QPalette::WindowText);
    const QRect area = buttonRect(row);
    painter->drawPixmap(area.center().x() - 11, area.center().y() - 11,
                        materialIconPixmap(QStringLiteral("download"), buttonInk, 22, ratio));
    painter->restore();
  }

  // Takes a left release inside the button's rectangle and returns false for other events. On a
  // disabled row the click is still taken, but no download starts.
  bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->button() != Qt::LeftButton || !buttonRect(option.rect).contains(mouse->position().toPoint())) return false;
    if (index.flags() & Qt::ItemIsEnabled) _download(index.row());
    return true;
  }

  // The default would show ToolTipRole over the whole row; here the button and the badge have a
  // tip each, and elsewhere a tip still showing is hidden. The result is true in both cases, so
  // the event counts as handled.
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    QString tip;
    if (buttonRect(option.rect).contains(event->pos())) tip = index.data(Qt::ToolTipRole).toString();
    else if (badgeRect(option, index, nullptr).contains(event->pos())) tip = index.data(Qt::WhatsThisRole).toString();
    if (tip.isEmpty()) {
      QToolTip::hideText();
      return true;
    }
    QToolTip::showText(event->globalPos(), tip, view);
    return true;
  }

 private:
  std::function<void(int row)> _download;
};

}  // namespace detail_orphan_attachments_screen

using namespace detail_orphan_attachments_screen;

// Defined here, where QTemporaryDir is a complete type, as the unique_ptr that holds it needs for
// deletion.
OrphanAttachmentsScreen::~OrphanAttachmentsScreen() = default;

OrphanAttachmentsScreen::OrphanAttachmentsScreen(AdminPageContext page, QWidget *parent)
    : QWidget(parent), _page(std::move(page)), _tempDir(std::make_unique<QTemporaryDir>()),
      _handOff(std::make_unique<SaveDialogFileHandOff>(this)) {
  setObjectName(QStringLiteral("orphanAttachmentsScreen"));
  const AppLocalizations &t = adminTexts(parent ? parent : this);
  // The model's coroutines may call back after the screen is gone, so the functions below that
  // need the screen hold this pointer and not this.
  QPointer<OrphanAttachmentsScreen> self(this);
  OrphanAttachmentsDeps deps;
  deps.repo = _page.repo.get();
  deps.downloadBytes = [self](QByteArray bytes, QString name, QString mime) -> QCoro::Task<> {
    if (!self) co_return;
    auto download = ::downloadBytes(*self->_handOff, self->_tempDir->path(), std::move(bytes), std::move(name), std::move(mime));
    co_await std::move(download);
  };
  // A screen that is gone answers no, so the model deletes nothing without a confirmation.
  deps.confirmDelete = [self](QString title, QString text) -> QCoro::Task<bool> {
    if (!self) co_return false;
    auto asking = confirmAdminDelete(self.data(), QStringLiteral("orphanDelete"), std::move(title), std::move(text),
                                     QStringLiteral("delete_forever"));
    co_return co_await std::move(asking);
  };
  deps.snack = _page.snack;
  deps.texts = [self]() -> const AppLocalizations & { return adminTexts(self.data()); };
  _model = new OrphanAttachments(std::move(deps), this);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *title = adminPageTitle(t.orphanAttachmentsMenu());
  QHBoxLayout *actions = addAdminTopBar(this, column, title);
  _refresh = adminBarButton(this, QStringLiteral("refresh"), t.refresh(), QStringLiteral("orphanRefresh"));
  actions->addWidget(_refresh);
  connect(_refresh, &QToolButton::clicked, this, [this] { runDetached(_model->load(), lcAdmin(), QStringLiteral("orphans")); });

  // The order in which the pages are added matters: rebuild() picks them by number, 0 for waiting,
  // 1 for the error text and 2 for the list.
  _body = new QStackedWidget(this);
  column->addWidget(_body, 1);
  addAdminWaitingPage(_body);
  _error = new QLabel(_body);
  _error->setObjectName(QStringLiteral("orphanError"));
  _error->setAlignment(Qt::AlignCenter);
  _error->setWordWrap(true);
  _error->setContentsMargins(24, 24, 24, 24);
  _body->addWidget(_error);
  auto *listPage = new QWidget(_body);
  auto *listColumn = new QVBoxLayout(listPage);
  listColumn->setContentsMargins(0, 0, 0, 0);
  auto *header = new QHBoxLayout();
  header->setContentsMargins(16, 16, 16, 16);
  _summary = new QLabel(listPage);
  _summary->setObjectName(QStringLiteral("orphanSummary"));
  QFont titleFont = _summary->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
  titleFont.setBold(true);
  _summary->setFont(titleFont);
  header->addWidget(_summary, 1);
  // An outlined button's icon takes its label's primary colour.
  _downloadAll = new QPushButton(materialIcon(QStringLiteral("download"), palette().color(QPalette::Highlight), 18),
                                 t.orphanDownloadAll(), listPage);
  _downloadAll->setObjectName(QStringLiteral("orphanDownloadAll"));
  setButtonKind(_downloadAll, ButtonKind::outlined);
  header->addWidget(_downloadAll);
  _deleteAll = new QPushButton(materialIcon(QStringLiteral("delete_forever"), palette().color(QPalette::HighlightedText), 18),
                               t.orphanDeleteAll(), listPage);
  _deleteAll->setObjectName(QStringLiteral("orphanDeleteAll"));
  setButtonKind(_deleteAll, ButtonKind::filled);
  // While a file action runs, a turning ring takes the icon's place.
  _deleteBusy = addIconRing(_deleteAll, 16, 16);
  header->addWidget(_deleteAll);
  listColumn->addLayout(header);
  auto *divider = new QFrame(listPage);
  divider->setFrameShape(QFrame::HLine);
  listColumn->addWidget(divider);
  _list = new QListWidget(listPage);
  _list->setObjectName(QStringLiteral("orphanList"));
  _list->setFrameShape(QFrame::NoFrame);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  // The delegate gives the rows one height, so the view can measure one row and use that for the
  // rest.
  _list->setUniformItemSizes(true);
  _list->setMouseTracking(true);
  _list->setItemDelegate(new OrphanRowDelegate(
      [this](int row) {
        // The row number comes from the painted list, so it is checked against the model's current
        // items before it is used as an index.
        if (_model->busy() || !_model->items() || row < 0 || row >= _model->items()->size()) return;
        runDetached(_model->downloadOne(_model->items()->at(row)), lcAdmin(), QStringLiteral("download"));
      },
      _list));
  listColumn->addWidget(_list, 1);
  _body->addWidget(listPage);

  connect(_downloadAll, &QPushButton::clicked, this, [this] { runDetached(_model->downloadAll(), lcAdmin(), QStringLiteral("download all")); });
  connect(_deleteAll, &QPushButton::clicked, this, [this] { runDetached(_model->deleteAll(), lcAdmin(), QStringLiteral("delete all")); });
  // Connected before the first load, whose opening signal would otherwise be missed. rebuild()
  // uses the widgets without null tests, so it runs after they are made; its first run shows the
  // waiting page.
  connect(_model, &OrphanAttachments::changed, this, &OrphanAttachmentsScreen::rebuild);
  rebuild();
  runDetached(_model->load(), lcAdmin(), QStringLiteral("orphans"));
}

void OrphanAttachmentsScreen::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  // The header's icons are drawn in the theme's colours: a theme change draws them anew.
  if (event->type() == QEvent::PaletteChange && _deleteAll) rebuild();
}

// An error wins over the list, and having neither means loading. On the early returns the summary,
// buttons and rows keep their old content, which is out of sight with the list page.
void OrphanAttachmentsScreen::rebuild() {
  const AppLocalizations &t = adminTexts(this);
  const bool busy = _model->busy();
  // Set before the early returns, so it holds on whichever page is shown.
  _refresh->setEnabled(!busy);
  if (_model->error()) {
    _error->setText(*_model->error());
    _body->setCurrentIndex(1);
    return;
  }
  if (!_model->items()) {
    _body->setCurrentIndex(0);
    return;
  }
  _body->setCurrentIndex(2);
  const QList<OrphanAttachment> &items = *_model->items();
  _summary->setText(_model->summary());
  // With an empty list the two buttons would have nothing to work on; the summary alone then tells
  // that there are no files.
  _downloadAll->setVisible(!items.isEmpty());
  _deleteAll->setVisible(!items.isEmpty());
  _downloadAll->setEnabled(!busy);
  _downloadAll->setIcon(materialIcon(QStringLiteral("download"), palette().color(QPalette::Highlight), 18));
  _deleteAll->setEnabled(!busy);
  _deleteAll->setIcon(busy ? QIcon()
                          : materialIcon(QStringLiteral("delete_forever"), palette().color(QPalette::HighlightedText), 18));
  _deleteBusy->setVisible(busy);
  // Rows are added in the model's order, which lets the delegate's callback use a row number as an
  // index into items(). Refilling also brings a change of busy into the rows' flags.
  _list->clear();
  for (const OrphanAttachment &item : items) {
    auto *row = new QListWidgetItem(item.fileLabel(), _list);
    row->setData(subtitleRole, subtitle(item, t));
    if (item.isDuplicate) {
      row->setData(duplicateRole, t.copy());
      row->setData(Qt::WhatsThisRole, t.orphanCopyHint());
    }
    row->setToolTip(t.orphanDownload());
    // Without ItemIsEnabled the delegate greys the download button and starts nothing on a click.
    row->setFlags(busy ? Qt::NoItemFlags : Qt::ItemIsEnabled);
  }
}
