#pragma once
// The table block: a "table" node shown as a grid of its cells (each built by the renderer as a
// "table/cell" view), with grid lines, a draggable right line per column, hover-revealed add
// buttons below and beside the grid, and hover-revealed row and column handles that open the
// row and column actions. The grid scrolls sideways inside the block when it is wider.
//
// Rows follow their content: after every frame in which the table was laid out, each row is
// measured and a changed height is stored in one transaction (never in a read-only editor).
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/whole_block_selectable.h"
#include "engine/editor/block_component/table/table_action_handler.h"
#include "engine/editor/block_component/table/table_config.h"
#include "engine/editor/block_component/table/table_node.h"
#include "engine/editor/block_component/table/table_view.h"
#include "engine/editor/block_component/table/util.h"

class TableCelBlockWidget;

// A host's row and column menu: given the table, the position, the direction and the handle's box
// in the editor's global coordinates, it opens its own menu and calls `opened` and `closed`. The
// handle stays shown from `opened` to `closed`. Without one, the engine's menu opens.
using TableMenuBuilder =
    std::function<void(const NodePtr &table, EditorState &editorState, int position, TableDirection direction,
                       const QRectF &handleRect, std::function<void()> opened, std::function<void()> closed)>;

class TableBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit TableBlockComponentBuilder(BlockComponentConfiguration configuration = {}, TableStyle style = {});

  TableStyle tableStyle;
  TableMenuBuilder menuBuilder;
  // The tooltip of the row and column handles (none when empty).
  std::function<QString()> handleTooltip;

  BlockViewPtr build(const BlockComponentContext &context) override;
};

class TableBlockComponentWidget : public BlockView, public WholeBlockSelectable {
 public:
  // The scroll area's padding around the grid.
  static constexpr double gridLeft = 10;
  static constexpr double gridTop = 10;
  static constexpr double gridBottom = 4;
  static constexpr double scrollBarHeight = 6;
  // The handles' boxes.
  static constexpr double handleLength = 24;
  static constexpr double handleThickness = 14;

  TableBlockComponentWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                            TableStyle style, TableMenuBuilder menuBuilder, bool showActions = false);
  ~TableBlockComponentWidget() override;

  const TableNode &tableNode() const { return _table; }
  // The grid as laid out last (after layout).
  const TableView &grid() const { return *_grid; }
  // The grid's origin (its leading line's top-left corner) in block coordinates.
  QPointF gridOrigin() const;
  // The padded table content ("blockComponentKey"), in block coordinates.
  QRectF contentRect() const { return _contentRect; }
  double scrollOffset() const { return _scrollX; }
  void setScrollOffset(double x);
  double maxScrollOffset() const;

  // Where the handles are and whether they show (block coordinates).
  std::optional<int> shownRowHandle() const;
  std::optional<int> shownColumnHandle() const;
  QRectF rowHandleRect(int row) const;
  QRectF columnHandleRect(int col) const;
  QRectF addColumnButtonRect() const;
  QRectF addRowButtonRect() const;
  // The box of column `col`'s resizable right line, a little widened for the pointer.
  QRectF columnBorderRect(int col) const;
  // The cell view at a grid position, or null.
  TableCelBlockWidget *cellView(int col, int row) const;

  // Measures every row now and stores changed heights (what runs after a frame).
  void updateRowHeights();

  // BlockView
  void paint(QPainter &painter, const QRectF &dirty) override;
  QList<BlockView *> childViews() const override;
  SelectableMixin *selectable() override { return this; }
  bool handleTap(const QPointF &local, Qt::KeyboardModifiers modifiers) override;
  QString toolTipAt(const QPointF &local) const override;
  void setHandleTooltip(std::function<QString()> tooltip) { _handleTooltip = std::move(tooltip); }
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  void pointerHover(const QPointF &local) override;
  void pointerExit() override;
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;

  // WholeBlockSelectable, but the caret is a box of the block's size centred on its left edge.
  std::optional<QRectF> getCursorRectInPosition(const Position &position, bool shiftWithBaseOffset = false) const override;

 protected:
  const BlockView &selectableView() const override { return *this; }
  // The padded table content.
  std::optional<QRectF> containerBox() const override;
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

 private:
  void _rebuild();
  void _scheduleRowHeightUpdate();
  NodeHeightMeasure _measure() const;
  bool _editable() const;
  void _openMenu(int position, TableDirection direction, const QRectF &handleRect);
  void _setHover(const QPointF &local);
  std::optional<int> _scrollThumbAt(const QPointF &local) const;
  QRectF _scrollThumbRect() const;
  void _paintHandle(QPainter &painter, const QRectF &box, TableDirection direction,
                    const TableView::PaintState &colors) const;

  BlockComponentConfiguration _configuration;
  TableStyle _style;
  TableMenuBuilder _menuBuilder;
  std::function<QString()> _handleTooltip;
  TableNode _table;
  std::unique_ptr<TableView> _grid;
  QList<QList<BlockViewPtr>> _cells;  // [col][row]
  QRectF _contentRect;
  double _scrollX = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _measurePending = false;

  // Pointer state.
  std::optional<QPoint> _hoverCell;  // (col, row)
  std::optional<int> _hoverColumn;
  std::optional<int> _hoverBorder;
  bool _addColumnHovered = false;
  bool _addRowHovered = false;
  int _rowHandleRow = -1;
  int _colHandleCol = -1;
  TableActionHandlerState _rowHandle;
  TableActionHandlerState _colHandle;
  // A drag in progress: a column's line, or the scroll bar's thumb.
  std::optional<int> _dragBorder;
  bool _dragThumb = false;
  double _dragLastX = 0;
};
