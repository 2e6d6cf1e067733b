/*
 * Shows a table block: it holds one view per cell, lays them out on a grid, and handles hover,
 * handles, add buttons, column resizing and sideways scrolling. A change of the node renews the
 * snapshot and the cell views, layout then makes a new grid from the snapshot, and after the next
 * frame the row heights are measured and passed on to the table. Hover records what lies under the
 * pointer; taps, cursors, tooltips and painting read that record. Without a grid, before the first
 * layout, the controls have no place and pointer input is ignored. Edits go through the table
 * actions or the resize helper and need an editable editor.
 */
#include "engine/editor/block_component/table/table_block_component.h"

#include <QHash>
#include <QPainter>
#include <QWidget>
#include <algorithm>

#include "engine/editor/block_component/base_component/block_component_renderer.h"
#include "engine/editor/block_component/base_component/block_selection_area.h"
#include "engine/editor/block_component/base_component/block_view_context.h"
#include "engine/editor/block_component/base_component/block_view_registry.h"
#include "engine/editor/block_component/rich_text/tessel_rich_text.h"
#include "engine/editor/block_component/table/table_action.h"
#include "engine/editor/block_component/table/table_action_popup.h"
#include "engine/editor/block_component/table/table_block_validation.h"
#include "engine/editor/block_component/table/table_cell_block_component.h"
#include "engine/editor/editor_component/style/editor_style.h"
#include "engine/editor_state/editor_state.h"
#include "engine/infra/tessel_editor_log.h"
#include "engine/render/selection/selection_area_painter.h"
#include "engine/toolkit_ext/editor_view_widget.h"
#include "engine/toolkit_ext/overlay/overlay.h"

namespace {

// Whether the selection covers the table as a whole block (not a caret or range inside a cell).
bool selectsWholeTable(const Path &table, const Selection &selection, std::optional<SelectionType> type) {
  // Normalised first, so a backward selection gives the same answer. With the table at path 1, a
  // range from 0 to 2 covers it, and so does one from 0 that ends in a cell; a range with both
  // ends in cells does not, whatever its type, and is left to the cells.
  const Selection n = selection.normalized();
  const bool startsInside = table.isAncestorOf(n.start().path());
  const bool endsInside = table.isAncestorOf(n.end().path());
  if (startsInside && endsInside) return false;
  if (type == SelectionType::block) return BlockSelectionArea::coversWholeBlock(selection, table);
  if (selection.isCollapsed()) return false;
  // A range across the table from outside it.
  const bool fromBefore = n.start().path() < table || n.start().path() == table || startsInside;
  const bool toAfter = n.end().path() > table || n.end().path() == table || endsInside;
  return fromBefore && toAfter && !(startsInside && endsInside);
}

// Guards a user action: no exception leaves an event handler.
template <typename F>
void guarded(const char *what, F action) {
  try {
    action();
  } catch (const std::exception &error) {
    TesselEditorLog::editor().info(QString::fromLatin1(what) + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
  }
}

}  // namespace

TableBlockComponentBuilder::TableBlockComponentBuilder(BlockComponentConfiguration configuration, TableStyle style)
    : BlockComponentBuilder(std::move(configuration)), tableStyle(std::move(style)) {
  validate = [](const Node &node) { return validateTableBlockNode(node); };
}

BlockViewPtr TableBlockComponentBuilder::build(const BlockComponentContext &context) {
  // Set before the widget is made, because the widget's constructor already builds the table
  // snapshot and its cell views.
  TableDefaultSizes::setFrom(tableStyle);
  auto view = std::make_shared<TableBlockComponentWidget>(context.node, context.viewContext, configuration, tableStyle,
                                                          menuBuilder, showActions(*context.node));
  view->setHandleTooltip(handleTooltip);
  return view;
}

TableBlockComponentWidget::TableBlockComponentWidget(NodePtr node, BlockViewContext *context,
                                                     BlockComponentConfiguration configuration, TableStyle style,
                                                     TableMenuBuilder menuBuilder, bool)
    : BlockView(node, context),
      _configuration(std::move(configuration)),
      _style(std::move(style)),
      _menuBuilder(std::move(menuBuilder)),
      _table(node) {
  _rebuild();
}

TableBlockComponentWidget::~TableBlockComponentWidget() {
  // Callbacks still waiting for a frame or a host menu hold a weak reference to this flag.
  // Dropping it first makes them return before they touch the widget.
  _alive.reset();
  for (const QList<BlockViewPtr> &column : _cells)
    for (const BlockViewPtr &cell : column) releaseChild(*cell);
}

void TableBlockComponentWidget::nodeChanged() { _rebuild(); }

void TableBlockComponentWidget::_rebuild() {
  // A fresh snapshot of the grid for every change of the table (its cells may have moved).
  _table = TableNode(node());
  // The new views are collected before old ones are released, so that a view the renderer hands
  // out again can be recognised and kept.
  QList<QList<BlockViewPtr>> next;
  EditorState *state = editorState();
  BlockComponentRendererService *renderer = state ? state->renderer() : nullptr;
  for (const QList<NodePtr> &column : _table.cells) {
    QList<BlockViewPtr> views;
    for (const NodePtr &cell : column) {
      // A cell for which no view can be built is left out, so a column here may be shorter than in
      // the snapshot. Loops over the views go by the sizes of `_cells`.
      if (BlockViewPtr view = renderer ? renderer->build(cell) : nullptr) views.append(view);
    }
    next.append(views);
  }
  for (const QList<BlockViewPtr> &column : _cells)
    for (const BlockViewPtr &old : column) {
      // Searches all columns, not just the old one, because a cell that moved to another column
      // may keep its view.
      const bool kept = std::any_of(next.begin(), next.end(), [&](const QList<BlockViewPtr> &c) { return c.contains(old); });
      if (!kept) releaseChild(*old);
    }
  _cells = std::move(next);
  // Each view is placed at the offset it already has; the next layout works out its real position.
  for (const QList<BlockViewPtr> &column : _cells)
    for (const BlockViewPtr &cell : column) placeChild(*cell, cell->offsetInParent());
  // A row or column that went away takes its hover state with it.
  if (_rowHandleRow >= _table.rowsLen()) _rowHandleRow = -1;
  // -1 means that no handle is remembered. Without this reset the index would point past the end
  // of the smaller table.
  if (_colHandleCol >= _table.colsLen()) _colHandleCol = -1;
  if (_hoverCell && (_hoverCell->x() >= _table.colsLen() || _hoverCell->y() >= _table.rowsLen())) _hoverCell.reset();
  // An unset optional compares as less than any number, so this clears just a column that no
  // longer exists.
  if (_hoverColumn >= _table.colsLen()) _hoverColumn.reset();
}

QList<BlockView *> TableBlockComponentWidget::childViews() const {
  QList<BlockView *> views;
  // Column by column, top to bottom within each. The pointers are borrowed from `_cells` and are
  // valid until the next rebuild drops the view.
  for (const QList<BlockViewPtr> &column : _cells)
    for (const BlockViewPtr &cell : column) views.append(cell.get());
  return views;
}

TableCelBlockWidget *TableBlockComponentWidget::cellView(int col, int row) const {
  // Checked against the views held, not the snapshot. Callers must expect null for an index out of
  // range and for a cell shown by another kind of view.
  if (col < 0 || col >= _cells.size() || row < 0 || row >= _cells[col].size()) return nullptr;
  return dynamic_cast<TableCelBlockWidget *>(_cells[col][row].get());
}

bool TableBlockComponentWidget::_editable() const {
  EditorState *state = editorState();
  return state && state->editable();
}

QPointF TableBlockComponentWidget::gridOrigin() const {
  // The point of the block where the grid's own (0, 0) lies. Subtract it to turn a block position
  // into a grid position, add it for the reverse; scrolling right moves it left.
  return _contentRect.topLeft() + QPointF(gridLeft - _scrollX, gridTop);
}

double TableBlockComponentWidget::maxScrollOffset() const {
  if (!_grid) return 0;
  // The part of the grid that does not fit: if the left inset and the grid take 900 and the
  // content is 700 wide, the offset can go up to 200. A grid that fits gives 0.
  return std::max(0.0, gridLeft + _grid->size().width() - _contentRect.width());
}

void TableBlockComponentWidget::setScrollOffset(double x) {
  const double clamped = std::clamp(x, 0.0, maxScrollOffset());
  if (clamped == _scrollX) return;
  _scrollX = clamped;
  // A new layout rather than a repaint, because the cell views store offsets that include the
  // scroll position and layout is what sets them.
  markNeedsLayout();
}

qreal TableBlockComponentWidget::performLayout(qreal width) {
  const QMarginsF padding = _configuration.padding(*node());
  // The order matters from here on: the grid gives the column widths, the cells laid out at those
  // widths give their heights, and just then can the grid fix its rows and the views be placed.
  _grid = std::make_unique<TableView>(_table, _style);
  QList<double> rows(_table.rowsLen(), 0);
  for (int c = 0; c < _cells.size(); ++c) {
    // A row gets the height of its tallest cell: cells of 40, 64 and 52 make a minimum of 64.
    for (int r = 0; r < _cells[c].size() && r < rows.size(); ++r)
      rows[r] = std::max(rows[r], double(_cells[c][r]->ensureLayout(_grid->columnWidth(c))));
  }
  _grid->setMinimumRowHeights(rows);
  // Kept at 1 or more, so that padding wider than the block cannot give a negative width.
  const double innerWidth = std::max<qreal>(1, width - padding.left() - padding.right());
  // The height is filled in below. The width has to be known now, since the scroll limit is
  // computed from it.
  _contentRect = QRectF(padding.left(), padding.top(), innerWidth, 0);
  // The grid may have become narrower or the block wider since the last layout, which would leave
  // the old offset beyond the new limit.
  _scrollX = std::clamp(_scrollX, 0.0, maxScrollOffset());
  const double scrollBar = maxScrollOffset() > 0 ? scrollBarHeight : 0;
  _contentRect.setHeight(gridTop + _grid->size().height() + gridBottom + scrollBar);
  const QPointF origin = gridOrigin();
  for (int c = 0; c < _cells.size(); ++c)
    for (int r = 0; r < _cells[c].size(); ++r) placeChild(*_cells[c][r], origin + _grid->cellRect(c, r).topLeft());
  // Requested by each layout, as new widths or contents can change the height a row needs.
  _scheduleRowHeightUpdate();
  return padding.top() + _contentRect.height() + padding.bottom();
}

// --- row heights ---

NodeHeightMeasure TableBlockComponentWidget::_measure() const {
  BlockViewRegistry *registry = context() ? context()->registry : nullptr;
  // Captures the registry and not this widget. A content without a view or a layout measures 0, so
  // callers have to make sure that everything is laid out before they trust the result.
  return [registry](const Node &content) -> double {
    BlockView *view = registry ? registry->viewOf(content) : nullptr;
    return view && view->hasLayout() ? view->height() : 0;
  };
}

void TableBlockComponentWidget::_scheduleRowHeightUpdate() {
  // Several layouts before the next frame share one measurement. A read-only editor schedules
  // none, because the result is meant to be written to the table.
  if (_measurePending || !context() || !_editable()) return;
  _measurePending = true;
  std::weak_ptr<bool> alive = _alive;
  context()->runAfterNextFrame([this, alive] {
    if (!alive.lock()) return;
    // Cleared before the measuring, so a layout caused by the new heights can schedule the next
    // round.
    _measurePending = false;
    guarded("measuring table rows", [this] { updateRowHeights(); });
  });
}

void TableBlockComponentWidget::updateRowHeights() {
  EditorState *state = editorState();
  if (!state || !hasLayout() || !_editable()) return;
  // A content that is not laid out would measure as empty and shrink its row.
  for (const QList<BlockViewPtr> &column : _cells)
    for (const BlockViewPtr &cell : column) {
      auto *view = dynamic_cast<TableCelBlockWidget *>(cell.get());
      // One cell that is not ready ends the whole update, not just that of its row. A later layout
      // schedules another try.
      if (!view || (view->content() && !view->content()->hasLayout())) return;
    }
  const NodeHeightMeasure measure = _measure();
  for (int r = 0; r < _table.rowsLen(); ++r) updateRowHeightCallback(*state, _table, r, measure);
}

// --- geometry of the controls ---

QRectF TableBlockComponentWidget::rowHandleRect(int row) const {
  // An empty rectangle stands for no handle and contains no point, so hit tests need no separate
  // check. The column test also protects the access to the first column's cell below.
  if (!_grid || row < 0 || row >= _table.rowsLen() || _table.colsLen() == 0) return QRectF();
  const QRectF cell = _grid->cellRect(0, row);
  const double x = cell.left() + TableView::rowHandleOffset(*_table.cells[0][row], _table.node.get());
  // Centred on the row's height and shifted by the grid origin, so it scrolls along with the first
  // column.
  return QRectF(x, cell.center().y() - handleLength / 2, handleThickness, handleLength).translated(gridOrigin());
}

QRectF TableBlockComponentWidget::columnHandleRect(int col) const {
  if (!_grid || col < 0 || col >= _table.colsLen()) return QRectF();
  const QRectF cell = _grid->cellRect(col, 0);
  // Centred over the column and above the grid's top edge, which is why painting has to widen its
  // clip upwards.
  return QRectF(cell.center().x() - handleLength / 2, -TableView::handleOffset, handleLength, handleThickness)
      .translated(gridOrigin());
}

QRectF TableBlockComponentWidget::addColumnButtonRect() const {
  return _grid ? _grid->addColumnButtonRect().translated(gridOrigin()) : QRectF();
}

QRectF TableBlockComponentWidget::addRowButtonRect() const {
  return _grid ? _grid->addRowButtonRect().translated(gridOrigin()) : QRectF();
}

QRectF TableBlockComponentWidget::columnBorderRect(int col) const {
  return _grid ? _grid->verticalLineRect(col + 1).adjusted(-3, 0, 3, 0).translated(gridOrigin()) : QRectF();
}

std::optional<int> TableBlockComponentWidget::shownRowHandle() const {
  if (_rowHandleRow < 0) return std::nullopt;
  // The remembered row and the hovered cell are kept apart: when the pointer moves from the cell
  // onto the handle there may be no hovered cell, yet the handle has to stay.
  const bool owner = _hoverCell && _hoverCell->y() == _rowHandleRow;
  if (!_rowHandle.shown(owner, _editable())) return std::nullopt;
  return _rowHandleRow;
}

std::optional<int> TableBlockComponentWidget::shownColumnHandle() const {
  if (_colHandleCol < 0) return std::nullopt;
  if (!_colHandle.shown(_hoverColumn == _colHandleCol, _editable())) return std::nullopt;
  return _colHandleCol;
}

QRectF TableBlockComponentWidget::_scrollThumbRect() const {
  const double max = maxScrollOffset();
  if (max <= 0 || !_grid) return QRectF();
  const double track = _contentRect.width();
  const double total = track + max;
  // With 600 visible and 200 hidden the thumb is 600 * 600 / 800 = 450 long and has 150 to travel;
  // at offset 100 it stands 75 from the left. It is at least 24 long, so that it can still be
  // grabbed in a very wide table.
  const double thumb = std::max(24.0, track * track / total);
  const double x = _contentRect.left() + (track - thumb) * (_scrollX / max);
  return QRectF(x, _contentRect.bottom() - scrollBarHeight, thumb, scrollBarHeight);
}

// --- pointer ---

void TableBlockComponentWidget::_setHover(const QPointF &local) {
  if (!_grid) return;
  const QPointF gp = local - gridOrigin();
  const bool insideContent = _contentRect.contains(local);
  std::optional<QPoint> cell;
  std::optional<int> column;
  if (insideContent) {
    for (int c = 0; c < _table.colsLen(); ++c) {
      const QRectF top = _grid->cellRect(c, 0);
      // The right edge is excluded, so a point where two columns touch counts for one of them.
      if (gp.x() < top.left() || gp.x() >= top.right()) continue;
      // A column counts as hovered over the full height of the grid lines, while a cell needs the
      // point inside its own box. On a line between two rows there can be a column and no cell.
      if (gp.y() >= 0 && gp.y() < _grid->linesHeight()) column = c;
      for (int r = 0; r < _table.rowsLen(); ++r)
        if (_grid->cellRect(c, r).contains(gp)) cell = QPoint(c, r);
    }
  }
  const std::optional<int> border = insideContent ? _grid->resizableBorderAt(gp) : std::nullopt;
  const bool addColumn = insideContent && addColumnButtonRect().contains(local);
  const bool addRow = insideContent && addRowButtonRect().contains(local);

  // Tested against the hover state of the previous move, before it is replaced below. A handle
  // reaches outside its cell, so with the new state it would vanish just as the pointer arrives on
  // it.
  const bool overRowHandle = _rowHandleRow >= 0 && shownRowHandle() && rowHandleRect(_rowHandleRow).contains(local);
  const bool overColHandle = _colHandleCol >= 0 && shownColumnHandle() && columnHandleRect(_colHandleCol).contains(local);
  const auto before = std::make_tuple(_hoverCell, _hoverColumn, _hoverBorder, _addColumnHovered, _addRowHovered,
                                      shownRowHandle(), shownColumnHandle());
  _hoverCell = cell;
  _hoverColumn = column;
  _hoverBorder = border;
  _addColumnHovered = addColumn;
  _addRowHovered = addRow;
  _rowHandle.setOverHandle(overRowHandle);
  // The remembered row follows the pointer, except while the pointer is on the handle or its menu
  // is open; otherwise the handle would jump to another row under an open menu.
  if (!overRowHandle && !_rowHandle.menuOpen()) _rowHandleRow = cell ? cell->y() : -1;
  _colHandle.setOverHandle(overColHandle);
  if (!overColHandle && !_colHandle.menuOpen()) _colHandleCol = column.value_or(-1);
  const auto after = std::make_tuple(_hoverCell, _hoverColumn, _hoverBorder, _addColumnHovered, _addRowHovered,
                                     shownRowHandle(), shownColumnHandle());
  // Most moves stay within the same cell and change nothing that is drawn, so they cause no
  // repaint.
  if (before != after) markNeedsPaint();
}

void TableBlockComponentWidget::pointerHover(const QPointF &local) { _setHover(local); }

void TableBlockComponentWidget::pointerExit() {
  // A point far outside everything runs the normal path and clears the hover state, while a handle
  // with an open host menu keeps its row or column.
  _setHover(QPointF(-1e9, -1e9));
}

std::optional<Qt::CursorShape> TableBlockComponentWidget::cursorShapeAt(const QPointF &local) const {
  if (!_grid || !_editable()) return std::nullopt;
  // The resize cursor stays for the whole drag, even when the pointer runs ahead of the border.
  // Borders are tested before handles and buttons, so they win where these overlap.
  if (_dragBorder || (_contentRect.contains(local) && _grid->resizableBorderAt(local - gridOrigin())))
    return Qt::SizeHorCursor;
  if (const auto row = shownRowHandle(); row && rowHandleRect(*row).contains(local)) return Qt::PointingHandCursor;
  if (const auto col = shownColumnHandle(); col && columnHandleRect(*col).contains(local)) return Qt::PointingHandCursor;
  if (addColumnButtonRect().contains(local) || addRowButtonRect().contains(local)) return Qt::PointingHandCursor;
  if (_scrollThumbRect().contains(local)) return Qt::ArrowCursor;
  return std::nullopt;
}

QString TableBlockComponentWidget::toolTipAt(const QPointF &local) const {
  if (!_handleTooltip || !_grid || !_editable()) return {};
  const auto row = shownRowHandle();
  const auto col = shownColumnHandle();
  if ((row && rowHandleRect(*row).contains(local)) || (col && columnHandleRect(*col).contains(local)))
    return _handleTooltip();
  return {};
}

bool TableBlockComponentWidget::handleTap(const QPointF &local, Qt::KeyboardModifiers) {
  if (!_grid || !_editable()) return false;
  EditorState &state = *editorState();
  // Handles are tested without the content box, since they may stick out of it. The result tells
  // the caller whether the tap was used up here.
  if (const auto row = shownRowHandle(); row && rowHandleRect(*row).contains(local)) {
    _openMenu(*row, TableDirection::row, rowHandleRect(*row));
    return true;
  }
  if (const auto col = shownColumnHandle(); col && columnHandleRect(*col).contains(local)) {
    _openMenu(*col, TableDirection::col, columnHandleRect(*col));
    return true;
  }
  // The button scrolls with the grid and may lie beyond the visible part, so the tap must also be
  // inside the content box.
  if (_contentRect.contains(local) && addColumnButtonRect().contains(local)) {
    const NodePtr table = node();
    // The index just past the last column, so the new column goes to the end.
    const int position = _table.colsLen();
    guarded("adding a column", [&] { TableActions::add(table, position, state, TableDirection::col); });
    return true;
  }
  if (_contentRect.contains(local) && addRowButtonRect().contains(local)) {
    const NodePtr table = node();
    const int position = _table.rowsLen();
    guarded("adding a row", [&] { TableActions::add(table, position, state, TableDirection::row); });
    return true;
  }
  return false;
}

void TableBlockComponentWidget::_openMenu(int position, TableDirection direction, const QRectF &handleRect) {
  EditorState *state = editorState();
  if (!state) return;
  const QRectF global(mapToGlobal(handleRect.topLeft()), handleRect.size());
  // A host's menu replaces the engine's. The host gets two callbacks to report opening and
  // closing, and the handle stays visible in between even when the pointer has left it.
  if (_menuBuilder) {
    std::weak_ptr<bool> alive = _alive;
    TableActionHandlerState &handle = direction == TableDirection::row ? _rowHandle : _colHandle;
    auto opened = [this, alive, &handle] {
      // The host may call back after this widget is gone. `handle` refers to one of its members,
      // so this test has to come before any use of it.
      if (!alive.lock()) return;
      handle.menuOpened();
      markNeedsPaint();
    };
    auto closed = [this, alive, &handle] {
      if (!alive.lock()) return;
      handle.menuClosed();
      markNeedsPaint();
    };
    _menuBuilder(node(), *state, position, direction, global, opened, closed);
    return;
  }
  QWidget *viewport = context() ? context()->widget.data() : nullptr;
  auto *editor = viewport ? qobject_cast<EditorViewWidget *>(viewport->parentWidget()) : nullptr;
  if (!editor || !editor->overlay()) return;
  // Despite its name, `global` is used as a position in the viewport widget; it is taken to the
  // editor and from there to the overlay, whose coordinates the popup expects.
  const QPointF topLeft = editor->overlay()->mapFrom(editor, viewport->mapTo(editor, global.topLeft().toPoint()));
  TableActionPopup::showActionMenu(*editor->overlay(), QRectF(topLeft, global.size()), node(), *state, position,
                                   direction);
}

bool TableBlockComponentWidget::dragStart(const QPointF &local) {
  if (!_grid || !_editable()) return false;
  // The thumb comes first because it lies inside the content box, where a border could otherwise
  // claim the drag.
  if (_scrollThumbRect().contains(local)) {
    _dragThumb = true;
    _dragLastX = local.x();
    return true;
  }
  if (!_contentRect.contains(local)) return false;
  const std::optional<int> col = _grid->resizableBorderAt(local - gridOrigin());
  if (!col) return false;
  _dragBorder = col;
  _dragLastX = local.x();
  markNeedsPaint();
  return true;
}

void TableBlockComponentWidget::dragUpdate(const QPointF &local) {
  // The distance since the last event, not since the start, so each update adds to the current
  // offset or width.
  const double dx = local.x() - _dragLastX;
  _dragLastX = local.x();
  if (_dragThumb) {
    const double max = maxScrollOffset();
    const QRectF thumb = _scrollThumbRect();
    const double room = _contentRect.width() - thumb.width();
    // Pointer distance is scaled from the thumb's travel to the scroll range: with 150 to travel
    // and 200 to scroll, 30 on the track moves the grid by 40. The test avoids a division by zero
    // when the thumb fills the track.
    if (room > 0) setScrollOffset(_scrollX + dx * max / room);
    return;
  }
  if (!_dragBorder || dx == 0) return;
  const int col = *_dragBorder;
  guarded("resizing a column", [&] {
    // Straight into the cells while dragging; the drag's end records one transaction.
    _table.setColWidth(col, _table.getColWidth(col) + dx, _measure(), nullptr, false, _editable());
  });
}

void TableBlockComponentWidget::dragEnd(const QPointF &) {
  if (_dragThumb) {
    _dragThumb = false;
    return;
  }
  if (!_dragBorder) return;
  const int col = *_dragBorder;
  // Cleared before the width is recorded, so the drag is over even if recording fails.
  _dragBorder.reset();
  if (EditorState *state = editorState())
    guarded("resizing a column", [&] { finishColumnResize(*state, _table, col, _measure()); });
  markNeedsPaint();
}

// --- painting ---

void TableBlockComponentWidget::_paintHandle(QPainter &painter, const QRectF &box, TableDirection direction,
                                             const TableView::PaintState &colors) const {
  paintTableCard(painter, box, 3, colors.card);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // A 16-px "more" icon: three dots in a column for a row, in a row for a column (the icon's dots
  // are 4 apart with a radius of 4/3 at that size).
  painter.setPen(Qt::NoPen);
  QColor dots = colors.ink;
  dots.setAlphaF(0.75f);
  painter.setBrush(dots);
  const QPointF c = box.center();
  for (int a = -1; a <= 1; ++a) {
    const double along = a * 4.0;
    // The three dots sit at -4, 0 and 4 from the centre of the box, along the direction that
    // matches the handle.
    const QPointF dot = direction == TableDirection::row ? QPointF(c.x(), c.y() + along) : QPointF(c.x() + along, c.y());
    painter.drawEllipse(dot, 4.0 / 3, 4.0 / 3);
  }
  painter.restore();
}

void TableBlockComponentWidget::paint(QPainter &painter, const QRectF &dirty) {
  if (!_grid) return;
  EditorState *state = editorState();
  const bool editable = _editable();

  painter.save();
  // The grid scrolls sideways inside the block; its handles may reach just outside the grid.
  painter.setClipRect(_contentRect.adjusted(0, -TableView::handleOffset, 0, 0), Qt::IntersectClip);
  painter.translate(gridOrigin());

  // The grid hands back nodes while painting, so the view for each one is looked up by its node.
  QHash<const Node *, BlockView *> cellViews;
  for (const QList<BlockViewPtr> &column : _cells)
    for (const BlockViewPtr &cell : column) cellViews.insert(cell->node().get(), cell.get());
  TableView::PaintState paintState;
  // During a drag the dragged border stays marked, whatever border the pointer is over.
  paintState.hoveredBorder = editable ? (_dragBorder ? _dragBorder : _hoverBorder) : std::nullopt;
  paintState.addColumnHovered = editable && _addColumnHovered;
  paintState.addRowHovered = editable && _addRowHovered;
  if (QWidget *viewport = context() ? context()->widget.data() : nullptr) {
    paintState.card = viewport->palette().color(QPalette::AlternateBase);
    paintState.ink = viewport->palette().color(QPalette::Text);
  }
  const QPointF origin = gridOrigin();
  TableView::ColorBuilder colorBuilder;
  if (state && state->renderer()) {
    // The cast gives null when another kind of builder is registered for cells; the grid is then
    // painted with an empty colour builder.
    if (auto *cells = dynamic_cast<TableCellBlockComponentBuilder *>(
            state->renderer()->blockComponentBuilder(QStringLiteral("table/cell"))))
      colorBuilder = cells->colorBuilder;
  }
  _grid->paint(
      painter, paintState,
      [&](QPainter &p, const Node &cell, const QRectF &) {
        BlockView *view = cellViews.value(&cell);
        if (!view) return;
        // A view's offset already includes the grid origin and the painter has been moved by it
        // too, so it is taken off once.
        const QPointF at = view->offsetInParent() - origin;
        p.translate(at);
        // The area to repaint, moved into the view's own coordinates: for a view at 50 in the
        // block, a left edge of 60 becomes 10.
        view->paint(p, dirty.translated(-(origin + at)));
      },
      colorBuilder);
  // The handle rectangles include the origin themselves, so the painter goes back to block
  // coordinates first.
  painter.translate(-gridOrigin());
  if (editable) {
    if (const auto row = shownRowHandle()) _paintHandle(painter, rowHandleRect(*row), TableDirection::row, paintState);
    if (const auto col = shownColumnHandle())
      _paintHandle(painter, columnHandleRect(*col), TableDirection::col, paintState);
  }
  painter.restore();
  if (const QRectF thumb = _scrollThumbRect(); !thumb.isEmpty()) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, _dragThumb ? 110 : 60));
    painter.drawRoundedRect(thumb.adjusted(0, 1, 0, -1), 2, 2);
    painter.restore();
  }

  if (state) BlockSelectionArea::paintRemoteBlockHighlights(painter, *state, node()->path(), _contentRect);
  // Painted last, so the highlight lies over the cells. A caret or a range within the cells draws
  // nothing here.
  if (state && state->selection() && selectsWholeTable(node()->path(), *state->selection(), state->selectionType())) {
    const EditorStyle *style = state->editorStyle().get();
    paintBlockHighlight(painter, _contentRect,
                        style ? style->selectionColor : TesselRichText::fallbackStyle().selectionColor);
  }
}

// --- selectable contract ---

std::optional<QRectF> TableBlockComponentWidget::containerBox() const { return _contentRect; }

std::optional<QRectF> TableBlockComponentWidget::getCursorRectInPosition(const Position &, bool) const {
  if (!hasLayout()) return std::nullopt;
  // The position is ignored, and the box is as large as the block but shifted left by half its
  // width: a block 600 wide gives a box from -300 to 300.
  return QRectF(-width() / 2, 0, width(), height());
}
