#pragma once
// The image block: one picture from Base64 text, a web address or an allowed local file, placed by
// its alignment and resized with two hover-revealed drag strips (one drag writes "width" once).
// While a web picture loads it shows a progress row, a picture that cannot be had shows a
// failure box, and an image without a source shows a box that opens the upload popup.
#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/selectable_mixin.h"
#include "engine/editor/block_component/image/image_block_data.h"
#include "engine/editor/block_component/image/resizable_image_drag.h"

class ImageFilePicker;
class LocalImageAccess;
class NetworkImageLoader;

// What image views need from outside: the network, the local files they may read and the file
// picker of the upload popup. Shared by every view of one builder.
struct ImageBlockResources {
  // The network of web pictures; by default one manager for the whole application.
  std::function<QNetworkAccessManager *()> network;
  std::shared_ptr<LocalImageAccess> localAccess;
  std::shared_ptr<ImageFilePicker> filePicker;
  qint64 maxBytes = 32 * 1024 * 1024;

  // The application-wide network manager, a dialog-based picker and an access that allows only
  // what the user picks.
  static std::shared_ptr<ImageBlockResources> standard();
};

class ImageBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit ImageBlockComponentBuilder(BlockComponentConfiguration configuration = {},
                                      std::shared_ptr<ImageBlockResources> resources = ImageBlockResources::standard());

  std::shared_ptr<ImageBlockResources> resources;
  // Kept for hosts that set it; the view does not act on it.
  bool showMenu = false;

  BlockViewPtr build(const BlockComponentContext &context) override;
};

class ImageBlockComponentWidget : public BlockView, public SelectableMixin {
 public:
  enum class PictureState { empty, loading, loaded, failed };
  static constexpr double stripWidth = 5;
  static constexpr double stripInset = 5;
  static constexpr double loadingHeight = 150;
  static constexpr double failedHeight = 100;

  ImageBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                            std::shared_ptr<ImageBlockResources> resources, bool showActions = false);
  ~ImageBlockComponentWidget() override;

  PictureState pictureState() const { return _state; }
  const QImage &picture() const { return _picture; }
  // The picture's box (or the loading, failure or empty box) in block coordinates.
  QRectF pictureRect() const { return _pictureRect; }
  QRectF leftStripRect() const;
  QRectF rightStripRect() const;
  bool hovering() const { return _hover; }
  // Bytes received and expected of a web picture (-1 while unknown).
  std::pair<qint64, qint64> progress() const { return {_received, _total}; }

  // BlockView
  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  void pointerHover(const QPointF &local) override;
  void pointerExit() override;
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;

  // SelectableMixin
  Position start() const override;
  Position end() const override;
  Position getPositionInOffset(const QPointF &) const override { return end(); }
  Selection getSelectionInRange(const QPointF &, const QPointF &) const override;
  std::optional<QRectF> getCursorRectInPosition(const Position &position, bool shiftWithBaseOffset = false) const override;
  QList<QRectF> getRectsInSelection(const Selection &selection, bool shiftWithBaseOffset = false) const override;
  QPointF localToGlobal(const QPointF &offset, bool shiftWithBaseOffset = false) const override;
  QRectF getBlockRect(bool shiftWithBaseOffset = false) const override;
  CursorStyle cursorStyle() const override { return CursorStyle::cover; }

 protected:
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

 private:
  void _load();
  void _decodeOffThread(std::function<std::optional<QImage>()> work);
  void _finish(std::optional<QImage> picture);
  bool _editable() const;
  bool _resizable() const;
  void _writeWidth(double width);
  void _openUploadMenu();
  void _setSource(const QString &source);

  BlockComponentConfiguration _configuration;
  std::shared_ptr<ImageBlockResources> _resources;
  ImageBlockData _data;
  QString _loadedSource;
  PictureState _state = PictureState::empty;
  QImage _picture;
  std::unique_ptr<NetworkImageLoader> _loader;
  qint64 _received = 0;
  qint64 _total = -1;
  int _generation = 0;
  std::optional<ResizableImageDrag> _drag;
  std::optional<ResizableImageDrag::Side> _dragSide;
  bool _hover = false;
  QRectF _pictureRect;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
