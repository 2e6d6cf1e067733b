#include "app/blocks/mermaid_viewer.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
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

}  // namespace detail_mermaid_viewer

QWidget *openMermaidViewer(QWidget *parent, const QImage &picture, const AppLocalizations &texts, const QString &title,
                           std::function<void()> download) {
  using detail_mermaid_viewer::barButton;
  QWidget *window = parent ? parent->window() : nullptr;
  auto *page = new QDialog(window);
  page->setObjectName(QStringLiteral("mermaidViewer"));
  page->setAttribute(Qt::WA_DeleteOnClose);
  page->setWindowTitle(title);
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto *bar = new QWidget(page);
  bar->setFixedHeight(56);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  QToolButton *back = barButton(bar, QStringLiteral("arrow_back"), texts.back());
  QObject::connect(back, &QToolButton::clicked, page, &QDialog::close);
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

  if (window) page->resize(window->size() * 0.9);
  else page->resize(900, 700);
  page->open();
  return page;
}
