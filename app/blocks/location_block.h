#pragma once
// The location block ("location"): a card with the place's name, its coordinates and its plus
// code, a button that opens the point on the web map and, with the "locationMap" setting on, a
// square map of zoom-15 tiles around the point. The card can be resized and aligned; tapping it
// opens the location dialog.
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "app/blocks/block_contract.h"
#include "app/blocks/rich_block_services.h"
#include "app/blocks/rich_block_support.h"
#include "app/location/map_tiles.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"

namespace LocationKeys {
inline constexpr const char *type = "location";
inline constexpr const char *lat = "lat";
inline constexpr const char *lon = "lon";
inline constexpr const char *label = "label";
inline constexpr const char *width = "width";
inline constexpr const char *align = "align";
}  // namespace LocationKeys

NodePtr locationNode(const QString &label, double lat, double lon);
double locationLatOf(const Node &node);
double locationLonOf(const Node &node);
std::optional<double> locationWidthOf(const Node &node);

// The location dialog (the services' hook, else the real one).
void showLocationEditor(const RichBlockServices &services, QWidget *parent, std::optional<LocationEdit> initial,
                        std::function<void(std::optional<LocationEdit>)> done);
// After the dialog: the location and an empty paragraph after the block at the selection (in
// place of it when it is an empty paragraph), caret in the paragraph. Nothing when cancelled.
void insertLocationAfterSelection(EditorState &editorState, const RichBlockServices &services, QWidget *parent);

class LocationBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit LocationBlockComponentBuilder(RichBlockServices services = {});
  RichBlockServices services;
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class LocationBlockWidget : public BlockView, public TextlessBlockSelectable {
 public:
  LocationBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                      RichBlockServices services);
  void paint(QPainter &painter, const QRectF &dirty) override;
  SelectableMixin *selectable() override { return this; }
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  QString toolTipAt(const QPointF &local) const override;
  void pointerHover(const QPointF &local) override;
  void pointerExit() override;
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;

  // Geometry as last laid out.
  const QRectF &card() const { return _card; }
  const QRectF &mapRect() const { return _map; }
  const QRectF &openButton() const { return _open; }
  bool controlsShown() const { return _hover; }
  const BlockCardControls &controls() const { return _controls; }
  QString title() const;
  QString subtitle() const;
  int tileRequests() const { return _tileRequests; }

  void edit();
  void setAlign(const QString &value);
  void setWidth(double width);

 protected:
  qreal performLayout(qreal width) override;
  const BlockView &selectableView() const override { return *this; }
  std::optional<QRectF> containerBox() const override;

 private:
  void requestTiles();
  bool onHandle(const QPointF &local) const;

  BlockComponentConfiguration _configuration;
  RichBlockServices _services;
  bool _hover = false;
  std::optional<double> _dragWidth;
  double _dragStartX = 0;
  double _available = 520;
  QRectF _card, _map, _open, _text;
  BlockCardControls _controls;
  // The map of the last request: its key and the tiles that have arrived.
  QString _tilesKey;
  std::vector<std::pair<MapTilePlacement, QImage>> _tiles;
  int _tileRequests = 0;
};
