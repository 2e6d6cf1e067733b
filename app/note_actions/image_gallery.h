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

class QListView;
class QVariantAnimation;
class QNetworkAccessManager;
class QPushButton;
class QStackedWidget;
class AppLocalizations;

namespace detail_image_gallery {
class GalleryModel;
}

// Loads the picture behind an address: a file on this device or a download.
QCoro::Task<QPixmap> loadPictureFrom(QNetworkAccessManager &network, QUrl url);

// A tile's size in a grid `width` wide: as many columns as tiles of at most 180 fit with 12 between
// them inside 12 around, sharing the width evenly, each 0.82 times as wide as high.
QSizeF galleryTileSize(double width);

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
  // The turn of the tiles' busy marks (once a second while a thumbnail loads).
  QVariantAnimation *busyTurn() const { return _turn; }

 protected:
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void fitTiles();
  void followBusy();
  QCoro::Task<> load();
  void requestThumb(const GalleryImage &image);
  void setState(State state);

  GallerySource _source;
  const AppLocalizations &_l10n;
  std::unique_ptr<QNetworkAccessManager> _network;
  QStackedWidget *_stack = nullptr;
  // The list status view of the state: loading, failed (with "Try again") or empty.
  QWidget *_statusPage = nullptr;
  QListView *_grid = nullptr;
  QVariantAnimation *_turn = nullptr;
  detail_image_gallery::GalleryModel *_model = nullptr;
  State _state = State::loading;
  int _generation = 0;
  int _thumbRequests = 0;
};
