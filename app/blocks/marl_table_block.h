#pragma once
// How a spanning table is shown and edited in the editor: the table block (its cells placed by
// SpanTableLayout, scrolled sideways when wider than the editor, columns resized by dragging their
// right edge) and the cell block (its blocks stacked in a padded box). The table counts as one
// unit for the editor's selection; the cells' own blocks keep their own positions.
#include <QColor>
#include <optional>

#include "app/table/span_table_layout.h"
#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/base_component/whole_block_selectable.h"

class MarlTableCellView;

// The width the editor last offered to the table's block; none before the first layout. The entry
// goes with its node.
std::optional<double> marlTableViewportWidth(const Node &table);

class MarlTableBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit MarlTableBlockComponentBuilder(BlockComponentConfiguration configuration = {});
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class MarlTableCellBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit MarlTableCellBlockComponentBuilder(BlockComponentConfiguration configuration = {});
  BlockViewPtr build(const BlockComponentContext &context) override;
};

class MarlTableBlockView : public BlockView, public WholeBlockSelectable {
 public:
  static constexpr double verticalMargin = 4;
  static constexpr double scrollBarHeight = 6;
  static constexpr double handleWidth = 10;
  static constexpr double minColWidth = 40;
  static constexpr double maxColWidth = 1200;

  MarlTableBlockView(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                     bool showActions = false);
  ~MarlTableBlockView() override;

  const SpanTableLayout &layout() const { return _layout; }
  const QList<SpanCellData> &cells() const { return _cells; }
  // The shown widths: the pending ones during a drag, else the stored ones.
  QList<double> colWidths() const;
  const std::optional<QList<double>> &pendingColWidths() const { return _pending; }
  // The table body's top-left corner in block coordinates (moves with the sideways scroll).
  QPointF bodyOrigin() const;
  // The part of the block the body is shown in (the scroll view), in block coordinates.
  QRectF viewportRect() const { return _viewport; }
  double scrollOffset() const { return _scrollX; }
  void setScrollOffset(double x);
  double maxScrollOffset() const;
  // The strip over which column `col`'s right edge can be dragged, in block coordinates.
  QRectF resizeHandleRect(int col) const;
  MarlTableCellView *cellView(int row, int col) const;

  // BlockView
  void paint(QPainter &painter, const QRectF &dirty) override;
  QList<BlockView *> childViews() const override;
  SelectableMixin *selectable() override { return this; }
  std::optional<Qt::CursorShape> cursorShapeAt(const QPointF &local) const override;
  bool dragStart(const QPointF &local) override;
  void dragUpdate(const QPointF &local) override;
  void dragEnd(const QPointF &local) override;

 protected:
  const BlockView &selectableView() const override { return *this; }
  // The visible part of the body.
  std::optional<QRectF> containerBox() const override;
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

 private:
  void _rebuild();
  bool _editable() const;
  std::optional<int> _handleAt(const QPointF &local) const;
  QRectF _scrollThumbRect() const;
  QRectF _bodyBox() const;

  BlockComponentConfiguration _configuration;
  SpanTableLayout _layout;
  QList<SpanCellData> _cells;
  QList<BlockViewPtr> _views;
  std::optional<QList<double>> _pending;
  QRectF _viewport;
  double _scrollX = 0;
  std::optional<int> _dragColumn;
  bool _dragThumb = false;
  double _dragLastX = 0;
};

// One cell: its blocks (or, without any, one empty paragraph that is not part of the document)
// stacked in a box at least 32 pixels high with a small inner margin. The table gives it the
// height of its rows, so that its box is the whole cell.
class MarlTableCellView : public BlockView {
 public:
  static constexpr double horizontalPadding = 6;
  static constexpr double verticalPadding = 4;
  static constexpr double minHeight = 32;

  MarlTableCellView(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration);
  ~MarlTableCellView() override;

  // The height the cell's content needs at `width` (lays the blocks out).
  double measure(double width);
  // The height the table gives the cell; applied at its next layout.
  void setCellHeight(double height) { _cellHeight = height; }
  double cellHeight() const { return _cellHeight; }

  void paint(QPainter &painter, const QRectF &dirty) override;
  QList<BlockView *> childViews() const override;

 protected:
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

 private:
  void _rebuild();

  BlockComponentConfiguration _configuration;
  QList<BlockViewPtr> _blocks;
  NodePtr _placeholder;
  double _cellHeight = 0;
};
