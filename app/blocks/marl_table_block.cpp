/*
 * Lays out and paints a table whose cells are child nodes with a row, a column and spans. The
 * table view keeps two parallel lists, cell data and cell views, rebuilt together whenever the
 * node changes. Layout first measures the cells, then stretches each to its final rectangle and
 * places it, shifted by the horizontal scroll offset. Column drags keep temporary widths that
 * layout prefers over the document's and that are written in one transaction at the end. A cell in
 * turn stacks its own blocks vertically, and the last offered table width is remembered outside
 * the views for lookup by node.
 */
#include "app/blocks/marl_table_block.h"

#include "app/blocks/block_palette.h"

#include "app/blocks/block_actions.h"

#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/table/marl_table_model.h"
#include "engine/core/transform/transaction.h"
#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/block_node_factories.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/color/color_extension.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/log.h"
#include "engine/render/selection/selection_area_painter.h"

namespace detail_marl_table_block {

// Node -> the width last offered to its table block. A weak entry: it dies with its node.
struct ViewportWidth {
  std::weak_ptr<Node> node;
  double width = 0;
};
// One map for the whole process, shared by its writers and readers without a lock. The keys are
// bare addresses, which a new node can reuse; the weak pointer beside the width tells whether the
// recorded node still lives.
QHash<const Node *, ViewportWidth> &viewportWidths() {
  static QHash<const Node *, ViewportWidth> widths;
  return widths;
}

void recordViewportWidth(const NodePtr &node, double width) {
  QHash<const Node *, ViewportWidth> &widths = viewportWidths();
  // Forget the tables that are gone before the map grows.
  if (widths.size() > 64) widths.removeIf([](const auto &entry) { return entry.value().node.expired(); });
  // Replaces an older entry under the same address, so a reused address takes over the new node
  // and its width.
  widths.insert(node.get(), ViewportWidth{node, width});
}

// Only a JSON true counts; a 1 or the string "true" leaves the cell visible.
bool isCovered(const Node &cell) {
  auto it = cell.attributes().find(MarlTableCellKeys::covered);
  return it != cell.attributes().end() && *it == Json(true);
}

// Whether the selection takes the table as a whole block rather than a place inside one cell.
bool selectsWholeTable(const Path &table, const Selection &selection, std::optional<SelectionType> type) {
  // Normalized so that a selection dragged upwards is judged like one dragged downwards.
  const Selection n = selection.normalized();
  // The table's own path does not count as inside. For a table at [2], [2, 0, 0] is inside and [2]
  // is not.
  const bool startsInside = table.isAncestorOf(n.start().path()) && n.start().path() != table;
  const bool endsInside = table.isAncestorOf(n.end().path()) && n.end().path() != table;
  // Both ends within the table is a selection of cell text, even when it spans several cells.
  if (startsInside && endsInside) return false;
  if (type == SelectionType::block) return n.start().path() <= table && table <= n.end().path();
  if (selection.isCollapsed()) return false;
  // One end may lie within a cell: from [1] to [2, 0, 0] the table at [2] is crossed and counts as
  // taken whole.
  return (n.start().path() <= table || startsInside) && (n.end().path() >= table || endsInside);
}


}  // namespace detail_marl_table_block

// Gives nothing until the table has been laid out once with a finite width, and nothing for an
// entry whose node has gone.
std::optional<double> marlTableViewportWidth(const Node &table) {
  const auto &widths = detail_marl_table_block::viewportWidths();
  auto it = widths.constFind(&table);
  if (it == widths.cend() || it->node.expired()) return std::nullopt;
  return it->width;
}

// --- builders ---

MarlTableBlockComponentBuilder::MarlTableBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)) {
  validate = [](const Node &node) {
    const Json &data = node.attributes();
    // The counts need only be present here; their values are read during layout. A table without
    // cells is rejected.
    return data.contains(MarlTableKeys::colsLen) && data.contains(MarlTableKeys::rowsLen) && node.hasChildren();
  };
}

BlockViewPtr MarlTableBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<MarlTableBlockView>(context.node, context.viewContext, configuration,
                                              showActions(*context.node));
}

MarlTableCellBlockComponentBuilder::MarlTableCellBlockComponentBuilder(BlockComponentConfiguration configuration)
    : BlockComponentBuilder(std::move(configuration)) {
  validate = [](const Node &node) {
    const Json &data = node.attributes();
    return data.contains(MarlTableCellKeys::row) && data.contains(MarlTableCellKeys::col);
  };
}

BlockViewPtr MarlTableCellBlockComponentBuilder::build(const BlockComponentContext &context) {
  return std::make_shared<MarlTableCellView>(context.node, context.viewContext, configuration);
}

// --- table ---

MarlTableBlockView::MarlTableBlockView(NodePtr node, BlockViewContext *context,
                                       BlockComponentConfiguration configuration, bool)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)) {
  _rebuild();
}

MarlTableBlockView::~MarlTableBlockView() {
  // The views are shared and may outlive the table, so they are let go before their parent
  // disappears.
  for (const BlockViewPtr &view : _views) releaseChild(*view);
}

void MarlTableBlockView::nodeChanged() { _rebuild(); }

// Builds the new lists completely before touching the old ones. Index i in _cells and in _views
// must mean the same cell, so a covered cell or one without a view is left out of both.
void MarlTableBlockView::_rebuild() {
  using namespace detail_marl_table_block;
  EditorState *state = editorState();
  BlockComponentRendererService *renderer = state ? state->renderer() : nullptr;
  QList<SpanCellData> cells;
  QList<BlockViewPtr> views;
  for (const NodePtr &cell : node()->children()) {
    if (isCovered(*cell)) continue;
    BlockViewPtr view = renderer ? renderer->build(cell) : nullptr;
    if (!view) continue;
    SpanCellData data;
    // Limits what a damaged document can ask for: a row of -5 becomes -1 and a span of 0 becomes
    // 1. Missing positions read as 0, missing spans as 1.
    data.row = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::row, 0), -1, marlMaxRows);
    data.col = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::col, 0), -1, marlMaxCols);
    data.rowSpan = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::rowSpan, 1), 1, marlMaxRows);
    data.colSpan = std::clamp(marlAttrInt(*cell, MarlTableCellKeys::colSpan, 1), 1, marlMaxCols);
    data.background = tryToColor(jsonString(cell->attributes(), MarlTableCellKeys::bgColor));
    cells << data;
    views << view;
  }
  // Must run while _views still holds the old list. A view that the renderer returned again stays
  // attached.
  for (const BlockViewPtr &old : std::as_const(_views))
    if (!views.contains(old)) releaseChild(*old);
  _cells = std::move(cells);
  _views = std::move(views);
  // Attaches the views at the offset they already have; the next layout gives them their real
  // places.
  for (const BlockViewPtr &view : std::as_const(_views)) placeChild(*view, view->offsetInParent());
}

QList<BlockView *> MarlTableBlockView::childViews() const {
  QList<BlockView *> views;
  views.reserve(_views.size());
  for (const BlockViewPtr &view : _views) views << view.get();
  return views;
}

// Finds a cell by its own row and column only. A position hidden under a span has no entry and
// gives nullptr.
MarlTableCellView *MarlTableBlockView::cellView(int row, int col) const {
  for (qsizetype i = 0; i < _cells.size(); ++i)
    if (_cells[i].row == row && _cells[i].col == col) return dynamic_cast<MarlTableCellView *>(_views[i].get());
  return nullptr;
}

QList<double> MarlTableBlockView::colWidths() const {
  // During a column drag the temporary widths stand in for the document's, so layout follows the
  // pointer without any change to the node.
  if (_pending) return *_pending;
  return marlReadColWidths(*node(), marlColsLen(*node()));
}

bool MarlTableBlockView::_editable() const {
  EditorState *state = editorState();
  return state && state->editable();
}

// Scrolling right moves the body left: with an offset of 100 the body begins 100 before the
// viewport's left edge.
QPointF MarlTableBlockView::bodyOrigin() const { return _viewport.topLeft() - QPointF(_scrollX, 0); }

double MarlTableBlockView::maxScrollOffset() const { return std::max(0.0, _layout.size().width() - _viewport.width()); }

void MarlTableBlockView::setScrollOffset(double x) {
  const double clamped = std::clamp(x, 0.0, maxScrollOffset());
  if (clamped == _scrollX) return;
  _scrollX = clamped;
  // A repaint would not be enough, because the cells' offsets include the scroll position and are
  // set in performLayout().
  markNeedsLayout();
}

// Runs in a fixed order: measure the cells, derive the viewport, clamp the scroll offset, then
// stretch and place the cells. Later steps use the results of earlier ones.
qreal MarlTableBlockView::performLayout(qreal width) {
  const QMarginsF padding = _configuration.padding(*node());
  const double viewportWidth = std::max<double>(1, width - padding.left() - padding.right());
  // An unbounded width says nothing about the room on screen and is not remembered.
  if (std::isfinite(viewportWidth)) detail_marl_table_block::recordViewportWidth(node(), viewportWidth);
  _layout.setColWidths(colWidths());
  _layout.setRowsLen(marlRowsLen(*node()));
  _layout.layout(_cells, [this](int index, double cellWidth) {
    auto *cell = dynamic_cast<MarlTableCellView *>(_views[index].get());
    // measure() leaves out the height a cell was stretched to earlier, so a row can shrink again
    // when its content does.
    return cell ? cell->measure(cellWidth) : _views[index]->ensureLayout(cellWidth);
  });
  const QSizeF table = _layout.size();
  // The viewport grows by the scroll bar's height only when the columns do not fit.
  const bool overflows = table.width() > viewportWidth;
  _viewport = QRectF(padding.left(), padding.top() + verticalMargin, viewportWidth,
                     table.height() + (overflows ? scrollBarHeight : 0));
  // Comes after the new viewport, on which the limit depends. A table 900 wide in a viewport of
  // 600 allows up to 300, so an offset of 400 left from a wider table falls back to 300.
  _scrollX = std::clamp(_scrollX, 0.0, maxScrollOffset());
  const QPointF origin = bodyOrigin();
  for (qsizetype i = 0; i < _cells.size(); ++i) {
    BlockView &view = *_views[i];
    const QRectF &rect = _cells[i].rect;
    if (auto *cell = dynamic_cast<MarlTableCellView *>(&view)) {
      cell->setCellHeight(rect.height());
      // A cell already at its row's height keeps its layout; one that differs is laid out again
      // below.
      if (!cell->hasLayout() || cell->height() != rect.height()) {
        // Detached for a moment, the cell marks only itself: the table is being laid out already.
        releaseChild(view);
        view.markNeedsLayout();
      }
    }
    view.ensureLayout(rect.width());
    // Also attaches a cell that was released above, so each view is a child again when the loop is
    // done.
    placeChild(view, origin + rect.topLeft());
  }
  return padding.top() + verticalMargin + _viewport.height() + verticalMargin + padding.bottom();
}

QRectF MarlTableBlockView::_bodyBox() const {
  // The visible part of the body: what the editor highlights and measures as the block.
  return QRectF(_viewport.topLeft(), QSizeF(std::min(_layout.size().width(), _viewport.width()), _layout.size().height()));
}

QRectF MarlTableBlockView::resizeHandleRect(int col) const {
  const QList<double> &widths = _layout.colWidths();
  if (col < 0 || col >= widths.size()) return QRectF();
  const double b = _layout.colRightEdge(col);
  // The last column's strip ends exactly at the table's edge, so it stays within the table. The
  // others start 6 before their border: for an edge at 200 the strip begins at 194.
  const double x = b - (col == widths.size() - 1 ? handleWidth : 6);
  return QRectF(bodyOrigin() + QPointF(x, 0), QSizeF(handleWidth, _layout.size().height()));
}

std::optional<int> MarlTableBlockView::_handleAt(const QPointF &local) const {
  // Strips scrolled out of view still have rectangles, so a point outside the viewport is refused
  // first.
  if (!_viewport.contains(local)) return std::nullopt;
  std::optional<int> hit;
  // The loop runs on after a hit: where strips of narrow columns overlap, the rightmost column
  // wins.
  for (int c = 0; c < _layout.colWidths().size(); ++c)
    if (resizeHandleRect(c).contains(local)) hit = c;
  return hit;
}

QRectF MarlTableBlockView::_scrollThumbRect() const {
  return horizontalScrollThumb(_viewport, _scrollX, maxScrollOffset(), scrollBarHeight);
}

std::optional<Qt::CursorShape> MarlTableBlockView::cursorShapeAt(const QPointF &local) const {
  // A read-only table offers no resizing, so it shows no resize cursor either.
  if (!_editable()) return std::nullopt;
  if (_dragColumn || _handleAt(local)) return Qt::SizeHorCursor;
  if (_scrollThumbRect().contains(local)) return Qt::ArrowCursor;
  return std::nullopt;
}

bool MarlTableBlockView::dragStart(const QPointF &local) {
  // The thumb is tested before editability, since scrolling changes no document and must work in a
  // read-only table too.
  if (_scrollThumbRect().contains(local)) {
    _dragThumb = true;
    _dragLastX = local.x();
    return true;
  }
  if (!_editable()) return false;
  const std::optional<int> col = _handleAt(local);
  if (!col) return false;
  _dragColumn = col;
  _dragLastX = local.x();
  return true;
}

void MarlTableBlockView::dragUpdate(const QPointF &local) {
  const double dx = local.x() - _dragLastX;
  _dragLastX = local.x();
  if (_dragThumb) {
    // Pointer travel is scaled to scroll range. With a viewport of 600, a thumb of 400 and a limit
    // of 300, the thumb has 200 to travel, and moving it by 10 scrolls by 15. Without room there
    // is nothing to divide by.
    const double room = _viewport.width() - _scrollThumbRect().width();
    if (room > 0) setScrollOffset(_scrollX + dx * maxScrollOffset() / room);
    return;
  }
  if (!_dragColumn || dx == 0) return;
  // The table follows the pointer; the document changes once, when the drag ends.
  QList<double> widths = colWidths();
  // The column may have been removed from the document since the drag began.
  if (*_dragColumn >= widths.size()) return;
  widths[*_dragColumn] = std::clamp(widths[*_dragColumn] + dx, minColWidth, maxColWidth);
  _pending = widths;
  markNeedsLayout();
}

void MarlTableBlockView::dragEnd(const QPointF &) {
  _dragThumb = false;
  if (!_dragColumn) return;
  _dragColumn.reset();
  // Cleared before the transaction is applied, so a layout caused by it already reads the
  // document's widths. A press without movement leaves nothing pending and changes no node.
  const std::optional<QList<double>> pending = std::exchange(_pending, std::nullopt);
  EditorState *state = editorState();
  if (pending && state) {
    runBlockAction("resizing a table column", [&] {
      Json widths = Json::array();
      // The whole list is written, not just the dragged column, because the node stores the widths
      // as one array.
      for (double w : *pending) widths.push_back(w);
      Transaction transaction = state->transaction();
      transaction.updateNode(node(), Json{{MarlTableKeys::colWidths, std::move(widths)}});
      state->apply(std::move(transaction));
    });
  }
  markNeedsLayout();
}

// Backgrounds go below the cells and frames above them, so cell content cannot cover the borders.
// The clip to the viewport cuts off columns scrolled out of sight.
void MarlTableBlockView::paint(QPainter &painter, const QRectF &dirty) {
  EditorState *state = editorState();
  painter.save();
  painter.setClipRect(_viewport, Qt::IntersectClip);
  const QPointF origin = bodyOrigin();
  painter.translate(origin);
  // The dirty area is moved into body coordinates to match the cell rectangles: with the viewport
  // at 0 and a scroll of 100, x 20 becomes 120.
  const QRectF area = dirty.intersected(_viewport).translated(-origin);
  // The frames in the outline colour of the editor window's theme.
  _layout.setBorderColor(blockColors(context() ? context()->widget : nullptr).outline);
  _layout.paintBackgrounds(painter, _cells, area);
  for (qsizetype i = 0; i < _cells.size(); ++i) {
    const QRectF &rect = _cells[i].rect;
    if (!rect.intersects(area)) continue;
    painter.save();
    painter.translate(rect.topLeft());
    _views[i]->paint(painter, area.translated(-rect.topLeft()));
    painter.restore();
  }
  _layout.paintFrames(painter, _cells, area);
  painter.restore();
  // Painted after the restore, because the thumb and the highlight are given in the view's
  // coordinates and must not scroll with the body.
  paintScrollThumb(painter, _scrollThumbRect(), _dragThumb);
  if (state && state->selection() &&
      detail_marl_table_block::selectsWholeTable(node()->path(), *state->selection(), state->selectionType())) {
    const EditorStyle *style = state->editorStyle().get();
    paintBlockHighlight(painter, _bodyBox(), style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
  }
}

std::optional<QRectF> MarlTableBlockView::containerBox() const { return _bodyBox(); }

// --- cell ---

MarlTableCellView::MarlTableCellView(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration)
    : BlockView(std::move(node), context), _configuration(std::move(configuration)) {
  _rebuild();
}

MarlTableCellView::~MarlTableCellView() {
  for (const BlockViewPtr &view : _blocks) releaseChild(*view);
}

void MarlTableCellView::nodeChanged() { _rebuild(); }

// An unchanged block may get its old view back from the renderer; only views missing from the new
// list are released.
void MarlTableCellView::_rebuild() {
  EditorState *state = editorState();
  BlockComponentRendererService *renderer = state ? state->renderer() : nullptr;
  QList<BlockViewPtr> next;
  if (renderer) {
    if (node()->hasChildren()) {
      next = renderer->buildList(node()->children());
    } else {
      // Shown, never stored: a cell without blocks still looks like an empty cell.
      if (!_placeholder) _placeholder = paragraphNode();
      // The placeholder node is kept as a member, so later rebuilds show the same paragraph
      // instead of creating another.
      next = {renderer->build(_placeholder)};
    }
  }
  for (const BlockViewPtr &old : std::as_const(_blocks))
    if (!next.contains(old)) releaseChild(*old);
  _blocks = std::move(next);
  for (const BlockViewPtr &view : std::as_const(_blocks)) placeChild(*view, view->offsetInParent());
}

QList<BlockView *> MarlTableCellView::childViews() const {
  QList<BlockView *> views;
  for (const BlockViewPtr &view : _blocks) views << view.get();
  return views;
}

// The height the content needs at this width, without the stretched height. The inner width must
// be computed as in performLayout(), or the text would wrap differently from what was measured.
double MarlTableCellView::measure(double width) {
  const double inner = std::max(1.0, width - 2 * horizontalPadding);
  double height = 0;
  for (const BlockViewPtr &view : std::as_const(_blocks)) height += view->ensureLayout(inner);
  return std::max(minHeight, height + 2 * verticalPadding);
}

qreal MarlTableCellView::performLayout(qreal width) {
  const double inner = std::max(1.0, width - 2 * horizontalPadding);
  double y = verticalPadding;
  for (const BlockViewPtr &view : std::as_const(_blocks)) {
    const double h = view->ensureLayout(inner);
    placeChild(*view, QPointF(horizontalPadding, y));
    y += h;
  }
  // The height set by the table is one of the lower bounds: content of 40 in a row stretched to 90
  // gives 90, with the blocks at the top and the spare room below.
  return std::max({minHeight, y + verticalPadding, _cellHeight});
}

void MarlTableCellView::paint(QPainter &painter, const QRectF &dirty) {
  for (const BlockViewPtr &view : std::as_const(_blocks)) {
    const QRectF box(view->offsetInParent(), view->size());
    // Blocks outside the dirty area are skipped; the rest paint in their own coordinates, so both
    // painter and area are shifted.
    if (!box.intersects(dirty)) continue;
    painter.save();
    painter.translate(box.topLeft());
    view->paint(painter, dirty.translated(-box.topLeft()));
    painter.restore();
  }
}
