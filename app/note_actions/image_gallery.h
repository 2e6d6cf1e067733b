#pragma once
// The image gallery: a grid of thumbnails of the images in a folder's notes, loaded, cached and
// shown here; where they come from and what saving or opening does is the source's business.
// A tile opens the viewer, which pans and zooms the full image and offers saving it and opening
// its note.
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "app/note_actions/gallery_source.h"

class QLabel;
class QListView;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class AppLocalizations;

namespace detail_image_gallery {
class GalleryModel;
}

// Loads the picture behind an address: a file on this device or a download.
QCoro::Task<QPixmap> loadPictureFrom(QNetworkAccessManager &network, QUrl url);

class ImageGallery : public QWidget {
  Q_OBJECT
 public:
  ImageGallery(GallerySource source, const AppLocalizations &l10n, QWidget *parent = nullptr);
  ~ImageGallery() override;

  enum class State { loading, failed, empty, shown };
  State state() const { return _state; }
  int thumbnailRequests() const { return _thumbRequests; }
  // Asks for the list again and forgets the thumbnails.
  void retry();
  // Opens the viewer of the image at `row` (not waited for).
  void openViewer(int row);

 private:
  QCoro::Task<> load();
  void requestThumb(const GalleryImage &image);
  void setState(State state);

  GallerySource _source;
  const AppLocalizations &_l10n;
  std::unique_ptr<QNetworkAccessManager> _network;
  QStackedWidget *_stack = nullptr;
  QLabel *_status = nullptr;
  QPushButton *_retry = nullptr;
  QListView *_grid = nullptr;
  detail_image_gallery::GalleryModel *_model = nullptr;
  State _state = State::loading;
  int _generation = 0;
  int _thumbRequests = 0;
};
