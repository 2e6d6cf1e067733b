/*
 * Shows a stored point as a card with its name, coordinates and an optional tile map, and writes
 * edits back to its node. Layout computes the rectangles that painting, hit tests, cursors and
 * tooltips then share, so those rely on a finished layout. Inserting and editing go through the
 * same dialog entry, whose answer arrives in a callback that checks that its block still exists. A
 * resize drag changes the view's temporary width, and the node is updated when the drag ends. Map
 * tiles arrive in a callback and are matched by key, so answers for an earlier point or size are
 * dropped.
 */
#include "app/blocks/location_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>

#include "app/blocks/block_palette.h"
#include "app/blocks/location_editor_dialog.h"
#include "app/widgets/editor_dialog_scope.h"
#include "app/l10n/app_localizations.h"
#include "app/location/location_coords.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/render/selection/selection_area_painter.h"

namespace detail_location_block {
constexpr qreal pad = 12;
constexpr qreal rowHeight = 40;
constexpr qreal margin = 4;

// Reads a finite number, integer or floating. A missing key, another JSON type, an infinity or a
// NaN all give nullopt, so callers need a single fallback.
std::optional<double> numberAt(const Node &node, const char *key) {
  const Attributes &a = node.attributes();
  if (!a.is_object()) return std::nullopt;
  const auto it = a.find(key);
  if (it == a.end() || !it->is_number()) return std::nullopt;
  const double value = it->get<double>();
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

QFont titleFont() {
  QFont font;
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  return font;
}
QFont subtitleFont() {
  QFont font;
  font.setPixelSize(12);
  return font;
}
}  // namespace detail_location_block

NodePtr locationNode(const QString &label, double lat, double lon) {
  Json data{{LocationKeys::lat, lat}, {LocationKeys::lon, lon}};
  // An empty name leaves the key out; title() then falls back to the coordinates.
  if (!label.isEmpty()) data[LocationKeys::label] = toStd(label);
  return Node::create(QString::fromLatin1(LocationKeys::type), std::move(data));
}

// A missing or unreadable coordinate reads as 0, so a node without data shows the point 0, 0
// rather than failing.
double locationLatOf(const Node &node) { return detail_location_block::numberAt(node, LocationKeys::lat).value_or(0); }
double locationLonOf(const Node &node) { return detail_location_block::numberAt(node, LocationKeys::lon).value_or(0); }
std::optional<double> locationWidthOf(const Node &node) {
  return detail_location_block::numberAt(node, LocationKeys::width);
}

void showLocationEditor(const RichBlockServices &services, QWidget *parent, std::optional<LocationEdit> initial,
                        std::function<void(std::optional<LocationEdit>)> done) {
  // A hook in the services replaces the dialog entirely. The arguments are moved into whichever
  // call is made, so the early return must stay.
  if (services.editLocation) {
    services.editLocation(parent, std::move(initial), std::move(done));
    return;
  }
  openLocationEditorDialog(parent, std::move(initial), std::move(done));
}

void insertLocationAfterSelection(EditorState &editorState, const RichBlockServices &services, QWidget *parent) {
  const auto &selection = editorState.selection();
  if (!selection) return;
  const NodePtr current = editorState.getNodeAtPath(selection->start().path());
  if (!current) return;
  // The note keeps its caret while the dialog is open and gets the keyboard back when it closes.
  auto scope = std::make_shared<EditorDialogScope>(editorState);
  // Held weakly, so that an open dialog does not keep a deleted block alive; the callback finds it
  // empty and inserts nothing.
  std::weak_ptr<Node> anchor = current;
  QPointer<QWidget> owner = parent;
  // A QPointer is null both when no parent was given and when the parent has died. This flag tells
  // the two apart: without a parent the insertion goes ahead, with a dead one it does not.
  const bool hasOwner = parent != nullptr;
  EditorState *state = &editorState;
  showLocationEditor(services, parent, std::nullopt,
                     [state, owner, hasOwner, anchor, scope](std::optional<LocationEdit> result) mutable {
                       const NodePtr block = anchor.lock();
                       // The empty line the entry was chosen on becomes the location.
                       if (result && !(hasOwner && !owner) && scope->restoreSelection() && block)
                         placeBlocksAt(*state, block, {locationNode(result->label, result->lat, result->lon), paragraphNode()},
                                       true, InsertCaret{1, {}});
                       // Released on each path, cancel included, because the callback object
                       // holding the scope may itself live longer. The lambda is mutable for this
                       // reset.
                       scope.reset();
                     });
}

LocationBlockComponentBuilder::LocationBlockComponentBuilder(RichBlockServices services) : services(std::move(services)) {
  validate = [](const Node &node) { return !node.hasChildren(); };
}

BlockViewPtr LocationBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<LocationBlockWidget>(context.node, context.viewContext, configuration, services);
}

LocationBlockWidget::LocationBlockWidget(NodePtr node, BlockViewContext *context,
                                         BlockComponentConfiguration configuration, RichBlockServices services)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)), _services(std::move(services)) {}

QString LocationBlockWidget::title() const {
  const QString label = jsonString(node()->attributes(), LocationKeys::label);
  return label.isEmpty() ? formatCoords(locationLatOf(*node()), locationLonOf(*node())) : label;
}

// The coordinates appear here only below a name. Without one they are already the title, and the
// code stands alone.
QString LocationBlockWidget::subtitle() const {
  const double lat = locationLatOf(*node()), lon = locationLonOf(*node());
  const QString code = locationCodeFor(lat, lon);
  if (jsonString(node()->attributes(), LocationKeys::label).isEmpty()) return code;
  return formatCoords(lat, lon) + QStringLiteral(" · ") + code;
}

// With a card 300 wide and the map on, the map side is 300 - 24 = 276 and the height 12 + 40 + 12
// + 276 + 12 = 352; without the map the height is 64. The text column then runs from 44 to 248,
// ending 4 before the button at 252.
qreal LocationBlockWidget::performLayout(qreal width) {
  using namespace detail_location_block;
  const QMarginsF padding = _configuration.padding(*node());
  _available = std::max<qreal>(0, width - padding.left() - padding.right());
  const double cardWidth = locationCardWidth(_dragWidth, locationWidthOf(*node()), _available);
  // The setting is asked at each layout, so a change takes effect at the next one. A missing
  // callback counts as off.
  const bool map = _services.locationMap && _services.locationMap();
  const double side = std::max(0.0, cardWidth - 2 * pad);
  const double height = pad + rowHeight + pad + (map ? side + pad : 0);
  const double left = padding.left() + blockAlignedLeft(blockAlignOf(*node()), _available, cardWidth);
  _card = QRectF(left, padding.top() + margin, cardWidth, height);
  _open = QRectF(_card.right() - pad - 36, _card.top() + pad + 2, 36, 36);
  _text = QRectF(_card.left() + pad + 32, _card.top() + pad, std::max(0.0, _open.left() - _card.left() - pad - 36), rowHeight);
  // An empty rectangle stands for no map; paint() tests for that instead of asking the setting
  // again.
  _map = map ? QRectF(_card.left() + pad, _card.top() + pad + rowHeight + pad, side, side) : QRectF();
  _controls.layout(_card);
  if (map) {
    requestTiles();
  } else {
    // Forgetting the key as well as the tiles makes requestTiles() ask anew when the map is
    // switched back on.
    _tilesKey.clear();
    _tiles.clear();
  }
  return _card.bottom() + margin + padding.bottom();
}

void LocationBlockWidget::requestTiles() {
  // While a resize drag runs the map keeps the tiles it has; the width at the end asks again.
  if (_dragWidth || !_services.tileFetcher) return;
  const double lat = locationLatOf(*node()), lon = locationLonOf(*node());
  const double side = _map.width();
  // Seventeen significant digits tell any two doubles apart, so even the smallest move of the
  // point gives a new key.
  const QString key = QStringLiteral("%1/%2/%3").arg(lat, 0, 'g', 17).arg(lon, 0, 'g', 17).arg(side);
  // Repeated layouts with the same point and side end here and keep the tiles already received.
  if (key == _tilesKey) return;
  // The key is set and the old tiles are cleared before the request, since a callback that ran at
  // once would compare against this key and add to this list.
  _tilesKey = key;
  _tiles.clear();
  // A weak reference lets the view go while tiles are still under way. It needs the view to be
  // owned by a shared_ptr, as build() makes it.
  std::weak_ptr<BlockView> self = weak_from_this();
  _tileRequests += requestMapTiles(*_services.tileFetcher, true, lat, lon, side,
                                   [self, key](const MapTilePlacement &placement, const QImage &image) {
                                     const auto view = std::static_pointer_cast<LocationBlockWidget>(self.lock());
                                     // A tile for a point or side that has since changed carries
                                     // the old key and is dropped, as is an image that failed to
                                     // load.
                                     if (!view || view->_tilesKey != key || image.isNull()) return;
                                     view->_tiles.emplace_back(placement, image);
                                     view->markNeedsPaint();
                                   });
}

std::optional<QRectF> LocationBlockWidget::containerBox() const {
  if (!hasLayout()) return std::nullopt;
  return _card;
}

void LocationBlockWidget::paint(QPainter &painter, const QRectF &) {
  using namespace detail_location_block;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const BlockColors colors = blockColors(context() ? context()->widget : nullptr);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colors.surfaceContainerHighest);
  painter.drawRoundedRect(_card, 12, 12);
  paintBlockIcon(painter, QRectF(_card.left() + pad, _card.top() + pad + 8, 24, 24), QStringLiteral("place_outlined"),
                 colors.primary, 24);
  const QFontMetricsF titleMetrics(titleFont());
  const QFontMetricsF subMetrics(subtitleFont());
  painter.setFont(titleFont());
  painter.setPen(colors.onSurface);
  // The title's 22 and the subtitle's 18 together fill the row height of 40. Both are elided to
  // the text width so that they stop short of the button.
  painter.drawText(QRectF(_text.left(), _text.top(), _text.width(), 22), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(title(), Qt::ElideRight, _text.width()));
  painter.setFont(subtitleFont());
  painter.setPen(colors.onSurfaceVariant);
  painter.drawText(QRectF(_text.left(), _text.top() + 22, _text.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   subMetrics.elidedText(subtitle(), Qt::ElideRight, _text.width()));
  paintBlockIcon(painter, _open, QStringLiteral("open_in_new"), colors.onSurfaceVariant, 20);

  if (!_map.isEmpty()) {
    QPainterPath clip;
    clip.addRoundedRect(_map, 8, 8);
    painter.save();
    painter.setClipPath(clip);
    // The white ground shows wherever a tile has not arrived yet.
    painter.fillRect(_map, Qt::white);
    for (const auto &[placement, image] : _tiles)
      painter.drawImage(QRectF(_map.topLeft() + placement.topLeft, QSizeF(256, 256)), image);
    painter.restore();
    // The pin's lower edge, not its middle, sits on the centre of the map: for a side of 276 the
    // icon spans 114 to 138 vertically and 126 to 150 across.
    const double s = _map.width();
    paintBlockIcon(painter, QRectF(_map.left() + s / 2 - 12, _map.top() + s / 2 - 24, 24, 24), QStringLiteral("place"),
                   colors.error, 24);
  }
  // Drawn after the map and outside its clip, so the controls lie on top of the tiles.
  if (_hover) _controls.paint(painter, blockAlignOf(*node()));
  painter.restore();
  if (EditorState *state = editorState(); state && selectionCoversNode(*state, *node())) {
    const EditorStyle *style = state->editorStyle().get();
    paintBlockHighlight(painter, _card, style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
  }
}

// The order decides who gets the tap: alignment buttons and resize handle while hovered, then the
// open button, and the rest of the card last. The controls can overlap the card, so testing the
// card first would open the dialog instead.
bool LocationBlockWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  if (_hover) {
    if (const auto align = _controls.alignAt(local)) {
      setAlign(*align);
      return true;
    }
    // A press on the handle that never became a drag is swallowed, so it does not open the dialog.
    if (onHandle(local)) return true;
  }
  if (_open.contains(local)) {
    // A failing launch is ignored.
    if (BlockViewContext *c = context()) c->launchUrl(locationUrl(locationLatOf(*node()), locationLonOf(*node())));
    // Handled even without a context; otherwise the tap would go on to edit the card the button
    // lies in.
    return true;
  }
  if (!_card.contains(local)) return false;
  edit();
  return true;
}

std::optional<Qt::CursorShape> LocationBlockWidget::cursorShapeAt(const QPointF &local) const {
  if (_hover && onHandle(local)) return Qt::SizeHorCursor;
  if (_card.contains(local)) return Qt::PointingHandCursor;
  return std::nullopt;
}

QString LocationBlockWidget::toolTipAt(const QPointF &local) const {
  const AppLocalizations &texts = blockTexts(*this);
  if (_hover) {
    if (const auto align = _controls.alignAt(local)) {
      if (*align == QLatin1String("center")) return texts.tbAlignCenter();
      return *align == QLatin1String("right") ? texts.tbAlignRight() : texts.tbAlignLeft();
    }
  }
  if (_open.contains(local)) return texts.locOpenMap();
  return {};
}

bool LocationBlockWidget::onHandle(const QPointF &local) const {
  // The handle's reach ends where the open-in-map button begins: that button is pressed, not the
  // handle, wherever it shows.
  return _controls.onHandle(local) && !_open.contains(local);
}

void LocationBlockWidget::pointerHover(const QPointF &local) {
  // The handle alone does not start hovering, but it keeps it. The pointer can thus leave the card
  // onto the part of the handle outside without the controls vanishing.
  const bool over = _card.contains(local) || (_hover && _controls.onHandle(local));
  if (over == _hover) return;
  _hover = over;
  markNeedsPaint();
}

void LocationBlockWidget::pointerExit() {
  if (!_hover) return;
  _hover = false;
  markNeedsPaint();
}

bool LocationBlockWidget::dragStart(const QPointF &local) {
  if (!_hover || !onHandle(local)) return false;
  _dragWidth = _card.width();
  // Keeps the distance between pointer and width. Pressing at x 310 on a card 300 wide stores 10,
  // and moving to 350 then asks for a width of 340.
  _dragStartX = local.x() - _card.width();
  return true;
}

void LocationBlockWidget::dragUpdate(const QPointF &local) {
  if (!_dragWidth) return;
  // The width follows the pointer: the handle stays under it wherever the card is aligned.
  const double wanted = local.x() - _dragStartX;
  _dragWidth = locationCardWidth(wanted, std::nullopt, _available);
  markNeedsLayout();
}

void LocationBlockWidget::dragEnd(const QPointF &) {
  if (!_dragWidth) return;
  const double width = *_dragWidth;
  // The temporary width must be cleared before the next layout: while it is set, requestTiles()
  // returns early and the map would stay at its old tiles.
  _dragWidth.reset();
  setWidth(width);
  markNeedsLayout();
}

void LocationBlockWidget::setAlign(const QString &value) {
  // The pressed button is passed together with the current alignment, so the result can depend on
  // both.
  if (EditorState *state = editorState())
    updateBlockData(*state, node(), Json{{LocationKeys::align, toStd(blockAlignAfterPress(blockAlignOf(*node()), value))}});
}

void LocationBlockWidget::setWidth(double width) {
  if (EditorState *state = editorState()) updateBlockData(*state, node(), Json{{LocationKeys::width, locationStoredWidth(width)}});
}

// The dialog opens with the values as shown, a missing coordinate as 0. The answer may come late,
// so the view is held weakly.
void LocationBlockWidget::edit() {
  LocationEdit current{jsonString(node()->attributes(), LocationKeys::label), locationLatOf(*node()), locationLonOf(*node())};
  std::weak_ptr<BlockView> self = weak_from_this();
  showLocationEditor(_services, blockDialogParent(*this), current, [self](std::optional<LocationEdit> result) {
    const auto view = self.lock();
    // A node without a parent is no longer in the document; writing to it would edit a removed
    // block.
    if (!result || !view || !view->node()->parent() || !view->editorState()) return;
    // An emptied name is passed on as an empty string, which title() and subtitle() treat like no
    // name.
    updateBlockData(*view->editorState(), view->node(),
                    Json{{LocationKeys::lat, result->lat}, {LocationKeys::lon, result->lon}, {LocationKeys::label, toStd(result->label)}});
  });
}
