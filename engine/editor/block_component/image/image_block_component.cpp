/*
 * Shows the picture of an image node and moves between an empty, a loading, a loaded and a failed
 * state. A load starts in the constructor or when the source changes, runs on a worker thread or
 * through the network loader, and ends in _finish. Layout then sets _pictureRect, on which
 * painting, hovering, tapping and resizing rely. A resize lives in _drag until the pointer is
 * released and only then becomes a transaction; the upload popup writes its source by a
 * transaction too. Callbacks that may outlive the view check a weak copy of _alive first.
 */
#include "engine/editor/block_component/image/image_block_component.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_selection_area.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/image/image_bytes.h"
#include "engine/editor/block_component/image/image_source_validator.h"
#include "engine/editor/block_component/image/local_image_access.h"
#include "engine/editor/block_component/image/network_image_loader.h"
#include "engine/editor/block_component/image/qt_image_file_picker.h"
#include "engine/editor/block_component/image/upload_image_menu.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/block_component/standard_block_keys.h"
#include "engine/editor/editor_component/service/keep_editor_focus_notifier.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/l10n/tessel_editor_l10n.h"
#include "engine/render/selection/selection_area_painter.h"
#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/overlay/overlay.h"
#include "engine/toolkit_ext/overlay/overlay_popup.h"

namespace {

// The QPointer turns null when the manager is destroyed, so a later call makes a new one if an
// application object exists and returns null if not.
QNetworkAccessManager *applicationNetwork() {
  // Parented to the application, so it goes before the application does.
  static QPointer<QNetworkAccessManager> network;
  if (!network && QCoreApplication::instance()) network = new QNetworkAccessManager(QCoreApplication::instance());
  return network;
}

}  // namespace

std::shared_ptr<ImageBlockResources> ImageBlockResources::standard() {
  auto resources = std::make_shared<ImageBlockResources>();
  // Stored as a function and not called here, so the manager is first created when a web picture
  // is loaded.
  resources->network = applicationNetwork;
  resources->localAccess = std::make_shared<LocalImageAccess>();
  resources->filePicker = std::make_shared<QtImageFilePicker>();
  return resources;
}

ImageBlockComponentBuilder::ImageBlockComponentBuilder(BlockComponentConfiguration configuration,
                                                       std::shared_ptr<ImageBlockResources> resources)
    : BlockComponentBuilder(std::move(configuration)), resources(std::move(resources)) {
  validate = [](const Node &node) { return validateImageBlockNode(node); };
}

BlockViewPtr ImageBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<ImageBlockComponentWidget>(context.node, context.viewContext, configuration, resources,
                                                     showActions(*context.node));
}

// Null resources are replaced by an empty set, so the other methods can use _resources without a
// check. With that set, web and file pictures end in the failed state and the popup does not open.
// The node is read back through this->node() because the parameter has already been moved from.
ImageBlockComponentWidget::ImageBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                     BlockComponentConfiguration configuration,
                                                     std::shared_ptr<ImageBlockResources> resources, bool)
    : BlockView(std::move(node), context),
      _configuration(std::move(configuration)),
      _resources(resources ? std::move(resources) : std::make_shared<ImageBlockResources>()),
      _data(ImageBlockData::fromNode(*this->node())) {
  _load();
}

// This is the strong reference behind the weak copies held by callbacks; once it is gone, a decode
// or popup that finishes later leaves the view alone.
ImageBlockComponentWidget::~ImageBlockComponentWidget() { _alive.reset(); }

void ImageBlockComponentWidget::nodeChanged() {
  const ImageBlockData previous = _data;
  _data = ImageBlockData::fromNode(*node());
  // A width stored from elsewhere (undo, another device) shows at once, unless a drag is running.
  if (!_dragSide && (previous.width != _data.width || previous.alignment != _data.alignment)) _drag.reset();
  // Compared with the source last loaded, so a change of width or alignment does not fetch the
  // picture again, and a failed source is not retried until it changes.
  if (_data.source != _loadedSource) _load();
}

bool ImageBlockComponentWidget::_editable() const {
  EditorState *state = editorState();
  return state && state->editable();
}

// A loading or failed box can be resized as well; only a block without a source cannot.
bool ImageBlockComponentWidget::_resizable() const { return _editable() && _state != PictureState::empty; }

// --- the picture ---

void ImageBlockComponentWidget::_load() {
  // Marks decodes already under way as outdated. If source A started as generation 1 and B starts
  // as 2, a late result for A no longer matches and is dropped.
  ++_generation;
  if (_loader) _loader->cancel();
  // Recorded before the check for an empty source, so that a cleared source also counts as handled
  // in nodeChanged.
  _loadedSource = _data.source;
  _received = 0;
  _total = -1;
  const QString source = _data.source;
  if (source.isEmpty()) {
    _state = PictureState::empty;
    _picture = QImage();
    return;
  }
  // The previous picture stays on screen while a new one loads.
  if (_picture.isNull()) _state = PictureState::loading;
  // The source and the limit are copied into locals so that the work on the other thread never
  // reads the view.
  const qint64 maxBytes = _resources->maxBytes;
  switch (imageSourceKind(source)) {
    case ImageSourceKind::base64:
      _decodeOffThread([source, maxBytes]() -> std::optional<QImage> {
        const std::optional<QByteArray> bytes = decodeBase64ImageSource(source, maxBytes);
        if (!bytes) return std::nullopt;
        return decodeImageBytes(*bytes);
      });
      break;
    case ImageSourceKind::file: {
      // The shared copy keeps the access object alive for the worker even if the view goes away
      // meanwhile.
      std::shared_ptr<LocalImageAccess> access = _resources->localAccess;
      _decodeOffThread([source, access]() -> std::optional<QImage> {
        if (!access) return std::nullopt;
        const std::optional<QByteArray> bytes = access->read(source);
        if (!bytes) return std::nullopt;
        return decodeImageBytes(*bytes);
      });
      break;
    }
    case ImageSourceKind::network: {
      QNetworkAccessManager *network = _resources->network ? _resources->network() : nullptr;
      if (!network) {
        _finish(std::nullopt);
        return;
      }
      _loader = std::make_unique<NetworkImageLoader>(*network, maxBytes);
      std::weak_ptr<bool> alive = _alive;
      // The connections are made before load is called, so a signal sent during that call is not
      // missed.
      QObject::connect(_loader.get(), &NetworkImageLoader::progress, _loader.get(), [this, alive](qint64 received, qint64 total) {
        if (!alive.lock()) return;
        _received = received;
        _total = total;
        markNeedsPaint();
      });
      QObject::connect(_loader.get(), &NetworkImageLoader::loaded, _loader.get(), [this, alive](const QImage &image) {
        if (alive.lock()) _finish(image);
      });
      QObject::connect(_loader.get(), &NetworkImageLoader::failed, _loader.get(), [this, alive] {
        if (alive.lock()) _finish(std::nullopt);
      });
      // The load begun in the constructor comes before any layout, so there is no _drag and 0 is
      // passed. Later the current width is rounded up, for example 320.4 to 321.
      _loader->load(source, _drag ? int(std::ceil(_drag->imageWidth())) : 0);
      break;
    }
  }
}

// Runs the work on a pool thread and takes the result back through the watcher's signal on the
// thread that created the watcher. The watcher has no parent and deletes itself, because the view
// may be gone by then.
void ImageBlockComponentWidget::_decodeOffThread(std::function<std::optional<QImage>()> work) {
  std::weak_ptr<bool> alive = _alive;
  const int generation = _generation;
  auto *watcher = new QFutureWatcher<std::optional<QImage>>();
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [this, alive, generation, watcher] {
    // Deletion waits for the event loop, so the watcher can still be read below while its own
    // signal is being handled.
    watcher->deleteLater();
    if (!alive.lock() || generation != _generation) return;
    _finish(watcher->result());
  });
  // The future is set after the connection, so that a very quick decode cannot finish unnoticed.
  watcher->setFuture(QtConcurrent::run([work]() -> std::optional<QImage> {
    // An exception would otherwise be kept in the future and come out when result() is read; here
    // it becomes an ordinary failure.
    try {
      return work();
    } catch (...) {
      return std::nullopt;
    }
  }));
}

// A null image counts as a failure just like nullopt. Failure also clears the old picture, which
// makes the next load start in the loading state. A new layout is needed, not just a repaint,
// because the height depends on the state.
void ImageBlockComponentWidget::_finish(std::optional<QImage> picture) {
  if (picture && !picture->isNull()) {
    _picture = *picture;
    _state = PictureState::loaded;
  } else {
    _picture = QImage();
    _state = PictureState::failed;
    TesselEditorLog::editor().debug(QStringLiteral("image could not be loaded"));
  }
  markNeedsLayout();
}

// --- layout ---

qreal ImageBlockComponentWidget::performLayout(qreal width) {
  const QMarginsF padding = _configuration.padding(*node());
  // At least 1, even when the padding exceeds the width: 20 with 15 on each side would give -10.
  const double available = std::max<qreal>(1, width - padding.left() - padding.right());
  // Without a stored width the picture takes the window's width.
  if (!_drag) _drag.emplace(_data.width.value_or(available), _data.alignment);
  // The limit applies to what is shown and leaves the stored width alone: 800 in an available 600
  // is drawn at 600.
  const double shown = std::min(_drag->shownWidth(), available);
  double height = failedHeight;
  switch (_state) {
    case PictureState::loaded:
      // A stored height wins over the proportions. Without one, a picture of 1200 x 800 shown 600
      // wide becomes 400 high; the lower bound of 1 prevents a division by zero.
      height = _data.height.value_or(shown * _picture.height() / std::max(1, _picture.width()));
      break;
    case PictureState::loading: height = _data.height.value_or(loadingHeight); break;
    case PictureState::failed:
    case PictureState::empty: height = failedHeight; break;
  }
  double x = 0;
  // With 600 available and 400 shown, a centred picture starts at 100, a right-aligned one at 200
  // and any other at 0.
  if (_data.alignment == ImageAlignment::center) x = (available - shown) / 2;
  else if (_data.alignment == ImageAlignment::right) x = available - shown;
  _pictureRect = QRectF(padding.left() + x, padding.top(), shown, height);
  return padding.top() + height + padding.bottom();
}

// The strip lies inside the picture, from 5 to 10 right of its left edge. On a picture narrower
// than 20 the two strips overlap, and dragStart then picks the left one.
QRectF ImageBlockComponentWidget::leftStripRect() const {
  return QRectF(_pictureRect.left() + stripInset, _pictureRect.top(), stripWidth, _pictureRect.height());
}

QRectF ImageBlockComponentWidget::rightStripRect() const {
  return QRectF(_pictureRect.right() - stripInset - stripWidth, _pictureRect.top(), stripWidth, _pictureRect.height());
}

// --- painting ---

void ImageBlockComponentWidget::paint(QPainter &painter, const QRectF &) {
  EditorState *state = editorState();
  const TesselEditorL10n &l10n = TesselEditorL10n::current();
  // The words in the box are the note's own text colour, so they read in a dark theme as well.
  QColor ink(0xFF333333u);
  if (state && state->editorStyle()) {
    const QBrush text = state->editorStyle()->textStyleConfiguration.text.foreground();
    // A style that sets no text colour has a brush without a pattern, and its colour must not
    // replace the default ink.
    if (text.style() == Qt::SolidPattern) ink = text.color();
  }
  QColor faint = ink;
  // The highlight of a chosen picture lies behind it, over the whole picture area (`getBlockRect`).
  if (state) {
    const Path path = node()->path();
    BlockSelectionArea::paintRemoteBlockHighlights(painter, *state, path, getBlockRect());
    if (BlockSelectionArea::selectsAtomicBlock(*state, path)) {
      const EditorStyle *style = state->editorStyle().get();
      paintBlockHighlight(painter, getBlockRect(),
                          style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
    }
  }
  // Font, pen, brush and render hints change below; restoring them keeps the changes from reaching
  // whatever is painted next.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  switch (_state) {
    case PictureState::loaded: painter.drawImage(_pictureRect, _picture); break;
    case PictureState::loading: {
      // A spinner 18 x 18 (its arc shows the progress when the size is known), a gap of 10 and
      // the loading text, centred.
      QFont font = painter.font();
      font.setPixelSize(14);
      painter.setFont(font);
      const QString text = l10n.loading();
      const double textWidth = painter.fontMetrics().horizontalAdvance(text);
      const double rowWidth = 18 + 10 + textWidth;
      const QPointF rowLeft(_pictureRect.center().x() - rowWidth / 2, _pictureRect.center().y());
      const QRectF spinner(rowLeft.x(), rowLeft.y() - 9, 18, 18);
      faint.setAlpha(40);
      painter.setPen(QPen(faint, 2));
      painter.drawEllipse(spinner.adjusted(1, 1, -1, -1));
      // With a known total the arc shows at least a tenth, so it is visible from the start, and
      // never more than a full circle. An unknown or zero total gives a fixed quarter.
      const double fraction = _total > 0 ? std::clamp(double(_received) / double(_total), 0.1, 1.0) : 0.25;
      painter.setPen(QPen(QColor(0xFF00BCF0u), 2));
      // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
      // therefore starts at the top and the negative span runs clockwise; half the bytes give
      // -2880.
      painter.drawArc(spinner.adjusted(1, 1, -1, -1), 90 * 16, -int(fraction * 360 * 16));
      painter.setPen(ink);
      painter.drawText(QRectF(spinner.right() + 10, _pictureRect.top(), textWidth + 2, _pictureRect.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, text);
      break;
    }
    case PictureState::failed:
    case PictureState::empty: {
      const bool empty = _state == PictureState::empty;
      QFont font = painter.font();
      font.setPixelSize(14);
      painter.setFont(font);
      if (empty) {
        faint.setAlpha(60);
        painter.setPen(QPen(faint, 1, Qt::DashLine));
        // The pen already holds its own copy of the colour at alpha 60, so this change affects
        // only the fill.
        faint.setAlpha(8);
        painter.setBrush(faint);
      } else {
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
      }
      // Half a unit inwards, so that the border, 1 wide and centred on its path, stays inside the
      // picture's box.
      painter.drawRoundedRect(_pictureRect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
      painter.setPen(ink);
      painter.drawText(_pictureRect, Qt::AlignCenter, empty ? l10n.chooseImage() : l10n.imageLoadFailed());
      break;
    }
  }
  // The resize bars show while the pointer is over the picture (or a drag runs).
  if (_resizable() && (_hover || _dragSide)) {
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(QColor(0, 0, 0, 128));
    for (const QRectF &strip : {leftStripRect(), rightStripRect()}) {
      // The bar is 40 high whatever the picture's height, but the strip can be grabbed over its
      // full height.
      const QRectF bar(strip.left(), strip.center().y() - 20, strip.width(), 40);
      painter.drawRoundedRect(bar, 5, 5);
    }
  }
  painter.restore();
}

// --- pointer ---

void ImageBlockComponentWidget::pointerHover(const QPointF &local) {
  const bool hover = _pictureRect.contains(local);
  // Repaints only when the pointer crosses the picture's edge, not on each move inside it.
  if (hover == _hover) return;
  _hover = hover;
  markNeedsPaint();
}

void ImageBlockComponentWidget::pointerExit() {
  if (!_hover) return;
  _hover = false;
  markNeedsPaint();
}

std::optional<Qt::CursorShape> ImageBlockComponentWidget::cursorShapeAt(const QPointF &local) const {
  // A running drag keeps the resize cursor even when the pointer has left the strip. The strips
  // are tested before the picture, which contains them.
  if (_dragSide || (_resizable() && (leftStripRect().contains(local) || rightStripRect().contains(local))))
    return Qt::SizeHorCursor;
  if (_state == PictureState::empty && _editable() && _pictureRect.contains(local)) return Qt::PointingHandCursor;
  if (_pictureRect.contains(local)) return Qt::ArrowCursor;
  return std::nullopt;
}

bool ImageBlockComponentWidget::dragStart(const QPointF &local) {
  if (!_resizable() || !_drag) return false;
  if (leftStripRect().contains(local)) _dragSide = ResizableImageDrag::Side::left;
  else if (rightStripRect().contains(local)) _dragSide = ResizableImageDrag::Side::right;
  else return false;
  // Start and update both use the global x, so the distance dragged is measured in one coordinate
  // system.
  _drag->start(mapToGlobal(local).x());
  return true;
}

void ImageBlockComponentWidget::dragUpdate(const QPointF &local) {
  if (!_dragSide || !_drag) return;
  _drag->update(*_dragSide, mapToGlobal(local).x());
  // A new layout and not just a repaint, since the height may follow the width and the alignment
  // may move the picture.
  markNeedsLayout();
}

void ImageBlockComponentWidget::dragEnd(const QPointF &) {
  if (!_dragSide || !_drag) return;
  // Cleared before the write, because nodeChanged keeps _drag as it is while a side is set and
  // could not take over the stored width.
  _dragSide.reset();
  const double width = _drag->end();
  markNeedsLayout();
  // A missing stored width compares as different, so the first drag stores a width even if the
  // pointer did not move.
  if (_data.width != width) _writeWidth(width);
}

void ImageBlockComponentWidget::_writeWidth(double width) {
  EditorState *state = editorState();
  if (!state) return;
  try {
    Transaction transaction = state->transaction();
    transaction.updateNode(node(), Json{{ImageBlockKeys::width, width}});
    state->apply(std::move(transaction));
  } catch (const std::exception &error) {
    TesselEditorLog::editor().info(QStringLiteral("resizing an image failed: ") + QString::fromUtf8(error.what()));
  }
}

bool ImageBlockComponentWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  if (_state != PictureState::empty || !_editable() || !_pictureRect.contains(local)) return false;
  _openUploadMenu();
  return true;
}

// Writes only the url; the picture is loaded once nodeChanged sees that the source differs from
// _loadedSource. An empty source changes nothing.
void ImageBlockComponentWidget::_setSource(const QString &source) {
  EditorState *state = editorState();
  if (!state || source.isEmpty()) return;
  Transaction transaction = state->transaction();
  transaction.updateNode(node(), Json{{ImageBlockKeys::url, toStd(source)}});
  state->apply(std::move(transaction));
}

void ImageBlockComponentWidget::_openUploadMenu() {
  QWidget *viewport = context() ? context()->widget.data() : nullptr;
  auto *editor = viewport ? qobject_cast<EditorViewWidget *>(viewport->parentWidget()) : nullptr;
  // This return comes before the focus count is raised; leaving after that point would keep the
  // count up with no popup to lower it.
  if (!editor || !editor->overlay() || !_resources->filePicker) return;
  Overlay *overlay = editor->overlay();
  // The point lies 4 below the box and is taken from block to viewport, then to editor, then to
  // overlay coordinates, in which the menu is placed.
  const QPointF below = mapToGlobal(QPointF(_pictureRect.left(), _pictureRect.bottom() + 4));
  const QPoint at = overlay->mapFrom(editor, viewport->mapTo(editor, below.toPoint()));
  const double menuWidth = UploadImageMenu::widthFor(*editor);
  std::weak_ptr<bool> alive = _alive;
  std::shared_ptr<ImageBlockResources> resources = _resources;
  // The editor keeps its focus while the popup is open.
  keepEditorFocusNotifier().increase();
  showOverlayPopup(
      *overlay,
      [this, alive, resources, at, menuWidth, overlay](QWidget *layer, OverlayPopupClose close) -> QWidget * {
        // Both ways of choosing a source share this handler. The popup closes even when the view
        // no longer exists; only the write is skipped.
        auto insert = [this, alive, close](const QString &source) {
          if (alive.lock()) _setSource(source);
          close();
        };
        auto *menu = new UploadImageMenu(UploadImageMenu::Colors(), menuWidth, insert, insert, *resources->filePicker,
                                         resources->localAccess.get(), layer);
        menu->resize(int(menuWidth), UploadImageMenu::menuHeight);
        // Kept inside the overlay, above the box when there is no room below it.
        QPoint topLeft = at;
        // The popup opens only from the empty box, which is 100 high, and the point is 4 below it.
        // Going up by the menu's height and 110 leaves the menu's lower edge 6 above the box,
        // unless the overlay's top stops it.
        if (topLeft.y() + menu->height() > overlay->height()) topLeft.setY(std::max(0, topLeft.y() - menu->height() - 110));
        // The inner max keeps the upper bound from falling below 0 when the menu is wider than the
        // overlay, as std::clamp requires ordered bounds.
        topLeft.setX(std::clamp(topLeft.x(), 0, std::max(0, overlay->width() - menu->width())));
        menu->move(topLeft);
        return menu;
      },
      [] { keepEditorFocusNotifier().decrease(); });
}

// --- selectable contract ---

Position ImageBlockComponentWidget::start() const { return Position(node()->path(), 0); }
// The block has just the offsets 0 and 1, before and after the picture.
Position ImageBlockComponentWidget::end() const { return Position(node()->path(), 1); }

// The two points do not matter: any range inside the block selects all of it.
Selection ImageBlockComponentWidget::getSelectionInRange(const QPointF &, const QPointF &) const {
  return Selection(start(), end());
}

// The picture area is the padded box across the block's whole width, the picture placed in it by
// its alignment: a chosen picture shows the highlight beside it, where the picture does not hide it.
QList<QRectF> ImageBlockComponentWidget::getRectsInSelection(const Selection &, bool) const {
  if (!hasLayout()) return {};
  return {QRectF(QPointF(), size())};
}

std::optional<QRectF> ImageBlockComponentWidget::getCursorRectInPosition(const Position &, bool) const {
  if (!hasLayout()) return std::nullopt;
  // The rectangle is centred on the block's left edge: a block 600 wide gives -300 to 300.
  return QRectF(-width() / 2, 0, width(), height());
}

// Covers the whole block with its padding, not just the picture, and is empty before the first
// layout. The highlights in paint use it.
QRectF ImageBlockComponentWidget::getBlockRect(bool) const {
  if (!hasLayout()) return QRectF();
  return QRectF(QPointF(), size());
}

QPointF ImageBlockComponentWidget::localToGlobal(const QPointF &offset, bool) const { return mapToGlobal(offset); }
