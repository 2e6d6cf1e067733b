/*
 * Shows a folder's images as a grid of thumbnails and opens a zoomable viewer for the one clicked.
 * load() fetches the list, fills the model and starts a request per storage path; each result goes
 * into the model's pixmaps or its broken set, from which the delegate decides what to paint. Every
 * load raises a generation number, so late results of an earlier load are dropped. The gallery's
 * and the viewer's coroutines look again after a wait whether their widget still exists. setState
 * switches between status page and grid, and followBusy runs the ring animation to match.
 */
#include "app/note_actions/image_gallery.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qcoro/qcoronetworkreply.h>

#include "app/l10n/app_localizations.h"
#include "app/theme/button_kind.h"
#include "app/theme/material_icons.h"
#include "app/widgets/busy_ring.h"
#include "app/widgets/marlowen_logo.h"
#include "app/widgets/section_splitter.h"

namespace detail_image_gallery {

// Derived on demand by stateOf, not stored: a path is busy as long as it has neither a picture nor
// a failure.
enum class ThumbState { busy, broken, shown };

// Holds the images and what became of their thumbnails, keyed by storage path, so images with the
// same path share one picture. The gallery writes the fields directly; after changing pixmaps or
// broken it has to call touched, or the view is not told.
class GalleryModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  QList<GalleryImage> images;
  QHash<QString, QPixmap> pixmaps;  // storage path -> loaded thumbnail
  // Storage paths whose thumbnail could not be loaded; emptied by reset.
  QSet<QString> broken;
  double turn = 0;  // the busy marks' turn, 0 to 1
  // The size until fitTiles sets another: 180 / 0.82 is 219.5, cut to 219.
  QSize tile = QSize(180, int(180 / 0.82));
  bool anyBusy() const {
    for (const GalleryImage &image : images)
      if (stateOf(image.storagePath) == ThumbState::busy) return true;
    return false;
  }

  // A flat list: a valid parent is an image, which has no children.
  int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(images.size()); }
  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() >= images.size()) return {};
    const GalleryImage &image = images.at(index.row());
    if (role == Qt::DisplayRole) return image.noteTitle.isEmpty() ? image.fileName : image.noteTitle;
    if (role == Qt::ToolTipRole) return image.fileName;
    return {};
  }
  ThumbState stateOf(const QString &path) const {
    if (broken.contains(path)) return ThumbState::broken;
    return pixmaps.contains(path) ? ThumbState::shown : ThumbState::busy;
  }
  void reset(QList<GalleryImage> list) {
    beginResetModel();
    images = std::move(list);
    pixmaps.clear();
    broken.clear();
    endResetModel();
  }
  // Goes through the whole list, since several rows can show the same path.
  void touched(const QString &path) {
    for (int row = 0; row < images.size(); ++row)
      if (images.at(row).storagePath == path) Q_EMIT dataChanged(index(row), index(row));
  }
};

void paintBusyOrBroken(QPainter *painter, const QRectF &area, ThumbState state, const QPalette &palette, double turn) {
  const QPointF centre = area.center();
  if (state == ThumbState::broken) {
    const QPixmap icon = materialIconPixmap(QStringLiteral("broken_image"), palette.color(QPalette::PlaceholderText), 24,
                                            painter->device() ? painter->device()->devicePixelRatioF() : 1.0);
    // Half of the icon's 24 px to the left and up centres it.
    painter->drawPixmap(QPointF(centre.x() - 12, centre.y() - 12), icon);
    return;
  }
  // Three quarters of a ring, turning clockwise.
  painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. Turn 0
  // starts at 90 degrees, the top; turn 0.25 starts at 0, the right side, so subtracting makes the
  // ring go clockwise.
  painter->drawArc(QRectF(centre.x() - 9, centre.y() - 9, 18, 18), int((90 - 360 * turn) * 16), 270 * 16);
}

// Cropped to cover the area.
void paintCover(QPainter *painter, const QRectF &area, const QPixmap &pixmap) {
  // The picture fills the area and sticks out on one axis: 400 x 200 in an area of 180 x 200 keeps
  // its size and passes the left and right edges by 110 each. The caller's clip cuts that off.
  const QSizeF scaled = QSizeF(pixmap.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2, scaled.width(),
                      scaled.height());
  painter->drawPixmap(target, pixmap, QRectF(pixmap.rect()));
}

// Paints a tile straight from the model's fields, taking just the label through data(), so it fits
// no other model.
class TileDelegate final : public QStyledItemDelegate {
 public:
  TileDelegate(GalleryModel *model, QObject *parent) : QStyledItemDelegate(parent), _model(model) {}
  static constexpr int spacing = 12;
  QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return _model->tile; }
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const GalleryImage &image = _model->images.at(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF tile = option.rect;
    // The label in the small body style (12 px).
    QFont small = option.font;
    small.setPixelSize(12);
    const QFontMetrics labelMetrics(small);
    const int labelHeight = labelMetrics.height();
    // The picture gets what the label line and a 4 px gap leave: with a label 15 px high, a tile
    // of 220 leaves 201.
    const QRectF thumb(tile.left(), tile.top(), tile.width(), tile.height() - labelHeight - 4);
    QPainterPath clip;
    clip.addRoundedRect(thumb, 12, 12);
    painter->setClipPath(clip);
    // The highest surface container (the palette's midlight) under the picture.
    painter->fillRect(thumb, option.palette.color(QPalette::Midlight));
    const ThumbState state = _model->stateOf(image.storagePath);
    if (state == ThumbState::shown) paintCover(painter, thumb, _model->pixmaps.value(image.storagePath));
    else paintBusyOrBroken(painter, thumb, state, option.palette, _model->turn);
    // Painted while the clip still holds, so the hover shade has the same round corners as the
    // picture.
    if (option.state & QStyle::State_MouseOver) painter->fillRect(thumb, QColor(0, 0, 0, 20));
    // The label lies below the clipped area and would not show with the clip on.
    painter->setClipping(false);
    const QRectF label(tile.left(), thumb.bottom() + 4, tile.width(), labelHeight);
    painter->setFont(small);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                      labelMetrics.elidedText(index.data().toString(), Qt::ElideRight, int(label.width())));
    painter->restore();
  }

 private:
  // Not owned: the gallery creates the model and is its parent.
  GalleryModel *_model;
};

// Pans with the mouse and zooms with the wheel between fitting the view and six times that.
class ZoomView final : public QGraphicsView {
 public:
  explicit ZoomView(QWidget *parent) : QGraphicsView(parent) {
    // A view does not own the scene it is given; the parent makes the scene go with the view.
    setScene(new QGraphicsScene(this));
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setFrameShape(QFrame::NoFrame);
  }
  void show(const QPixmap &pixmap) {
    // Also deletes the item of a picture shown before.
    scene()->clear();
    auto *item = scene()->addPixmap(pixmap);
    item->setTransformationMode(Qt::SmoothTransformation);
    // Set by hand because a scene's automatic rectangle grows but does not shrink, and fit()
    // measures it.
    scene()->setSceneRect(item->boundingRect());
    fit();
  }
  void fit() {
    if (scene()->items().isEmpty()) return;
    // scale() multiplies the present transform, so an earlier zoom has to be removed first.
    resetTransform();
    const QRectF rect = scene()->sceneRect();
    // The tighter side decides, and a small picture is not enlarged: 2000 x 1000 in a view of 800
    // x 600 gives the least of 1, 0.4 and 0.6, so 0.4. The inner floor of 1 avoids dividing by
    // zero.
    _fitScale = std::min({1.0, viewport()->width() / std::max(1.0, rect.width()),
                          viewport()->height() / std::max(1.0, rect.height())});
    scale(_fitScale, _fitScale);
  }

 protected:
  void wheelEvent(QWheelEvent *event) override {
    const double current = transform().m11();
    double factor = event->angleDelta().y() > 0 ? 1.25 : 0.8;
    // Clamps the resulting scale and turns it back into a factor. With a fit of 0.4 the limits are
    // 0.4 and 2.4: at 2.2 a step of 1.25 would reach 2.75, so the factor becomes 2.4 / 2.2, about
    // 1.09.
    factor = std::clamp(current * factor, _fitScale, _fitScale * 6) / current;
    scale(factor, factor);
  }
  void resizeEvent(QResizeEvent *event) override {
    QGraphicsView::resizeEvent(event);
    // A resize gives up the user's zoom and shows the whole picture again.
    fit();
  }

 private:
  // The scale fit() last chose; the lower limit for the wheel and the base of its upper one.
  double _fitScale = 1.0;
};

// Opens the viewer at once with a turning ring and fills in the picture when it arrives. Its
// caller does not wait for it, so source, image and network are held by value for as long as the
// coroutine runs; l10n is read only before the first wait.
QCoro::Task<> showViewer(QPointer<QWidget> parent, GallerySource source, GalleryImage image,
                         std::shared_ptr<QNetworkAccessManager> network, const AppLocalizations *l10n) {
  QPointer<QDialog> dialog = new QDialog(parent ? parent->window() : nullptr);
  // Closing deletes the dialog together with its pages, which is why the code after each wait asks
  // the QPointer before touching them.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(image.fileName);
  // 16 px inside the app's window, not inside the gallery's dialog that opens it.
  QWidget *appWindow = parent ? parent->window() : nullptr;
  while (appWindow && appWindow->parentWidget()) appWindow = appWindow->parentWidget()->window();
  // A window of 1200 x 800 gives a dialog of 1168 x 768.
  if (appWindow) dialog->setGeometry(appWindow->geometry().adjusted(16, 16, -16, -16));
  auto *column = new QVBoxLayout(dialog);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *header = new QHBoxLayout;
  header->setContentsMargins(16, 8, 8, 8);
  // The medium title style: 16 px, weight 500, one line with an ellipsis.
  auto *name = new QLabel(dialog);
  QFont nameFont = name->font();
  nameFont.setPixelSize(16);
  nameFont.setWeight(QFont::Medium);
  name->setFont(nameFont);
  // The buttons beside it take about 260 px of the header.
  name->setText(QFontMetrics(nameFont).elidedText(image.fileName, Qt::ElideRight, std::max(120, dialog->width() - 260)));
  name->setToolTip(image.fileName);
  // Lets the header become narrower than the name's text.
  name->setMinimumWidth(40);
  header->addWidget(name, 1);
  const QColor iconColor = dialog->palette().color(QPalette::ButtonText);
  auto *openNote = new QPushButton(materialIcon(QStringLiteral("description"), iconColor, 18), l10n->galleryOpenNote(), dialog);
  setButtonKind(openNote, ButtonKind::text);
  auto *download = new QToolButton(dialog);
  download->setIcon(materialIcon(QStringLiteral("download"), iconColor, 20));
  download->setToolTip(l10n->attDownload());
  auto *close = new QToolButton(dialog);
  close->setIcon(materialIcon(QStringLiteral("close"), iconColor, 20));
  close->setToolTip(l10n->close());
  header->addWidget(openNote);
  header->addWidget(download);
  header->addWidget(close);
  column->addLayout(header);
  // The picture's area on the highest surface container: a turning ring until it is known, the
  // broken-image icon when it fails.
  auto *stack = new QStackedWidget(dialog);
  stack->setAutoFillBackground(true);
  stack->setBackgroundRole(QPalette::Midlight);
  auto *waiting = new QWidget(dialog);
  auto *waitingLayout = new QVBoxLayout(waiting);
  auto *ring = new BusyRing(18, waiting, 2);
  waitingLayout->addWidget(ring, 0, Qt::AlignCenter);
  auto *broken = new QLabel(dialog);
  broken->setAlignment(Qt::AlignCenter);
  broken->setPixmap(materialIconPixmap(QStringLiteral("broken_image"), dialog->palette().color(QPalette::PlaceholderText), 24,
                                       dialog->devicePixelRatioF()));
  auto *view = new ZoomView(dialog);
  view->setBackgroundBrush(dialog->palette().color(QPalette::Midlight));
  // The first page added becomes the current one, so the ring shows without a further call.
  stack->addWidget(waiting);
  stack->addWidget(view);
  stack->addWidget(broken);
  column->addWidget(stack, 1);
  QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
  QObject::connect(download, &QToolButton::clicked, dialog, [source, image] {
    // Source and image are passed as parameters because this closure does not outlast the call.
    // With copies of its own, the download goes on when the dialog is closed.
    [](GallerySource s, GalleryImage i) -> QCoro::Task<> {
      try {
        co_await s.download(i);
      } catch (...) {
      }
    }(source, image);
  });
  QObject::connect(openNote, &QPushButton::clicked, dialog, [dialog, source, image] {
    // Closes the viewer before the note opens. The dialog is deleted later from the event loop, so
    // the captured source is still there for the next step.
    dialog->reject();
    if (source.openNote) source.openNote(image);
  });
  // Returns at once, unlike exec(), so the picture can load while the dialog is up.
  dialog->open();
  try {
    auto address = source.fullUrl(image);
    const QUrl url = co_await std::move(address);
    // Closed during the wait: the pages are gone and there is nothing left to fill.
    if (!dialog) co_return;
    auto loading = loadPictureFrom(*network, url);
    const QPixmap pixmap = co_await std::move(loading);
    if (!dialog) co_return;
    view->show(pixmap);
    stack->setCurrentWidget(view);
  } catch (...) {
    // A missing address, a failed transfer and unreadable picture data all end on the same
    // broken-image page.
    if (dialog) stack->setCurrentWidget(broken);
  }
}

}  // namespace detail_image_gallery

// Reads a local file directly and fetches other addresses over the network. Each failure it
// detects itself is thrown, so a caller needs one catch to show the broken mark, and a returned
// pixmap has been decoded.
QCoro::Task<QPixmap> loadPictureFrom(QNetworkAccessManager &network, QUrl url) {
  QByteArray bytes;
  if (url.isLocalFile()) {
    QFile file(url.toLocalFile());
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("picture not readable");
    bytes = file.readAll();
  } else {
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError) throw std::runtime_error("picture not loaded");
    bytes = reply->readAll();
  }
  QPixmap pixmap;
  // Catches data that arrived without an error but is empty or in no image format Qt can read.
  if (!pixmap.loadFromData(bytes)) throw std::runtime_error("not a picture");
  co_return pixmap;
}

ImageGallery::ImageGallery(GallerySource source, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent), _source(std::move(source)), _l10n(l10n), _network(std::make_unique<QNetworkAccessManager>()) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  _stack = new QStackedWidget(this);
  _statusPage = new QWidget(this);
  (new QVBoxLayout(_statusPage))->setContentsMargins(0, 0, 0, 0);
  _model = new detail_image_gallery::GalleryModel(this);
  _turn = new QVariantAnimation(this);
  _turn->setStartValue(0.0);
  _turn->setEndValue(1.0);
  _turn->setDuration(1000);
  // Repeats without end, one turn a second, until followBusy stops it.
  _turn->setLoopCount(-1);
  connect(_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
    _model->turn = value.toDouble();
    // The turn concerns every busy tile, so the viewport is repainted as a whole instead of
    // reporting rows as changed. The grid is created below, before followBusy can first start the
    // animation.
    _grid->viewport()->update();
  });
  _grid = new QListView(this);
  _grid->setModel(_model);
  // A view does not own its delegate either; the grid as parent deletes it.
  _grid->setItemDelegate(new detail_image_gallery::TileDelegate(_model, _grid));
  _grid->setViewMode(QListView::IconMode);
  _grid->setResizeMode(QListView::Adjust);
  _grid->setMovement(QListView::Static);
  _grid->setUniformItemSizes(true);
  // Each grid cell holds a tile with 6 px around it: 12 between tiles; the grid's own 6 px inset
  // makes 12 around them.
  _grid->setSpacing(0);
  _grid->setStyleSheet(QStringLiteral("QListView { padding: 6px; }"));
  _grid->setFrameShape(QFrame::NoFrame);
  _grid->setMouseTracking(true);
  _grid->setSelectionMode(QAbstractItemView::NoSelection);
  // The order counts: setState picks the status page as index 0 and the grid as index 1.
  _stack->addWidget(_statusPage);
  _stack->addWidget(_grid);
  column->addWidget(_stack);
  connect(_grid, &QListView::clicked, this, [this](const QModelIndex &index) { openViewer(index.row()); });
  // The tiles follow the grid's own width: when the gallery is resized its layout gives the grid
  // its new width only afterwards.
  _grid->installEventFilter(this);
  // Comes after the widgets, model and animation exist, because setState uses them all and load
  // may fill the grid without any wait.
  setState(State::loading);
  load();
}

ImageGallery::~ImageGallery() = default;

// The one place that changes _state. It builds the status page anew each time, so no message of an
// earlier state remains.
void ImageGallery::setState(State state) {
  _state = state;
  QLayout *statusColumn = _statusPage->layout();
  while (QLayoutItem *item = statusColumn->takeAt(0)) {
    if (QWidget *old = item->widget()) {
      old->hide();
      // retry() is called from within the status widget it replaces, so the widget is hidden now
      // and deleted once control is back in the event loop.
      old->deleteLater();
    }
    // takeAt hands over the layout item, which is separate from the widget it holds.
    delete item;
  }
  switch (state) {
    case State::loading:
      statusColumn->addWidget(new ListStatus(ListStatus::Kind::loading, _l10n.galleryLoading()));
      break;
    case State::failed:
      statusColumn->addWidget(new ListStatus(ListStatus::Kind::error, _l10n.galleryLoadFailed(), false,
                                             [this] { retry(); }, _l10n.retryLoad()));
      break;
    case State::empty:
      statusColumn->addWidget(new ListStatus(ListStatus::Kind::empty, _l10n.galleryEmpty()));
      break;
    case State::shown:
      break;
  }
  _stack->setCurrentIndex(state == State::shown ? 1 : 0);
  // Last, because it reads the state just set.
  followBusy();
}

// Tile size for a grid of this width. At 624, 600 are usable; 612 / 192 is 3.19, so 4 columns,
// each (600 - 36) / 4 = 141 wide and 141 / 0.82 = 172 high. Three columns would need tiles of 192,
// above the limit.
QSizeF galleryTileSize(double width) {
  constexpr double widest = 180, gap = 12;
  // The floor of 1 keeps the tile's width positive while the grid has hardly any width yet.
  const double usable = std::max(1.0, width - 2 * gap);
  // The fewest columns whose tiles stay within 180.
  const int columns = std::max(1, int(std::ceil((usable + gap) / (widest + gap))));
  const double tileWidth = (usable - gap * (columns - 1)) / columns;
  return QSizeF(tileWidth, tileWidth / 0.82);
}

void ImageGallery::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  fitTiles();
}

bool ImageGallery::eventFilter(QObject *watched, QEvent *event) {
  // Only listens: the event still goes on to the grid.
  if (watched == _grid && event->type() == QEvent::Resize) fitTiles();
  return QWidget::eventFilter(watched, event);
}

void ImageGallery::fitTiles() {
  // The viewport's width without a scroll bar that may come and go with the tiles' height.
  const int width = _grid->width() - (_grid->verticalScrollBar()->isVisible() ? _grid->verticalScrollBar()->width() : 0);
  const QSize tile = galleryTileSize(width).toSize();
  // One resize of the gallery can lead here twice, through resizeEvent and through the filter; an
  // unchanged size needs no new layout.
  if (tile == _model->tile) return;
  _model->tile = tile;
  // The cell is the tile plus the gap: a tile of 141 x 172 gets a cell of 153 x 184.
  _grid->setGridSize(tile + QSize(detail_image_gallery::TileDelegate::spacing, detail_image_gallery::TileDelegate::spacing));
  _grid->doItemsLayout();
}

// Called after each change of state and each finished thumbnail, so the animation stops with the
// last busy tile and does not keep repainting a finished grid.
void ImageGallery::followBusy() {
  // The busy marks turn while a tile waits, still where the desktop asks for less motion.
  const bool turning = _state == State::shown && _model->anyBusy() && !MarlowenLogo::animationsDisabled();
  if (turning && _turn->state() != QAbstractAnimation::Running) _turn->start();
  if (!turning && _turn->state() == QAbstractAnimation::Running) _turn->stop();
}

void ImageGallery::retry() {
  _model->reset({});
  setState(State::loading);
  load();
}

QCoro::Task<> ImageGallery::load() {
  QPointer<ImageGallery> self = this;
  // Marks this load as the current one; a later load raises the member and so outdates this copy.
  const int generation = ++_generation;
  QList<GalleryImage> images;
  bool failed = false;
  try {
    auto task = _source.loadImages();
    images = co_await std::move(task);
  } catch (...) {
    failed = true;
  }
  // self comes first, since _generation is a member and may be read only while the gallery exists.
  if (!self || generation != _generation) co_return;
  if (failed) {
    setState(State::failed);
    co_return;
  }
  // The model is filled before the state changes, because setState ends in followBusy, which looks
  // for busy tiles among the new images.
  _model->reset(images);
  setState(images.isEmpty() ? State::empty : State::shown);
  QSet<QString> asked;
  for (const GalleryImage &image : images) {
    // Images that share a path need one request; touched then repaints each of their rows.
    if (asked.contains(image.storagePath)) continue;
    asked.insert(image.storagePath);
    requestThumb(image);
  }
}

void ImageGallery::requestThumb(const GalleryImage &image) {
  ++_thumbRequests;
  // Runs on its own, so thumbnails load side by side and one failure leaves the others alone.
  // Everything it needs is a parameter, because the closure is gone after the call.
  [](QPointer<ImageGallery> self, GalleryImage image, int generation) -> QCoro::Task<> {
    bool ok = false;
    QPixmap pixmap;
    try {
      // self needs no check yet: nothing has been waited for since the call.
      auto address = self->_source.thumbUrl(image);
      const QUrl url = co_await std::move(address);
      if (!self) co_return;
      auto loading = loadPictureFrom(*self->_network, url);
      pixmap = co_await std::move(loading);
      ok = true;
    } catch (...) {
      ok = false;
    }
    // After a newer load the model has been reset, and a result of the old list must not enter it,
    // neither as a picture nor as a failure.
    if (!self || generation != self->_generation) co_return;
    if (ok) self->_model->pixmaps.insert(image.storagePath, pixmap);
    else self->_model->broken.insert(image.storagePath);
    // Follows the insertion, so that the repaint finds the new state.
    self->_model->touched(image.storagePath);
    self->followBusy();
  }(this, image, _generation);
}

// Works for a tile whose thumbnail is still busy or broken too, since the viewer asks for the full
// picture's address itself.
void ImageGallery::openViewer(int row) {
  if (row < 0 || row >= _model->images.size()) return;
  // A manager of its own, shared with the viewer's coroutine, lets the full picture finish loading
  // independently of the gallery's manager.
  auto network = std::make_shared<QNetworkAccessManager>();
  detail_image_gallery::showViewer(this, _source, _model->images.at(row), network, &_l10n);
}
