#include "app/blocks/attachment_viewer.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/l10n/app_localizations.h"
#include "app/theme/material_icons.h"

ZoomImageView::ZoomImageView(QImage image, double minScale, double maxScale, QWidget *parent)
    : QWidget(parent), _image(std::move(image)), _minScale(minScale), _maxScale(maxScale) {
  setCursor(Qt::OpenHandCursor);
}

void ZoomImageView::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (_image.isNull()) return;
  const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio) * _zoom;
  const QPointF topLeft = QPointF(width() - fitted.width(), height() - fitted.height()) / 2 + _pan;
  painter.drawImage(QRectF(topLeft, fitted), _image);
}

void ZoomImageView::wheelEvent(QWheelEvent *event) {
  const double factor = event->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
  _zoom = std::clamp(_zoom * factor, _minScale, _maxScale);
  if (_zoom <= _minScale) _pan = QPointF();
  update();
  event->accept();
}

void ZoomImageView::mousePressEvent(QMouseEvent *event) { _pressed = event->position() - _pan; }

void ZoomImageView::mouseMoveEvent(QMouseEvent *event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  _pan = event->position() - _pressed;
  update();
}

QWidget *openAttachmentViewer(QWidget *parent, const QImage &image, const AppLocalizations &texts,
                              AttachmentViewerActions actions, const QString &title) {
  QWidget *window = parent ? parent->window() : nullptr;
  auto *dialog = new QDialog(window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  dialog->setStyleSheet(QStringLiteral("QDialog { background: rgba(0,0,0,235); }"
                                       "QToolButton { background: transparent; border: none; padding: 4px; }"));
  auto *column = new QVBoxLayout(dialog);
  column->setContentsMargins(12, 12, 12, 12);
  auto *strip = new QHBoxLayout();
  strip->addStretch(1);
  const auto button = [dialog, strip](const QString &icon, const QString &tooltip, std::function<void()> run) {
    auto *b = new QToolButton(dialog);
    b->setIcon(materialIcon(icon, Qt::white, 22));
    b->setIconSize(QSize(22, 22));
    b->setToolTip(tooltip);
    QObject::connect(b, &QToolButton::clicked, dialog, [run = std::move(run)] {
      try {
        run();
      } catch (const std::exception &) {
        // The action reports its own failure.
      }
    });
    strip->addWidget(b);
  };
  if (actions.open) button(QStringLiteral("open_in_new"), texts.attOpenNewTab(), actions.open);
  if (actions.download)
    button(QStringLiteral("download"), actions.downloadTooltip.isEmpty() ? texts.attDownload() : actions.downloadTooltip,
           actions.download);
  button(QStringLiteral("close"), texts.close(), [dialog] { dialog->close(); });
  column->addLayout(strip);
  column->addWidget(new ZoomImageView(image, actions.minScale, actions.maxScale, dialog), 1);
  if (window) dialog->resize(window->size() * 0.9);
  else dialog->resize(900, 700);
  dialog->open();
  return dialog;
}
