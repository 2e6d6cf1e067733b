#include "app/blocks/attachment_viewer.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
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

namespace {

// Black at 87 %: the veil the viewer lays over the window it was opened from.
const QColor viewerBarrier(0, 0, 0, 222);

// The viewer's window covers the window it was opened from and shows it under a nearly black
// veil. A dialog is a window of its own and cannot see what lies under it, so the veil lies over a
// still of that window, taken as the viewer opens (the viewer keeps the input while it is shown).
class ViewerWindow : public QDialog {
 public:
  explicit ViewerWindow(QWidget *window) : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint) {
    if (window) _under = window->grab();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    if (!_under.isNull()) painter.drawPixmap(rect(), _under);
    painter.fillRect(rect(), viewerBarrier);
  }

 private:
  QPixmap _under;
};

}  // namespace

QWidget *openAttachmentViewer(QWidget *parent, const QImage &image, const AppLocalizations &texts,
                              AttachmentViewerActions actions, const QString &title) {
  QWidget *window = parent ? parent->window() : nullptr;
  auto *dialog = new ViewerWindow(window);
  dialog->setObjectName(QStringLiteral("attachmentViewer"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(title);
  dialog->setStyleSheet(QStringLiteral("QFrame#attachmentViewerStrip { background: rgba(0,0,0,138); border-radius: 8px; }"
                                       "QToolButton { background: transparent; border: none; padding: 4px; }"));
  // The picture fills the viewer; the strip of buttons lies over its top-right corner.
  auto *grid = new QGridLayout(dialog);
  grid->setContentsMargins(12, 12, 12, 12);
  grid->addWidget(new ZoomImageView(image, actions.minScale, actions.maxScale, dialog), 0, 0);
  auto *strip = new QFrame(dialog);
  strip->setObjectName(QStringLiteral("attachmentViewerStrip"));
  auto *row = new QHBoxLayout(strip);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(2);
  const auto button = [dialog, strip, row](const QString &icon, const QString &tooltip, std::function<void()> run) {
    auto *b = new QToolButton(strip);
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
    row->addWidget(b);
  };
  if (actions.open) button(QStringLiteral("open_in_new"), texts.attOpenNewTab(), actions.open);
  if (actions.download)
    button(QStringLiteral("download"), actions.downloadTooltip.isEmpty() ? texts.attDownload() : actions.downloadTooltip,
           actions.download);
  button(QStringLiteral("close"), texts.close(), [dialog] { dialog->close(); });
  grid->addWidget(strip, 0, 0, Qt::AlignTop | Qt::AlignRight);
  if (window) dialog->setGeometry(window->geometry());
  else dialog->resize(900, 700);
  dialog->open();
  return dialog;
}
