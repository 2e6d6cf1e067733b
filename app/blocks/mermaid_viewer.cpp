#include "app/blocks/mermaid_viewer.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/blocks/attachment_viewer.h"
#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"

namespace detail_mermaid_viewer {

QToolButton *barButton(QWidget *parent, const QString &icon, const QString &tooltip) {
  auto *button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIcon(materialIcon(icon, parent->palette().color(QPalette::WindowText), 22));
  button->setIconSize(QSize(22, 22));
  button->setToolTip(tooltip);
  return button;
}

// A page laid over the whole of its window, as the window's own pages are: it keeps the window's
// size while it is shown and gives the keyboard back to what had it when it closes.
class FullPage : public QWidget {
 public:
  explicit FullPage(QWidget *window) : QWidget(window), _before(QApplication::focusWidget()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
    if (!window) return;
    setGeometry(window->rect());
    window->installEventFilter(this);
  }
  ~FullPage() override {
    if (_before) _before->setFocus();
  }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> _before;
};

}  // namespace detail_mermaid_viewer

QWidget *openMermaidViewer(QWidget *parent, const QImage &picture, const AppLocalizations &texts, const QString &title,
                           std::function<void()> download) {
  using detail_mermaid_viewer::barButton;
  QWidget *window = parent ? parent->window() : nullptr;
  auto *page = new detail_mermaid_viewer::FullPage(window);
  page->setObjectName(QStringLiteral("mermaidViewer"));
  page->setWindowTitle(title);
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *bar = new QWidget(page);
  bar->setFixedHeight(56);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  QToolButton *back = barButton(bar, QStringLiteral("arrow_back"), texts.back());
  back->setObjectName(QStringLiteral("mermaidViewerBack"));
  QObject::connect(back, &QToolButton::clicked, page, &QWidget::close);
  // Escape leaves the page as its way back does.
  auto *leave = new QShortcut(QKeySequence(Qt::Key_Escape), page);
  leave->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(leave, &QShortcut::activated, page, &QWidget::close);
  row->addWidget(back);
  auto *heading = new QLabel(bar);
  heading->setObjectName(QStringLiteral("mermaidViewerTitle"));
  QFont font = heading->font();
  font.setPixelSize(18);
  heading->setFont(font);
  heading->setText(title);
  heading->setToolTip(title);
  // One line, cut at its end when the window is narrower than the line.
  heading->setMinimumWidth(40);
  heading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(heading, 1);
  QToolButton *save = barButton(bar, QStringLiteral("download"), texts.mermaidDownloadSvg());
  save->setObjectName(QStringLiteral("mermaidViewerDownload"));
  QObject::connect(save, &QToolButton::clicked, page, [download = std::move(download)] {
    if (download) download();
  });
  row->addWidget(save);
  column->addWidget(bar);

  // The drawing is made for a white page, whatever the theme: its lines and labels are dark.
  auto *area = new QWidget(page);
  area->setObjectName(QStringLiteral("mermaidViewerArea"));
  area->setAutoFillBackground(true);
  QPalette white = area->palette();
  white.setColor(QPalette::Window, Qt::white);
  area->setPalette(white);
  auto *inset = new QVBoxLayout(area);
  inset->setContentsMargins(12, 12, 12, 12);
  inset->addWidget(new ZoomImageView(picture, 0.5, 6.0, area));
  column->addWidget(area, 1);

  if (!window) page->resize(900, 700);
  page->show();
  page->raise();
  page->setFocus();
  return page;
}
