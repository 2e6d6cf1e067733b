#include "app/account/orphan_attachments_screen.h"

#include <QDialog>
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
#include "app/theme/material_icons.h"
#include "app/widgets/shell_dialogs.h"
#include "engine/infra/detached_task.h"

Q_DECLARE_LOGGING_CATEGORY(lcAdmin)

namespace detail_orphan_attachments_screen {

QString subtitle(const OrphanAttachment &item, const AppLocalizations &t) {
  QString text = formatBytes(item.sizeBytes);
  if (item.createdAt)
    text += QStringLiteral(" · ") + item.createdAt->toDateTime().toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  text += QStringLiteral(" · ") + item.ownerEmail.value_or(t.orphanDeletedAccount());
  return text;
}

}  // namespace detail_orphan_attachments_screen

using namespace detail_orphan_attachments_screen;

OrphanAttachmentsScreen::~OrphanAttachmentsScreen() = default;

OrphanAttachmentsScreen::OrphanAttachmentsScreen(AdminPageContext page, QWidget *parent)
    : QWidget(parent), _page(std::move(page)), _tempDir(std::make_unique<QTemporaryDir>()),
      _handOff(std::make_unique<SaveDialogFileHandOff>(this)) {
  setObjectName(QStringLiteral("orphanAttachmentsScreen"));
  const AppLocalizations &t = adminTexts(parent ? parent : this);
  QPointer<OrphanAttachmentsScreen> self(this);
  OrphanAttachmentsDeps deps;
  deps.repo = _page.repo.get();
  deps.downloadBytes = [self](QByteArray bytes, QString name, QString mime) -> QCoro::Task<> {
    if (!self) co_return;
    auto download = ::downloadBytes(*self->_handOff, self->_tempDir->path(), std::move(bytes), std::move(name), std::move(mime));
    co_await std::move(download);
  };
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
  const QColor ink = palette().color(QPalette::ButtonText);
  _downloadAll = new QPushButton(materialIcon(QStringLiteral("download"), ink, 18), t.orphanDownloadAll(), listPage);
  _downloadAll->setObjectName(QStringLiteral("orphanDownloadAll"));
  header->addWidget(_downloadAll);
  _deleteAll = new QPushButton(materialIcon(QStringLiteral("delete_forever"), ink, 18), t.orphanDeleteAll(), listPage);
  _deleteAll->setObjectName(QStringLiteral("orphanDeleteAll"));
  _deleteAll->setProperty("filled", true);
  header->addWidget(_deleteAll);
  listColumn->addLayout(header);
  _list = new QListWidget(listPage);
  _list->setObjectName(QStringLiteral("orphanList"));
  _list->setFrameShape(QFrame::NoFrame);
  _list->setSelectionMode(QAbstractItemView::NoSelection);
  listColumn->addWidget(_list, 1);
  _body->addWidget(listPage);

  connect(_downloadAll, &QPushButton::clicked, this, [this] { runDetached(_model->downloadAll(), lcAdmin(), QStringLiteral("download all")); });
  connect(_deleteAll, &QPushButton::clicked, this, [this] { runDetached(_model->deleteAll(), lcAdmin(), QStringLiteral("delete all")); });
  // A row's download button is its trailing icon: a click there downloads that file.
  connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
    if (_model->busy() || !_model->items()) return;
    const int row = _list->row(item);
    if (row < 0 || row >= _model->items()->size()) return;
    runDetached(_model->downloadOne(_model->items()->at(row)), lcAdmin(), QStringLiteral("download"));
  });
  connect(_model, &OrphanAttachments::changed, this, &OrphanAttachmentsScreen::rebuild);
  rebuild();
  runDetached(_model->load(), lcAdmin(), QStringLiteral("orphans"));
}

void OrphanAttachmentsScreen::rebuild() {
  const AppLocalizations &t = adminTexts(this);
  const bool busy = _model->busy();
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
  _downloadAll->setVisible(!items.isEmpty());
  _deleteAll->setVisible(!items.isEmpty());
  _downloadAll->setEnabled(!busy);
  _deleteAll->setEnabled(!busy);
  _deleteAll->setIcon(materialIcon(busy ? QStringLiteral("hourglass_top") : QStringLiteral("delete_forever"),
                                   palette().color(QPalette::ButtonText), 16));
  _list->clear();
  const QColor ink = palette().color(QPalette::WindowText);
  for (const OrphanAttachment &item : items) {
    QString title = item.fileLabel();
    if (item.isDuplicate) title += QStringLiteral("   [") + t.copy() + QLatin1Char(']');
    auto *row = new QListWidgetItem(materialIcon(QStringLiteral("insert_drive_file"), ink, 22),
                                    title + QLatin1Char('\n') + subtitle(item, t), _list);
    row->setToolTip(item.isDuplicate ? t.orphanCopyHint() : t.orphanDownload());
    row->setFlags(busy ? Qt::NoItemFlags : Qt::ItemIsEnabled);
    row->setSizeHint(QSize(0, 52));
  }
}
