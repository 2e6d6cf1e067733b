#pragma once
// The full-window viewer of a picture (attachments): the image fitted over the window it was
// opened from, which lies under a nearly black veil, zoomed with the wheel up to five times and
// panned by dragging, with a dark strip of the open, download and close buttons in the top-right
// corner. `ZoomImageView` serves the diagram page too (mermaid_viewer.h).
#include <QImage>
#include <QWidget>
#include <functional>

class AppLocalizations;

struct AttachmentViewerActions {
  // Empty: no button.
  std::function<void()> open;
  std::function<void()> download;
  // Tooltip of the download button; empty: the attachment's "Download".
  QString downloadTooltip;
  // The zoom range: pictures 1 to 5, diagrams 0.5 to 6.
  double minScale = 1.0;
  double maxScale = 5.0;
};

class ZoomImageView : public QWidget {
 public:
  explicit ZoomImageView(QImage image, double minScale = 1.0, double maxScale = 5.0, QWidget *parent = nullptr);
  double zoom() const { return _zoom; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;

 private:
  QImage _image;
  double _minScale, _maxScale;
  double _zoom = 1.0;
  QPointF _pan;
  QPointF _pressed;
};

// Opens the viewer over the window of `parent`; it deletes itself when closed.
QWidget *openAttachmentViewer(QWidget *parent, const QImage &image, const AppLocalizations &texts,
                              AttachmentViewerActions actions, const QString &title = {});
