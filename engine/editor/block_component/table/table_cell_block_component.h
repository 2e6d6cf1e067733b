#pragma once
// The view of one "table/cell": the block renderer's view of the cell's first child, padded 4 on
// each side, at least as tall as the cell's stored height. The table view lays cells out at their
// column's width, places them in the grid and paints their backgrounds and handles; a cell only
// holds and places its content.
#include <QColor>
#include <functional>
#include <optional>

#include "engine/editor/block_component/base_component/block_component_builder.h"
#include "engine/editor/block_component/table/table_view.h"

class TableCellBlockComponentBuilder : public BlockComponentBuilder {
 public:
  explicit TableCellBlockComponentBuilder(BlockComponentConfiguration configuration = {});

  // A host's background colour for a cell; when it gives one, it wins over the row and column
  // colours.
  TableView::ColorBuilder colorBuilder;

  BlockViewPtr build(const BlockComponentContext &context) override;
};

class TableCelBlockWidget : public BlockView {
 public:
  static constexpr double verticalPadding = 4;

  TableCelBlockWidget(NodePtr node, BlockViewContext *context, BlockComponentConfiguration configuration,
                      bool showActions = false);
  ~TableCelBlockWidget() override;

  // The view of the cell's first child; null for a cell without children, which shows empty.
  BlockView *content() const { return _content.get(); }
  // The content's rendered height; 0 before layout or without content.
  double contentHeight() const;

  void paint(QPainter &painter, const QRectF &dirty) override;
  QList<BlockView *> childViews() const override;

 protected:
  qreal performLayout(qreal width) override;
  void nodeChanged() override;

 private:
  void _rebuildContent();

  BlockComponentConfiguration _configuration;
  BlockViewPtr _content;
};
